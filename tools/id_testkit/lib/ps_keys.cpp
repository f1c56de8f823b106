/*
 * Makes Pointcheval-Sanders key pairs, signs messages that are known or partly hidden in a
 * commitment, and verifies the signatures with pairings. One relation carries it all: sigma2 is
 * sigma1 times x + sum y_i m_i, plus a blinding term that ps_sign_commitment leaves in and
 * ps_retrieve takes out. Both verifiers test this relation through the same two helpers, with or
 * without a blinding term.
 */
#include "uc/id_testkit/ps_keys.hpp"

#include <array>

namespace uc::id_testkit {

using curve_arithmetic::G1, curve_arithmetic::G2, curve_arithmetic::Rng, curve_arithmetic::Scalar,
    curve_arithmetic::Value, curve_arithmetic::generate_non_zero_scalar;

using crypto_common::invariant;

namespace {
// X~ * prod Y~_i^m_i * g~^t, by plain double-and-add products.
std::optional<G2> message_point(const ps_sig::PublicKey& pk, std::span<const Scalar> messages,
                                const Scalar& t) {
  // Fewer messages than generators are accepted, and the missing ones count as zero; too many give
  // nullopt, which the verifiers turn into false.
  if (messages.size() > pk.y_tildas.size()) return std::nullopt;
  G2 acc = pk.x_tilda + pk.g_tilda.mul_vartime(t);
  for (std::size_t i = 0; i < messages.size(); ++i) acc = acc + pk.y_tildas[i].mul_vartime(messages[i]);
  return acc;
}
}  // namespace

PsKeyPair generate_ps_key(std::size_t n, Rng& rng) {
  PsKeyPair kp{PsSecretKey{Value::generate_non_zero(rng), {}}, {}};
  kp.public_key.g = G1::generator().mul_vartime(generate_non_zero_scalar(rng));
  kp.public_key.g_tilda = G2::generator().mul_vartime(generate_non_zero_scalar(rng));
  for (std::size_t i = 0; i < n; ++i) {
    Value y = Value::generate_non_zero(rng);
    // The same y goes into both groups: the G1 point serves commitments and the G2 point
    // verification, so the two lists must keep the same order.
    kp.public_key.ys.push_back(kp.public_key.g.mul_vartime(y.expose()));
    kp.public_key.y_tildas.push_back(kp.public_key.g_tilda.mul_vartime(y.expose()));
    kp.secret.ys.push_back(std::move(y));
  }
  kp.public_key.x_tilda = kp.public_key.g_tilda.mul_vartime(kp.secret.x.expose());
  return kp;
}

ps_sig::Signature ps_sign_known(const PsKeyPair& key, std::span<const Scalar> messages,
                                Rng& rng) {
  invariant(messages.size() <= key.secret.ys.size(), "Too many messages for the key.");
  const G1 h = key.public_key.g.mul_vartime(generate_non_zero_scalar(rng));
  Scalar e = key.secret.x.expose();
  for (std::size_t i = 0; i < messages.size(); ++i) e += key.secret.ys[i].expose() * messages[i];
  return ps_sig::Signature{h, h.mul_vartime(e)};
}

ps_sig::Signature ps_sign_commitment(const PsKeyPair& key, const G1& commitment,
                                     std::size_t first_known, std::span<const Scalar> known,
                                     Rng& rng) {
  invariant(first_known + known.size() <= key.secret.ys.size(), "Too many messages for the key.");
  const Scalar u = generate_non_zero_scalar(rng);
  Scalar e = key.secret.x.expose();
  for (std::size_t i = 0; i < known.size(); ++i)
    e += key.secret.ys[first_known + i].expose() * known[i];
  const G1 base = key.public_key.g.mul_vartime(e) + commitment;
  // If the commitment is (sum y_i m_i + r) g over the hidden messages, sigma2 becomes u (x + sum
  // y_i m_i + r) g over all messages. Both parts need the same u.
  return ps_sig::Signature{key.public_key.g.mul_vartime(u), base.mul_vartime(u)};
}

// `r` has to be the whole blinding value; for two summed commitments it is the sum of theirs.
ps_sig::Signature ps_retrieve(const ps_sig::Signature& blind_sig, const Scalar& r) {
  return ps_sig::Signature{blind_sig.sigma1, blind_sig.sigma2 - blind_sig.sigma1.mul_vartime(r)};
}

namespace {
// e(a, b) == e(c, d), as one shared Miller loop and one final exponentiation of e(a, b) e(-c, d).
bool pairings_agree(const G1& a, const G2& b, const G1& c, const G2& d) {
  const std::array<G1, 2> ps{a, -c};
  const std::array<G2, 2> qs{b, d};
  return bls12_381::multi_pairing(ps, qs).is_one();
}
}  // namespace

bool ps_verify(const ps_sig::PublicKey& pk, std::span<const Scalar> messages,
               const ps_sig::Signature& sig) {
  // With both parts the identity, each pairing would be one and any messages would pass.
  if (sig.sigma1.is_identity()) return false;
  auto p = message_point(pk, messages, Scalar::zero());
  if (!p) return false;
  return pairings_agree(sig.sigma1, *p, sig.sigma2, pk.g_tilda);
}

bool ps_verify_blinded(const ps_sig::PublicKey& pk, std::span<const Scalar> messages,
                       const ps_sig::BlindedSignature& sig, const Scalar& t) {
  if (sig.sigma1.is_identity()) return false;
  // The term t g~ matches a blinding of t times sigma1 that is still in sigma2.
  auto p = message_point(pk, messages, t);
  if (!p) return false;
  return pairings_agree(sig.sigma1, *p, sig.sigma2, pk.g_tilda);
}

}  // namespace uc::id_testkit
