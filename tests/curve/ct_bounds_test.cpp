// The constant-time products and sums run all but their last digit position with the unchecked
// Jacobian addition, which is exact only while the halves stay inside their bounds. These
// cases put the decomposition parts at their extremes and parities (each kernel-vector
// adjustment, each bound), and the sums at the lengths where the table width and the blocks
// change, against the variable-time code and plain double-and-add.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detail/ct.hpp"
#include "detail/msm_detail.hpp"
#include "test_util.hpp"

namespace {

using namespace curve_test;
using uc::bls12_381::G1;
using uc::bls12_381::G2;
using uc::bls12_381::Scalar;
namespace d = uc::bls12_381::detail;
using d::u128;

// k = rem + q lambda for every pair of the table with k < r: both halves even, both odd and
// mixed, each at 0, 1, 2 and its largest values (rem < lambda, q <= lambda + 1).
std::vector<Scalar> glv_edge_scalars() {
  constexpr u128 l = d::glv_lambda;
  const Scalar lambda = scalar_of_u128(l);
  std::vector<Scalar> out;
  for (u128 q : {u128{0}, u128{1}, u128{2}, l - 2, l - 1, l, l + 1}) {
    for (u128 rem : {u128{0}, u128{1}, u128{2}, u128{3}, l - 2, l - 1}) {
      if (q == l + 1 && rem != 0) continue;  // beyond r - 1
      const Scalar k = scalar_of_u128(rem) + scalar_of_u128(q) * lambda;
      u128 q2 = 0, rem2 = 0;
      d::ct_glv_divmod(k.to_u256(), q2, rem2);
      EXPECT_EQ(q2, q);
      EXPECT_EQ(rem2, rem);
      out.push_back(k);
    }
  }
  // Powers of two near the limb and half sizes, and multiples of lambda near 2^127.
  Scalar pow2 = Scalar::one();
  for (int k = 0; k < 256; ++k, pow2 += pow2) {
    if ((k >= 62 && k <= 66) || (k >= 125 && k <= 129) || k >= 252) {
      out.push_back(pow2);
      out.push_back(pow2 + Scalar::one());
      out.push_back(pow2 - Scalar::one());
    }
  }
  const Scalar half = Scalar::from_u64(2).inverse();
  for (const Scalar& v : {half, half + Scalar::one(), -half, -Scalar::from_u64(2),
                          lambda * scalar_of_u128(u128{1} << 126), -(lambda * scalar_of_u128(l))}) {
    out.push_back(v);
  }
  return out;
}

// k = sum p_j X^j for parts p_j in {0, 1, X - 2, X - 1} (even and odd at both ends); the sums
// at or above r wrap and give other parts, which the table keeps as further cases.
std::vector<Scalar> gls_edge_scalars(int& exact) {
  const std::uint64_t x = d::bls_x_abs;
  const std::array<std::uint64_t, 4> values = {0, 1, x - 2, x - 1};
  const Scalar xs = Scalar::from_u64(x);
  std::vector<Scalar> out;
  exact = 0;
  // Every combination of the first three parts; the fourth follows their sum of indices, so
  // each pair of parts still meets in all sixteen combinations.
  for (unsigned c = 0; c < 64; ++c) {
    std::array<std::uint64_t, 4> parts{};
    Scalar k = Scalar::zero(), pow = Scalar::one();
    const unsigned c3 = (c + (c >> 2) + (c >> 4)) & 3;
    for (std::size_t j = 0; j < 4; ++j) {
      parts[j] = values[j < 3 ? (c >> (2 * j)) & 3 : c3];
      k += Scalar::from_u64(parts[j]) * pow;
      pow *= xs;
    }
    std::array<std::uint64_t, 4> got{};
    d::ct_gls_digits(k.to_u256(), got);
    exact += got == parts;
    out.push_back(k);
  }
  return out;
}

TEST(ConstantTimeBounds, G1ProductsAtTheHalfBounds) {
  TestRandom rnd(61);
  const G1 p = rnd.g1();
  G1 norm = p.dbl();
  uc::bls12_381::batch_normalize(std::span<G1>(&norm, 1));
  const std::vector<Scalar> ks = glv_edge_scalars();
  for (std::size_t i = 0; i < ks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.mul(ks[i]), p.mul_vartime(ks[i]));
    EXPECT_EQ(norm.mul(ks[i]), norm.mul_vartime(ks[i]));
    EXPECT_TRUE(G1::identity().mul(ks[i]).is_identity());
  }
  // A few against double-and-add, which shares nothing with either.
  for (std::size_t i = 0; i < ks.size(); i += 7) {
    EXPECT_EQ(p.mul(ks[i]), d::from_jac(d::g1_mul_reference(d::to_jac(p), ks[i]))) << i;
  }
}

TEST(ConstantTimeBounds, G2ProductsAtThePartBounds) {
  TestRandom rnd(62);
  const G2 q = rnd.g2();
  int exact = 0;
  const std::vector<Scalar> ks = gls_edge_scalars(exact);
  EXPECT_GE(exact, 36);  // most of the table is its own decomposition
  for (std::size_t i = 0; i < ks.size(); ++i) {
    EXPECT_EQ(q.mul(ks[i]), q.mul_vartime(ks[i])) << i;
  }
  for (std::size_t i = 0; i < ks.size(); i += 13) {
    EXPECT_EQ(q.mul(ks[i]), d::from_jac(d::g2_mul_reference(d::to_jac(q), ks[i]))) << i;
  }
  const std::vector<Scalar> glv = glv_edge_scalars();
  for (std::size_t i = 0; i < glv.size(); i += 3) EXPECT_EQ(q.mul(glv[i]), q.mul_vartime(glv[i])) << i;
}

// Sums at the lengths where the method changes: one product (1), width 4 (2, 7), width 5 from
// 8, one block up to 128 terms and two from 129; the scalars cycle through the bound cases,
// with repeated points, a point and its negative, the identity, and all-zero scalars.
TEST(ConstantTimeBounds, G1SumsAtTheWidthAndBlockSwitches) {
  TestRandom rnd(63);
  const std::vector<Scalar> edges = glv_edge_scalars();
  std::vector<G1> pool;
  for (int i = 0; i < 9; ++i) pool.push_back(rnd.g1());
  std::size_t next = 0;
  for (std::size_t n : {1, 2, 7, 8, 9, 127, 128, 129}) {
    std::vector<G1> pts;
    std::vector<Scalar> ks;
    for (std::size_t i = 0; i < n; ++i) {
      pts.push_back(pool[i % pool.size()]);  // points repeat beyond nine terms
      ks.push_back(edges[next++ % edges.size()]);
    }
    if (n >= 2) pts[1] = -pts[0];
    if (n >= 7) {
      pts[3] = G1::identity();
      ks[5] = ks[4];
      pts[5] = pts[4];
    }
    SCOPED_TRACE("n = " + std::to_string(n));
    EXPECT_EQ(uc::bls12_381::msm(pts, ks), naive_sum(pts, ks));
    uc::bls12_381::MsmTable table(pts);  // prepared tables, two blocks from 129 terms on
    table.prepare(0, n);
    EXPECT_EQ(table.msm(0, ks), naive_sum(pts, ks));
    if (n <= 9) {
      EXPECT_EQ(uc::bls12_381::FixedBaseTable(pts).msm(ks), naive_sum(pts, ks));
    }
    if (n >= 2 && n <= 9) {
      ks[1] = ks[0];  // P k + (-P) k cancels
      EXPECT_EQ(uc::bls12_381::msm(pts, ks), naive_sum(pts, ks));
    }
    std::vector<Scalar> zeros(n, Scalar::zero());
    EXPECT_TRUE(uc::bls12_381::msm(pts, zeros).is_identity());
  }
}

TEST(ConstantTimeBounds, G2SumsAtTheBounds) {
  TestRandom rnd(64);
  int exact = 0;
  const std::vector<Scalar> parts = gls_edge_scalars(exact);
  std::vector<G2> pts;
  std::vector<Scalar> ks;
  for (std::size_t i = 0; i < 5; ++i) {
    pts.push_back(rnd.g2());
    ks.push_back(parts[(i * 37 + 255) % parts.size()]);
  }
  pts[1] = -pts[0];
  ks[1] = ks[0];
  pts[3] = pts[2];
  EXPECT_EQ(uc::bls12_381::msm(pts, ks), naive_sum(pts, ks));
}

// Public points chosen by secret bits: all clear and all set over a longer list, with an
// identity among the set candidates (the projective path) and without.
TEST(ConstantTimeBounds, SelectSumAllClearAllSet) {
  TestRandom rnd(65);
  std::vector<G1> set, clear;
  for (int i = 0; i < 9; ++i) {
    set.push_back(rnd.g1());
    clear.push_back(-set.back());
  }
  set[4] = set[3];
  for (bool with_identity : {false, true}) {
    if (with_identity) set[7] = G1::identity();
    for (std::uint64_t bit : {0u, 1u}) {
      SCOPED_TRACE(std::to_string(bit) + (with_identity ? " with identity" : ""));
      const G1 start = rnd.g1();
      G1 want = start;
      for (std::size_t i = 0; i < set.size(); ++i) want = want + (bit ? set[i] : clear[i]);
      const std::vector<std::uint64_t> choose(set.size(), bit);
      EXPECT_EQ(uc::bls12_381::select_sum(start, set, clear, choose), want);
      EXPECT_EQ(uc::bls12_381::select_sum(G1::identity(), set, clear, choose), want - start);
    }
  }
}

}  // namespace
