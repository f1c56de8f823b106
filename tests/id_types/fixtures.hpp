// Deterministic sample values of every record, built from small multiples of the group
// generators. The values need not verify as proofs: these tests are about encodings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "uc/id/types.hpp"

namespace uc::id::test {

// Different small arguments give different scalars, so a comparison of whole records notices two
// fields that were swapped or skipped.
inline curve_arithmetic::Scalar sc(std::uint64_t k) { return curve_arithmetic::Scalar::from_u64(k); }
// The scalar multiplies the fixed generator, so g1(1) is the generator itself and the same k gives
// the same point on each run.
inline curve_arithmetic::G1 g1(std::uint64_t k) { return curve_arithmetic::G1::generator().mul(sc(k)); }
inline curve_arithmetic::G2 g2(std::uint64_t k) { return curve_arithmetic::G2::generator().mul(sc(k)); }
// The result is dereferenced without a check, so callers must pass a year and month that
// YearMonth::create accepts.
inline YearMonth ym(std::uint16_t y, std::uint8_t m) { return *YearMonth::create(y, m); }
inline AttributeKind kind(std::string s) { return *AttributeKind::create(std::move(s)); }
// Nothing is checked here, so v must not be zero: the JSON readers refuse an ArIdentity of zero,
// and such a fixture could not be read back.
inline ArIdentity ar(std::uint32_t v) { return ArIdentity::from_nonzero_unchecked(v); }

// The secret is 32 copies of seed, so equal seeds rebuild the same pair and a test can call this
// again to get the key it expects.
inline crypto_common::KeyPair key_pair(std::uint8_t seed) {
  std::array<std::uint8_t, 32> b{};
  b.fill(seed);
  return crypto_common::KeyPair::from_secret(crypto_common::Ed25519SecretKey(b));
}

inline crypto_common::Ed25519Signature signature(std::uint8_t fill) {
  crypto_common::Ed25519Signature s;
  s.bytes.fill(fill);
  return s;
}

inline crypto_common::CredentialPublicKeys public_keys(std::initializer_list<std::uint8_t> indices) {
  crypto_common::CredentialPublicKeys out;
  // The seed is the index plus one: keys 0, 2 and 10 come from seeds 1, 3 and 11. A key stored
  // under the wrong index therefore compares unequal.
  for (auto i : indices) out.keys.emplace(crypto_common::KeyIndex{i}, crypto_common::VerifyKey{key_pair(i + 1).public_key()});
  out.threshold = crypto_common::SignatureThreshold{1};
  return out;
}

inline crypto_common::AccountOwnershipProof ownership(std::initializer_list<std::uint8_t> indices) {
  crypto_common::AccountOwnershipProof out;
  // Index 2 gives a signature filled with 0x12, so the bytes show which entry they belong to.
  for (auto i : indices) out.sigs.emplace(crypto_common::KeyIndex{i}, signature(static_cast<std::uint8_t>(0x10 + i)));
  return out;
}

inline random_oracle::Challenge challenge(std::uint8_t fill) {
  random_oracle::Challenge c;
  c.bytes.fill(fill);
  return c;
}

// One call uses the multiples base + 1 to base + 9 + 2 * rounds. Two proofs share no value as long
// as their bases lie further apart than that.
inline bulletproofs::RangeProof range_proof(std::uint64_t base, std::size_t rounds) {
  bulletproofs::RangeProof p;
  p.A = g1(base + 1);
  p.S = g1(base + 2);
  p.T_1 = g1(base + 3);
  p.T_2 = g1(base + 4);
  p.tx = sc(base + 5);
  p.tx_tilde = sc(base + 6);
  p.e_tilde = sc(base + 7);
  // Each round takes two neighbouring multiples: with base 300 and 8 rounds the pairs run from
  // 310, 311 to 324, 325.
  for (std::size_t i = 0; i < rounds; ++i) p.ip_proof.lr_vec.emplace_back(g1(base + 10 + 2 * i), g1(base + 11 + 2 * i));
  p.ip_proof.a = sc(base + 8);
  p.ip_proof.b = sc(base + 9);
  return p;
}

inline ps_sig::PublicKey ps_key(std::size_t n) {
  ps_sig::PublicKey k;
  k.g = g1(3);
  k.g_tilda = g2(5);
  // Both vectors grow in the same step, so they hold n entries each.
  for (std::size_t i = 0; i < n; ++i) {
    k.ys.push_back(g1(100 + i));
    k.y_tildas.push_back(g2(200 + i));
  }
  k.x_tilda = g2(7);
  return k;
}

inline GlobalContext global_context(std::size_t generators, std::string genesis) {
  GlobalContext gc;
  gc.on_chain_commitment_key = {g1(1), g1(2)};
  // Pair i uses 1000 + 2i and 1001 + 2i, well clear of the multiples 1 and 2 in the commitment
  // key.
  for (std::size_t i = 0; i < generators; ++i)
    gc.bulletproof_generators.G_H.emplace_back(g1(1000 + 2 * i), g1(1001 + 2 * i));
  gc.genesis_string = std::move(genesis);
  return gc;
}

inline IpInfo ip_info() {
  return IpInfo{IpIdentity{0}, Description{"Provider", "https://ip.example", "Test provider"},
                ps_key(3), key_pair(9).public_key()};
}

// The id goes into both the name and the key, so revoker 10 is "AR 10" with g1(60). It must not be
// zero, because it passes through ar().
inline ArInfo ar_info(std::uint32_t id) {
  return ArInfo{ar(id), Description{"AR " + std::to_string(id), "", ""},
                elgamal::PublicKey{curve_arithmetic::G1::generator(), g1(50 + id)}};
}

inline IpArData ip_ar_data(std::uint64_t base) {
  IpArData d;
  // The bound is the array's own size. With its 8 entries, base 500 uses the points 500 to 515.
  for (std::size_t i = 0; i < d.enc_prf_key_share.size(); ++i)
    d.enc_prf_key_share[i] = elgamal::Cipher{g1(base + 2 * i), g1(base + 2 * i + 1)};
  d.proof_com_enc_eq = {sc(base + 100), sc(base + 101), sc(base + 102)};
  return d;
}

inline CommonPioProofFields common_proof(std::size_t revokers) {
  CommonPioProofFields p;
  p.challenge = challenge(0xab);
  p.id_cred_sec_witness = {sc(11)};
  p.commitments_same_witness = {sc(12), sc(13)};
  p.prf_commitments_same_witness = {sc(14), sc(15), sc(16)};
  // A proof of 8 rounds based at 300 reaches 325, so the step of 40 keeps it apart from the next
  // one, based at 340.
  for (std::size_t i = 0; i < revokers; ++i) p.range_proofs.push_back(range_proof(300 + 40 * i, 8));
  return p;
}

// The threshold is not compared with the ids here. To be read back from JSON it must lie between 1
// and the number of distinct ids.
inline ChoiceArParameters choice(std::initializer_list<std::uint32_t> ids, std::uint8_t t) {
  ChoiceArParameters c;
  for (auto id : ids) c.ar_identities.insert(ar(id));
  c.threshold = Threshold{t};
  return c;
}

// Revokers 9 and 10 sort one way as numbers and the other way as text, which lets the order tests
// tell the two apart. Each has its own ip_ar_data entry and range proof.
inline PreIdentityObjectV1 pio_v1() {
  PreIdentityObjectV1 p;
  p.id_cred_pub = g1(21);
  p.ip_ar_data = {{ar(9), ip_ar_data(500)}, {ar(10), ip_ar_data(600)}};
  p.choice_ar_data = choice({9, 10}, 2);
  p.id_cred_sec_commitment = {g1(22)};
  p.prf_key_commitment_with_ip = {g1(23)};
  p.prf_key_sharing_coeff_commitments = {{g1(24)}, {g1(25)}};
  p.proofs_of_knowledge = common_proof(2);
  return p;
}

// One revoker with threshold 1, hence one coefficient commitment and one range proof. The
// ownership signatures use the same indices, 0 and 1, as the public keys.
inline PreIdentityObject pio() {
  PreIdentityObject p;
  p.pub_info_for_ip = PublicInformationForIp{g1(21), g1(26), public_keys({0, 1})};
  p.ip_ar_data = {{ar(1), ip_ar_data(700)}};
  p.choice_ar_data = choice({1}, 1);
  p.id_cred_sec_commitment = {g1(22)};
  p.prf_key_commitment_with_ip = {g1(23)};
  p.prf_key_sharing_coeff_commitments = {{g1(24)}};
  p.proofs_of_knowledge.common = common_proof(1);
  p.proofs_of_knowledge.reg_id_witness = {sc(17), sc(18)};
  p.proofs_of_knowledge.account_ownership = ownership({0, 1});
  return p;
}

inline AttributeList attribute_list() {
  return AttributeList{ym(2030, 12), ym(2024, 1), 25,
                       {{AttributeTag{0}, kind("Ann")}, {AttributeTag{3}, kind("19700101")},
                        {AttributeTag{20}, kind("extra")}}};
}

inline CredentialDeploymentValues credential_values(std::initializer_list<std::uint32_t> ars) {
  CredentialDeploymentValues v;
  v.credential_public_keys = public_keys({0, 2, 10});
  v.cred_id = g1(31);
  v.ip_identity = IpIdentity{7};
  // The threshold is the number of revokers listed. The cast keeps eight bits, so at most 255 ids
  // can be passed.
  v.revocation_threshold = Threshold{static_cast<std::uint8_t>(ars.size())};
  for (auto id : ars) v.ar_data.emplace(ar(id), ChainArData{elgamal::Cipher{g1(40 + id), g1(60 + id)}});
  v.policy = Policy{ym(2030, 12), ym(2024, 1), {{AttributeTag{5}, kind("DK")}}};
  return v;
}

inline CredentialDeploymentCommitments credential_commitments() {
  CredentialDeploymentCommitments c;
  c.cmm_prf = {g1(71)};
  c.cmm_cred_counter = {g1(72)};
  c.cmm_max_accounts = {g1(73)};
  c.cmm_attributes = {{AttributeTag{0}, {g1(74)}}, {AttributeTag{20}, {g1(75)}}};
  c.cmm_id_cred_sec_sharing_coeff = {{g1(76)}, {g1(77)}};
  return c;
}

inline CredDeploymentProofs credential_proofs(std::initializer_list<std::uint32_t> ars) {
  CredDeploymentProofs p;
  p.id_proofs.sig = {g1(81), g1(82)};
  p.id_proofs.commitments = credential_commitments();
  p.id_proofs.challenge = challenge(0x5a);
  // Revoker 9 gets the scalars 9, 10 and 11. Neighbouring revokers share numbers but never in the
  // same position.
  for (auto id : ars) p.id_proofs.proof_id_cred_pub.emplace(ar(id), sigma_protocols::com_enc_eq::Witness{sc(id), sc(id + 1), sc(id + 2)});
  p.id_proofs.proof_ip_sig.blind_rand = sc(91);
  p.id_proofs.proof_ip_sig.values_and_rands = {{sc(92), sc(93)}, {sc(94), sc(95)}};
  p.id_proofs.proof_reg_id = {{sc(96), sc(97)}, {sc(98), sc(99)}, sc(100)};
  p.id_proofs.cred_counter_less_than_max_accounts = range_proof(900, 4);
  // These are the key indices of credential_values, so values and proofs used together have one
  // signature per key.
  p.proof_acc_sk = ownership({0, 2, 10});
  return p;
}

}  // namespace uc::id::test
