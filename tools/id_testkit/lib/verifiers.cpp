/*
 * Verifies requests for an identity object in two versions, credentials to be deployed on an
 * account, and identity recovery requests. Each path checks the structure it relies on, repeats
 * the prover's transcript write by write and hands it with a statement and witness to
 * verify_sigma; failures come back as readable errors. Both request versions go through
 * replay_pio_common, and version 0 then adds a conjunct and account signatures. The order of
 * transcript use is fixed: in a request the range proofs precede the sigma proof, in a credential
 * the range proof follows it.
 */
#include "uc/id_testkit/verifiers.hpp"

#include <string>
#include <vector>

#include "uc/crypto_common/account_keys.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/id_testkit/encodings.hpp"
#include "uc/id_testkit/range_proof_verifier.hpp"
#include "uc/id_testkit/sigma_verifier.hpp"

namespace uc::id_testkit {

using curve_arithmetic::G1, curve_arithmetic::Scalar;

using crypto_common::AccountOwnershipProof, crypto_common::ByteBuffer,
    crypto_common::CredentialPublicKeys, crypto_common::Error, crypto_common::ed25519_verify,
    crypto_common::sha256;

namespace {

using pedersen_scheme::Commitment;
using pedersen_scheme::CommitmentKey;

std::unexpected<Error> fail(std::string what) { return std::unexpected(Error{std::move(what)}); }

// The switch has no default, so a compiler can warn when an enumerator is left out; the final
// return covers values outside the enumeration.
std::string describe(RangeProofFailure f) {
  switch (f) {
    case RangeProofFailure::bad_statement: return "the statement is malformed";
    case RangeProofFailure::too_few_generators: return "too few generators";
    case RangeProofFailure::wrong_round_count: return "wrong number of inner-product rounds";
    case RangeProofFailure::zero_challenge: return "a challenge is zero";
    case RangeProofFailure::polynomial_check: return "the polynomial commitment check fails";
    case RangeProofFailure::inner_product_check: return "the inner-product argument fails";
  }
  return "unknown failure";
}

// Every signature is by a key of `keys` and verifies on `digest`, and there are at least as
// many as the threshold.
Check check_account_signatures(const CredentialPublicKeys& keys, const AccountOwnershipProof& sigs,
                               std::span<const std::uint8_t> digest, std::string_view whose) {
  // One bad entry rejects the whole set, even if the others would reach the threshold: with
  // threshold 2, two good signatures and a failing third are refused.
  for (const auto& [index, sig] : sigs.sigs) {
    auto key = keys.keys.find(index);
    if (key == keys.keys.end())
      return fail("The " + std::string(whose) + " carry a signature under key index " +
                  index.to_string() + ", which has no public key.");
    if (!ed25519_verify(key->second.key, digest, sig))
      return fail("The " + std::string(whose) + " signature under key index " +
                  index.to_string() + " does not verify.");
  }
  // Counting after the loop means that the entries counted have already verified.
  if (sigs.sigs.size() < keys.threshold.value)
    return fail("The " + std::string(whose) + " carry " + std::to_string(sigs.sigs.size()) +
                " signatures, fewer than the threshold " +
                std::to_string(keys.threshold.value) + ".");
  return {};
}

// The revokers named by `ids`, all known.
std::expected<std::vector<const id::ArInfo*>, Error> named_revokers(
    const PublicContext& ctx, const std::set<id::ArIdentity>& ids) {
  // The pointers refer into ctx.ars and are valid only as long as that map's entries. They follow
  // the ascending order of the set, so position i matches the i-th entry of a map with the same
  // keys; the callers rely on this.
  std::vector<const id::ArInfo*> out;
  for (const auto& a : ids) {
    auto it = ctx.ars.find(a);
    if (it == ctx.ars.end())
      return fail("Anonymity revoker " + a.to_string() + " is not among the known revokers.");
    out.push_back(&it->second);
  }
  return out;
}

// Collects the keys into a set so that one comparison with the chosen identities finds both
// missing and surplus entries.
template <class K, class V>
std::set<K> keys_of(const std::map<K, V>& m) {
  std::set<K> out;
  for (const auto& [k, v] : m) out.insert(k);
  return out;
}

// The parts that both request versions share.
struct PioView {
  // The members are references into the request, so a view must not outlive it; both callers build
  // one as a temporary for a single call.
  const G1& id_cred_pub;
  const id::IpArDataMap& ip_ar_data;
  const id::ChoiceArParameters& choice;
  const Commitment& cmm_sc;
  const Commitment& cmm_prf;
  const std::vector<Commitment>& coeff;
  const id::CommonPioProofFields& proofs;
};

using PioConjunction =
    sp::AndAdapter<sp::AndAdapter<sp::AndAdapter<sp::Dlog, sp::ComEq>, sp::ComEqDiffGroups>,
                   sp::ReplicateAdapter<sp::ComEncEq>>;

// What a caller needs to finish the proof: the transcript as it stands just before the sigma
// proof, with matching statement and witness. k_prf is kept because version 0 uses it for its
// extra conjunct.
struct PioReplay {
  random_oracle::RandomOracle transcript;
  PioConjunction statement;
  PioConjunction::Witness witness;
  CommitmentKey k_prf;
};

// Checks the structure, replays the transcript to after "bulletproofs" (verifying each range
// proof on the way) and builds conjuncts 1-4.
std::expected<PioReplay, Error> replay_pio_common(const PublicContext& ctx, const PioView& pio) {
  const auto& pk = ctx.ip_info.ip_verify_key;
  const CommitmentKey& k_chain = ctx.global.on_chain_commitment_key;
  // ys[0] and ys[1] become the bases of the two commitment keys below.
  if (pk.ys.size() < 2)
    return fail("The identity provider's key has fewer than two message generators.");
  // Eight chunks of 32 bits per share need 8 * 32 = 256 generator pairs in each range proof.
  if (ctx.global.bulletproof_generators.G_H.size() < 256)
    return fail("The cryptographic parameters hold fewer than 256 generator pairs.");
  const auto& ids = pio.choice.ar_identities;
  const std::size_t t = pio.choice.threshold.value;
  if (ids.empty()) return fail("The request names no anonymity revoker.");
  if (t < 1 || t > ids.size())
    return fail("The revocation threshold " + std::to_string(t) +
                " is not between 1 and the number of chosen revokers (" +
                std::to_string(ids.size()) + ").");
  // With equal key sets, walking ip_ar_data visits the revokers in the order of named_revokers, so
  // one index serves both, and the range proofs as well.
  if (keys_of(pio.ip_ar_data) != ids)
    return fail("The revokers' data (\"ipArData\") do not name exactly the chosen revokers.");
  auto revokers = named_revokers(ctx, ids);
  if (!revokers) return std::unexpected(std::move(revokers.error()));
  // As t is at least 1 here, this also guarantees the coeff[0] used in the statement.
  if (pio.coeff.size() != t)
    return fail("The request holds " + std::to_string(pio.coeff.size()) +
                " sharing-coefficient commitments for threshold " + std::to_string(t) + ".");
  if (pio.proofs.range_proofs.size() != ids.size())
    return fail("The request holds " + std::to_string(pio.proofs.range_proofs.size()) +
                " range proofs for " + std::to_string(ids.size()) + " revokers.");

  // These keys reuse the provider's signature key: the message base is a Y_i and the randomness
  // base is g. The identity secret is thus committed under ys[0] and the PRF key under ys[1], the
  // same positions they take in the credential's message vector.
  const CommitmentKey k_sc{pk.ys[0], pk.g};
  const CommitmentKey k_prf{pk.ys[1], pk.g};

  random_oracle::RandomOracle ro = random_oracle::RandomOracle::domain("PreIdentityProof");
  ro.write_str("ctx");
  encode_global_context(ro, ctx.global);
  ro.write_str("choice_ar_parameters");
  encode_choice_ar_parameters(ro, pio.choice);
  ro.write_str("cmm_sc");
  put_g1(ro, pio.cmm_sc.point);
  ro.write_str("cmm_prf");
  put_g1(ro, pio.cmm_prf.point);
  ro.write_str("cmm_prf_sharing_coeff");
  // The count goes in ahead of the points because the number of coefficients varies with the
  // threshold.
  ro.write_u64(pio.coeff.size());
  for (const auto& c : pio.coeff) put_g1(ro, c.point);

  std::vector<Scalar> weights(8);
  weights[0] = Scalar::one();
  // weights[i] is 2^(32 i), the place value of chunk i: chunks 5, 1, 0, ... stand for 5 + 2^32.
  for (std::size_t i = 1; i < 8; ++i) weights[i] = weights[i - 1] * Scalar::from_u64(1ULL << 32);

  sp::ReplicateAdapter<sp::ComEncEq> enc_eqs;
  sp::ReplicateWitness<sp::com_enc_eq::Witness> enc_witnesses;
  // The revokers' range proofs share the transcript, so they are replayed in order; their
  // equations are independent and checked together afterwards.
  std::vector<RangeProofEquations> range_equations;
  // Runs parallel to range_equations, so an index reported by check_all can be turned back into
  // the revoker to name.
  std::vector<id::ArIdentity> range_owners;
  std::size_t index = 0;
  for (const auto& [ar, data] : pio.ip_ar_data) {
    const id::ArInfo& info = *(*revokers)[index];
    const auto& proof = pio.proofs.range_proofs[index];
    ++index;
    // The combined cipher: each component the weighted sum of the chunk ciphers'.
    G1 c1 = G1::identity();
    G1 c2 = G1::identity();
    for (std::size_t i = 0; i < 8; ++i) {
      // ElGamal with the message in the exponent is additive, so the weighted sum encrypts the
      // whole share, the sum of 2^(32 i) times chunk i. The randomness is combined with the same
      // weights.
      c1 += data.enc_prf_key_share[i].c1.mul_vartime(weights[i]);
      c2 += data.enc_prf_key_share[i].c2.mul_vartime(weights[i]);
    }
    // The commitment to this revoker's share is derived from the coefficient commitments at the
    // revoker's identity, not read from the request.
    const Commitment share_cmm{share_commitment_at(pio.coeff, ar.to_u32())};
    // States that the combined cipher and the derived commitment hold the same value. The message
    // generator in the exponent is k_chain.h here, while a credential uses the revoker's own
    // generator.
    enc_eqs.protocols.push_back(sp::ComEncEq{elgamal::Cipher{c1, c2}, share_cmm,
                                             info.ar_public_key, k_chain, k_chain.h});
    enc_witnesses.witnesses.push_back(data.proof_com_enc_eq);

    // The chunk ciphers enter the transcript before the range proof on them, so its challenges
    // depend on both components of the ciphers.
    ro.write_str("encrypted_share");
    for (const auto& c : data.enc_prf_key_share) {
      put_g1(ro, c.c1);
      put_g1(ro, c.c2);
    }
    std::vector<Commitment> chunk_cmms;
    // The second component of a chunk cipher is h^chunk * Y^r, which is already a Pedersen
    // commitment to the chunk under the key (h, Y) built below. The range proof can therefore
    // speak about the cipher directly, with no extra commitments.
    for (const auto& c : data.enc_prf_key_share) chunk_cmms.push_back(Commitment{c.c2});
    const CommitmentKey chunk_key{k_chain.h, info.ar_public_key.key};
    // Shows that the chunks are below 2^32. Only the transcript work happens here; the costly sums
    // wait in range_equations.
    auto replayed = replay_range_proof(ro, 32, chunk_cmms, proof,
                                       ctx.global.bulletproof_generators, chunk_key);
    if (!replayed) {
      // A proof whose transcript cannot be replayed fails after the ones before it were checked,
      // so the first bad proof in revoker order is the one reported.
      if (auto before = check_all(range_equations); !before)
        return fail("The range proof of the PRF-key share chunks of anonymity revoker " +
                    range_owners[before.error().index].to_string() + " does not verify: " +
                    describe(before.error().failure) + ".");
      return fail("The range proof of the PRF-key share chunks of anonymity revoker " +
                  ar.to_string() + " does not verify: " + describe(replayed.error()) + ".");
    }
    range_equations.push_back(std::move(*replayed));
    range_owners.push_back(ar);
  }
  // The index inside the error selects the owner, and the lowest failing index wins, so the first
  // bad proof in revoker order is named.
  if (auto checked = check_all(range_equations); !checked)
    return fail("The range proof of the PRF-key share chunks of anonymity revoker " +
                range_owners[checked.error().index].to_string() + " does not verify: " +
                describe(checked.error().failure) + ".");
  ro.write_str("bulletproofs");
  ro.write_u64(pio.proofs.range_proofs.size());
  // The replays absorbed the proofs piecemeal; here they are written again as a whole, ahead of
  // the sigma proof, which thereby depends on them.
  for (const auto& p : pio.proofs.range_proofs) encode_range_proof(ro, p);

  // The same exponent has to run through the conjuncts: the logarithm of id_cred_pub is known and
  // is the value in cmm_sc; the PRF key in cmm_prf is the value in coeff[0], the constant term of
  // the sharing polynomial; and the revokers' ciphers hold the shares of that polynomial.
  PioConjunction statement{
      {{sp::Dlog{pio.id_cred_pub, k_chain.g}, sp::ComEq{pio.cmm_sc, pio.id_cred_pub, k_sc, k_chain.g}},
       sp::ComEqDiffGroups{pio.cmm_prf, pio.coeff[0], k_prf, k_chain}},
      std::move(enc_eqs)};
  // The nesting mirrors the statement's, so a change to one needs the same change in the other.
  // The ciphers' witnesses were pushed in the same loop as their statements, which keeps them
  // paired.
  PioConjunction::Witness witness{
      {{pio.proofs.id_cred_sec_witness, pio.proofs.commitments_same_witness},
       pio.proofs.prf_commitments_same_witness},
      std::move(enc_witnesses)};
  return PioReplay{std::move(ro), std::move(statement), std::move(witness), k_prf};
}

constexpr std::string_view pio_sigma_failure =
    "The request's proof of knowledge (idCredPub, the provider's commitments, the sharing of "
    "the PRF key) does not verify.";

}  // namespace

Check verify_pio_v1(const PublicContext& ctx, const id::PreIdentityObjectV1& pio) {
  auto replay = replay_pio_common(
      ctx, PioView{pio.id_cred_pub, pio.ip_ar_data, pio.choice_ar_data, pio.id_cred_sec_commitment,
                   pio.prf_key_commitment_with_ip, pio.prf_key_sharing_coeff_commitments,
                   pio.proofs_of_knowledge});
  if (!replay) return std::unexpected(std::move(replay.error()));
  // One challenge covers the whole conjunction; the responses were gathered into the witness by
  // the replay.
  const sp::SigmaProof<PioConjunction::Witness> proof{pio.proofs_of_knowledge.challenge,
                                                      replay->witness};
  if (!verify_sigma(replay->transcript, replay->statement, proof)) return fail(std::string(pio_sigma_failure));
  return {};
}

// Extends the common conjunction by a proof about the initial account's registration id, so the
// sigma proof can only be checked once that conjunct is in place. The account signatures are
// looked at last.
Check verify_pio(const PublicContext& ctx, const id::PreIdentityObject& pio) {
  const auto& info = pio.pub_info_for_ip;
  const auto& common = pio.proofs_of_knowledge.common;
  auto replay = replay_pio_common(
      ctx, PioView{info.id_cred_pub, pio.ip_ar_data, pio.choice_ar_data, pio.id_cred_sec_commitment,
                   pio.prf_key_commitment_with_ip, pio.prf_key_sharing_coeff_commitments, common});
  if (!replay) return std::unexpected(std::move(replay.error()));
  using Conjunction = sp::AndAdapter<PioConjunction, sp::ComEq>;
  const G1& g = ctx.global.on_chain_commitment_key.g;
  // Only the statement is moved out of the replay at this point; k_prf, and later the witness and
  // the transcript, are separate members and can still be used.
  Conjunction statement{std::move(replay->statement),
                        sp::ComEq{pio.prf_key_commitment_with_ip, g, replay->k_prf, info.reg_id}};
  // The new conjunct has g as its result and reg_id as its base, so it states reg_id^x = g for the
  // committed PRF key x. In other words reg_id is g^(1/x): for x = 2 it is the point whose double
  // is g.
  const sp::SigmaProof<Conjunction::Witness> proof{
      common.challenge, {std::move(replay->witness), pio.proofs_of_knowledge.reg_id_witness}};
  if (!verify_sigma(replay->transcript, statement, proof))
    return fail(std::string(pio_sigma_failure) +
                " (version 0: the proof also covers the initial account's registration id)");
  // The signatures cover the hash of the public information, which includes the keys they are
  // checked against.
  const auto digest = sha256(bytes_of_public_information_for_ip(info));
  return check_account_signatures(info.public_keys, pio.proofs_of_knowledge.account_ownership,
                                  digest, "initial account's");
}

// ---------------------------------------------------------------------------------------------

std::expected<account_address::AccountAddress, Error> verify_credential(const PublicContext& ctx,
                                                       const id::CredentialDeploymentInfo& cdi,
                                                       const id::CredentialType& target) {
  const auto& values = cdi.values;
  const auto& proofs = cdi.proofs.id_proofs;
  const auto& cmms = proofs.commitments;
  const CommitmentKey& k_chain = ctx.global.on_chain_commitment_key;
  const auto& pk = ctx.ip_info.ip_verify_key;
  const G1& g = k_chain.g;

  if (values.ip_identity != ctx.ip_info.ip_identity)
    return fail("The credential names identity provider " + values.ip_identity.to_string() +
                ", not " + ctx.ip_info.ip_identity.to_string() + ".");
  // The revokers are taken from ar_data, the map walked later, so the pointers from named_revokers
  // line up with that walk.
  const auto ids = keys_of(values.ar_data);
  const std::size_t t = values.revocation_threshold.value;
  if (ids.empty()) return fail("The credential names no anonymity revoker.");
  if (t < 1 || t > ids.size())
    return fail("The revocation threshold " + std::to_string(t) +
                " is not between 1 and the number of revokers (" + std::to_string(ids.size()) +
                ").");
  auto revokers = named_revokers(ctx, ids);
  if (!revokers) return std::unexpected(std::move(revokers.error()));
  // Equal key sets make the at(ar) lookup below certain to find its entry.
  if (keys_of(proofs.proof_id_cred_pub) != ids)
    return fail("The share-encryption proofs do not name exactly the credential's revokers.");
  // With t at least 1, this guarantees the coefficient at index 0 that opens the message vector.
  if (cmms.cmm_id_cred_sec_sharing_coeff.size() != t)
    return fail("The credential holds " + std::to_string(cmms.cmm_id_cred_sec_sharing_coeff.size()) +
                " sharing-coefficient commitments for threshold " + std::to_string(t) + ".");
  // The two groups are merged into one map below, where emplace keeps the entry already present; a
  // tag in both would silently lose its revealed value.
  for (const auto& [tag, v] : values.policy.revealed_attributes)
    if (cmms.cmm_attributes.contains(tag))
      return fail("Attribute " + tag.to_string() + " is both revealed and committed.");

  // The transcript's head.
  random_oracle::RandomOracle ro = random_oracle::RandomOracle::domain("credential");
  ro.write_str("cred_values");
  encode_credential_values(ro, values);
  ro.write_str("address");
  // The choice of target is hashed with a leading byte, 1 with the address or 0 alone, so a proof
  // made for one existing account does not carry over to another.
  if (const auto* existing = std::get_if<id::ExistingAccount>(&target)) {
    ro.write_u8(1);
    ro.write(existing->address.bytes);
  } else {
    ro.write_u8(0);
  }
  ro.write_str("global_context");
  encode_global_context(ro, ctx.global);

  // Conjunct 1: credId commits with randomness 0 to the inverse of what cmm_prf * cmm_x holds.
  sp::ComMult mult{{Commitment{cmms.cmm_prf.point + cmms.cmm_cred_counter.point},
                    Commitment{values.cred_id}, Commitment{g}},
                   k_chain};

  // Conjunct 2: the message vector the provider signed, public messages committed with 0.
  std::vector<id::AttributeTag> tags;
  // Merging both kinds of attributes into one map sorts them by tag, so revealed and hidden ones
  // interleave in one ascending order that depends on the tags alone.
  std::map<id::AttributeTag, Commitment> attribute_cmms;
  for (const auto& [tag, c] : cmms.cmm_attributes) attribute_cmms.emplace(tag, c);
  for (const auto& [tag, v] : values.policy.revealed_attributes)
    attribute_cmms.emplace(tag, Commitment{g.mul_vartime(kit_attribute_scalar(v))});
  for (const auto& [tag, c] : attribute_cmms) tags.push_back(tag);
  // The tags come from the map in ascending order, and attribute_cmms is walked in that same order
  // when the messages are appended.
  auto tags_scalar = kit_encode_tags(tags);
  if (!tags_scalar) return fail("The credential's attribute tags cannot be encoded: " + tags_scalar.error() + ".");
  // Position decides which generator of the provider's key a message meets, so the order of the
  // pushes is the order in which the messages were signed. One scalar from kit_encode_ars and
  // three attributes give 2 + 1 + 1 + 1 + 1 + 3 = 9 messages.
  std::vector<Commitment> messages;
  messages.push_back(cmms.cmm_id_cred_sec_sharing_coeff[0]);
  messages.push_back(cmms.cmm_prf);
  // The dates and the threshold are public, so the verifier computes this commitment itself, with
  // randomness 0. Altered public values therefore lead to a different message and a failing proof.
  messages.push_back(Commitment{g.mul_vartime(kit_encode_public_values(
      values.policy.created_at, values.policy.valid_to, values.revocation_threshold))});
  for (const auto& s : kit_encode_ars(ids)) messages.push_back(Commitment{g.mul_vartime(s)});
  messages.push_back(Commitment{g.mul_vartime(*tags_scalar)});
  messages.push_back(cmms.cmm_max_accounts);
  for (const auto& [tag, c] : attribute_cmms) messages.push_back(c);
  // recompute_commit_message makes the same size checks but can only return false; made here, they
  // yield an error that states the numbers.
  if (pk.y_tildas.size() < messages.size() || pk.ys.size() < messages.size())
    return fail("The identity provider's key has too few generators for the credential's " +
                std::to_string(messages.size()) + " messages.");
  if (proofs.proof_ip_sig.values_and_rands.size() != messages.size())
    return fail("The signature proof answers for " +
                std::to_string(proofs.proof_ip_sig.values_and_rands.size()) + " messages, not " +
                std::to_string(messages.size()) + ".");
  sp::ComEqSig sig{proofs.sig, std::move(messages), pk, k_chain};

  // Conjuncts 3: each revoker's cipher encrypts, under its own generator, the share that the
  // coefficient commitments define at its identity.
  sp::ReplicateAdapter<sp::ComEncEq> enc_eqs;
  sp::ReplicateWitness<sp::com_enc_eq::Witness> enc_witnesses;
  // The revokers' range proofs share the transcript, so they are replayed in order; their
  // equations are independent and checked together afterwards.
  std::vector<RangeProofEquations> range_equations;
  std::vector<id::ArIdentity> range_owners;
  std::size_t index = 0;
  for (const auto& [ar, data] : values.ar_data) {
    // The increment keeps the revoker pointer in step with the map entry, so it must happen
    // exactly once per pass.
    const id::ArInfo& info = *(*revokers)[index++];
    const Commitment share_cmm{share_commitment_at(cmms.cmm_id_cred_sec_sharing_coeff, ar.to_u32())};
    // The cipher is used whole, with no chunks to recombine.
    enc_eqs.protocols.push_back(sp::ComEncEq{data.enc_id_cred_pub_share, share_cmm,
                                             info.ar_public_key, k_chain,
                                             info.ar_public_key.generator});
    enc_witnesses.witnesses.push_back(proofs.proof_id_cred_pub.at(ar));
  }

  using Conjunction =
      sp::AndAdapter<sp::AndAdapter<sp::ComMult, sp::ComEqSig>, sp::ReplicateAdapter<sp::ComEncEq>>;
  // In the ComMult conjunct the third commitment is g, the value 1 with randomness 0, so cred_id
  // must hold the inverse of the sum of PRF key and counter. Adding the two commitments adds their
  // values: for key 5 and counter 2, cred_id is g^(1/7).
  Conjunction statement{{std::move(mult), std::move(sig)}, std::move(enc_eqs)};
  const sp::SigmaProof<Conjunction::Witness> proof{
      proofs.challenge,
      {{proofs.proof_reg_id, proofs.proof_ip_sig}, std::move(enc_witnesses)}};
  // The range proof below goes on with the same ro, so the sigma proof has to come first; swapping
  // the two would change the challenges.
  if (!verify_sigma(ro, statement, proof))
    return fail(
        "The credential's proof of knowledge (the registration id, the identity provider's "
        "signature on the attributes, the encrypted shares of idCredPub) does not verify.");

  // Eight bits and two commitments make N = 16, hence four inner-product rounds and 16 generator
  // pairs. Success means that the counter is at most the maximum and both are below 256.
  auto range = verify_less_than_or_equal(ro, 8, cmms.cmm_cred_counter, cmms.cmm_max_accounts,
                                         proofs.cred_counter_less_than_max_accounts,
                                         ctx.global.bulletproof_generators, k_chain);
  if (!range)
    return fail("The range proof that the credential counter is at most the maximum number of "
                "accounts does not verify: " +
                describe(range.error()) + ".");

  // The account keys sign the credential values, the proofs and the target, in this order; the
  // bytes have to match what the signers hashed.
  ByteBuffer signed_bytes;
  encode_credential_values(signed_bytes, values);
  encode_id_ownership_proofs(signed_bytes, proofs);
  account_address::AccountAddress address{};
  if (const auto* existing = std::get_if<id::ExistingAccount>(&target)) {
    // The same leading byte as in the transcript tells the two targets apart, but for a new
    // account it is followed here by the message expiry, which the transcript does not contain.
    signed_bytes.write_u8(1);
    signed_bytes.write(existing->address.bytes);
    address = existing->address;
  } else {
    signed_bytes.write_u8(0);
    signed_bytes.write_u64(std::get<id::NewAccount>(target).message_expiry);
    // A new account's address is derived from cred_id, so the request cannot choose it, and the
    // same registration id leads to the same address.
    address = account_address::AccountAddress{sha256(values.cred_id.to_compressed())};
  }
  const auto digest = sha256(signed_bytes.bytes());
  // The keys come from the credential itself, and they are already bound by the transcript through
  // the encoded values.
  auto sigs = check_account_signatures(values.credential_public_keys, cdi.proofs.proof_acc_sk,
                                       digest, "account keys'");
  if (!sigs) return std::unexpected(std::move(sigs.error()));
  // Reached only when the proofs and the signatures have passed, so a returned address belongs to
  // a verified credential.
  return address;
}

// ---------------------------------------------------------------------------------------------

Check verify_recovery(const id::IpInfo& ip_info, const id::GlobalContext& global,
                      const id::IdRecoveryRequest& request) {
  // The parameters, the timestamp and the provider's identity and key are hashed before the proof
  // is checked, so a proof made for one provider or one time does not verify for another. The
  // writes must keep this order.
  random_oracle::RandomOracle ro = random_oracle::RandomOracle::domain("IdRecoveryProof");
  ro.write_str("ctx");
  encode_global_context(ro, global);
  ro.write_str("timestamp");
  ro.write_u64(request.timestamp);
  ro.write_str("ipIdentity");
  ro.write_u32(ip_info.ip_identity.value);
  ro.write_str("ipVerifyKey");
  encode_ps_key(ro, ip_info.ip_verify_key);
  // States knowledge of the exponent of id_cred_pub to the base g, the same relation as the first
  // conjunct of a request.
  const sp::Dlog statement{request.id_cred_pub, global.on_chain_commitment_key.g};
  if (!verify_sigma(ro, statement, request.proof))
    return fail("The recovery request's proof of knowledge of idCredSec does not verify.");
  return {};
}

}  // namespace uc::id_testkit
