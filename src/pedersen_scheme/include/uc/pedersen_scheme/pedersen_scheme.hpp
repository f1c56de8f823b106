// Pedersen commitments to scalars over G1: C = g^v * h^r (additively v*g + r*h). Perfectly
// hiding, and binding as long as log_g(h) is unknown (Pedersen, CRYPTO '91).
#pragma once

#include <expected>
#include <utility>

#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::pedersen_scheme {

// The commitment randomness r: a shared, zeroing handle to a secret scalar.
using Randomness = curve_arithmetic::Value;

// A commitment: one G1 point, 48 bytes encoded.
struct Commitment {
  curve_arithmetic::G1 point;

  bool operator==(const Commitment&) const = default;
  // The group operation on commitments: commits to the sum of the values with the sum of
  // the randomness.
  [[nodiscard]] Commitment combine(const Commitment& o) const { return {point + o.point}; }

  void serial(crypto_common::Buffer& out) const { crypto_common::serial(out, point); }
  static std::expected<Commitment, crypto_common::Error> deserial(crypto_common::Source& in) {
    auto p = crypto_common::deserial<curve_arithmetic::G1>(in);
    if (!p) return std::unexpected(std::move(p.error()));
    return Commitment{*p};
  }
};

// The key (g, h); encoded as g then h, 96 bytes.
struct CommitmentKey {
  curve_arithmetic::G1 g;
  curve_arithmetic::G1 h;

  bool operator==(const CommitmentKey&) const = default;

  // g^value * h^randomness as one multi-exponentiation with window 4.
  [[nodiscard]] Commitment hide(const curve_arithmetic::Scalar& value, const curve_arithmetic::Scalar& randomness) const;
  [[nodiscard]] Commitment hide(const curve_arithmetic::Value& value, const Randomness& randomness) const {
    return hide(value.expose(), randomness.expose());
  }
  // Commits with a fresh uniform randomness (zero is not excluded) and returns it.
  [[nodiscard]] std::pair<Commitment, Randomness> commit(const curve_arithmetic::Scalar& value, curve_arithmetic::Rng& rng) const;
  [[nodiscard]] std::pair<Commitment, Randomness> commit(const curve_arithmetic::Value& value, curve_arithmetic::Rng& rng) const {
    return commit(value.expose(), rng);
  }

  void serial(crypto_common::Buffer& out) const {
    crypto_common::serial(out, g);
    crypto_common::serial(out, h);
  }
  static std::expected<CommitmentKey, crypto_common::Error> deserial(crypto_common::Source& in);
};

// Free-function spellings of the two operations above.
[[nodiscard]] inline std::pair<Commitment, Randomness> commit(const CommitmentKey& key,
                                                              const curve_arithmetic::Scalar& value, curve_arithmetic::Rng& rng) {
  return key.commit(value, rng);
}
[[nodiscard]] inline Commitment commit_with_randomness(const CommitmentKey& key,
                                                       const curve_arithmetic::Scalar& value,
                                                       const curve_arithmetic::Scalar& randomness) {
  return key.hide(value, randomness);
}

}  // namespace uc::pedersen_scheme
