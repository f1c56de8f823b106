/*
 * Writes keys, proofs, policies and credentials as bytes, and packs revokers, tags, dates and
 * attribute values into scalars. The encoders append to the caller's buffer and call one another
 * for nested parts, so field order and the width of each length prefix are part of the format. The
 * scalar packers fill a 32-byte big-endian integer and turn it into a scalar. Two last helpers do
 * the secret-sharing arithmetic: interpolation at zero and evaluation of a committed polynomial.
 */
#include "uc/id_testkit/encodings.hpp"

#include <array>

namespace uc::id_testkit {

using curve_arithmetic::G1, curve_arithmetic::G2, curve_arithmetic::Scalar;

using crypto_common::Buffer, crypto_common::ByteBuffer, crypto_common::CredentialPublicKeys,
    crypto_common::invariant;

void put_g1(Buffer& out, const G1& p) { out.write(p.to_compressed()); }
void put_g2(Buffer& out, const G2& p) { out.write(p.to_compressed()); }
void put_scalar(Buffer& out, const Scalar& s) { out.write(s.to_bytes_be()); }

void encode_global_context(Buffer& out, const id::GlobalContext& g) {
  put_g1(out, g.on_chain_commitment_key.g);
  put_g1(out, g.on_chain_commitment_key.h);
  out.write_u32(static_cast<std::uint32_t>(g.bulletproof_generators.G_H.size()));
  // The two points of a pair are written side by side, not as two lists, and the count before them
  // is of pairs.
  for (const auto& [a, b] : g.bulletproof_generators.G_H) {
    put_g1(out, a);
    put_g1(out, b);
  }
  out.write_u32(static_cast<std::uint32_t>(g.genesis_string.size()));
  out.write_str(g.genesis_string);
}

void encode_ps_key(Buffer& out, const ps_sig::PublicKey& pk) {
  put_g1(out, pk.g);
  put_g2(out, pk.g_tilda);
  out.write_u32(static_cast<std::uint32_t>(pk.ys.size()));
  for (const auto& y : pk.ys) put_g1(out, y);
  out.write_u32(static_cast<std::uint32_t>(pk.y_tildas.size()));
  for (const auto& y : pk.y_tildas) put_g2(out, y);
  put_g2(out, pk.x_tilda);
}

void encode_range_proof(Buffer& out, const bulletproofs::RangeProof& p) {
  put_g1(out, p.A);
  put_g1(out, p.S);
  put_g1(out, p.T_1);
  put_g1(out, p.T_2);
  put_scalar(out, p.tx);
  put_scalar(out, p.tx_tilde);
  put_scalar(out, p.e_tilde);
  out.write_u32(static_cast<std::uint32_t>(p.ip_proof.lr_vec.size()));
  for (const auto& [l, r] : p.ip_proof.lr_vec) {
    put_g1(out, l);
    put_g1(out, r);
  }
  put_scalar(out, p.ip_proof.a);
  put_scalar(out, p.ip_proof.b);
}

void encode_credential_public_keys(Buffer& out, const CredentialPublicKeys& k) {
  out.write_u8(static_cast<std::uint8_t>(k.keys.size()));
  for (const auto& [index, key] : k.keys) {
    out.write_u8(index.value);
    out.write_u8(0);  // Ed25519
    out.write(key.key.bytes());
  }
  out.write_u8(k.threshold.value);
}

namespace {
void put_month(Buffer& out, const id::YearMonth& m) {
  out.write_u16(m.year());
  out.write_u8(m.month());
}
}  // namespace

void encode_policy(Buffer& out, const id::Policy& p) {
  put_month(out, p.valid_to);
  put_month(out, p.created_at);
  out.write_u16(static_cast<std::uint16_t>(p.revealed_attributes.size()));
  for (const auto& [tag, value] : p.revealed_attributes) {
    out.write_u8(tag.value);
    out.write_u8(static_cast<std::uint8_t>(value.value().size()));
    out.write_str(value.value());
  }
}

void encode_public_information_for_ip(Buffer& out, const id::PublicInformationForIp& p) {
  put_g1(out, p.id_cred_pub);
  put_g1(out, p.reg_id);
  encode_credential_public_keys(out, p.public_keys);
}

std::vector<std::uint8_t> bytes_of_public_information_for_ip(const id::PublicInformationForIp& p) {
  ByteBuffer b;
  encode_public_information_for_ip(b, p);
  return std::move(b).result();
}

void encode_choice_ar_parameters(Buffer& out, const id::ChoiceArParameters& c) {
  out.write_u16(static_cast<std::uint16_t>(c.ar_identities.size()));
  for (const auto& a : c.ar_identities) out.write_u32(a.to_u32());
  out.write_u8(c.threshold.value);
}

void encode_credential_values(Buffer& out, const id::CredentialDeploymentValues& v) {
  encode_credential_public_keys(out, v.credential_public_keys);
  put_g1(out, v.cred_id);
  out.write_u32(v.ip_identity.value);
  out.write_u8(v.revocation_threshold.value);
  out.write_u16(static_cast<std::uint16_t>(v.ar_data.size()));
  for (const auto& [id, data] : v.ar_data) {
    out.write_u32(id.to_u32());
    put_g1(out, data.enc_id_cred_pub_share.c1);
    put_g1(out, data.enc_id_cred_pub_share.c2);
  }
  encode_policy(out, v.policy);
}

void encode_id_ownership_proofs(Buffer& out, const id::IdOwnershipProofs& p) {
  put_g1(out, p.sig.sigma1);
  put_g1(out, p.sig.sigma2);
  const auto& c = p.commitments;
  put_g1(out, c.cmm_prf.point);
  put_g1(out, c.cmm_cred_counter.point);
  put_g1(out, c.cmm_max_accounts.point);
  out.write_u16(static_cast<std::uint16_t>(c.cmm_attributes.size()));
  for (const auto& [tag, cmm] : c.cmm_attributes) {
    out.write_u8(tag.value);
    put_g1(out, cmm.point);
  }
  // This count is 64 bits wide, while the attribute count above has 16 and the proof counts below
  // have 32; making them alike would change the encoding.
  out.write_u64(c.cmm_id_cred_sec_sharing_coeff.size());
  for (const auto& cmm : c.cmm_id_cred_sec_sharing_coeff) put_g1(out, cmm.point);
  out.write(p.challenge.bytes);
  out.write_u32(static_cast<std::uint32_t>(p.proof_id_cred_pub.size()));
  for (const auto& [id, w] : p.proof_id_cred_pub) {
    out.write_u32(id.to_u32());
    put_scalar(out, w.z_rho);
    put_scalar(out, w.z_a);
    put_scalar(out, w.z_r);
  }
  put_scalar(out, p.proof_ip_sig.blind_rand);
  out.write_u32(static_cast<std::uint32_t>(p.proof_ip_sig.values_and_rands.size()));
  for (const auto& [m, r] : p.proof_ip_sig.values_and_rands) {
    put_scalar(out, m);
    put_scalar(out, r);
  }
  put_scalar(out, p.proof_reg_id.ss[0]);
  put_scalar(out, p.proof_reg_id.ss[1]);
  put_scalar(out, p.proof_reg_id.t[0]);
  put_scalar(out, p.proof_reg_id.t[1]);
  put_scalar(out, p.proof_reg_id.t_prime);
  encode_range_proof(out, p.cred_counter_less_than_max_accounts);
}

namespace {
// A big-endian 32-byte integer with a 32-bit word placed at word position `word` (0 is the
// least significant).
void put_word_be(std::array<std::uint8_t, 32>& be, std::size_t word, std::uint32_t v) {
  // Byte 31 is the least significant, so word 1 ends before byte 28 and fills bytes 24 to 27, low
  // byte last. `word` must be below 8.
  const std::size_t end = 32 - 4 * word;
  for (std::size_t i = 0; i < 4; ++i) be[end - 1 - i] = static_cast<std::uint8_t>(v >> (8 * i));
}
Scalar from_be(const std::array<std::uint8_t, 32>& be) { return Scalar::from_be_bytes_reduced(be); }
}  // namespace

// Packs seven 32-bit identities per scalar, the first in the lowest word, then doubles the number
// to free its lowest bit as an end mark: 0 where more scalars follow, 1 on the last. For {1, 2}
// the chunk is 1 + 2 * 2^32 and the result 2^34 + 3. Seven words and the mark take 225 bits, so
// reduction changes nothing.
std::vector<Scalar> kit_encode_ars(const std::set<id::ArIdentity>& ars) {
  std::vector<Scalar> out;
  std::array<std::uint8_t, 32> be{};
  std::size_t in_chunk = 0;
  for (const auto& a : ars) {
    put_word_be(be, in_chunk, a.to_u32());
    if (++in_chunk == 7) {
      out.push_back(from_be(be) + from_be(be));
      be = {};
      in_chunk = 0;
    }
  }
  // An exact multiple of seven leaves no rest and adds nothing; the empty set still gets one
  // scalar, so that back() exists and the result is 1.
  if (in_chunk > 0 || out.empty()) out.push_back(from_be(be) + from_be(be));
  out.back() += Scalar::one();
  return out;
}

// Sets bit t for each tag t, so tags 0 and 9 give 1 + 512 = 513. Up to tag 253 the sum stays below
// 2^254 and so below the group order; with tag 254 a set could wrap round to the scalar of
// another.
std::expected<Scalar, std::string> kit_encode_tags(std::span<const id::AttributeTag> tags) {
  std::array<std::uint8_t, 32> be{};
  for (const auto& t : tags) {
    if (t.value > 253) return std::unexpected("tag " + std::to_string(t.value) + " above 253");
    auto& byte = be[31 - t.value / 8];
    const auto bit = static_cast<std::uint8_t>(1U << (t.value % 8));
    if (byte & bit) return std::unexpected("tag " + std::to_string(t.value) + " repeated");
    byte |= bit;
  }
  return from_be(be);
}

// The number is created_at + valid_to * 2^32 + threshold * 2^64, so the three do not overlap.
Scalar kit_encode_public_values(const id::YearMonth& created_at, const id::YearMonth& valid_to,
                                id::Threshold t) {
  std::array<std::uint8_t, 32> be{};
  put_word_be(be, 0, created_at.to_u32());
  put_word_be(be, 1, valid_to.to_u32());
  put_word_be(be, 2, t.value);
  return from_be(be);
}

// Puts the length in the top byte and the text right-aligned in the low ones: "AB" gives byte 0 =
// 2, byte 30 = 0x41 and byte 31 = 0x42. The length tells apart texts that differ only in leading
// zero bytes. A text must have at most 31 bytes, or it would reach the length byte.
Scalar kit_attribute_scalar(const id::AttributeKind& v) {
  std::array<std::uint8_t, 32> be{};
  const std::string& s = v.value();
  be[0] = static_cast<std::uint8_t>(s.size());
  for (std::size_t i = 0; i < s.size(); ++i)
    be[32 - s.size() + i] = static_cast<std::uint8_t>(s[i]);
  return from_be(be);
}

// Multiplies x_j / (x_j - x_i) over j != i, the weight of share i when a polynomial is recovered
// at 0. For points {1, 3} the weights are 3/2 and -1/2, which add up to 1. A single point gets
// weight 1.
Scalar lagrange_at_zero(std::span<const Scalar> points, std::size_t i) {
  Scalar num = Scalar::one();
  Scalar den = Scalar::one();
  for (std::size_t j = 0; j < points.size(); ++j) {
    if (j == i) continue;
    num *= points[j];
    den *= points[j] - points[i];
  }
  const Scalar inv = den.inverse();
  invariant(!inv.is_zero(), "Evaluation points are distinct.");
  return num * inv;
}

G1 share_commitment_at(std::span<const pedersen_scheme::Commitment> coeff, std::uint32_t x) {
  const Scalar xs = Scalar::from_u64(x);
  G1 acc = G1::identity();
  // Horner's rule from the highest coefficient down: three commitments give C0 + x (C1 + x C2),
  // the commitment to the polynomial's value at x. An empty list gives the identity.
  for (std::size_t j = coeff.size(); j-- > 0;) acc = acc.mul_vartime(xs) + coeff[j].point;
  return acc;
}

}  // namespace uc::id_testkit
