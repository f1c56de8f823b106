/*
 * Gives each kind of sigma-protocol statement the two operations its verification is built from.
 * absorb_statement writes the statement's points under labels into a transcript, and
 * recompute_commit_message rebuilds the prover's first message from the statement, the challenge
 * and the responses. The bytes of both must equal those the prover hashed, so labels, order and
 * encodings are part of the protocol. A false return means that the sizes or the signature rule
 * out a recomputation.
 */
#include "uc/id_testkit/sigma_verifier.hpp"

#include <array>

#include "uc/crypto_common/serialize.hpp"

namespace uc::id_testkit {

using curve_arithmetic::G1, curve_arithmetic::G2, curve_arithmetic::Gt, curve_arithmetic::Scalar;

using crypto_common::Buffer, crypto_common::invariant;

namespace {

// Compressed points have a fixed length, so they are written without a length prefix.
void put(Buffer& out, const G1& p) {
  const auto b = p.to_compressed();
  out.write(b);
}
void put(Buffer& ro, std::string_view label, const G1& p) {
  ro.write_str(label);
  put(ro, p);
}
void put(Buffer& ro, std::string_view label, const G1& a, const G1& b) {
  ro.write_str(label);
  put(ro, a);
  put(ro, b);
}

// a^x * b^y * p^c, by separate double-and-add products.
G1 lin2(const G1& a, const Scalar& x, const G1& b, const Scalar& y, const G1& p,
        const Scalar& c) {
  // The formula is multiplicative and the code additive: a power becomes mul_vartime and a product
  // becomes +.
  return a.mul_vartime(x) + b.mul_vartime(y) + p.mul_vartime(c);
}

}  // namespace

// The challenge bytes are read as a little-endian number: reversing them puts bytes[31] first, and
// the mask clears its top two bits, so 0xff becomes 0x3f. The result is below 2^254, which is less
// than the order of the BLS12-381 scalar field, so decoding cannot fail.
Scalar verifier_challenge_scalar(const random_oracle::Challenge& ch) {
  std::array<std::uint8_t, 32> be{};
  for (std::size_t i = 0; i < 32; ++i) be[i] = ch.bytes[31 - i];
  be[0] &= 0x3f;
  auto s = Scalar::from_bytes_be(be);
  invariant(s.has_value(), "A value below 2^254 is a scalar.");
  return *s;
}

void absorb_statement(Buffer& ro, const sp::Dlog& s) {
  put(ro, "public", s.public_point);
  put(ro, "coeff", s.coeff);
}

void absorb_statement(Buffer& ro, const sp::ComEq& s) {
  put(ro, "commitment", s.commitment.point);
  put(ro, "y", s.y);
  put(ro, "cmm_key", s.cmm_key.g, s.cmm_key.h);
  put(ro, "g", s.g);
}

void absorb_statement(Buffer& ro, const sp::ComEqDiffGroups& s) {
  put(ro, "commitment_1", s.commitment_1.point);
  put(ro, "commitment_2", s.commitment_2.point);
  put(ro, "cmm_key_1", s.cmm_key_1.g, s.cmm_key_1.h);
  put(ro, "cmm_key_2", s.cmm_key_2.g, s.cmm_key_2.h);
}

void absorb_statement(Buffer& ro, const sp::ComEncEq& s) {
  put(ro, "cipher", s.cipher.c1, s.cipher.c2);
  put(ro, "commitment", s.commitment.point);
  put(ro, "pub_key", s.pub_key.generator, s.pub_key.key);
  put(ro, "cmm_key", s.cmm_key.g, s.cmm_key.h);
}

void absorb_statement(Buffer& ro, const sp::ComMult& s) {
  ro.write_str("cmms");
  for (const auto& c : s.cmms) put(ro, c.point);
  put(ro, "cmm_key", s.cmm_key.g, s.cmm_key.h);
}

void absorb_statement(Buffer& ro, const sp::ComEqSig& s) {
  put(ro, "blinded_sig", s.blinded_sig.sigma1, s.blinded_sig.sigma2);
  ro.write_str("commitments");
  for (const auto& c : s.commitments) put(ro, c.point);
  // The key with its 4-byte counts.
  const auto& pk = s.ps_pub_key;
  ro.write_str("ps_pub_key");
  put(ro, pk.g);
  ro.write(pk.g_tilda.to_compressed());
  // The counts mark where ys ends and y_tildas begins.
  ro.write_u32(static_cast<std::uint32_t>(pk.ys.size()));
  for (const auto& y : pk.ys) put(ro, y);
  ro.write_u32(static_cast<std::uint32_t>(pk.y_tildas.size()));
  for (const auto& y : pk.y_tildas) ro.write(y.to_compressed());
  ro.write(pk.x_tilda.to_compressed());
  put(ro, "comm_key", s.comm_key.g, s.comm_key.h);
}

// G^z * P^(-c) = G^k, since z = k + c*x.
bool recompute_commit_message(const sp::Dlog& s, const Scalar& c, const sp::dlog::Witness& w,
                              Buffer& out) {
  // Here the challenge term is subtracted, while the other protocols add it and so use z = k -
  // c*x. With k = 5, x = 3, c = 2 this one has z = 11 and 11 - 6 = 5; the others have z = -1 and
  // -1 + 6 = 5.
  put(out, s.coeff.mul_vartime(w.witness) - s.public_point.mul_vartime(c));
  return true;
}

// g^z_a * y^c = u and g_c^z_a * h_c^z_r * C^c = C'.
bool recompute_commit_message(const sp::ComEq& s, const Scalar& c, const sp::com_eq::Witness& w,
                              Buffer& out) {
  put(out, s.g.mul_vartime(w.z_a) + s.y.mul_vartime(c));
  // Using z_a in both lines is what ties the exponent of y to the value inside the commitment.
  put(out, lin2(s.cmm_key.g, w.z_a, s.cmm_key.h, w.z_r, s.commitment.point, c));
  return true;
}

// g_i^z_a * h_i^z_i * C_i^c = C_i' for i = 1, 2.
bool recompute_commit_message(const sp::ComEqDiffGroups& s, const Scalar& c,
                              const sp::com_eq_different_groups::Witness& w, Buffer& out) {
  // The two commitments have their own randomness responses but share z_a, which shows that they
  // hold the same value.
  put(out, lin2(s.cmm_key_1.g, w.z_a, s.cmm_key_1.h, w.z_1, s.commitment_1.point, c));
  put(out, lin2(s.cmm_key_2.g, w.z_a, s.cmm_key_2.h, w.z_2, s.commitment_2.point, c));
  return true;
}

// G^z_rho * c1^c = c1', Y^z_rho * h^z_a * c2^c = c2', g_c^z_a * h_c^z_r * C^c = C'.
bool recompute_commit_message(const sp::ComEncEq& s, const Scalar& c,
                              const sp::com_enc_eq::Witness& w, Buffer& out) {
  put(out, s.pub_key.generator.mul_vartime(w.z_rho) + s.cipher.c1.mul_vartime(c));
  // z_rho is shared with the line above, which ties c2 to the randomness of c1, and z_a with the
  // line below, which ties the encrypted value to the committed one.
  put(out, lin2(s.pub_key.key, w.z_rho, s.encryption_in_exponent_generator, w.z_a, s.cipher.c2,
                c));
  put(out, lin2(s.cmm_key.g, w.z_a, s.cmm_key.h, w.z_r, s.commitment.point, c));
  return true;
}

// g^z_ai * h^z_ri * C_i^c = C_i' (i = 1, 2) and C1^z_a2 * h^z_3 * C3^c = C3'.
bool recompute_commit_message(const sp::ComMult& s, const Scalar& c,
                              const sp::com_mult::Witness& w, Buffer& out) {
  const G1& g = s.cmm_key.g;
  const G1& h = s.cmm_key.h;
  put(out, lin2(g, w.ss[0], h, w.t[0], s.cmms[0].point, c));
  put(out, lin2(g, w.ss[1], h, w.t[1], s.cmms[1].point, c));
  // C1 serves as the base in place of g, so the third value must be the product of the first two:
  // for values 3 and 4, C1^4 holds 12. t_prime answers for the randomness that remains, r3 - r1 *
  // a2.
  put(out, lin2(s.cmms[0].point, w.ss[1], h, w.t_prime, s.cmms[2].point, c));
  return true;
}

// e(sigma1', g~^z_t * prod Y~_i^z_mi) * (e(sigma2', g~) / e(sigma1', X~))^c = T and
// g^z_mi * h^z_ri * C_i^c = C_i'.
bool recompute_commit_message(const sp::ComEqSig& s, const Scalar& c,
                              const sp::com_eq_sig::Witness& w, Buffer& out) {
  const auto& pk = s.ps_pub_key;
  const std::size_t n = s.commitments.size();
  // The loops below index the responses and y_tildas up to n, so short lists are refused before
  // any access.
  if (w.values_and_rands.size() != n || pk.ys.size() < n || pk.y_tildas.size() < n) return false;
  // Pairing with the identity gives one, so the responses collected in p would drop out of T.
  if (s.blinded_sig.sigma1.is_identity()) return false;
  G2 p = pk.g_tilda.mul_vartime(w.blind_rand);
  for (std::size_t i = 0; i < n; ++i) p = p + pk.y_tildas[i].mul_vartime(w.values_and_rands[i].first);
  // T = e(sigma1', p) e(c sigma2', g~) e(-c sigma1', X~): the power c moved into G1, and the
  // three pairings share one Miller loop and one final exponentiation.
  const std::array<G1, 3> ps{s.blinded_sig.sigma1, s.blinded_sig.sigma2.mul_vartime(c),
                             -s.blinded_sig.sigma1.mul_vartime(c)};
  const std::array<G2, 3> qs{p, pk.g_tilda, pk.x_tilda};
  const Gt t = bls12_381::multi_pairing(ps, qs);
  out.write(t.to_bytes());
  // This count takes eight bytes, unlike the 4-byte counts of the key.
  out.write_u64(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [zm, zr] = w.values_and_rands[i];
    // zm is the response that also went into p for index i, so message i of the signature and the
    // value in commitment i must agree.
    put(out, lin2(s.comm_key.g, zm, s.comm_key.h, zr, s.commitments[i].point, c));
  }
  return true;
}

}  // namespace uc::id_testkit
