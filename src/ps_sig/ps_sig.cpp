/*
 * Encodes and decodes the signature records, checks a signature with one pairing product, and
 * blinds one for showing. Decoding reads points in the order they were written and stops at the
 * first error. Blinding returns its two random scalars with the result, because whoever later
 * proves something about the blinded signature needs t.
 */
#include "uc/ps_sig/ps_sig.hpp"

#include <array>

namespace uc::ps_sig {

using curve_arithmetic::Curve, curve_arithmetic::G1, curve_arithmetic::G2, curve_arithmetic::Rng,
    curve_arithmetic::Scalar, curve_arithmetic::multiexp, curve_arithmetic::secret_non_zero_scalar;

using crypto_common::Buffer, crypto_common::Error, crypto_common::Secret, crypto_common::Source;

namespace {
// Both two-point records share this reader; the first point read becomes the first member, so Pair
// must declare sigma1 before sigma2.
template <class Pair>
std::expected<Pair, Error> deserial_pair(Source& in) {
  auto a = crypto_common::deserial<G1>(in);
  if (!a) return std::unexpected(std::move(a.error()));
  auto b = crypto_common::deserial<G1>(in);
  if (!b) return std::unexpected(std::move(b.error()));
  return Pair{*a, *b};
}
}  // namespace

void PublicKey::serial(Buffer& out) const {
  crypto_common::serial(out, g);
  crypto_common::serial(out, g_tilda);
  serial_vector<std::uint32_t>(out, ys);
  serial_vector<std::uint32_t>(out, y_tildas);
  crypto_common::serial(out, x_tilda);
}

// On failure the partly filled key is dropped, but the source stays advanced past what was read.
std::expected<PublicKey, Error> PublicKey::deserial(Source& in) {
  PublicKey pk;
  auto g = crypto_common::deserial<G1>(in);
  if (!g) return std::unexpected(std::move(g.error()));
  pk.g = *g;
  auto gt = crypto_common::deserial<G2>(in);
  if (!gt) return std::unexpected(std::move(gt.error()));
  pk.g_tilda = *gt;
  auto ys = deserial_vector<std::uint32_t, G1>(in);
  if (!ys) return std::unexpected(std::move(ys.error()));
  pk.ys = std::move(*ys);
  auto yts = deserial_vector<std::uint32_t, G2>(in);
  if (!yts) return std::unexpected(std::move(yts.error()));
  pk.y_tildas = std::move(*yts);
  auto xt = crypto_common::deserial<G2>(in);
  if (!xt) return std::unexpected(std::move(xt.error()));
  pk.x_tilda = *xt;
  return pk;
}

std::expected<Signature, Error> Signature::deserial(Source& in) {
  return deserial_pair<Signature>(in);
}

std::expected<BlindedSignature, Error> BlindedSignature::deserial(Source& in) {
  return deserial_pair<BlindedSignature>(in);
}

bool verify(const PublicKey& pk, const Signature& sig, std::span<const Scalar> messages) {
  // Must come before first(messages.size()) below, which requires that many elements. Fewer
  // messages than keys is accepted: with 2 messages and 5 keys, the first two keys are used.
  if (messages.size() > pk.y_tildas.size()) return false;
  // With sigma1 = 1 every message vector would verify against sigma2 = 1.
  if (Curve<G1>::is_zero_point(sig.sigma1)) return false;
  // Some messages are secret (the holder's keys): the constant-time sum, whose G2 terms are
  // shared out on the pool one by one; the secret total joins X~ by the complete addition.
  const G2 signed_point = pk.x_tilda.add_ct(
      multiexp(std::span<const G2>(pk.y_tildas).first(messages.size()), messages));
  // Negating sigma2 turns the equality of two pairings into a single product that must be one.
  const std::array<G1, 2> ps{sig.sigma1, -sig.sigma2};
  const std::array<G2, 2> qs{signed_point, pk.g_tilda};
  return bls12_381::multi_pairing(ps, qs).is_one();
}

std::pair<BlindedSignature, BlindingRandomness> blind(const Signature& sig, Rng& rng) {
  Secret<Scalar> r = secret_non_zero_scalar(rng);
  Secret<Scalar> t = secret_non_zero_scalar(rng);
  const G1 s1 = Curve<G1>::mul_by_scalar(sig.sigma1, r.expose());
  // The signature being blinded is the holder's unblinded one, itself a secret.
  const G1 inner = sig.sigma2.add_ct(Curve<G1>::mul_by_scalar(sig.sigma1, t.expose()));
  // Example with r = 2, t = 3 and sigma2 = 5*sigma1: s1 = 2*sigma1, inner = 8*sigma1, s2 =
  // 16*sigma1 = 8*s1. So r cancels out and t shifts the exponent from 5 to 8.
  const G1 s2 = Curve<G1>::mul_by_scalar(inner, r.expose());
  return {BlindedSignature{s1, s2}, BlindingRandomness{std::move(r), std::move(t)}};
}

}  // namespace uc::ps_sig
