// The identity provider's side of Pointcheval-Sanders signatures ("Short Randomizable
// Signatures", CT-RSA 2016, sections 4 and 6): key generation, signing known messages,
// signing a commitment to hidden messages, and the verification equations.
#pragma once

#include <cstddef>
#include <span>

#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/ps_sig/ps_sig.hpp"

namespace uc::id_testkit {

// The exponents x and y_1..y_n.
struct PsSecretKey {
  curve_arithmetic::Value x;
  std::vector<curve_arithmetic::Value> ys;
};

struct PsKeyPair {
  PsSecretKey secret;
  ps_sig::PublicKey public_key;
};

// A key for n messages with random generators g, g~.
[[nodiscard]] PsKeyPair generate_ps_key(std::size_t n, curve_arithmetic::Rng& rng);

// (h, h^(x + sum y_i m_i)) for a random non-identity h. Precondition: messages.size() <= n.
[[nodiscard]] ps_sig::Signature ps_sign_known(const PsKeyPair& key,
                                              std::span<const curve_arithmetic::Scalar> messages, curve_arithmetic::Rng& rng);

// The blind issuance: `commitment` = prod_{i<k} Y_i^m_i * g^R hides the first k messages;
// `known` are the messages k, k+1, ... in clear. Returns (g^u, (X * commitment *
// prod Y_i^m_i)^u); subtracting R * sigma1 from sigma2 gives a signature on all messages.
[[nodiscard]] ps_sig::Signature ps_sign_commitment(const PsKeyPair& key, const curve_arithmetic::G1& commitment,
                                                   std::size_t first_known,
                                                   std::span<const curve_arithmetic::Scalar> known, curve_arithmetic::Rng& rng);

// (sigma1, sigma2 - R * sigma1).
[[nodiscard]] ps_sig::Signature ps_retrieve(const ps_sig::Signature& blind_sig, const curve_arithmetic::Scalar& r);

// sigma1 != 1 and e(sigma1, X~ * prod Y~_i^m_i) = e(sigma2, g~).
[[nodiscard]] bool ps_verify(const ps_sig::PublicKey& pk, std::span<const curve_arithmetic::Scalar> messages,
                             const ps_sig::Signature& sig);

// The relation of a blinded signature with blinding scalar t:
// sigma1' != 1 and e(sigma2', g~) = e(sigma1', X~ * prod Y~_i^m_i * g~^t).
[[nodiscard]] bool ps_verify_blinded(const ps_sig::PublicKey& pk,
                                     std::span<const curve_arithmetic::Scalar> messages,
                                     const ps_sig::BlindedSignature& sig, const curve_arithmetic::Scalar& t);

}  // namespace uc::id_testkit
