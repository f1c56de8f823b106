/*
 * Shares known secrets and checks the results with arithmetic worked out apart from the library. A
 * seeded random stream feeds each test, so a failure repeats. The sharing tests rebuild the secret
 * by interpolation, the commitment test opens a combined commitment with the matching share, and
 * the last test puts an encrypted value back together from its 32-bit chunks.
 */
#include <gtest/gtest.h>

#include "uc/id/secret_sharing.hpp"
#include "uc/id_testkit/deterministic_rng.hpp"

namespace {

using uc::curve_arithmetic::Scalar;
using uc::id::ArIdentity;
using uc::id::Threshold;

// The conversion does not check its argument, so pass nonzero values only: the polynomial's value
// at 0 is the secret itself.
std::vector<ArIdentity> points(std::initializer_list<std::uint32_t> v) {
  std::vector<ArIdentity> out;
  for (auto x : v) out.push_back(ArIdentity::from_nonzero_unchecked(x));
  return out;
}

// Lagrange interpolation at 0 of the shares at the given points.
Scalar interpolate_at_zero(const std::vector<ArIdentity>& xs, const std::vector<Scalar>& ys) {
  Scalar acc = Scalar::zero();
  for (std::size_t i = 0; i < xs.size(); ++i) {
    Scalar num = Scalar::one(), den = Scalar::one();
    const Scalar xi = Scalar::from_u64(xs[i].to_u64());
    for (std::size_t j = 0; j < xs.size(); ++j) {
      if (i == j) continue;
      const Scalar xj = Scalar::from_u64(xs[j].to_u64());
      num = num * xj;
      // The weight of share i is the product of xj / (xj - xi). For points 1 and 2 the weights are
      // 2/(2-1) = 2 and 1/(1-2) = -1, so a line s + a*x gives 2(s + a) - (s + 2a) = s. Points must
      // be distinct, or den becomes zero and has no inverse.
      den = den * (xj - xi);
    }
    acc = acc + ys[i] * num * den.inverse();
  }
  return acc;
}

TEST(Share, ThresholdOneGivesTheSecretToEveryone) {
  uc::id_testkit::DeterministicRng rng("t1");
  const Scalar secret = Scalar::from_u64(424242);
  auto s = uc::id::share(secret, points({3, 9}), Threshold{1}, rng);
  // Threshold 1 means a constant polynomial, so there is no coefficient beyond the secret and each
  // point gets the secret itself.
  EXPECT_TRUE(s.coefficients.empty());
  ASSERT_EQ(s.shares.size(), 2u);
  for (const auto& v : s.shares) EXPECT_EQ(v.expose(), secret);
}

TEST(Share, ThresholdTwoIsALineWithNonZeroSlope) {
  uc::id_testkit::DeterministicRng rng("t2");
  const Scalar secret = Scalar::from_u64(5);
  auto s = uc::id::share(secret, points({1, 2}), Threshold{2}, rng);
  ASSERT_EQ(s.coefficients.size(), 1u);
  const Scalar a1 = s.coefficients[0].expose();
  EXPECT_FALSE(a1.is_zero());
  // The points are 1 and 2, so the line secret + a1*x is checked with additions alone.
  EXPECT_EQ(s.shares[0].expose(), secret + a1);
  EXPECT_EQ(s.shares[1].expose(), secret + a1 + a1);
}

TEST(Share, AnyThresholdOfSharesInterpolatesToTheSecret) {
  uc::id_testkit::DeterministicRng rng("t3");
  const Scalar secret = Scalar::from_u64(987654321);
  const auto xs = points({1, 4, 7, 11, 20});
  auto s = uc::id::share(secret, xs, Threshold{3}, rng);
  // Positions 0, 2 and 4 are the points 1, 7 and 20. The shares must be picked at the same
  // positions, because each weight belongs to its own point.
  std::vector<ArIdentity> sub{xs[0], xs[2], xs[4]};
  std::vector<Scalar> ys{s.shares[0].expose(), s.shares[2].expose(), s.shares[4].expose()};
  EXPECT_EQ(interpolate_at_zero(sub, ys), secret);
  // Two shares are not enough.
  std::vector<ArIdentity> two{xs[1], xs[3]};
  std::vector<Scalar> ys2{s.shares[1].expose(), s.shares[3].expose()};
  // A line through two points of s + a1*x + a2*x^2 meets zero at s - a2*x1*x2, here s - 44*a2 for
  // points 4 and 11, which misses the secret when a2 is not zero.
  EXPECT_NE(interpolate_at_zero(two, ys2), secret);
}

TEST(CommitmentToShare, EqualsTheCommitmentToTheShareWithCombinedRandomness) {
  uc::id_testkit::DeterministicRng rng("cmm");
  const uc::curve_arithmetic::G1 g = uc::curve_arithmetic::G1::generator();
  const uc::pedersen_scheme::CommitmentKey key{g.mul(Scalar::from_u64(3)),
                                               g.mul(Scalar::from_u64(11))};
  const Scalar secret = Scalar::from_u64(77);
  const auto xs = points({2, 5});
  // Nothing here rebuilds the secret, so two points can go with threshold 3.
  auto s = uc::id::share(secret, xs, Threshold{3}, rng);
  std::vector<uc::pedersen_scheme::Commitment> cs;
  std::vector<uc::pedersen_scheme::Randomness> rs;
  // The commitment to the secret goes first, so that position k in cs and rs belongs to the
  // coefficient of x^k.
  auto [c0, r0] = key.commit(secret, rng);
  cs.push_back(c0);
  rs.push_back(r0);
  for (const auto& a : s.coefficients) {
    auto [c, r] = key.commit(a, rng);
    cs.push_back(c);
    rs.push_back(r);
  }
  for (std::size_t i = 0; i < xs.size(); ++i) {
    auto [cmm, rand] = uc::id::commitment_to_share_and_rand(xs[i], cs, rs);
    // Pedersen commitments add up: at point 2, C0 + 2*C1 + 4*C2 commits to s + 2*a1 + 4*a2, which
    // is the share, under r0 + 2*r1 + 4*r2.
    EXPECT_EQ(cmm, key.hide(s.shares[i].expose(), rand.expose()));
  }
  // With no coefficients the sum is empty, which is the identity point.
  EXPECT_TRUE(uc::id::commitment_to_share(Scalar::from_u64(2), {}).point.is_identity());
}

TEST(EncryptPrfShare, EightChunksBelow2To32RecombineToTheShare) {
  uc::id_testkit::DeterministicRng rng("prf");
  const uc::curve_arithmetic::G1 g = uc::curve_arithmetic::G1::generator();
  const uc::pedersen_scheme::CommitmentKey key{g, g.mul(Scalar::from_u64(13))};
  const auto sk = uc::elgamal::SecretKey::generate(g, rng);
  // A share whose top chunk is zero still gives eight ciphers.
  const uc::curve_arithmetic::Value share(Scalar::from_u64(0xfedcba9876543210ULL));
  auto enc = uc::id::encrypt_prf_share(key, sk.public_key(), share, rng);
  Scalar acc = Scalar::zero();
  Scalar weight = Scalar::one();
  for (std::size_t i = 0; i < 8; ++i) {
    const auto words = enc.chunks[i].expose().to_u256();
    // Word 0 is the least significant, so a chunk below 2^32 leaves the other three at zero.
    EXPECT_EQ(words[1] | words[2] | words[3], 0u);
    EXPECT_LT(words[0], std::uint64_t{1} << 32);
    // Decryption yields the chunk as a multiple of key.h, not the number, so the expected side is
    // raised to a point too.
    EXPECT_EQ(sk.decrypt_exponent_point(enc.ciphers[i]), key.h.mul(enc.chunks[i].expose()));
    // Chunks run from the least significant up: here 0x76543210, then 0xfedcba98 with weight 2^32,
    // then six zeros.
    acc = acc + enc.chunks[i].expose() * weight;
    weight = weight * Scalar::from_u64(std::uint64_t{1} << 32);
  }
  EXPECT_EQ(acc, share.expose());
}

}  // namespace
