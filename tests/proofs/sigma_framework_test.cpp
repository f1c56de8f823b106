// The framework: transcript contents of prove, the combinators, and the failure cases.
#include <gtest/gtest.h>

#include "sigma_cases.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/id_testkit/sigma_verifier.hpp"

namespace {

using namespace proofs_test;
using uc::random_oracle::Challenge;
using uc::random_oracle::RandomOracle;
using uc::id_testkit::absorb_statement;
using uc::id_testkit::recompute_commit_message;
using uc::id_testkit::verify_sigma;
using uc::id_testkit::verifier_challenge_scalar;

// Gives the characters alone, with no length or terminator, which is how labels enter the expected
// transcripts below.
Bytes str(std::string_view s) { return Bytes(s.begin(), s.end()); }
void append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
// Adds the 48 compressed bytes of the point without a length prefix.
void append(Bytes& out, const G1& p) {
  const auto b = p.to_compressed();
  out.insert(out.end(), b.begin(), b.end());
}
Challenge sha3(const Bytes& b) { return Challenge{uc::crypto_common::sha3_256(b)}; }

// Proves on a fresh oracle and drops it afterwards, for tests that need the proof but not the
// state of the transcript. A verifier must start from the same label.
template <class P>
std::optional<sp::SigmaProof<typename P::Witness>> prove_on(std::string_view label, const P& st,
                                                           const typename P::SecretData& s,
                                                           uc::curve_arithmetic::Rng& rng) {
  auto ro = RandomOracle::domain(label);
  return sp::prove(ro, st, s, rng);
}

// The commit message that a proof implies, as the verifier computes it.
template <class P>
Bytes implied_message(const P& st, const sp::SigmaProof<typename P::Witness>& proof) {
  // A proof holds the challenge and the responses but not the commit message. The message is
  // rebuilt from these and the statement; if that is refused, the expectation fails and the bytes
  // written so far are returned.
  uc::crypto_common::ByteBuffer out;
  EXPECT_TRUE(recompute_commit_message(st, verifier_challenge_scalar(proof.challenge),
                                       proof.witness, out));
  return out.bytes();
}

// Builds the whole transcript by hand and hashes it, so a change in labels, field order or point
// encoding shows up as a different challenge.
TEST(SigmaProve, DlogChallengeIsTheDigestOfPrefixStatementPointAndMessage) {
  uc::id_testkit::DeterministicRng rng("prove dlog");
  const auto c = make_dlog(rng);
  auto ro = RandomOracle::domain("prefix");
  auto proof = sp::prove(ro, c.statement, c.secret, rng);
  ASSERT_TRUE(proof);
  // 32 bytes of challenge and 32 for the single response.
  EXPECT_EQ(uc::crypto_common::to_bytes(*proof).size(), 64u);

  // G^k = G^z * P^(-c), written out by hand.
  const Scalar ch = verifier_challenge_scalar(proof->challenge);
  // With z = k + c*x, G^z divided by P^c is G^(k + c*x - c*x) = G^k. This recovers the commit
  // point without knowing k.
  const G1 gk = c.statement.coeff.mul(proof->witness.witness) - c.statement.public_point.mul(ch);
  // The domain label and the first field label run together with no separator.
  Bytes t = str("prefixpublic");
  append(t, c.statement.public_point);
  append(t, str("coeff"));
  append(t, c.statement.coeff);
  append(t, str("point"));
  append(t, gk);
  EXPECT_EQ(proof->challenge, sha3(t));

  // The caller's transcript holds exactly those bytes and goes on from there.
  ro.append_message("next", std::uint8_t{1});
  append(t, str("next"));
  t.push_back(1);
  // Reading the challenge consumes the oracle, so this has to be its last use.
  EXPECT_EQ(std::move(ro).get_challenge(), sha3(t));
}

// Pins the sign of each response by calling the two prover steps directly with c = 5. For nonce 20
// and secret 3, Dlog answers 20 + 15 = 35 and ComEq answers 20 - 15 = 5. A wrong sign breaks
// verification, so the conventions must not be unified on one side alone.
TEST(SigmaProve, DlogAddsAndTheOthersSubtract) {
  uc::id_testkit::DeterministicRng rng("signs");
  const Scalar c = Scalar::from_u64(5);
  {
    const auto d = make_dlog(rng);
    auto committed = d.statement.commit_point(rng);
    ASSERT_TRUE(committed);
    // The nonce has to be copied out before the commit state is moved into generate_witness.
    const Scalar k = committed->second.expose();
    auto w = d.statement.generate_witness(d.secret, std::move(committed->second), c);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->witness, k + c * d.secret.secret.expose());
    EXPECT_FALSE(k.is_zero());
  }
  {
    const auto e = make_com_eq(rng);
    auto committed = e.statement.commit_point(rng);
    ASSERT_TRUE(committed);
    // ComEq has two nonces, one for the value and one for the commitment randomness, and both are
    // read before the move below.
    const Scalar a_prime = committed->second.a.expose();
    const Scalar r_prime = committed->second.r.expose();
    auto w = e.statement.generate_witness(e.secret, std::move(committed->second), c);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->z_a, a_prime - c * e.secret.a.expose());
    EXPECT_EQ(w->z_r, r_prime - c * e.secret.r.expose());
  }
}

// Hand-made Dlog proofs: the verifier accepts z = k + c*x and refuses z = k - c*x.
TEST(SigmaVerifier, DlogAcceptsOnlyTheAddingConvention) {
  uc::id_testkit::DeterministicRng rng("hand dlog");
  const auto d = make_dlog(rng);
  const Scalar k = rand_scalar(rng);
  Bytes t = str("hand");
  // The same bytes as str would give for the label, inserted directly.
  t.insert(t.end(), {'p', 'u', 'b', 'l', 'i', 'c'});
  append(t, d.statement.public_point);
  append(t, str("coeff"));
  append(t, d.statement.coeff);
  append(t, str("point"));
  append(t, d.statement.coeff.mul(k));
  const Challenge ch = sha3(t);
  // The responses use the scalar made from the digest, while the proof itself carries the digest
  // bytes.
  const Scalar c = uc::curve_arithmetic::scalar_from_bytes_helper(ch.bytes);
  const Scalar x = d.secret.secret.expose();
  // Both rows share k, x and the challenge and differ in the sign alone. For k - c*x the verifier
  // would rebuild G^(k - 2*c*x) in place of G^k, and the digest would not match.
  for (const auto& [name, z, accepted] :
       {std::tuple{"k + c*x", k + c * x, true}, std::tuple{"k - c*x", k - c * x, false}}) {
    SCOPED_TRACE(name);
    // Verification advances the oracle, so each row needs a new one.
    auto ro = RandomOracle::domain("hand");
    EXPECT_EQ(verify_sigma(ro, d.statement, sp::SigmaProof<sp::dlog::Witness>{ch, {z}}),
              accepted);
  }
}

// Uses a byte buffer in place of the oracle as the target, so the bytes a statement adds to a
// transcript can be read back and joined by hand.
Bytes statement_bytes(const auto& st) {
  uc::crypto_common::ByteBuffer b;
  absorb_statement(b, st);
  return b.bytes();
}

// Fixes the order of the two commit points. Swapping them keeps the length and the contents, so
// nothing but the digest would reveal it.
TEST(SigmaProve, ComEqMessageIsUThenTheCommitment) {
  uc::id_testkit::DeterministicRng rng("com eq order");
  const auto c = make_com_eq(rng);
  auto ro = RandomOracle::domain("p");
  auto proof = sp::prove(ro, c.statement, c.secret, rng);
  ASSERT_TRUE(proof);
  const Bytes msg = implied_message(c.statement, *proof);
  ASSERT_EQ(msg.size(), 96u);
  Bytes t = str("p");
  append(t, statement_bytes(c.statement));
  append(t, str("point"));
  Bytes in_order = t, reversed = t;
  append(in_order, msg);
  // Second half first, then the first half: the same two 48-byte points in the other order.
  reversed.insert(reversed.end(), msg.begin() + 48, msg.end());
  reversed.insert(reversed.end(), msg.begin(), msg.begin() + 48);
  EXPECT_EQ(proof->challenge, sha3(in_order));
  EXPECT_NE(proof->challenge, sha3(reversed));
}

// With the secret a = 0 the response a' - c*a is a' for any challenge, here 12345, so z_a shows
// the nonce itself. The statement is still valid and must prove and verify in the normal way.
TEST(SigmaProve, ComEncEqOfZeroAnswersTheNonceAsSecondResponse) {
  uc::id_testkit::DeterministicRng rng("enc eq zero");
  const auto c = make_com_enc_eq(rng, Value(Scalar::zero()));
  auto committed = c.statement.commit_point(rng);
  ASSERT_TRUE(committed);
  const Scalar a_prime = committed->second.value.expose();
  auto w = c.statement.generate_witness(c.secret, std::move(committed->second),
                                        Scalar::from_u64(12345));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->z_a, a_prime);
  // Three scalars of 32 bytes.
  EXPECT_EQ(uc::crypto_common::to_bytes(*w).size(), 96u);
  auto proof = prove_on("p", c.statement, c.secret, rng);
  ASSERT_TRUE(proof);
  auto ro = RandomOracle::domain("p");
  EXPECT_TRUE(verify_sigma(ro, c.statement, *proof));
}

// Zero messages under a key for two: the commitment list and the response pairs are empty, and the
// proof covers the blinded signature alone.
TEST(SigmaProve, ComEqSigWithoutCommitmentsHasTAndAZeroCount) {
  uc::id_testkit::DeterministicRng rng("eq sig empty");
  const auto c = make_com_eq_sig(rng, 0, 2);
  const Bytes st = statement_bytes(c.statement);
  // The two labels touch, which shows that an empty commitment list adds neither a count nor other
  // bytes to the statement.
  const Bytes expected_gap = str("commitmentsps_pub_key");
  EXPECT_NE(std::search(st.begin(), st.end(), expected_gap.begin(), expected_gap.end()), st.end());

  auto committed = c.statement.commit_point(rng);
  ASSERT_TRUE(committed);
  const Bytes msg = uc::crypto_common::to_bytes(committed->first);
  // One pairing target element of 576 bytes, then the count of the empty list in eight bytes.
  // ReplicateAdapter writes its count in four, so the two cannot be exchanged.
  ASSERT_EQ(msg.size(), 576u + 8);
  EXPECT_EQ(Bytes(msg.begin() + 576, msg.end()), Bytes(8, 0));

  auto proof = prove_on("p", c.statement, c.secret, rng);
  ASSERT_TRUE(proof);
  auto ro = RandomOracle::domain("p");
  EXPECT_TRUE(verify_sigma(ro, c.statement, *proof));
}

TEST(SigmaProve, ComEqSigRefusesKeysTooShortAndMismatchedSecrets) {
  uc::id_testkit::DeterministicRng rng("eq sig refusals");
  // No spare key entries: three messages and exactly three Y and Y~, so dropping one from either
  // list makes it too short.
  const auto c = make_com_eq_sig(rng, 3, 0);
  struct Refusal {
    const char* name;
    sp::ComEqSig statement;
    sp::ComEqSigSecret secret;
  };
  std::vector<Refusal> refusals;
  auto short_ys = c.statement;
  short_ys.ps_pub_key.ys.pop_back();
  refusals.push_back({"Y list shorter than the commitments", short_ys, c.secret});
  auto short_y_tildas = c.statement;
  short_y_tildas.ps_pub_key.y_tildas.pop_back();
  refusals.push_back({"Y~ list shorter than the commitments", short_y_tildas, c.secret});
  // Here the statement is unchanged and its secret is one pair short, so the three commitments
  // have two openings.
  auto fewer_pairs = c.secret;
  fewer_pairs.values_and_rands.pop_back();
  refusals.push_back({"secret with fewer pairs", c.statement, fewer_pairs});
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    auto ro = RandomOracle::domain("p");
    // A length mismatch must end in an empty result, before list entries are paired by index.
    EXPECT_FALSE(sp::prove(ro, r.statement, r.secret, rng));
  }
  // The verifier refuses a short key just as well.
  auto proof = prove_on("p", c.statement, c.secret, rng);
  ASSERT_TRUE(proof);
  // The proof comes from the full key, and each shortened key is tried on a new oracle.
  for (const auto* st : {&short_ys, &short_y_tildas}) {
    auto ro = RandomOracle::domain("p");
    EXPECT_FALSE(verify_sigma(ro, *st, *proof));
  }
}

using Replicated = sp::ReplicateAdapter<sp::ComEncEq>;

// Checks the replicated layout on both sides of the label: the statements follow one another with
// no count, while the commit messages begin with one. It also ties the proof to the order and
// number of statements.
TEST(SigmaReplicate, StatementsBackToBackAndMessagesAfterAFourByteCount) {
  uc::id_testkit::DeterministicRng rng("replicate two");
  const auto c1 = make_com_enc_eq(rng);
  const auto c2 = make_com_enc_eq(rng);
  const Replicated st{{c1.statement, c2.statement}};
  const Replicated::SecretData secret{c1.secret, c2.secret};

  auto committed = st.commit_point(rng);
  ASSERT_TRUE(committed);
  const Bytes msg = uc::crypto_common::to_bytes(committed->first);
  // The count, then three 48-byte points for each of the two encryption proofs.
  ASSERT_EQ(msg.size(), 4u + 2 * 144);
  EXPECT_EQ(Bytes(msg.begin(), msg.begin() + 4), (Bytes{0, 0, 0, 2}));

  auto ro = RandomOracle::domain("p");
  auto proof = sp::prove(ro, st, secret, rng);
  ASSERT_TRUE(proof);
  // The commit message above came from separate nonces, so the one used in this proof has to be
  // rebuilt from the proof.
  const Bytes implied = implied_message(st, *proof);
  Bytes t = str("p");
  append(t, statement_bytes(c1.statement));
  append(t, statement_bytes(c2.statement));
  append(t, str("point"));
  append(t, implied);
  EXPECT_EQ(Bytes(implied.begin(), implied.begin() + 4), (Bytes{0, 0, 0, 2}));
  EXPECT_EQ(proof->challenge, sha3(t));
  // The caller's oracle gives the same digest as the proof's challenge, so prove reads the
  // challenge without adding it to the transcript.
  EXPECT_EQ(std::move(ro).get_challenge(), sha3(t));

  // Verified against the statements in the other order, the proof fails.
  auto ro2 = RandomOracle::domain("p");
  EXPECT_FALSE(verify_sigma(ro2, Replicated{{c2.statement, c1.statement}}, *proof));
  // Against only one of them, too.
  auto ro3 = RandomOracle::domain("p");
  EXPECT_FALSE(verify_sigma(ro3, Replicated{{c1.statement}}, *proof));
}

// Three lists must agree in length: statements, secrets and commit states. Each half of the test
// breaks a different pair, and the answer must be an empty result, not a proof over the shorter
// list.
TEST(SigmaReplicate, ListsOfDifferentLengthsGiveNothing) {
  uc::id_testkit::DeterministicRng rng("replicate lengths");
  const auto c1 = make_com_enc_eq(rng), c2 = make_com_enc_eq(rng), c3 = make_com_enc_eq(rng);
  const Replicated three{{c1.statement, c2.statement, c3.statement}};
  auto ro = RandomOracle::domain("p");
  // Three statements with two secrets.
  EXPECT_FALSE(sp::prove(ro, three, {c1.secret, c2.secret}, rng));

  const Replicated two{{c1.statement, c2.statement}};
  auto committed = three.commit_point(rng);
  ASSERT_TRUE(committed);
  // Two statements and two secrets agree, but the commit state was made for three, so the mismatch
  // sits in the nonces.
  EXPECT_FALSE(two.generate_witness({c1.secret, c2.secret}, std::move(committed->second),
                                    Scalar::one()));
}

// The conversion from digest to scalar needs at least one protocol in the list, so an empty list
// stops the process with this message. The suite name ends in DeathTest, which makes the test
// framework run it ahead of ordinary suites.
TEST(SigmaReplicateDeathTest, EmptyListCannotConvertTheChallenge) {
  const Replicated none{};
  EXPECT_DEATH((void)none.get_challenge(Challenge{}), "Protocols is non-empty.");
}

// The compound of identity requests: ((Dlog, ComEq), ComEqDiffGroups), then one ComEncEq per
// revoker.
using RequestShape =
    sp::AndAdapter<sp::AndAdapter<sp::AndAdapter<sp::Dlog, sp::ComEq>, sp::ComEqDiffGroups>,
                   Replicated>;

// Proves the nested compound once, then rebuilds its transcript from the component statements and
// messages. The adapters may add nothing of their own except the count of the replicated part.
TEST(SigmaAnd, CompoundTranscriptFollowsTheNestingOrder) {
  uc::id_testkit::DeterministicRng rng("compound request");
  const auto d = make_dlog(rng);
  const auto e = make_com_eq(rng);
  const auto f = make_com_eq_diff_groups(rng);
  const auto g1 = make_com_enc_eq(rng), g2 = make_com_enc_eq(rng);
  // The braces follow the nesting of the type: the inner pair, then the third statement, then the
  // replicated list. The secret below has to follow the same shape.
  const RequestShape st{{{d.statement, e.statement}, f.statement},
                        {{g1.statement, g2.statement}}};
  const RequestShape::SecretData secret{{{d.secret, e.secret}, f.secret}, {g1.secret, g2.secret}};

  auto ro = RandomOracle::domain("PreIdentityProof");
  auto proof = sp::prove(ro, st, secret, rng);
  ASSERT_TRUE(proof);
  auto verifier_ro = RandomOracle::domain("PreIdentityProof");
  EXPECT_TRUE(verify_sigma(verifier_ro, st, *proof));
  // Both transcripts stand at the same place afterwards.
  EXPECT_EQ(std::move(ro).get_challenge(), std::move(verifier_ro).get_challenge());

  // Statements of A, B, C, D1, D2, then "point", the messages of A, B, C, the count 2 and
  // the messages of D1, D2.
  Bytes t = str("PreIdentityProof");
  for (const Bytes& s : {statement_bytes(d.statement), statement_bytes(e.statement),
                         statement_bytes(f.statement), statement_bytes(g1.statement),
                         statement_bytes(g2.statement)})
    append(t, s);
  // The label appears once for the whole compound, after the last statement, and not once per
  // component.
  append(t, str("point"));
  const Scalar ch = verifier_challenge_scalar(proof->challenge);
  // The members follow the type from the outside in: w1.w1.w1 is Dlog, w1.w1.w2 ComEq, w1.w2
  // ComEqDiffGroups, and w2 the replicated list.
  const auto& w = proof->witness;
  // One challenge serves the whole compound, so pairing it with a component's responses gives a
  // proof whose commit message can be rebuilt alone.
  for (const Bytes& m : {implied_message(d.statement, sp::SigmaProof<sp::dlog::Witness>{
                                                          proof->challenge, w.w1.w1.w1}),
                         implied_message(e.statement, sp::SigmaProof<sp::com_eq::Witness>{
                                                          proof->challenge, w.w1.w1.w2}),
                         implied_message(f.statement,
                                         sp::SigmaProof<sp::com_eq_different_groups::Witness>{
                                             proof->challenge, w.w1.w2})})
    append(t, m);
  // Written by hand because the loop below rebuilds the replicated messages one at a time, which
  // leaves out the adapter's count.
  append(t, Bytes{0, 0, 0, 2});
  for (std::size_t i = 0; i < 2; ++i) {
    uc::crypto_common::ByteBuffer m;
    ASSERT_TRUE(recompute_commit_message(st.second.protocols[i], ch, w.w2.witnesses[i], m));
    append(t, m.bytes());
  }
  EXPECT_EQ(proof->challenge, sha3(t));

  // Altering any field of the compound proof is rejected.
  const Bytes bytes = uc::crypto_common::to_bytes(*proof);
  // Challenge 32, Dlog one scalar, ComEq two, ComEqDiffGroups three, the count 4, and three
  // scalars for each of two revokers: 420 bytes in total.
  EXPECT_EQ(bytes.size(), 32u + 32 + 64 + 96 + 4 + 2 * 96);
  // Probes the first, middle and last byte of each field; the challenge in bytes 0 to 31 gives
  // positions 0, 16 and 31.
  for (std::size_t i : field_probe_positions(*proof)) {
    auto altered = bytes;
    altered[i] ^= 0x01;
    auto decoded = uc::crypto_common::from_bytes<sp::SigmaProof<RequestShape::Witness>>(altered);
    // Failing to decode also counts as a rejection. The count lies in bytes 224 to 227, and
    // flipping the low bit of its last byte turns 2 into 3, which asks for more responses than
    // there are bytes.
    if (!decoded) continue;
    auto vro = RandomOracle::domain("PreIdentityProof");
    EXPECT_FALSE(verify_sigma(vro, st, *decoded)) << "byte " << i;
  }
}

// Pairs (A, B), C and A, (B, C) visit the components in the same order. Nesting adds no bytes and
// draws no randomness of its own, so transcripts, nonces and encoded proofs must match.
TEST(SigmaAnd, NestingThatFlattensAlikeGivesTheSameProof) {
  uc::id_testkit::DeterministicRng setup("nesting");
  const auto a = make_dlog(setup);
  const auto b = make_com_eq(setup);
  const auto c = make_com_mult(setup);
  const sp::AndAdapter<sp::AndAdapter<sp::Dlog, sp::ComEq>, sp::ComMult> left{
      {a.statement, b.statement}, c.statement};
  const sp::AndAdapter<sp::Dlog, sp::AndAdapter<sp::ComEq, sp::ComMult>> right{
      a.statement, {b.statement, c.statement}};
  // Two generators with one seed give both proofs the same nonces. A shared generator would hand
  // the second proof later values and the bytes would differ.
  uc::id_testkit::DeterministicRng r1("same nonces"), r2("same nonces");
  auto ro1 = RandomOracle::domain("p");
  auto ro2 = RandomOracle::domain("p");
  auto p1 = sp::prove(ro1, left, {{a.secret, b.secret}, c.secret}, r1);
  auto p2 = sp::prove(ro2, right, {a.secret, {b.secret, c.secret}}, r2);
  ASSERT_TRUE(p1 && p2);
  EXPECT_EQ(uc::crypto_common::to_bytes(*p1), uc::crypto_common::to_bytes(*p2));
}

// The compound of credentials: (ComMult, ComEqSig), then one ComEncEq per revoker.
using CredentialShape =
    sp::AndAdapter<sp::AndAdapter<sp::ComMult, sp::ComEqSig>, Replicated>;

// First proves and verifies the valid compound, then changes one statement at a time with the
// proof fixed, and finally one response at a time with the statement fixed. Each component is hit
// in both rounds.
TEST(SigmaAnd, CredentialShapeVerifiesAndFailsWhenAnyPartChanges) {
  uc::id_testkit::DeterministicRng rng("compound credential");
  const auto m = make_com_mult(rng);
  // Three messages under a key for five, so the signature part also runs with spare key entries.
  const auto s = make_com_eq_sig(rng, 3, 2);
  const auto e1 = make_com_enc_eq(rng), e2 = make_com_enc_eq(rng), e3 = make_com_enc_eq(rng);
  const CredentialShape st{{m.statement, s.statement},
                           {{e1.statement, e2.statement, e3.statement}}};
  const CredentialShape::SecretData secret{{m.secret, s.secret},
                                           {e1.secret, e2.secret, e3.secret}};
  auto ro = RandomOracle::domain("credential");
  auto proof = sp::prove(ro, st, secret, rng);
  ASSERT_TRUE(proof);
  auto vro = RandomOracle::domain("credential");
  // Asserted, not just expected: if the valid proof failed, the refusals below would show nothing.
  ASSERT_TRUE(verify_sigma(vro, st, *proof));

  struct Change {
    const char* name;
    CredentialShape statement;
  };
  std::vector<Change> changes;
  auto c = st;
  // The first alternative exchanges C1 and C2, a statement that is still true but is not the one
  // proved.
  c.first.first = m.other_statements.front().second;
  changes.push_back({"multiplication statement", c});
  c = st;
  // The first alternative exchanges the two points of the blinded signature.
  c.first.second = s.other_statements.front().second;
  changes.push_back({"signature statement", c});
  c = st;
  // Exchanges the outer two of three revokers and leaves the middle one in place; the set of
  // statements is the same, and the order must still count.
  std::swap(c.second.protocols[0], c.second.protocols[2]);
  changes.push_back({"revoker order", c});
  for (const auto& ch : changes) {
    SCOPED_TRACE(ch.name);
    auto r = RandomOracle::domain("credential");
    EXPECT_FALSE(verify_sigma(r, ch.statement, *proof));
  }

  // One altered response in each component.
  auto alter = [&](auto&& edit) {
    // Edits a copy, so the alterations do not add up. The challenge stays as it was, and a changed
    // response then leads to another commit message and another digest.
    auto p = *proof;
    edit(p.witness);
    auto r = RandomOracle::domain("credential");
    return verify_sigma(r, st, p);
  };
  EXPECT_FALSE(alter([](auto& w) { w.w1.w1.t_prime += Scalar::one(); }));
  EXPECT_FALSE(alter([](auto& w) { w.w1.w2.blind_rand += Scalar::one(); }));
  // Index 2 is the last of the three pairs, and second is its response for the commitment
  // randomness, so the end of the list is covered too.
  EXPECT_FALSE(alter([](auto& w) { w.w1.w2.values_and_rands[2].second += Scalar::one(); }));
  EXPECT_FALSE(alter([](auto& w) { w.w2.witnesses[1].z_rho += Scalar::one(); }));
  // Two responses are left for three statements, which the verifier must refuse by length, without
  // verifying just the first two.
  EXPECT_FALSE(alter([](auto& w) { w.w2.witnesses.pop_back(); }));
}

}  // namespace
