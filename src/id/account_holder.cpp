/*
 * Does the identity holder's side of the protocol: it builds the identity request in two versions,
 * checks the identity object that comes back, derives account credentials from it and makes
 * recovery requests. Both request versions run generate_pio_common, then hash the range proofs,
 * then prove their conjunction of statements. Credential creation unblinds the provider's
 * signature, blinds it again and proves that the new commitments match the signed messages. One
 * transcript runs through each proof, so the order of its appends is part of the format, and
 * random draws are made on the calling thread in a fixed order. Lists of revokers are walked in
 * ascending identity order and matched by index.
 */
#include "uc/id/account_holder.hpp"

#include <string>
#include <string_view>

#include "uc/bulletproofs/range_proof.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/elgamal/elgamal.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace uc::id {

using curve_arithmetic::Curve, curve_arithmetic::G1, curve_arithmetic::Rng,
    curve_arithmetic::Scalar, curve_arithmetic::Value;

using crypto_common::AccountOwnershipProof, crypto_common::Buffer, crypto_common::ByteBuffer,
    crypto_common::CredentialPublicKeys, crypto_common::Error, crypto_common::Secret,
    crypto_common::SecureAllocator, crypto_common::invariant, crypto_common::sha256,
    crypto_common::to_bytes;

namespace {

// Transcript labels of the request, credential and recovery proofs, in their wire spelling.
constexpr std::string_view label_ctx = "ctx";
constexpr std::string_view label_choice_ar_parameters = "choice_ar_parameters";
constexpr std::string_view label_cmm_sc = "cmm_sc";
constexpr std::string_view label_cmm_prf = "cmm_prf";
constexpr std::string_view label_cmm_prf_sharing_coeff = "cmm_prf_sharing_coeff";
constexpr std::string_view label_encrypted_share = "encrypted_share";
constexpr std::string_view label_bulletproofs = "bulletproofs";
constexpr std::string_view label_cred_values = "cred_values";
constexpr std::string_view label_address = "address";
constexpr std::string_view label_global_context = "global_context";
constexpr std::string_view label_timestamp = "timestamp";
constexpr std::string_view label_ipIdentity = "ipIdentity";
constexpr std::string_view label_ipVerifyKey = "ipVerifyKey";

namespace sp = sigma_protocols;
using pedersen_scheme::Commitment;
using pedersen_scheme::CommitmentKey;
using pedersen_scheme::Randomness;

const Value& id_cred_sec_of(const IdObjectUseData& d) {
  return d.aci.cred_holder_info.id_cred.id_cred_sec;
}
const Value& prf_key_of(const IdObjectUseData& d) { return d.aci.prf_key.key; }

// Randomness of commitments to public values: with zero randomness anyone who knows the value can
// rebuild the commitment.
Value zero_value() { return Value(Scalar::zero()); }

// Points of the request computed from secrets, where they are published (hashed into the
// transcript; they are in the request too): affine and public from here on, so that sums over
// them may take the variable-time paths.
void publish(Commitment& c) { bls12_381::ct_publish(std::span<G1>(&c.point, 1)); }
void publish(elgamal::Cipher& c) {
  bls12_381::ct_publish(std::span<G1>(&c.c1, 1));
  bls12_381::ct_publish(std::span<G1>(&c.c2, 1));
}

// The four conjuncts that both request versions prove, and what goes with them.
using PioConjunction =
    sp::AndAdapter<sp::AndAdapter<sp::AndAdapter<sp::Dlog, sp::ComEq>, sp::ComEqDiffGroups>,
                   sp::ReplicateAdapter<sp::ComEncEq>>;

// The request proof's witnesses by what each proves, in the order of PioConjunction.
struct PioWitnesses {
  const sp::dlog::Witness& id_cred_sec;                             // idCredPub = g^idCredSec
  const sp::com_eq::Witness& id_cred_sec_commitment;                // cmm_sc commits to it
  const sp::com_eq_different_groups::Witness& prf_key_commitments;  // cmm_prf, c0: one key
  const sp::ReplicateWitness<sp::com_enc_eq::Witness>& encrypted_shares;  // one per revoker
};

// The result holds references into w, so the proof that owns w must outlive it. The path follows
// the left-leaning nesting of PioConjunction: w1.w1.w1 is the Dlog, the outer w2 the replicated
// one.
PioWitnesses pio_witnesses(const PioConjunction::Witness& w) {
  return {w.w1.w1.w1, w.w1.w1.w2, w.w1.w2, w.w2};
}

// What both request versions take from generate_pio_common. The map of ciphers and the statements
// inside prover run in the same ascending order of revokers, which ip_ar_data relies on.
// coeff_commitments starts with the commitment to the PRF key.
struct PioCommon {
  PioConjunction prover;
  PioConjunction::SecretData secret;
  std::vector<bulletproofs::RangeProof> range_proofs;
  std::map<ArIdentity, EncryptedPrfKeyShare> ciphers;
  ChoiceArParameters choice;
  std::vector<Commitment> coeff_commitments;
  G1 id_cred_pub;
  Commitment cmm_sc;
  Commitment cmm_prf;
  Value r_sc;
  Value r_prf;
  // The conjunct-5 pieces of a version-0 request.
  CommitmentKey k_prf;
};

// Makes everything the two request versions share, up to but not including the sigma proof. The
// caller must have opened the transcript with its domain, and must afterwards append the range
// proofs and prove. Gives nullopt when the provider's key has fewer than two message generators or
// a range proof cannot be made.
std::optional<PioCommon> generate_pio_common(const IpContext& context, Threshold t,
                                             const IdObjectUseData& use_data,
                                             random_oracle::RandomOracle& transcript, Rng& rng) {
  const CommitmentKey& k_chain = context.global_context.on_chain_commitment_key;
  const ps_sig::PublicKey& ps_key = context.ip_info.ip_verify_key;
  if (ps_key.ys.size() < 2) return std::nullopt;
  // Each of the two keys takes its own message generator but the same randomness base g. That
  // shared base is what lets the product of the two commitments be read as one commitment to both
  // messages.
  const CommitmentKey k_sc{ps_key.ys[0], ps_key.g};
  const CommitmentKey k_prf{ps_key.ys[1], ps_key.g};
  const Value& id_cred_sec = id_cred_sec_of(use_data);
  const Value& prf_key = prf_key_of(use_data);
  const Value& big_r = use_data.randomness.randomness;

  // Sharing of the PRF key and the coefficient commitments.
  auto [c0, r0] = k_chain.commit(prf_key, rng);
  // Taken in the map's ascending order; the shares made from these points are later matched to
  // revokers by that order.
  std::vector<ArIdentity> points;
  points.reserve(context.ars_infos.size());
  for (const auto& [id, info] : context.ars_infos) points.push_back(id);
  Sharing sharing = share(prf_key.expose(), points, t, rng);
  // The commitment to the PRF key comes first, followed by one for each sharing coefficient. The
  // randomness vector is kept in step, index for index, because the share commitments are derived
  // from both together.
  std::vector<Commitment> coeff_commitments{c0};
  std::vector<Randomness> coeff_randomness{r0};
  for (const auto& a : sharing.coefficients) {
    auto [c, r] = k_chain.commit(a, rng);
    coeff_commitments.push_back(c);
    coeff_randomness.push_back(r);
  }

  std::vector<SingleArDataPrf> ar_data;
  ar_data.reserve(points.size());
  {
    std::size_t i = 0;
    for (const auto& [id, info] : context.ars_infos) {
      // Walks the same map that filled points, so share i belongs to the i-th revoker.
      const Value& s = sharing.shares[i++];
      // Encrypted under this revoker's key in chunks. The chunks and their randomness stay in the
      // result because the range proof and the combined cipher below need them.
      auto enc = encrypt_prf_share(k_chain, info.ar_public_key, s, rng);
      // The commitment to the share follows once the coefficient commitments are published.
      ar_data.push_back(SingleArDataPrf{info, s, std::move(enc), Commitment{}, zero_value()});
    }
  }

  // The provider's two commitments: their randomness adds up to R, so their product commits
  // to (idCredSec, k) with randomness R, which the provider signs blindly.
  auto [cmm_sc, r_sc] = k_sc.commit(id_cred_sec, rng);
  const G1 id_cred_pub = k_chain.g.mul(id_cred_sec.expose());
  // Only r_sc is drawn; r_prf is what remains of R. With R = 10 and r_sc = 4 it is 6, and the two
  // add up to R again. Two independent draws would leave the provider's signature impossible to
  // unblind with R.
  Value r_prf(big_r.expose() - r_sc.expose());
  const Commitment cmm_prf = k_prf.hide(prf_key, r_prf);

  // The revokers and threshold as they go into the request; hashing them next ties the proof to
  // this choice.
  ChoiceArParameters choice;
  for (const auto& id : points) choice.ar_identities.insert(id);
  choice.threshold = t;

  // From here on the order of the appends fixes every challenge that follows. A verifier has to
  // repeat the same labels and values in the same sequence, so moving one of these lines makes
  // proofs fail.
  transcript.append_message(label_ctx, context.global_context);
  transcript.append_message(label_choice_ar_parameters, choice);
  transcript.append_message(label_cmm_sc, cmm_sc);
  transcript.append_message(label_cmm_prf, cmm_prf);
  transcript.write_str(label_cmm_prf_sharing_coeff);
  serial_vector<std::uint64_t>(transcript, coeff_commitments);
  // Done before the loop below, which computes with these points to get the share commitments.
  for (auto& c : coeff_commitments) publish(c);
  for (auto& d : ar_data) {
    // No new randomness is drawn: the commitment and its randomness are both computed from the
    // coefficients at the revoker's identity. They replace the placeholders put in when ar_data
    // was built.
    auto [cmm, rand] = commitment_to_share_and_rand(d.ar.ar_identity, coeff_commitments, coeff_randomness);
    d.cmm_to_share = cmm;
    d.randomness_cmm_to_share = rand;
  }

  // The revokers' range proofs in three steps. First every proof's randomness, revoker after
  // revoker (nothing else draws until the last proof is done, so these are the bytes that
  // proving one after the other would draw). Then, on the pool, each revoker's combined cipher
  // and the commitments of all the proofs (one job), none of which depends on the transcript.
  // Then each proof continues the transcript in turn, after its revoker's ciphers.
  std::vector<sp::ComEncEq> enc_eqs;
  // Witnesses for enc_eqs, filled in the same loop so that entry i of one belongs to entry i of
  // the other.
  std::vector<sp::ComEncEqSecret> enc_eq_secrets;
  std::vector<bulletproofs::RangeProof> range_proofs;
  std::map<ArIdentity, EncryptedPrfKeyShare> ciphers;
  std::vector<CommitmentKey> chunk_keys;  // referred to by the starts: never reallocated
  chunk_keys.reserve(ar_data.size());
  std::vector<bulletproofs::RangeProofStart> starts;
  starts.reserve(ar_data.size());
  for (auto& d : ar_data) {
    // The range proof takes its values as plain scalars in one array; the Secret holder keeps that
    // extra copy of the chunks wiped after use.
    Secret<std::array<Scalar, 8>> chunks;
    auto& chunk_values = chunks.expose_mutable();
    for (std::size_t i = 0; i < 8; ++i) chunk_values[i] = d.encrypted_share.chunks[i].expose();
    // The message base is h and the randomness base is the revoker's key Y. A commitment h^a *
    // Y^rho under this key has the form of a chunk cipher's second point, so the range proof
    // speaks about the ciphers themselves and needs no further commitments.
    chunk_keys.push_back(CommitmentKey{k_chain.h, d.ar.ar_public_key.key});
    // One aggregated proof per revoker that all 8 chunks lie below 2^32. It uses the encryption
    // randomness as commitment randomness, which is what ties it to the ciphers.
    auto start = bulletproofs::start_proof_given_scalars(
        rng, 32, 8, chunk_values, context.global_context.bulletproof_generators, chunk_keys.back(),
        d.encrypted_share.randomness);
    if (!start) return std::nullopt;
    starts.push_back(std::move(*start));
  }

  // Weights 1, 2^32, 2^64 and so on up to 2^224, the place values of the 32-bit chunks. Combined
  // with them, the chunk ciphers become one cipher of the whole share: chunks 3, 5 and then zeros
  // stand for 3 + 5 * 2^32.
  std::array<Scalar, 8> weights;
  weights[0] = Scalar::one();
  const Scalar two_32 = Scalar::from_u64(std::uint64_t{1} << 32);
  for (std::size_t i = 1; i < 8; ++i) weights[i] = weights[i - 1] * two_32;
  // Sized before the pool starts, so that tasks can write by index without the storage moving.
  std::vector<elgamal::Cipher> combined(ar_data.size());
  crypto_common::SecretVector<Scalar> combined_rho(ar_data.size());
  // The tasks write only their own revoker's slots; rho is secret and stays in its holder.
  const auto combine = [&](std::size_t i) {
    auto& share = ar_data[i].encrypted_share;
    for (auto& c : share.ciphers) publish(c);
    combined[i] = elgamal::multicombine(share.ciphers, weights);
    // The randomness takes the same weights as the ciphers, so combined_rho[i] is the rho of
    // combined[i]. Different weights here would leave a witness that does not fit the statement.
    for (std::size_t j = 0; j < 8; ++j) combined_rho[i] += share.randomness[j].expose() * weights[j];
  };
  thread_pool::for_each_index(ar_data.size(), combine);
  // Must follow every start_proof_given_scalars and precede the first finish_proof, which works on
  // the same starts.
  bulletproofs::make_commitments(starts);

  // Kept sequential because each turn extends the one transcript: revoker i's proof depends on the
  // ciphers and proofs of those before it.
  for (std::size_t i = 0; i < ar_data.size(); ++i) {
    auto& d = ar_data[i];
    // The ciphers go in before finish_proof, so the challenges of the range proof depend on them.
    transcript.append_message(label_encrypted_share, d.encrypted_share.ciphers);
    // States that the combined cipher and the commitment to the share hold the same value.
    // Together with the chunk ranges this shows that the revoker was sent its proper share.
    enc_eqs.push_back(sp::ComEncEq{combined[i], d.cmm_to_share, d.ar.ar_public_key, k_chain,
                                   k_chain.h});
    // The witness needs the share once and two randomnesses: one for the combined cipher, one for
    // the commitment.
    enc_eq_secrets.push_back(
        sp::ComEncEqSecret{d.share, Value(combined_rho[i]), d.randomness_cmm_to_share});
    auto proof = bulletproofs::finish_proof(transcript, starts[i]);
    if (!proof) return std::nullopt;
    range_proofs.push_back(std::move(*proof));
    // ar_data is in ascending identity order, so iterating this map gives the revokers in the
    // order of enc_eqs.
    ciphers.emplace(d.ar.ar_identity, d.encrypted_share.ciphers);
  }

  // ComEq ties cmm_sc to the exponent of idCredPub, and ComEqDiffGroups ties the PRF key in
  // cmm_prf to the one that was shared among the revokers, committed in c0. The nesting must match
  // PioConjunction, the secret below and the paths in pio_witnesses.
  PioConjunction prover{
      {{sp::Dlog{id_cred_pub, k_chain.g}, sp::ComEq{cmm_sc, id_cred_pub, k_sc, k_chain.g}},
       sp::ComEqDiffGroups{cmm_prf, c0, k_prf, k_chain}},
      sp::ReplicateAdapter<sp::ComEncEq>{std::move(enc_eqs)}};
  // Nested exactly as prover. The two randomnesses in ComEqDiffGroupsSecret follow the order of
  // its commitments: r_prf opens cmm_prf, r0 opens c0.
  PioConjunction::SecretData secret{
      {{sp::DlogSecret{id_cred_sec}, sp::ComEqSecret{id_cred_sec, r_sc}},
       sp::ComEqDiffGroupsSecret{prf_key, r_prf, r0}},
      std::move(enc_eq_secrets)};

  return PioCommon{std::move(prover),
                   std::move(secret),
                   std::move(range_proofs),
                   std::move(ciphers),
                   std::move(choice),
                   std::move(coeff_commitments),
                   id_cred_pub,
                   cmm_sc,
                   cmm_prf,
                   r_sc,
                   r_prf,
                   k_prf};
}

// Belongs between generate_pio_common and sp::prove: the sigma challenge then depends on the
// finished range proofs, and neither part can be swapped for another request's.
void append_range_proofs(random_oracle::RandomOracle& transcript,
                         const std::vector<bulletproofs::RangeProof>& proofs) {
  transcript.write_str(label_bulletproofs);
  serial_vector<std::uint64_t>(transcript, proofs);
}

// Joins each revoker's ciphers with its share of the proof by position. This is right only while
// the witnesses are in ascending identity order, as generate_pio_common leaves them.
IpArDataMap ip_ar_data(const PioCommon& common,
                       const sp::ReplicateWitness<sp::com_enc_eq::Witness>& witnesses) {
  IpArDataMap out;
  std::size_t i = 0;
  for (const auto& [id, ciphers] : common.ciphers)
    out.emplace(id, IpArData{ciphers, witnesses.witnesses[i++]});
  return out;
}

}  // namespace

// Tells why a request cannot be made. The generate functions call it too but reduce the error to
// nullopt, so a caller that wants the reason must ask here first.
std::expected<void, Error> check_pio_context(const IpContext& context, Threshold threshold) {
  // One generator is for idCredSec and one for the PRF key, the two messages that the request
  // commits to.
  if (context.ip_info.ip_verify_key.ys.size() < 2)
    return std::unexpected(Error{
        "The identity provider's public key has " +
        std::to_string(context.ip_info.ip_verify_key.ys.size()) +
        " message generators; a request needs at least 2."});
  // Each revoker's range proof covers 8 chunks of 32 bits, 256 bits in all, and a bulletproof uses
  // one generator pair for each bit.
  const auto pairs = context.global_context.bulletproof_generators.G_H.size();
  if (pairs < pio_generator_pairs)
    return std::unexpected(Error{"The cryptographic parameters hold " + std::to_string(pairs) +
                                 " bulletproof generator pairs; a request needs at least " +
                                 std::to_string(pio_generator_pairs) + "."});
  // Tested before the threshold, since with no revokers the message below would offer the
  // impossible range from 1 to 0.
  if (context.ars_infos.empty())
    return std::unexpected(Error{"At least one anonymity revoker must be chosen."});
  // With 3 revokers the thresholds 1, 2 and 3 pass, while 0 and 4 are refused. More shares than
  // there are revokers could not be gathered, and none at all would need no revoker.
  if (threshold.value == 0 || threshold.value > context.ars_infos.size())
    return std::unexpected(Error{"The revocation threshold must be between 1 and the number of "
                                 "chosen anonymity revokers (" +
                                 std::to_string(context.ars_infos.size()) + "), but it is " +
                                 std::to_string(threshold.value) + "."});
  return {};
}

// The request without an initial account: the four common conjuncts and nothing more. The scalar
// returned beside it is the blinding randomness that the holder needs later to unblind the
// signature.
std::optional<std::pair<PreIdentityObjectV1, Value>> generate_pio_v1(
    const IpContext& context, Threshold threshold, const IdObjectUseData& use_data, Rng& rng) {
  if (!check_pio_context(context, threshold)) return std::nullopt;
  // The domain label opens the transcript before any data goes in.
  auto transcript = random_oracle::RandomOracle::domain(pio_domain_label);
  auto common = generate_pio_common(context, threshold, use_data, transcript, rng);
  if (!common) return std::nullopt;
  append_range_proofs(transcript, common->range_proofs);
  auto proof = sp::prove(transcript, common->prover, common->secret, rng);
  if (!proof) return std::nullopt;

  // These are references into proof, which therefore has to stay in place until the request has
  // been assembled.
  const PioWitnesses w = pio_witnesses(proof->witness);
  PreIdentityObjectV1 pio{
      common->id_cred_pub,
      ip_ar_data(*common, w.encrypted_shares),
      common->choice,
      common->cmm_sc,
      common->cmm_prf,
      common->coeff_commitments,
      CommonPioProofFields{proof->challenge, w.id_cred_sec, w.id_cred_sec_commitment,
                           w.prf_key_commitments, common->range_proofs}};
  // r_sc + (R - r_sc) is R again, so this equals the randomness already held in use_data.
  Value randomness(common->r_sc.expose() + common->r_prf.expose());
  return std::pair<PreIdentityObjectV1, Value>{std::move(pio), randomness};
}

// The request that also opens an initial account. Beyond the common part it carries the account's
// registration id and public keys, signatures by the account keys, and a fifth conjunct showing
// that the registration id comes from the committed PRF key.
std::optional<std::pair<PreIdentityObject, Value>> generate_pio(
    const IpContext& context, Threshold threshold, const IdObjectUseData& use_data,
    const InitialAccountData& initial_account, Rng& rng) {
  if (!check_pio_context(context, threshold)) return std::nullopt;
  const CommitmentKey& k_chain = context.global_context.on_chain_commitment_key;
  auto transcript = random_oracle::RandomOracle::domain(pio_domain_label);
  const Value& id_cred_sec = id_cred_sec_of(use_data);
  const G1 id_cred_pub = k_chain.g.mul(id_cred_sec.expose());
  // The initial account uses credential number 0, so the exponent is 1/(k + 0); this fails only
  // when the PRF key itself is zero.
  auto e = use_data.aci.prf_key.prf_exponent(0);
  if (!e) return std::nullopt;
  // With zero randomness the commitment is just g^(1/k), a bare point with no blinding.
  const G1 reg_id = k_chain.hide(e->expose(), Scalar::zero()).point;
  PublicInformationForIp pub_info{id_cred_pub, reg_id, initial_account.get_public_keys()};
  // Signed while pub_info is still whole; it is moved into the request further down.
  AccountOwnershipProof signatures = sign_public_information_for_ip(initial_account, pub_info);

  auto common = generate_pio_common(context, threshold, use_data, transcript, rng);
  if (!common) return std::nullopt;
  append_range_proofs(transcript, common->range_proofs);

  using Conjunction = sp::AndAdapter<PioConjunction, sp::ComEq>;
  // Reads reg_id^k = g, with k the value inside cmm_prf. Since reg_id is g^(1/k), only the
  // matching key satisfies it. So reg_id stands here as the base and g as the result, the reverse
  // of their usual places.
  Conjunction prover{std::move(common->prover),
                     sp::ComEq{common->cmm_prf, k_chain.g, common->k_prf, reg_id}};
  // Only the secret member of common is moved out; r_prf is a separate member and is still needed
  // here and for the returned randomness.
  Conjunction::SecretData secret{std::move(common->secret),
                                 sp::ComEqSecret{prf_key_of(use_data), common->r_prf}};
  auto proof = sp::prove(transcript, prover, secret, rng);
  if (!proof) return std::nullopt;

  // The outer pair is (common conjuncts, registration id), so w1 has the shape that pio_witnesses
  // expects and w2 goes into the request by itself.
  const PioWitnesses w = pio_witnesses(proof->witness.w1);
  PreIdentityObject pio{
      std::move(pub_info),
      ip_ar_data(*common, w.encrypted_shares),
      common->choice,
      common->cmm_sc,
      common->cmm_prf,
      common->coeff_commitments,
      PreIdentityProof{CommonPioProofFields{proof->challenge, w.id_cred_sec,
                                            w.id_cred_sec_commitment, w.prf_key_commitments,
                                            common->range_proofs},
                       proof->witness.w2, std::move(signatures)}};
  // Equal to R, as in generate_pio_v1.
  Value randomness(common->r_sc.expose() + common->r_prf.expose());
  return std::pair<PreIdentityObject, Value>{std::move(pio), randomness};
}

// ---------------------------------------------------------------------------------------------
// Credentials.

std::expected<Value, Error> SystemAttributeRandomness::get_attribute_commitment_randomness(
    std::uint8_t) {
  // The tag is ignored and each call draws anew, so asking twice for one tag gives two different
  // values. A caller has to keep the result to open the commitment later.
  return Value::generate(rng_);
}

// Brings both object versions down to the same fields, so that checking and credential creation
// need not know the version. The string is the field's path in this version, used when the check
// reports a wrong holder.
IdentityObjectView view(const IdentityObject& o) {
  return {o.pre_identity_object.choice_ar_data, o.attribute_list, o.signature,
          o.pre_identity_object.pub_info_for_ip.id_cred_pub,
          "preIdentityObject.pubInfoForIp.idCredPub"};
}
// In this version idCredPub sits directly in the request, which is why the path is shorter.
IdentityObjectView view(const IdentityObjectV1& o) {
  return {o.pre_identity_object.choice_ar_data, o.attribute_list, o.signature,
          o.pre_identity_object.id_cred_pub, "preIdentityObject.idCredPub"};
}

// Packs the identities seven to a scalar, lowest first, and doubles each scalar to free its lowest
// bit, which is set only in the last one. The identity 3 alone gives 3 * 2 + 1 = 7. The flag marks
// where the list ends, so lists of different length stay distinct.
std::optional<std::vector<Scalar>> encode_ars(const std::set<ArIdentity>& ars) {
  std::vector<Scalar> out;
  std::vector<std::uint32_t> ids;
  ids.reserve(ars.size());
  for (const auto& a : ars) ids.push_back(a.to_u32());
  const Scalar two = Scalar::from_u64(2);
  // Seven 32-bit identities take 224 bits, 225 after the doubling, which stays below the field's
  // modulus; an eighth would not fit. Nine identities give two scalars, of seven and of two.
  for (std::size_t start = 0; start < ids.size(); start += 7) {
    std::array<std::uint64_t, 4> words{};
    for (std::size_t j = 0; j < 7 && start + j < ids.size(); ++j)
      words[j / 2] |= std::uint64_t{ids[start + j]} << (32 * (j % 2));
    out.push_back(Scalar::from_u256_reduced(words) * two);
  }
  // An empty set still gives one scalar, which becomes 1 once the end flag is added.
  if (out.empty()) out.push_back(Scalar::zero());
  out.back() = out.back() + Scalar::one();
  return out;
}

// The set of tags as a bit mask: tag i contributes 2^i, so the result does not depend on the
// order. Tag 70 sets bit 6 of word 1. The highest tag allowed, 253, keeps the mask below 2^254 and
// so below the field's modulus: no reduction happens and different sets give different scalars.
std::expected<Scalar, Error> encode_tags(std::span<const AttributeTag> tags) {
  std::array<std::uint64_t, 4> words{};
  for (const auto& tag : tags) {
    if (tag.value > 253)
      return std::unexpected(Error{"Tag out of range: " + std::to_string(tag.value)});
    const std::uint64_t bit = std::uint64_t{1} << (tag.value % 64);
    // A repeated tag would leave the mask unchanged and go unnoticed, so it is refused.
    if (words[tag.value / 64] & bit)
      return std::unexpected(Error{"Duplicate tag " + std::to_string(tag.value)});
    words[tag.value / 64] |= bit;
  }
  return Scalar::from_u256_reduced(words);
}

// Packs three public values side by side: creation month in bits 0 to 31, expiry month in bits 32
// to 63, threshold from bit 64 up. A threshold of 2 adds 2 * 2^64. As the fields do not overlap,
// each can be read back from the scalar.
Scalar encode_public_credential_values(const YearMonth& created_at, const YearMonth& valid_to,
                                       Threshold threshold) {
  std::array<std::uint64_t, 4> words{};
  words[0] = std::uint64_t{created_at.to_u32()} | (std::uint64_t{valid_to.to_u32()} << 32);
  words[1] = threshold.value;
  return Scalar::from_u256_reduced(words);
}

namespace {
// One byte for the kind, 0 for a new account and 1 for an existing one, then its data. The proof
// transcript leaves the message expiry out while the hash that the account keys sign includes it,
// so a new expiry calls for new signatures but not for a new proof.
void serial_credential_type(Buffer& out, const CredentialType& type, bool with_expiry) {
  if (const auto* n = std::get_if<NewAccount>(&type)) {
    out.write_u8(0);
    if (with_expiry) out.write_u64(n->message_expiry);
  } else {
    out.write_u8(1);
    std::get<ExistingAccount>(type).address.serial(out);
  }
}

// A sink that hashes with SHA-256 as it goes would need a streaming context in crypto_common;
// credentials are a few kilobytes, so they are collected first.
}  // namespace

// Hashes values, proofs and type in that order. Since the proofs are covered, they must be final
// before the account keys sign.
std::array<std::uint8_t, 32> credential_hash_to_sign(const CredentialDeploymentValues& values,
                                                     const IdOwnershipProofs& proofs,
                                                     const CredentialType& type) {
  ByteBuffer b;
  values.serial(b);
  proofs.serial(b);
  serial_credential_type(b, type, true);
  return sha256(b.bytes());
}

// Shows that cred_id is g^(1/(k + x)) without revealing k or x, by a product of committed values:
// (k + x) times the exponent is 1. With k = 3 and x = 2 that is 5 * 1/5 = 1.
std::pair<sp::ComMult, sp::ComMultSecret> compute_pok_reg_id(
    const CommitmentKey& key, const Value& prf_key, const Commitment& cmm_prf,
    const Randomness& prf_rand, std::uint8_t cred_counter, const Commitment& cmm_cred_counter,
    const Randomness& cred_counter_rand, const Value& reg_id_exponent, const G1& cred_id) {
  // Multiplying commitments adds what they hold: this one commits to k + x with randomness r_k +
  // r_x, matching the sums in the secret below.
  const Commitment c1 = cmm_prf.combine(cmm_cred_counter);
  // A commitment to 1 with zero randomness, which a verifier can make alone.
  const Commitment c3 = key.hide(Scalar::one(), Scalar::zero());
  sp::ComMult statement{{c1, Commitment{cred_id}, c3}, key};
  // Two factors, then three randomnesses in the order of the commitments: the sum, cred_id, the
  // product. The last two are zero because those points carry no blinding.
  sp::ComMultSecret secret{
      {Value(prf_key.expose() + Scalar::from_u64(cred_counter)), reg_id_exponent},
      {Value(prf_rand.expose() + cred_counter_rand.expose()), zero_value(), zero_value()}};
  return {std::move(statement), std::move(secret)};
}

namespace {

// The messages of the provider's signature from index 2 on, all public: the credential
// values, the revokers, the tags, maxAccounts, then every attribute in ascending tag order.
// Fails as credential creation does when the key cannot hold them all.
std::expected<std::vector<Scalar>, Error> public_signed_messages(const AttributeList& attributes,
                                                                 Threshold t,
                                                                 const std::set<ArIdentity>& ars,
                                                                 const ps_sig::PublicKey& ps_key) {
  auto ar_scalars = encode_ars(ars);
  if (!ar_scalars) return std::unexpected(Error{"Cannot encode anonymity revokers."});
  // n attributes and m revoker scalars; both counts set the size needed of the key and the layout
  // of the result.
  const std::size_t n = attributes.chosen_attributes.size();
  const std::size_t m = ar_scalars->size();
  // The full message list has n + m + 5 entries: two secrets, the credential values, m revoker
  // scalars, the tags, maxAccounts and n attributes. The test asks for more than that: 3
  // attributes and 1 revoker scalar make 9 messages and need at least 10 entries in y_tildas.
  if (ps_key.y_tildas.size() <= n + m + 5)
    return std::unexpected(
        Error{"The PS key must be long enough to accommodate all the attributes"});
  std::vector<AttributeTag> tags;
  tags.reserve(n);
  for (const auto& [tag, value] : attributes.chosen_attributes) tags.push_back(tag);
  auto tags_scalar = encode_tags(tags);
  if (!tags_scalar) return std::unexpected(std::move(tags_scalar.error()));
  std::vector<Scalar> out;
  // With one revoker scalar the layout is: 0 credential values, 1 revokers, 2 tags, 3 maxAccounts,
  // attributes from 4 on. compute_pok_sig finds its place by counting back from the end, so the
  // attributes must stay last and maxAccounts just before them.
  out.reserve(n + m + 3);
  out.push_back(encode_public_credential_values(attributes.created_at, attributes.valid_to, t));
  out.insert(out.end(), ar_scalars->begin(), ar_scalars->end());
  out.push_back(*tags_scalar);
  out.push_back(Scalar::from_u64(attributes.max_accounts));
  for (const auto& [tag, value] : attributes.chosen_attributes) out.push_back(to_field_element(value));
  return out;
}

}  // namespace

std::string identity_object_of_another_holder(std::string_view id_cred_pub_field) {
  return "The identity object was issued to another holder: its idCredPub at `" +
         std::string(id_cred_pub_field) + "` does not match the holder's idCredSec.";
}

// Tests the holder first and the signature second, so that an object meant for someone else is
// reported as such and not as badly signed. Success means that the provider's signature holds for
// this holder's secrets together with all the public values in the object.
std::expected<void, Error> check_identity_object(const IpInfo& ip_info, const GlobalContext& global,
                                                 const IdentityObjectView& id_object,
                                                 const IdObjectUseData& use_data) {
  const G1 own_id_cred_pub = Curve<G1>::mul_by_scalar(global.on_chain_commitment_key.g,
                                                      id_cred_sec_of(use_data).expose());
  if (own_id_cred_pub != id_object.id_cred_pub)
    return std::unexpected(Error{identity_object_of_another_holder(id_object.id_cred_pub_field)});
  const ps_sig::PublicKey& ps_key = ip_info.ip_verify_key;
  auto known = public_signed_messages(id_object.attribute_list, id_object.choice_ar_data.threshold,
                                      id_object.choice_ar_data.ar_identities, ps_key);
  if (!known) return std::unexpected(std::move(known.error()));
  // The two secret messages sit in memory that is wiped and kept out of core files.
  std::vector<Scalar, SecureAllocator<Scalar>> messages;
  // Room for everything at once, so the secrets are not copied to a new block as the vector grows.
  messages.reserve(known->size() + 2);
  // idCredSec first and the PRF key second, the order of the two generators used for cmm_sc and
  // cmm_prf in the request. The public messages follow from index 2.
  messages.push_back(id_cred_sec_of(use_data).expose());
  messages.push_back(prf_key_of(use_data).expose());
  messages.insert(messages.end(), known->begin(), known->end());
  // The provider signed commitments blinded with R, which leaves sigma1 raised to R inside sigma2.
  // Taking it out again gives an ordinary signature on the messages.
  const ps_sig::Signature& sig = id_object.signature;
  // The unblinded signature links the holder to the object: a secret point.
  const ps_sig::Signature retrieved{
      sig.sigma1,
      sig.sigma2.add_ct(-Curve<G1>::mul_by_scalar(sig.sigma1, use_data.randomness.randomness.expose()))};
  if (!ps_sig::verify(ps_key, retrieved, messages))
    return std::unexpected(Error{std::string(identity_object_signature_message)});
  return {};
}

namespace {

struct PokSig {
  sp::ComEqSig statement;
  sp::ComEqSigSecret secret;
};

// Builds the statement that the blinded signature covers the committed messages, with one
// commitment per signed message in the order of signing. Messages kept secret use their real
// commitments; the public ones use zero randomness, so that a verifier can compute them from the
// credential.
std::expected<PokSig, Error> compute_pok_sig(
    const CommitmentKey& key, const Commitment& c0, const Randomness& r0, const Value& id_cred_sec,
    const Value& prf_key, const Commitment& cmm_prf, const Randomness& r_k,
    const Commitment& cmm_max, const Randomness& r_max, const AttributeList& attributes,
    const std::map<AttributeTag, std::pair<Commitment, Randomness>>& hidden, Threshold t,
    const std::set<ArIdentity>& ars, const ps_sig::PublicKey& ps_key,
    const ps_sig::BlindedSignature& blinded, const Value& blind_rand) {
  auto known = public_signed_messages(attributes, t, ars, ps_key);
  if (!known) return std::unexpected(std::move(known.error()));
  // known: the credential values, the revoker scalars, the tags, maxAccounts, the attributes.
  const std::size_t first_attribute = known->size() - attributes.chosen_attributes.size();

  std::vector<Commitment> commitments;
  std::vector<std::pair<Value, Randomness>> secrets;
  // Appends to both vectors together, as each step below does, so that commitment i is opened by
  // secret i.
  const auto public_message = [&](const Scalar& v) {
    commitments.push_back(key.hide(v, Scalar::zero()));
    secrets.emplace_back(Value(v), zero_value());
  };
  // Here c0 commits to idCredSec, as the first coefficient commitment of the credential's sharing;
  // it fills the place of the first signed message.
  commitments.push_back(c0);
  secrets.emplace_back(id_cred_sec, r0);
  commitments.push_back(cmm_prf);
  secrets.emplace_back(prf_key, r_k);
  // Stops before maxAccounts, which sits at first_attribute - 1. With 7 known messages, 3 of them
  // attributes, first_attribute is 4: entries 0, 1 and 2 are added here and entry 3 is handled
  // below.
  for (std::size_t i = 0; i + 1 < first_attribute; ++i) public_message((*known)[i]);
  // maxAccounts goes in through its blinded commitment, the same one that the range proof compares
  // the credential number with. That links the limit to the value the provider signed.
  commitments.push_back(cmm_max);
  secrets.emplace_back(Value((*known)[first_attribute - 1]), r_max);
  std::size_t i = first_attribute;
  // Same map and same order as in public_signed_messages, so i keeps pointing at the message of
  // the current tag.
  for (const auto& [tag, value] : attributes.chosen_attributes) {
    const Scalar& v = (*known)[i++];
    // An attribute missing from hidden is one that the policy reveals.
    if (auto h = hidden.find(tag); h != hidden.end()) {
      commitments.push_back(h->second.first);
      secrets.emplace_back(Value(v), h->second.second);
    } else {
      public_message(v);
    }
  }
  return PokSig{sp::ComEqSig{blinded, std::move(commitments), ps_key, key},
                sp::ComEqSigSecret{blind_rand, std::move(secrets)}};
}

}  // namespace

// Creates a credential in numbered steps. It takes the identity object as given: holder and
// signature are tested by check_identity_object, not here. The sigma proof and the range proof
// share one transcript in that order, and the account keys sign last, over everything. Returned
// with the credential is the randomness of its commitments, without which they could not be opened
// later.
std::expected<std::pair<CredentialDeploymentInfo, CommitmentsRandomness>, Error> create_credential(
    const IpContext& context, const IdentityObjectView& id_object, const IdObjectUseData& use_data,
    std::uint8_t cred_counter, const Policy& policy, const CredentialData& cred_data,
    key_derivation::HasAttributeRandomness& attribute_randomness, const CredentialType& type,
    Rng& rng) {
  const CommitmentKey& k_chain = context.global_context.on_chain_commitment_key;
  const AttributeList& attributes = id_object.attribute_list;
  const Value& id_cred_sec = id_cred_sec_of(use_data);
  const Value& prf_key = prf_key_of(use_data);

  // 1.
  const CredentialPublicKeys public_keys = cred_data.get_public_keys();
  // 2.
  auto e = use_data.aci.prf_key.prf_exponent(cred_counter);
  // Happens only when the PRF key is the negative of the credential number in the scalar field;
  // another number then works.
  if (!e)
    return std::unexpected(Error{"Cannot create CDI with this account number because K + " +
                                 std::to_string(cred_counter) + " = 0."});
  // The range proof below would be made but never verify, and the chain would reject the
  // credential; say so now, with the allowed range.
  if (cred_counter > attributes.max_accounts)
    return std::unexpected(Error{"The credential number " + std::to_string(cred_counter) +
                                 " is not allowed: this identity allows credential numbers from "
                                 "0 to " +
                                 std::to_string(attributes.max_accounts) + "."});
  // 3.
  const G1 cred_id = k_chain.hide(e->expose(), Scalar::zero()).point;
  // 4.
  std::map<ArIdentity, ArInfo> chosen;
  // The context may list more revokers than were chosen, but each chosen one must be in it, since
  // its key is needed to encrypt its share.
  for (const auto& id : id_object.choice_ar_data.ar_identities) {
    auto it = context.ars_infos.find(id);
    if (it == context.ars_infos.end())
      return std::unexpected(Error{"Cannot find anonymity revoker " + id.to_string() +
                                   " in the context."});
    chosen.emplace(id, it->second);
  }
  const Threshold t = id_object.choice_ar_data.threshold;
  // 5.
  SharingData sharing = compute_sharing_data(id_cred_sec, chosen, t, k_chain, rng);
  // On chain goes only the encrypted share of idCredSec; the share itself and its randomness stay
  // in sharing for the proof.
  std::map<ArIdentity, ChainArData> ar_data;
  for (const auto& d : sharing.ar_data) ar_data.emplace(d.ar.ar_identity, ChainArData{d.encrypted_share});
  // 6. Unblind the provider's signature, then blind it afresh.
  const ps_sig::Signature& sig = id_object.signature;
  const ps_sig::Signature retrieved{
      sig.sigma1, sig.sigma2.add_ct(-sig.sigma1.mul(use_data.randomness.randomness.expose()))};
  // The fresh blinding keeps the published signature from being matched with the one the provider
  // issued. Its factors are kept for the proof of knowledge in step 13.
  auto [blinded, blinding] = ps_sig::blind(retrieved, rng);
  // 7.
  auto [cmm_prf, r_k] = k_chain.commit(prf_key, rng);
  // r_x is used twice more, in the proof of the registration id and in the range proof, so both
  // speak of the same credential number.
  auto [cmm_x, r_x] = k_chain.commit(Scalar::from_u64(cred_counter), rng);
  auto [cmm_max, r_max] = k_chain.commit(Scalar::from_u64(attributes.max_accounts), rng);
  // 8.
  if (attributes.chosen_attributes.size() < policy.revealed_attributes.size())
    return std::unexpected(
        Error{"Attribute list is shorter than the number of revealed items in the policy."});
  // 9.
  std::map<AttributeTag, std::pair<Commitment, Randomness>> hidden;
  // Three maps by tag for three uses: hidden feeds the signature proof, cmm_attributes is
  // published, attributes_rand goes back to the holder.
  std::map<AttributeTag, Commitment> cmm_attributes;
  std::map<AttributeTag, Randomness> attributes_rand;
  {
    // The randomness is derived here in tag order; the commitments, a constant-time sum each,
    // are then made on the pool.
    struct Hidden {
      AttributeTag tag;
      Value value;
      Randomness randomness;
      Commitment commitment;
    };
    std::vector<Hidden> pending;
    for (const auto& [tag, value] : attributes.chosen_attributes) {
      if (policy.revealed_attributes.contains(tag)) continue;
      // The source may fail, and may draw from a generator, so it is called on this thread, one
      // tag after the other.
      auto r = attribute_randomness.get_attribute_commitment_randomness(tag.value);
      if (!r) return std::unexpected(std::move(r.error()));
      pending.push_back(Hidden{tag, Value(to_field_element(value)), std::move(*r), Commitment{}});
    }
    // Each task writes only its own entry, and pending no longer grows at this point.
    thread_pool::for_each_index(pending.size(), [&](std::size_t i) {
      pending[i].commitment = k_chain.hide(pending[i].value, pending[i].randomness);
    });
    for (const auto& h : pending) {
      hidden.emplace(h.tag, std::pair<Commitment, Randomness>{h.commitment, h.randomness});
      cmm_attributes.emplace(h.tag, h.commitment);
      attributes_rand.emplace(h.tag, h.randomness);
    }
  }
  // 10.
  CredentialDeploymentValues values{public_keys, cred_id, context.ip_info.ip_identity, t,
                                    std::move(ar_data), policy};
  // 11.
  auto transcript = random_oracle::RandomOracle::domain(credential_domain_label);
  // The values include the policy and the encrypted shares, so the proof holds only for this exact
  // credential.
  transcript.append_message(label_cred_values, values);
  transcript.write_str(label_address);
  // Hashes the account, or the fact that it is a new one, so that the proof cannot be moved to
  // another account.
  serial_credential_type(transcript, type, false);
  transcript.append_message(label_global_context, context.global_context);
  // 12.
  auto [mult, mult_secret] = compute_pok_reg_id(k_chain, prf_key, cmm_prf, r_k, cred_counter,
                                                cmm_x, r_x, *e, cred_id);
  // 13.
  const Value blind_t(blinding.t.expose());
  // Gets the very commitments that are published and used in the other proofs; sharing them is
  // what joins the separate statements into one about the same secrets.
  auto pok_sig = compute_pok_sig(k_chain, sharing.coeff_commitments[0],
                                 sharing.coeff_randomness[0], id_cred_sec, prf_key, cmm_prf, r_k,
                                 cmm_max, r_max, attributes, hidden, t,
                                 id_object.choice_ar_data.ar_identities,
                                 context.ip_info.ip_verify_key, blinded, blind_t);
  if (!pok_sig) return std::unexpected(std::move(pok_sig.error()));
  // 14.
  sp::ReplicateAdapter<sp::ComEncEq> enc_eqs;
  std::vector<sp::ComEncEqSecret> enc_eq_secrets;
  for (const auto& d : sharing.ar_data) {
    // The message generator is that of the revoker's own key, whereas the identity request uses
    // the chain's h.
    enc_eqs.protocols.push_back(sp::ComEncEq{d.encrypted_share, d.cmm_to_share,
                                             d.ar.ar_public_key, k_chain,
                                             d.ar.ar_public_key.generator});
    enc_eq_secrets.push_back(
        sp::ComEncEqSecret{d.share, d.encryption_randomness, d.randomness_cmm_to_share});
  }
  // A proof over no revokers would state nothing about the shares, so it is refused.
  if (enc_eqs.protocols.empty())
    return std::unexpected(Error{"Cannot produce zero knowledge proof."});
  // 15.
  using Conjunction =
      sp::AndAdapter<sp::AndAdapter<sp::ComMult, sp::ComEqSig>, sp::ReplicateAdapter<sp::ComEncEq>>;
  // The registration id first, the signature second, the revokers last; the secret below and the
  // unpacking in step 17 rely on this nesting.
  Conjunction prover{{std::move(mult), std::move(pok_sig->statement)}, std::move(enc_eqs)};
  Conjunction::SecretData secret{{std::move(mult_secret), std::move(pok_sig->secret)},
                                 std::move(enc_eq_secrets)};
  // Leaves the transcript advanced. The range proof goes on from that state, so a verifier must
  // run the two in the same order.
  auto proof = sp::prove(transcript, prover, secret, rng);
  if (!proof) return std::unexpected(Error{"Cannot produce zero knowledge proof."});
  // 16.
  auto range = bulletproofs::prove_less_than_or_equal(
      transcript, rng, 8, cred_counter, attributes.max_accounts,
      context.global_context.bulletproof_generators, k_chain, r_x, r_max);
  // Values are compared in 8 bits, with the commitments cmm_x and cmm_max opened by r_x and r_max.
  if (!range)
    return std::unexpected(Error{"Cannot produce proof that cred_counter <= max_accounts."});
  // 17.
  const auto& [reg_id_knowledge, signature_knowledge] = proof->witness.w1;
  const auto& encrypted_shares = proof->witness.w2;
  std::map<ArIdentity, sp::com_enc_eq::Witness> enc_witnesses;
  {
    // Witness i belongs to the i-th entry of sharing.ar_data, the order in which the statements
    // were added.
    std::size_t i = 0;
    for (const auto& d : sharing.ar_data)
      enc_witnesses.emplace(d.ar.ar_identity, encrypted_shares.witnesses[i++]);
  }
  // Takes the range proof and the attribute commitments by move; from here on they are reached
  // through id_proofs.
  IdOwnershipProofs id_proofs{
      blinded,
      CredentialDeploymentCommitments{cmm_prf, cmm_x, cmm_max, std::move(cmm_attributes),
                                      sharing.coeff_commitments},
      proof->challenge,
      std::move(enc_witnesses),
      signature_knowledge,
      reg_id_knowledge,
      std::move(*range)};
  // 18.
  const auto digest = credential_hash_to_sign(values, id_proofs, type);
  // Signed over the hash that includes the message expiry, unlike the proof transcript.
  AccountOwnershipProof acc_proof = sign_digest(cred_data.keys, digest);
  // 19.
  CommitmentsRandomness randomness{sharing.coeff_randomness[0], r_k, r_x, r_max,
                                   std::move(attributes_rand)};
  // values and id_proofs are moved only now, as the digest above had to read them.
  return std::pair<CredentialDeploymentInfo, CommitmentsRandomness>{
      CredentialDeploymentInfo{std::move(values),
                               CredDeploymentProofs{std::move(id_proofs), std::move(acc_proof)}},
      std::move(randomness)};
}

// ---------------------------------------------------------------------------------------------

IdRecoveryRequest generate_id_recovery_request(const IpInfo& ip_info, const GlobalContext& global,
                                               const Value& id_cred_sec, std::uint64_t timestamp,
                                               Rng& rng) {
  // Proves knowledge of idCredSec behind idCredPub and nothing else, so that the provider can find
  // the holder's identity object again.
  const G1& g = global.on_chain_commitment_key.g;
  const G1 id_cred_pub = g.mul(id_cred_sec.expose());
  auto transcript = random_oracle::RandomOracle::domain(recovery_domain_label);
  transcript.append_message(label_ctx, global);
  // The timestamp is hashed, so the proof does not hold for a request with another time; the two
  // appends below tie it to one provider and its key in the same way.
  transcript.append_message(label_timestamp, timestamp);
  transcript.append_message(label_ipIdentity, ip_info.ip_identity);
  transcript.append_message(label_ipVerifyKey, ip_info.ip_verify_key);
  auto proof = sp::prove(transcript, sp::Dlog{id_cred_pub, g}, sp::DlogSecret{id_cred_sec}, rng);
  invariant(proof.has_value(), "Cannot fail.");
  return IdRecoveryRequest{id_cred_pub, timestamp, std::move(*proof)};
}

account_address::AccountAddress account_address_from_registration_id(const G1& reg_id) {
  // Depends on the registration id alone, so the holder can work out the address from the PRF key
  // and the credential number.
  return account_address::AccountAddress{sha256(reg_id.to_compressed())};
}

AccountOwnershipProof sign_digest(const AccountKeyPairs& keys,
                                  std::span<const std::uint8_t, 32> digest) {
  AccountOwnershipProof out;
  // One signature per key under the key's own index, by which a verifier picks the matching public
  // key. An empty key map gives an empty proof.
  for (const auto& [index, pair] : keys) out.sigs.emplace(index, pair.sign(digest));
  return out;
}

AccountOwnershipProof sign_public_information_for_ip(const InitialAccountData& initial,
                                                     const PublicInformationForIp& info) {
  // The digest covers the serialised form, so any change to idCredPub, the registration id or the
  // account keys makes the signatures invalid.
  const auto digest = sha256(to_bytes(info));
  return sign_digest(initial.keys, digest);
}

}  // namespace uc::id
