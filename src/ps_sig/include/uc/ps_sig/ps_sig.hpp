// Pointcheval-Sanders signatures over BLS12-381 ("Short Randomizable Signatures", CT-RSA
// 2016), as the user needs them: the provider's public key, its signature, re-randomising
// (blinding) a signature, and the randomness that unblinds the provider's signature on a
// committed message vector.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::ps_sig {

// (g, g~, Y_1..Y_n, Y~_1..Y~_n, X~). Encoded in this order; both lists carry a 4-byte count.
// Decoding does not require the two lists to have the same length.
struct PublicKey {
  curve_arithmetic::G1 g;
  curve_arithmetic::G2 g_tilda;
  std::vector<curve_arithmetic::G1> ys;
  std::vector<curve_arithmetic::G2> y_tildas;
  curve_arithmetic::G2 x_tilda;

  bool operator==(const PublicKey&) const = default;
  void serial(crypto_common::Buffer& out) const;
  static std::expected<PublicKey, crypto_common::Error> deserial(crypto_common::Source& in);
};

// (sigma1, sigma2) with sigma2 = sigma1^(x + sum y_i m_i). Encoded sigma1 then sigma2.
struct Signature {
  curve_arithmetic::G1 sigma1;
  curve_arithmetic::G1 sigma2;

  bool operator==(const Signature&) const = default;
  void serial(crypto_common::Buffer& out) const {
    crypto_common::serial(out, sigma1);
    crypto_common::serial(out, sigma2);
  }
  static std::expected<Signature, crypto_common::Error> deserial(crypto_common::Source& in);
};

// A re-randomised signature (sigma1', sigma2') = (sigma1^r, (sigma2 * sigma1^t)^r).
struct BlindedSignature {
  curve_arithmetic::G1 sigma1;
  curve_arithmetic::G1 sigma2;

  bool operator==(const BlindedSignature&) const = default;
  void serial(crypto_common::Buffer& out) const {
    crypto_common::serial(out, sigma1);
    crypto_common::serial(out, sigma2);
  }
  static std::expected<BlindedSignature, crypto_common::Error> deserial(crypto_common::Source& in);
};

// The pair (r, t) of a blinding; never encoded.
struct BlindingRandomness {
  crypto_common::Secret<curve_arithmetic::Scalar> r;
  crypto_common::Secret<curve_arithmetic::Scalar> t;
};

// The randomness R of the commitment that the provider signs blindly; the holder subtracts
// R * sigma1 from sigma2 to obtain the signature on the committed messages.
struct SigRetrievalRandomness {
  curve_arithmetic::Value randomness;

  static SigRetrievalRandomness generate_non_zero(curve_arithmetic::Rng& rng) {
    return SigRetrievalRandomness{curve_arithmetic::Value::generate_non_zero(rng)};
  }
  void serial(crypto_common::Buffer& out) const { randomness.serial(out); }
  static std::expected<SigRetrievalRandomness, crypto_common::Error> deserial(crypto_common::Source& in) {
    auto v = curve_arithmetic::Value::deserial(in);
    if (!v) return std::unexpected(std::move(v.error()));
    return SigRetrievalRandomness{std::move(*v)};
  }
};

// Whether `sig` is a signature under `pk` on `messages` (message i paired with Y~_i):
// sigma1 is not the identity and e(sigma1, X~ * prod Y~_i^m_i) = e(sigma2, g~). False when
// there are more messages than Y~_i. The messages may be the holder's secrets (idCredSec,
// the PRF key): each is multiplied in on its own with the curve's scalar multiplication, and
// the result is a yes or no about public points.
[[nodiscard]] bool verify(const PublicKey& pk, const Signature& sig,
                          std::span<const curve_arithmetic::Scalar> messages);

// Draws r and t non-zero (in that order) and returns the blinded signature with them.
// Blinded with t, a valid signature satisfies
//   e(sigma2', g~) = e(sigma1', X~ * prod Y~_i^m_i * g~^t).
[[nodiscard]] std::pair<BlindedSignature, BlindingRandomness> blind(const Signature& sig,
                                                                    curve_arithmetic::Rng& rng);

}  // namespace uc::ps_sig
