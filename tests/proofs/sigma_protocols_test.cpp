// Every elementary protocol, judged by the test kit's verifier.
#include <gtest/gtest.h>

#include "sigma_cases.hpp"
#include "uc/id_testkit/sigma_verifier.hpp"

namespace {

using namespace proofs_test;
using uc::random_oracle::RandomOracle;
using uc::id_testkit::verify_sigma;

// The prover and the verifier must start their oracles from the same domain string. If the two
// differ, the recomputed challenge differs too and a correct proof is refused.
constexpr std::string_view prefix = "SigmaTest";

// Each call builds a new oracle, so no earlier proof leaves anything in the transcript and
// verify_fresh can start from the same state. The result is empty when the prover gives no proof,
// so callers test it before they dereference it.
template <class P>
std::optional<sp::SigmaProof<typename P::Witness>> prove_fresh(const P& st,
                                                              const typename P::SecretData& s,
                                                              uc::curve_arithmetic::Rng& rng) {
  auto ro = RandomOracle::domain(prefix);
  return sp::prove(ro, st, s, rng);
}

template <class P>
bool verify_fresh(const P& st, const sp::SigmaProof<typename P::Witness>& proof) {
  auto ro = RandomOracle::domain(prefix);
  return verify_sigma(ro, st, proof);
}

// Flips one bit at the start, middle and end of every field of the encoded proof in turn:
// each altered proof either fails to decode or is rejected.
template <class P>
void expect_every_altered_byte_rejected(const P& st,
                                        const sp::SigmaProof<typename P::Witness>& proof) {
  const auto bytes = uc::crypto_common::to_bytes(proof);
  for (std::size_t i : field_probe_positions(proof)) {
    auto altered = bytes;
    // XOR with 1 changes the byte whatever it holds: 0x00 becomes 0x01 and 0x01 becomes 0x00. The
    // copy is renewed for each position, so just one bit differs from the real proof.
    altered[i] ^= 0x01;
    auto decoded = uc::crypto_common::from_bytes<sp::SigmaProof<typename P::Witness>>(altered);
    // A proof that no longer decodes counts as refused, so only those that still decode go to the
    // verifier.
    if (!decoded) continue;
    EXPECT_FALSE(verify_fresh(st, *decoded)) << "byte " << i << " of " << bytes.size();
  }
}

// The primary template has no definition, so a protocol added to the type list without its own
// specialization fails to compile instead of being skipped.
template <class P>
struct Maker;
template <>
struct Maker<sp::Dlog> {
  static auto make(uc::curve_arithmetic::Rng& r) { return make_dlog(r); }
};
template <>
struct Maker<sp::ComEq> {
  static auto make(uc::curve_arithmetic::Rng& r) { return make_com_eq(r); }
};
template <>
struct Maker<sp::ComEqDiffGroups> {
  static auto make(uc::curve_arithmetic::Rng& r) { return make_com_eq_diff_groups(r); }
};
template <>
struct Maker<sp::ComEncEq> {
  static auto make(uc::curve_arithmetic::Rng& r) { return make_com_enc_eq(r); }
};
template <>
struct Maker<sp::ComMult> {
  static auto make(uc::curve_arithmetic::Rng& r) { return make_com_mult(r); }
};
// This case takes two further arguments because its proof has no fixed size. The size test at the
// end uses 3 and 0 instead.
template <>
struct Maker<sp::ComEqSig> {
  static auto make(uc::curve_arithmetic::Rng& r) { return make_com_eq_sig(r, 2, 1); }
};

// The fixture holds no state. Every typed test seeds its own generator, so a failure repeats with
// the same values whichever tests run before it.
template <class P>
struct ElementaryProtocol : ::testing::Test {};
using Protocols = ::testing::Types<sp::Dlog, sp::ComEq, sp::ComEqDiffGroups, sp::ComEncEq,
                                   sp::ComMult, sp::ComEqSig>;
TYPED_TEST_SUITE(ElementaryProtocol, Protocols);

TYPED_TEST(ElementaryProtocol, ProofVerifiesAndRoundTrips) {
  uc::id_testkit::DeterministicRng rng("elementary verifies");
  const auto c = Maker<TypeParam>::make(rng);
  auto proof = prove_fresh(c.statement, c.secret, rng);
  ASSERT_TRUE(proof);
  EXPECT_TRUE(verify_fresh(c.statement, *proof));
  const auto bytes = uc::crypto_common::to_bytes(*proof);
  auto back = uc::crypto_common::from_bytes<sp::SigmaProof<typename TypeParam::Witness>>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *proof);
  // Another transcript prefix gives another challenge.
  auto other = RandomOracle::domain("SigmaTest2");
  EXPECT_FALSE(verify_sigma(other, c.statement, *proof));
}

TYPED_TEST(ElementaryProtocol, AlteredChallengeOrResponseIsRejected) {
  uc::id_testkit::DeterministicRng rng("elementary altered");
  const auto c = Maker<TypeParam>::make(rng);
  auto proof = prove_fresh(c.statement, c.secret, rng);
  ASSERT_TRUE(proof);
  expect_every_altered_byte_rejected(c.statement, *proof);
}

TYPED_TEST(ElementaryProtocol, ProofDoesNotVerifyForAnotherStatement) {
  uc::id_testkit::DeterministicRng rng("elementary other statement");
  const auto c = Maker<TypeParam>::make(rng);
  auto proof = prove_fresh(c.statement, c.secret, rng);
  ASSERT_TRUE(proof);
  // Without this check an empty list would let the loop below pass without testing anything.
  ASSERT_FALSE(c.other_statements.empty());
  for (const auto& [name, st] : c.other_statements) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(verify_fresh(st, *proof));
  }
}

TYPED_TEST(ElementaryProtocol, TwoProofsOfOneStatementHaveDifferentChallenges) {
  uc::id_testkit::DeterministicRng rng("elementary fresh nonces");
  const auto c = Maker<TypeParam>::make(rng);
  // Both calls draw from the same advancing generator, so their nonces differ. Two responses under
  // one nonce and different challenges would let anyone solve for the secret, which is why the
  // challenges must not repeat.
  auto p1 = prove_fresh(c.statement, c.secret, rng);
  auto p2 = prove_fresh(c.statement, c.secret, rng);
  ASSERT_TRUE(p1 && p2);
  EXPECT_NE(p1->challenge, p2->challenge);
}

TYPED_TEST(ElementaryProtocol, WrongSecretDoesNotGiveAnAcceptedProof) {
  uc::id_testkit::DeterministicRng rng("elementary wrong secret");
  const auto good = Maker<TypeParam>::make(rng);
  const auto other = Maker<TypeParam>::make(rng);
  // The secret comes from a second case drawn from the same generator and does not match the
  // statement. The prover is expected to return a proof all the same, which leaves the refusal to
  // the verifier.
  auto proof = prove_fresh(good.statement, other.secret, rng);
  ASSERT_TRUE(proof);
  EXPECT_FALSE(verify_fresh(good.statement, *proof));
}

// Encoded sizes of the witnesses.
TEST(ElementaryWitness, EncodedSizes) {
  uc::id_testkit::DeterministicRng rng("witness sizes");
  // A missing proof is reported here and gives size 0, so the caller's comparison fails as well
  // instead of reading an empty optional.
  auto size_of = [&](const auto& c) {
    auto proof = prove_fresh(c.statement, c.secret, rng);
    EXPECT_TRUE(proof);
    return proof ? uc::crypto_common::to_bytes(*proof).size() : 0u;
  };
  // The first 32 bytes are the challenge and the rest is the witness, so this proof takes 64 bytes
  // in all and the ComMult proof below 192.
  EXPECT_EQ(size_of(make_dlog(rng)), 32u + 32);
  EXPECT_EQ(size_of(make_com_eq(rng)), 32u + 64);
  EXPECT_EQ(size_of(make_com_eq_diff_groups(rng)), 32u + 96);
  EXPECT_EQ(size_of(make_com_enc_eq(rng)), 32u + 96);
  EXPECT_EQ(size_of(make_com_mult(rng)), 32u + 160);
  // The witness is 32 bytes, a 4-byte part and 64 bytes for each of the 3 entries: 32 + 4 + 192 =
  // 228, or 260 with the challenge.
  EXPECT_EQ(size_of(make_com_eq_sig(rng, 3, 0)), 32u + 32 + 4 + 3 * 64);
}

}  // namespace
