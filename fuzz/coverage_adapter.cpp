// Feeds the edges of GCC's -fsanitize-coverage=trace-pc into libFuzzer's inline 8-bit
// counters: each instrumented block reports its return address, which is hashed into a
// fixed table that the engine registers as one module at start-up.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);
extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t* begin, const std::uintptr_t* end);

namespace {

constexpr std::size_t table_bits = 18;
constexpr std::size_t table_size = std::size_t{1} << table_bits;

alignas(64) std::uint8_t counters[table_size];
// One (pc, flags) pair per counter; the "pc" is the slot number, enough for the engine's
// bookkeeping and its reports of new coverage.
std::uintptr_t pc_table[2 * table_size];

__attribute__((constructor(101))) void register_table() {
  for (std::size_t i = 0; i < table_size; ++i) pc_table[2 * i] = i + 1;
  __sanitizer_cov_8bit_counters_init(counters, counters + table_size);
  __sanitizer_cov_pcs_init(pc_table, pc_table + 2 * table_size);
}

}  // namespace

extern "C" __attribute__((used)) void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  std::uintptr_t h = pc ^ (pc >> table_bits) ^ (pc >> (2 * table_bits));
  ++counters[h & (table_size - 1)];
}

// GCC also reports floating-point comparisons, which the engine does not use.
extern "C" __attribute__((used)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((used)) void __sanitizer_cov_trace_cmpd(double, double) {}
