// Inversion, square roots and byte conversions of Fp.
#include <array>
#include <cstdint>
#include <iterator>

#include "detail/fp.hpp"
#include "detail/safegcd.hpp"

namespace uc::bls12_381::detail {

namespace {
constexpr Limbs<6> p_minus_2 = limbs_sub_small(FpParams::modulus, 2);
constexpr Limbs<6> p_minus_1_div_2 = limbs_shr(limbs_sub_small(FpParams::modulus, 1), 1);
constexpr Limbs<6> p_minus_3_div_4 = limbs_shr(limbs_sub_small(FpParams::modulus, 3), 2);

// An addition chain for (p-3)/4: 377 squarings and 72 products (73 for the root a^((p+1)/4),
// where 5-bit sliding windows take 376 squarings and 81 products). It was found by a search over
// window decompositions of the exponent (windows of up to 40 bits, each a digit from a small
// dictionary of odd values, the dictionary chosen so that building and using it costs least).
// First the dictionary: entry 0 is the base, entry k + 1 is entry a times entry b (a square
// when a = b).
struct ChainStep {
  std::uint8_t a, b;
};
constexpr ChainStep kChainDigits[] = {
    {0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 0}, {1, 1}, {5, 6}, {7, 1}, {8, 1}, {9, 1}, {4, 4},
    {8, 11}, {12, 3}, {13, 4}, {14, 1}, {14, 4}, {6, 6}, {16, 17}, {18, 17}, {19, 6}, {20, 1},
    {21, 17}, {22, 11}, {23, 18}, {24, 24}, {25, 25}, {26, 26}, {27, 27}, {28, 28}, {29, 0},
    {30, 30}, {31, 31}, {32, 32}, {33, 33}, {34, 0}};
// Then the accumulator starts at one entry, and each window squares it and multiplies an entry in.
struct ChainWindow {
  std::uint8_t squarings, digit;
};
constexpr std::uint8_t kChainStart = 35;
constexpr ChainWindow kChainWindows[] = {
    {9, 14}, {6, 7}, {2, 2}, {7, 10}, {6, 15}, {5, 8}, {6, 8}, {8, 16}, {7, 13}, {7, 20}, {8, 14},
    {7, 19}, {8, 5}, {7, 10}, {8, 19}, {6, 12}, {7, 19}, {5, 2}, {7, 20}, {7, 10}, {9, 8}, {7, 22},
    {11, 18}, {8, 12}, {6, 14}, {5, 8}, {5, 8}, {8, 5}, {7, 9}, {11, 14}, {6, 12}, {10, 14},
    {5, 7}, {3, 0}, {11, 14}, {7, 12}, {7, 23}, {7, 23}, {6, 12}, {8, 9}, {8, 15}, {6, 15},
    {6, 15}, {5, 10}, {9, 23}, {7, 21}, {7, 23}, {7, 23}, {7, 23}, {7, 23}, {6, 9}, {6, 9}};
constexpr int kChainTrailingSquarings = 1;

// Runs the chain with the given product and squaring; on plain exponents (products add, squares
// double) it must give (p-3)/4, which the static_assert below checks at compile time.
template <class T, class Mul, class Sqr>
constexpr T run_chain(const T& base, Mul mul, Sqr sqr) {
  std::array<T, std::size(kChainDigits) + 1> d{};
  d[0] = base;
  for (std::size_t k = 0; k < std::size(kChainDigits); ++k) {
    const ChainStep s = kChainDigits[k];
    d[k + 1] = s.a == s.b ? sqr(d[s.a]) : mul(d[s.a], d[s.b]);
  }
  T acc = d[kChainStart];
  for (const ChainWindow w : kChainWindows) {
    for (int i = 0; i < w.squarings; ++i) acc = sqr(acc);
    acc = mul(acc, d[w.digit]);
  }
  for (int i = 0; i < kChainTrailingSquarings; ++i) acc = sqr(acc);
  return acc;
}

constexpr Limbs<6> exponent_add(const Limbs<6>& x, const Limbs<6>& y) {
  Limbs<6> r{};
  u64 carry = 0;
  for (std::size_t i = 0; i < 6; ++i) r[i] = adc(x[i], y[i], carry);
  return r;
}
static_assert(run_chain(Limbs<6>{1, 0, 0, 0, 0, 0}, exponent_add,
                        [](const Limbs<6>& x) { return exponent_add(x, x); }) == p_minus_3_div_4);
}  // namespace

using FpGcd = SafeGcd<FpParams>;
static_assert(FpGcd::K == 7 && FpGcd::batches == 18);

// Divsteps starting from e = R^2 give (a R)^-1 R^2 = a^-1 R directly.
Fp Fp::inverse() const { return Fp{FpGcd::inverse_ct(l, FpMont::r2)}; }

Fp Fp::inverse_vartime() const {
  if (is_zero()) return Fp::zero();
  return Fp{FpGcd::inverse_vartime(l, FpMont::r2)};
}

Fp Fp::inverse_fermat() const { return pow_vartime(p_minus_2); }

Fp Fp::pow_p_minus_3_div_4() const {
#if defined(UC_BLS12_381_X86_ASM)
  // The kernels inlined into the chain's loops, the path chosen once: through the out-of-line
  // operators each of the 450 steps pays a call, saved registers and a copy of its result, and
  // that copy's 16-byte loads of words just stored one by one wait for the stores to retire.
  // The steps leave out the final subtraction (their values stay below 2p) and the chain's
  // end reduces once.
  if (fp_use_adx) {
    const Fp r = run_chain(
        *this, [](const Fp& x, const Fp& y) __attribute__((always_inline)) { return Fp{fp_mul_lazy_adx(x.l, y.l)}; },
        [](const Fp& x) __attribute__((always_inline)) { return Fp{fp_sqr_lazy_adx(x.l)}; });
    return Fp{FpMont::reduce_once(r.l)};
  }
#endif
  return run_chain(*this, [](const Fp& x, const Fp& y) { return x * y; }, [](const Fp& x) { return x.square(); });
}

std::optional<Fp> Fp::sqrt() const {
  const Fp s = pow_p_minus_3_div_4() * *this;  // a^((p+1)/4)
  if (s.square() == *this) return s;
  return std::nullopt;
}

bool Fp::is_square() const {
  const Fp e = pow_p_minus_3_div_4().square() * *this;  // a^((p-1)/2)
  return e.is_zero() || e == one();
}

bool Fp::lexicographically_largest() const {
  Limbs<6> c = to_canonical();
  // c > (p-1)/2  <=>  c >= (p+1)/2
  return limbs_geq(c, limbs_add_small(p_minus_1_div_2, 1));
}

std::array<std::uint8_t, 48> Fp::to_bytes_be() const {
  Limbs<6> c = to_canonical();
  std::array<std::uint8_t, 48> out{};
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 8; ++j) out[47 - (8 * i + j)] = static_cast<std::uint8_t>(c[i] >> (8 * j));
  }
  return out;
}

std::optional<Fp> Fp::from_bytes_be(const std::uint8_t* b) {
  Limbs<6> c{};
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 8; ++j) c[i] |= static_cast<u64>(b[47 - (8 * i + j)]) << (8 * j);
  }
  // Reject before the Montgomery conversion: a value >= p would reduce silently and two
  // encodings would decode to the same element.
  if (limbs_geq(c, FpParams::modulus)) return std::nullopt;
  return from_canonical(c);
}

}  // namespace uc::bls12_381::detail
