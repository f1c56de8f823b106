// A reproducible random source for tests: the SHA-256 counter stream
// SHA-256(seed || counter_be64) for counter = 0, 1, 2, ...
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::id_testkit {

class DeterministicRng final : public curve_arithmetic::Rng {
 public:
  explicit DeterministicRng(std::string_view seed);
  void fill(std::span<std::uint8_t> out) override;

 private:
  std::vector<std::uint8_t> seed_;
  std::uint64_t counter_ = 0;
  std::array<std::uint8_t, 32> block_{};
  std::size_t used_ = 32;
};

// Yields `zero_fills` all-zero fills first, then the stream of the wrapped source.
class ZerosFirstRng final : public curve_arithmetic::Rng {
 public:
  ZerosFirstRng(curve_arithmetic::Rng& inner, std::size_t zero_fills) : inner_(inner), left_(zero_fills) {}
  void fill(std::span<std::uint8_t> out) override;

 private:
  curve_arithmetic::Rng& inner_;
  std::size_t left_;
};

}  // namespace uc::id_testkit
