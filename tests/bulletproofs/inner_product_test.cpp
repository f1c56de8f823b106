/*
 * Proves inner products over random instances and checks them with the test kit's verifier,
 * against a target point P that is summed directly. Prover and verifier each run their own
 * transcript from the same label, and equal final challenges show that both absorbed the same
 * items. Further tests hand the prover lengths it must refuse and settle the edge cases of the two
 * vector helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"
#include "uc/bulletproofs/inner_product_proof.hpp"
#include "uc/id_testkit/range_proof_verifier.hpp"
#include "uc/random_oracle/random_oracle.hpp"

namespace uc::bulletproofs {

using curve_arithmetic::G1, curve_arithmetic::Rng, curve_arithmetic::Scalar,
    curve_arithmetic::generate_scalar;

namespace {

using testing::DeterministicRng;
using testing::random_point;

// A random instance of length k: P = <a, G> + <b, H'> + <a, b> Q with H'_i = s_i H_i.
struct Instance {
  std::vector<G1> G, H;
  std::vector<Scalar> s, a, b;
  G1 Q, P;
};

Instance make_instance(std::size_t k, Rng& rng, bool some_zero_weights) {
  Instance in;
  for (std::size_t i = 0; i < k; ++i) {
    in.G.push_back(random_point(rng));
    in.H.push_back(random_point(rng));
    // With the flag set, indices 1, 4, 7 and so on get weight zero: one of them for k = 4, five
    // for k = 16. H'_i is then the identity, so the prover must cope with weights that have no
    // inverse.
    in.s.push_back(some_zero_weights && i % 3 == 1 ? Scalar::zero() : generate_scalar(rng));
    in.a.push_back(generate_scalar(rng));
    in.b.push_back(generate_scalar(rng));
  }
  in.Q = random_point(rng);
  // Computed term by term, independently of any multi-exponentiation.
  G1 P = in.Q.mul(inner_product(in.a, in.b));
  // The weight multiplies b[i] instead of H[i], which gives the same term as b[i] H'_i without
  // building H'.
  for (std::size_t i = 0; i < k; ++i) P += in.G[i].mul(in.a[i]) + in.H[i].mul(in.b[i] * in.s[i]);
  in.P = P;
  return in;
}

TEST(InnerProductArgument, ProvesAndVerifies) {
  struct Case {
    std::size_t k;
    bool zero_weights;
  };
  const Case cases[] = {{1, false}, {2, false}, {8, false}, {16, true}, {4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("k = " + std::to_string(c.k) + (c.zero_weights ? ", some weights 0" : ""));
    DeterministicRng rng("ipa " + std::to_string(c.k) + std::to_string(c.zero_weights));
    const auto in = make_instance(c.k, rng, c.zero_weights);
    auto transcript = random_oracle::RandomOracle::domain("ipa");
    const auto proof =
        prove_inner_product_with_scalars(transcript, in.G, in.H, in.s, in.Q, in.a, in.b);
    ASSERT_TRUE(proof.has_value());
    // Each round halves the vectors, so k = 8 leaves three pairs and k = 1 none.
    EXPECT_EQ(proof->lr_vec.size(), static_cast<std::size_t>(std::countr_zero(c.k)));
    if (c.k == 1) {
      EXPECT_EQ(proof->a, in.a[0]);
      EXPECT_EQ(proof->b, in.b[0]);
    }
    auto vt = random_oracle::RandomOracle::domain("ipa");
    EXPECT_TRUE(id_testkit::verify_inner_product(vt, in.G, in.H, in.s, in.P, in.Q, *proof));
    EXPECT_EQ(std::move(transcript).get_challenge(), std::move(vt).get_challenge());

    auto vt2 = random_oracle::RandomOracle::domain("ipa");
    // P + Q claims an inner product one larger, so the same proof must fail. The transcript is new
    // because vt has already absorbed the proof.
    EXPECT_FALSE(
        id_testkit::verify_inner_product(vt2, in.G, in.H, in.s, in.P + in.Q, in.Q, *proof));
  }
}

TEST(InnerProductArgument, RefusesMalformedInput) {
  DeterministicRng rng("malformed");
  const auto in = make_instance(4, rng, false);
  const auto three = [](const auto& v) { return std::span(v).first(3); };
  struct Case {
    std::string name;
    std::span<const G1> G, H;
    std::span<const Scalar> s, a, b;
  };
  // The spans point into the vectors of in, which has to outlive the cases.
  const std::vector<Case> cases{
      {"length 3", three(in.G), three(in.H), three(in.s), three(in.a), three(in.b)},
      {"length 0", {}, {}, {}, {}, {}},
      {"H shorter", in.G, three(in.H), in.s, in.a, in.b},
      {"weights shorter", in.G, in.H, three(in.s), in.a, in.b},
      {"b shorter", in.G, in.H, in.s, in.a, three(in.b)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto transcript = random_oracle::RandomOracle::domain("ipa");
    EXPECT_FALSE(
        prove_inner_product_with_scalars(transcript, c.G, c.H, c.s, in.Q, c.a, c.b).has_value());
  }
}

TEST(InnerProductHelpers, InnerProductAndPowers) {
  const auto s = [](std::uint64_t v) { return Scalar::from_u64(v); };
  EXPECT_EQ(inner_product(std::vector{s(1), s(2), s(3)}, std::vector{s(4), s(5), s(6)}), s(32));
  // Over the shorter length.
  EXPECT_EQ(inner_product(std::vector{s(1), s(2), s(3)}, std::vector{s(4)}), s(4));
  EXPECT_EQ(inner_product({}, std::vector{s(4)}), Scalar::zero());

  // Powers start at z^0, so the first entry is 1 even when z is 0.
  EXPECT_EQ(z_vec(s(3), 4), (std::vector{s(1), s(3), s(9), s(27)}));
  EXPECT_EQ(z_vec(s(0), 3), (std::vector{s(1), s(0), s(0)}));
  EXPECT_TRUE(z_vec(s(5), 0).empty());
}

}  // namespace
}  // namespace uc::bulletproofs
