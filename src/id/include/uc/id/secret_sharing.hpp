// Shamir sharing of a secret scalar among anonymity revokers, evaluated at their identities,
// with Pedersen commitments to the polynomial's coefficients and each share encrypted to its
// revoker (Shamir, "How to share a secret", CACM 1979; Pedersen, CRYPTO '91).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "uc/crypto_common/hashes.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/elgamal/elgamal.hpp"
#include "uc/id/types.hpp"
#include "uc/pedersen_scheme/pedersen_scheme.hpp"

namespace uc::id {

// The polynomial p(X) = secret + a1 X + ... + a(t-1) X^(t-1) at each evaluation point.
struct Sharing {
  std::vector<curve_arithmetic::Value> coefficients;  // a1 ... a(t-1), in order of degree
  std::vector<curve_arithmetic::Value> shares;        // p(x) for each point, in the order of the points
};

// Precondition: t >= 1. Draws a1 ... a(t-2) uniformly and a(t-1) non-zero, so the polynomial
// has degree exactly t - 1.
[[nodiscard]] Sharing share(const curve_arithmetic::Scalar& secret, std::span<const ArIdentity> points, Threshold t,
                            curve_arithmetic::Rng& rng);

// C0 * C1^x * ... * C(k-1)^(x^(k-1)) as one multi-exponentiation; the zero point for no
// commitments.
[[nodiscard]] pedersen_scheme::Commitment commitment_to_share(
    const curve_arithmetic::Scalar& x, std::span<const pedersen_scheme::Commitment> coeff_commitments);

// The commitment to p(x) and its randomness r0 + r1 x + ... + r(k-1) x^(k-1).
// Precondition: one randomness per commitment.
[[nodiscard]] std::pair<pedersen_scheme::Commitment, pedersen_scheme::Randomness>
commitment_to_share_and_rand(ArIdentity x,
                             std::span<const pedersen_scheme::Commitment> coeff_commitments,
                             std::span<const pedersen_scheme::Randomness> coeff_randomness);

// A share cut into eight 32-bit chunks, each encrypted in the exponent of h under the
// revoker's key.
struct EncryptedPrfShare {
  std::array<elgamal::Cipher, 8> ciphers;
  std::array<elgamal::Randomness, 8> randomness;
  std::array<curve_arithmetic::Value, 8> chunks;
};

[[nodiscard]] EncryptedPrfShare encrypt_prf_share(const pedersen_scheme::CommitmentKey& chain_key,
                                                  const elgamal::PublicKey& ar_key,
                                                  const curve_arithmetic::Value& share, curve_arithmetic::Rng& rng);

struct SingleArDataPrf {
  ArInfo ar;
  curve_arithmetic::Value share;
  EncryptedPrfShare encrypted_share;
  pedersen_scheme::Commitment cmm_to_share;
  pedersen_scheme::Randomness randomness_cmm_to_share;
};

struct SingleArData {
  ArInfo ar;
  curve_arithmetic::Value share;
  elgamal::Cipher encrypted_share;
  elgamal::Randomness encryption_randomness;
  pedersen_scheme::Commitment cmm_to_share;
  pedersen_scheme::Randomness randomness_cmm_to_share;
};

struct SharingData {
  std::vector<SingleArData> ar_data;  // ascending identity
  std::vector<pedersen_scheme::Commitment> coeff_commitments;
  std::vector<pedersen_scheme::Randomness> coeff_randomness;
};

// Shares `secret` among the revokers (ascending identity) with threshold t; each share is
// encrypted in the exponent of the revoker's own generator.
[[nodiscard]] SharingData compute_sharing_data(const curve_arithmetic::Value& secret,
                                               const std::map<ArIdentity, ArInfo>& ars,
                                               Threshold t,
                                               const pedersen_scheme::CommitmentKey& key,
                                               curve_arithmetic::Rng& rng);

[[nodiscard]] inline curve_arithmetic::Scalar ar_identity_scalar(ArIdentity id) {
  return curve_arithmetic::Scalar::from_u64(id.to_u64());
}

}  // namespace uc::id
