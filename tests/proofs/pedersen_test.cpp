/*
 * Checks Pedersen commitments of the form g^v h^r: committing with fresh or given randomness,
 * adding commitments, and the byte encoding. Each test builds its own key from a separately seeded
 * stream, so the tests share no state. Expected points are computed from the key directly, which
 * pins the roles of g and h.
 */
#include "uc/pedersen_scheme/pedersen_scheme.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace {

using namespace proofs_test;
using uc::pedersen_scheme::Commitment;
using uc::pedersen_scheme::CommitmentKey;

TEST(PedersenCommit, FreshRandomnessReproducesTheCommitment) {
  uc::id_testkit::DeterministicRng rng("pedersen");
  const CommitmentKey key{rand_g1(rng), rand_g1(rng)};
  const Scalar v = rand_scalar(rng);
  auto [c1, r1] = key.commit(v, rng);
  auto [c2, r2] = uc::pedersen_scheme::commit(key, v, rng);
  // Both commitments are to the same v, so they differ through their randomness; the next checks
  // rebuild each one from the randomness returned with it.
  EXPECT_NE(c1, c2);
  EXPECT_EQ(c1.point, key.g.mul(v) + key.h.mul(r1.expose()));
  EXPECT_EQ(c2, uc::pedersen_scheme::commit_with_randomness(key, v, r2.expose()));
}

TEST(PedersenCommit, ZeroValueWithZeroRandomnessIsTheIdentity) {
  uc::id_testkit::DeterministicRng rng("pedersen zero");
  const CommitmentKey key{rand_g1(rng), rand_g1(rng)};
  EXPECT_TRUE(key.hide(Scalar::zero(), Scalar::zero()).point.is_identity());
  // With randomness 0 the commitment is g^v, as public messages are committed.
  const Scalar v = rand_scalar(rng);
  EXPECT_EQ(key.hide(v, Scalar::zero()).point, key.g.mul(v));
}

TEST(PedersenCommit, CombiningCommitsToTheSums) {
  uc::id_testkit::DeterministicRng rng("pedersen combine");
  const CommitmentKey key{rand_g1(rng), rand_g1(rng)};
  const Scalar a = rand_scalar(rng), b = rand_scalar(rng), ra = rand_scalar(rng),
               rb = rand_scalar(rng);
  // g^a h^ra times g^b h^rb is g^(a+b) h^(ra+rb), so values and randomness add up separately.
  EXPECT_EQ(key.hide(a, ra).combine(key.hide(b, rb)), key.hide(a + b, ra + rb));
}

TEST(PedersenEncoding, KeyIsGThenHAndRoundTrips) {
  uc::id_testkit::DeterministicRng rng("pedersen enc");
  const CommitmentKey key{rand_g1(rng), rand_g1(rng)};
  const auto bytes = uc::crypto_common::to_bytes(key);
  ASSERT_EQ(bytes.size(), 96u);
  const auto g = key.g.to_compressed();
  const auto h = key.h.to_compressed();
  EXPECT_TRUE(std::equal(g.begin(), g.end(), bytes.begin()));
  EXPECT_TRUE(std::equal(h.begin(), h.end(), bytes.begin() + 48));
  auto back = uc::crypto_common::from_bytes<CommitmentKey>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, key);
  // One byte short of the two points must be refused.
  EXPECT_FALSE(uc::crypto_common::from_bytes<CommitmentKey>(std::span(bytes).first(95)));

  // The key's g serves as a ready point here; a commitment encodes as that point with nothing
  // around it.
  const Commitment c{key.g};
  EXPECT_EQ(uc::crypto_common::to_bytes(c), Bytes(g.begin(), g.end()));
}

}  // namespace
