/*
 * Checks signatures over pairs of G1 points, from key encoding through blinding and signing of
 * commitments to verification. Test helpers create keys and signatures, the library code under
 * test blinds or verifies them, and a helper checks the blinded pairing relation. Most negative
 * cases start from a valid signature and change one input, so a refusal can be traced to that
 * input. Lists in a public key carry four-byte counts, which the encoding tests locate by offset.
 */
#include "uc/ps_sig/ps_sig.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "uc/id_testkit/ps_keys.hpp"

namespace {

using namespace proofs_test;
using uc::ps_sig::PublicKey;

TEST(PsPublicKey, EmptyKeyEncodesAs248BytesWithTwoZeroCounts) {
  uc::id_testkit::DeterministicRng rng("ps empty");
  const PublicKey pk{rand_g1(rng), rand_g2(rng), {}, {}, rand_g2(rng)};
  const auto bytes = uc::crypto_common::to_bytes(pk);
  // 48 for g, 96 for the G2 generator, two counts of 4, and 96 for the last G2 point make 248.
  ASSERT_EQ(bytes.size(), 248u);
  EXPECT_EQ(Bytes(bytes.begin() + 144, bytes.begin() + 152), Bytes(8, 0));
  auto back = uc::crypto_common::from_bytes<PublicKey>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, pk);
}

TEST(PsPublicKey, ListsOfDifferentLengthsRoundTrip) {
  uc::id_testkit::DeterministicRng rng("ps uneven");
  // The two lists differ in length, so a decoder that reused the first count for the second list
  // would fail here.
  const PublicKey pk{rand_g1(rng), rand_g2(rng), {rand_g1(rng), rand_g1(rng)}, {rand_g2(rng)},
                     rand_g2(rng)};
  const auto bytes = uc::crypto_common::to_bytes(pk);
  ASSERT_EQ(bytes.size(), 48u + 96 + 4 + 2 * 48 + 4 + 96 + 96);
  // The first count starts at 48 + 96 = 144. Two G1 points of 48 bytes follow it, which puts the
  // second count at 148 + 96 = 244.
  EXPECT_EQ(Bytes(bytes.begin() + 144, bytes.begin() + 148), (Bytes{0, 0, 0, 2}));
  EXPECT_EQ(Bytes(bytes.begin() + 244, bytes.begin() + 248), (Bytes{0, 0, 0, 1}));
  auto back = uc::crypto_common::from_bytes<PublicKey>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, pk);
  // The cuts fall before the first byte, inside the first G2 point, inside the first count, inside
  // the second G1 list entry, and inside the last point. They must give the same error.
  for (std::size_t cut : {0u, 100u, 147u, 200u, 435u}) {
    SCOPED_TRACE(cut);
    auto bad = uc::crypto_common::from_bytes<PublicKey>(std::span(bytes).first(cut));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "failed to fill whole buffer");
  }
}

// Blinding the same signature twice must give different pairs, and each must satisfy the relation
// with the t returned beside it.
TEST(PsBlind, EveryBlindingSatisfiesThePairingRelationWithItsT) {
  uc::id_testkit::DeterministicRng rng("ps blind");
  const auto key = uc::id_testkit::generate_ps_key(3, rng);
  const std::vector<Scalar> msgs{rand_scalar(rng), rand_scalar(rng), rand_scalar(rng)};
  const auto sig = uc::id_testkit::ps_sign_known(key, msgs, rng);
  ASSERT_TRUE(uc::id_testkit::ps_verify(key.public_key, msgs, sig));

  auto [b1, r1] = uc::ps_sig::blind(sig, rng);
  auto [b2, r2] = uc::ps_sig::blind(sig, rng);
  EXPECT_NE(b1, b2);
  // A zero r would turn sigma1 into the identity, as the next check shows sigma1 is raised to r.
  EXPECT_FALSE(r1.r.expose().is_zero() || r1.t.expose().is_zero());
  EXPECT_EQ(b1.sigma1, sig.sigma1.mul(r1.r.expose()));
  EXPECT_TRUE(uc::id_testkit::ps_verify_blinded(key.public_key, msgs, b1, r1.t.expose()));
  EXPECT_TRUE(uc::id_testkit::ps_verify_blinded(key.public_key, msgs, b2, r2.t.expose()));
  // Another t, or another message, breaks the relation.
  EXPECT_FALSE(uc::id_testkit::ps_verify_blinded(key.public_key, msgs, b1, r2.t.expose()));
  auto other = msgs;
  other[1] += Scalar::one();
  EXPECT_FALSE(uc::id_testkit::ps_verify_blinded(key.public_key, other, b1, r1.t.expose()));
}

// The first two messages reach the signer inside a commitment, masked by g^R, while the last two
// are passed in the clear. The signature carries the mask until ps_retrieve takes it out with the
// same R.
TEST(PsBlind, SignatureOnACommitmentUnblindsWithTheRetrievalRandomness) {
  uc::id_testkit::DeterministicRng rng("ps commitment");
  const auto key = uc::id_testkit::generate_ps_key(4, rng);
  const auto& pk = key.public_key;
  const std::vector<Scalar> msgs{rand_scalar(rng), rand_scalar(rng), Scalar::from_u64(7),
                                 Scalar::from_u64(9)};
  const auto big_r = uc::ps_sig::SigRetrievalRandomness::generate_non_zero(rng);
  const G1 cmm = pk.ys[0].mul(msgs[0]) + pk.ys[1].mul(msgs[1]) + pk.g.mul(big_r.randomness.expose());
  const auto blind_sig =
      uc::id_testkit::ps_sign_commitment(key, cmm, 2, std::span(msgs).subspan(2), rng);
  // Before retrieval the exponent still contains R, so the pair does not verify on the messages.
  EXPECT_FALSE(uc::id_testkit::ps_verify(pk, msgs, blind_sig));
  const auto sig = uc::id_testkit::ps_retrieve(blind_sig, big_r.randomness.expose());
  EXPECT_TRUE(uc::id_testkit::ps_verify(pk, msgs, sig));
}

TEST(PsVerify, AcceptsTheSignatureOnItsMessagesOnly) {
  uc::id_testkit::DeterministicRng rng("ps verify");
  const auto key = uc::id_testkit::generate_ps_key(4, rng);
  const auto& pk = key.public_key;
  // Three messages under a key for four, so the unused position counts as zero.
  const std::vector<Scalar> msgs{rand_scalar(rng), rand_scalar(rng), Scalar::from_u64(7)};
  const auto sig = uc::id_testkit::ps_sign_known(key, msgs, rng);
  EXPECT_TRUE(uc::ps_sig::verify(pk, sig, msgs));
  // Fewer messages than Y~_i: the rest are zero, as the key allows.
  const auto short_sig = uc::id_testkit::ps_sign_known(key, std::span(msgs).first(1), rng);
  EXPECT_TRUE(uc::ps_sig::verify(pk, short_sig, std::span(msgs).first(1)));

  auto changed = msgs;
  changed[2] += Scalar::one();
  // The added messages are zero and would contribute nothing to the exponent, so this row tests
  // the length limit itself.
  auto longer = msgs;
  longer.push_back(Scalar::zero());
  longer.push_back(Scalar::zero());  // five messages for four Y~_i
  // Shifts the key's X~ by one generator and leaves its other fields as they were.
  PublicKey other_x = pk;
  other_x.x_tilda = other_x.x_tilda + pk.g_tilda;
  // With both points the identity, the two pairings are equal for any messages, so the equation
  // alone would accept this pair.
  const G1 one = G1::identity();
  const struct {
    const char* name;
    // Held by reference: pk and other_x must outlive the table.
    const PublicKey& key;
    uc::ps_sig::Signature sig;
    std::vector<Scalar> messages;
  } refused[] = {
      {"a changed message", pk, sig, changed},
      {"messages in another order", pk, sig, {msgs[1], msgs[0], msgs[2]}},
      {"more messages than the key holds", pk, sig, longer},
      {"another key", other_x, sig, msgs},
      {"sigma1 and sigma2 swapped", pk, {sig.sigma2, sig.sigma1}, msgs},
      {"sigma2 of another signature", pk, {sig.sigma1, short_sig.sigma2}, msgs},
      {"both points the identity", pk, {one, one}, msgs},
  };
  for (const auto& c : refused) EXPECT_FALSE(uc::ps_sig::verify(c.key, c.sig, c.messages)) << c.name;
}

TEST(PsRetrievalRandomness, IsNeverZeroEvenWhenTheSourceYieldsZeroFirst) {
  uc::id_testkit::DeterministicRng inner("ps zeros");
  uc::id_testkit::ZerosFirstRng rng(inner, 3);
  const auto r = uc::ps_sig::SigRetrievalRandomness::generate_non_zero(rng);
  // Zero randomness would make g^R the identity and leave a commitment unmasked, so zeros from the
  // source must not come through.
  EXPECT_FALSE(r.randomness.expose().is_zero());
  const auto bytes = uc::crypto_common::to_bytes(r);
  EXPECT_EQ(bytes.size(), 32u);
  auto back = uc::crypto_common::from_bytes<uc::ps_sig::SigRetrievalRandomness>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->randomness.expose(), r.randomness.expose());
}

TEST(PsSignature, EncodesAsTwoPoints) {
  uc::id_testkit::DeterministicRng rng("ps sig enc");
  const uc::ps_sig::Signature sig{rand_g1(rng), rand_g1(rng)};
  const auto bytes = uc::crypto_common::to_bytes(sig);
  ASSERT_EQ(bytes.size(), 96u);
  auto back = uc::crypto_common::from_bytes<uc::ps_sig::Signature>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sig);
  // Plain and blinded signatures share one layout, so the same 96 bytes decode as either type.
  auto blinded = uc::crypto_common::from_bytes<uc::ps_sig::BlindedSignature>(bytes);
  ASSERT_TRUE(blinded);
  EXPECT_EQ(blinded->sigma2, sig.sigma2);
}

}  // namespace
