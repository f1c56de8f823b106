// Shared helpers of the proof tests: random points and scalars from a fixed stream.
#pragma once

#include <cstdint>
#include <vector>

#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/id_testkit/deterministic_rng.hpp"

namespace proofs_test {

using uc::curve_arithmetic::G1;
using uc::curve_arithmetic::G2;
using uc::curve_arithmetic::Scalar;
using Bytes = std::vector<std::uint8_t>;

inline Scalar rand_scalar(uc::curve_arithmetic::Rng& rng) { return uc::curve_arithmetic::generate_non_zero_scalar(rng); }
inline G1 rand_g1(uc::curve_arithmetic::Rng& rng) { return G1::generator().mul(rand_scalar(rng)); }
inline G2 rand_g2(uc::curve_arithmetic::Rng& rng) { return G2::generator().mul(rand_scalar(rng)); }

// The scalar r - 1.
inline Scalar minus_one() { return Scalar::zero() - Scalar::one(); }

}  // namespace proofs_test

namespace proofs_test {

// Positions to alter in an encoding: the first, middle and last byte of every field, where a
// field is one write to the sink (a scalar, a point, a count, the challenge).
template <class T>
std::vector<std::size_t> field_probe_positions(const T& value) {
  struct Recorder final : uc::crypto_common::Buffer {
    std::size_t size = 0;
    std::vector<std::size_t> positions;
    void write(std::span<const std::uint8_t> b) override {
      if (b.empty()) return;
      for (std::size_t p : {size, size + b.size() / 2, size + b.size() - 1})
        if (positions.empty() || positions.back() != p) positions.push_back(p);
      size += b.size();
    }
  } rec;
  uc::crypto_common::serial(rec, value);
  return rec.positions;
}

}  // namespace proofs_test
