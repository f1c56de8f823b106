/*
 * Builds and decodes Pedersen commitments, with both ways of committing ending in the same
 * two-term multi-exponentiation.
 */
#include "uc/pedersen_scheme/pedersen_scheme.hpp"

#include <array>

namespace uc::pedersen_scheme {

using curve_arithmetic::G1, curve_arithmetic::Rng, curve_arithmetic::Scalar,
    curve_arithmetic::Value, curve_arithmetic::multiexp;

using crypto_common::Error, crypto_common::Source;

Commitment CommitmentKey::hide(const Scalar& value, const Scalar& randomness) const {
  // The arrays are matched by index, g with the value and h with the randomness, so reordering one
  // means reordering the other.
  const std::array<G1, 2> bases{g, h};
  const std::array<Scalar, 2> exps{value, randomness};
  return Commitment{multiexp(bases, exps)};
}

std::pair<Commitment, Randomness> CommitmentKey::commit(const Scalar& value, Rng& rng) const {
  Randomness r = Value::generate(rng);
  Commitment c = hide(value, r.expose());
  // r is moved out last, once hide has read it.
  return {c, std::move(r)};
}

std::expected<CommitmentKey, Error> CommitmentKey::deserial(Source& in) {
  auto g = crypto_common::deserial<G1>(in);
  if (!g) return std::unexpected(std::move(g.error()));
  auto h = crypto_common::deserial<G1>(in);
  if (!h) return std::unexpected(std::move(h.error()));
  return CommitmentKey{*g, *h};
}

}  // namespace uc::pedersen_scheme
