// Bilinearity and the structure of the pairing.
#include <gtest/gtest.h>

#include "test_util.hpp"

namespace {

using namespace curve_test;
using uc::bls12_381::G1;
using uc::bls12_381::G2;
using uc::bls12_381::Gt;
using uc::bls12_381::Scalar;
using uc::bls12_381::pair;

TEST(Pairing, IsBilinear) {
  TestRandom rnd(21);
  G1 p = rnd.g1();
  G2 q = rnd.g2();
  Scalar a = rnd.scalar(), b = rnd.scalar();
  Gt e = pair(p, q);
  EXPECT_EQ(pair(p.mul(a), q.mul(b)), e.pow_vartime(a * b));
  EXPECT_EQ(pair(p.mul(a), q), pair(p, q.mul(a)));
  G1 p2 = rnd.g1();
  EXPECT_EQ(pair(p + p2, q), e * pair(p2, q));
  EXPECT_EQ(pair(-p, q), e.inverse());
  EXPECT_FALSE(e.is_one());
  EXPECT_TRUE(e.pow_vartime(-Scalar::one()) == e.inverse());
}

TEST(Pairing, IdentityInputsGiveOne) {
  TestRandom rnd(22);
  EXPECT_TRUE(pair(G1::identity(), rnd.g2()).is_one());
  EXPECT_TRUE(pair(rnd.g1(), G2::identity()).is_one());
  EXPECT_TRUE(pair(G1::identity(), G2::identity()).is_one());
}

// Values whose easy part is the identity take the uncompressed exponentiation.
TEST(Pairing, FinalExponentiationOfSubfieldValuesIsOne) {
  EXPECT_TRUE(uc::bls12_381::final_exponentiation(Gt::one()).is_one());
}

TEST(Pairing, EqualsFinalExponentiationOfTheMillerLoop) {
  TestRandom rnd(23);
  G1 p = rnd.g1();
  G2 q = rnd.g2();
  EXPECT_EQ(uc::bls12_381::final_exponentiation(uc::bls12_381::miller_loop(p, q)), pair(p, q));
  // Products of Miller loops share one final exponentiation.
  G1 p2 = rnd.g1();
  G2 q2 = rnd.g2();
  Gt f = uc::bls12_381::miller_loop(p, q) * uc::bls12_381::miller_loop(p2, q2);
  EXPECT_EQ(uc::bls12_381::final_exponentiation(f), pair(p, q) * pair(p2, q2));
}

// The shared Miller loop gives the product of the single pairings, identity pairs included.
TEST(Pairing, MultiPairingEqualsTheProductOfPairings) {
  TestRandom rnd(24);
  std::vector<G1> ps = {rnd.g1(), rnd.g1(), G1::identity(), rnd.g1()};
  std::vector<G2> qs = {rnd.g2(), rnd.g2(), rnd.g2(), G2::identity()};
  Gt expected = pair(ps[0], qs[0]) * pair(ps[1], qs[1]);
  EXPECT_EQ(uc::bls12_381::multi_pairing(ps, qs), expected);
  EXPECT_EQ(uc::bls12_381::multi_pairing(std::span(ps).first(1), std::span(qs).first(1)), pair(ps[0], qs[0]));
  EXPECT_TRUE(uc::bls12_381::multi_pairing({}, {}).is_one());
  EXPECT_TRUE(uc::bls12_381::multi_pairing(std::span(ps).subspan(2), std::span(qs).subspan(2)).is_one());
  // e(a, b) e(-a, b) = 1: the equality check of two pairings as one product.
  std::vector<G1> pn = {ps[0], -ps[0]};
  std::vector<G2> qn = {qs[0], qs[0]};
  EXPECT_TRUE(uc::bls12_381::multi_pairing(pn, qn).is_one());
}

TEST(Pairing, ValueHasOrderR) {
  Gt e = pair(G1::generator(), G2::generator());
  // e^r = 1 and e^(r-1) = e^-1.
  EXPECT_EQ(e.pow_vartime(-Scalar::one()) * e, Gt::one());
}

}  // namespace
