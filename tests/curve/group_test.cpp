// Group laws of G1 and G2, scalar multiplication, subgroup checks and multi-scalar sums, each
// fast path against the plain algorithm.
#include <gtest/gtest.h>

#include "detail/fr.hpp"
#include "detail/endo.hpp"
#include "detail/fp.hpp"
#include "detail/groups.hpp"
#include "test_util.hpp"

namespace {

using namespace curve_test;
using uc::bls12_381::G1;
using uc::bls12_381::G2;
using uc::bls12_381::Scalar;
namespace d = uc::bls12_381::detail;

template <class G>
G random_point(TestRandom& rnd);
template <>
G1 random_point<G1>(TestRandom& rnd) { return rnd.g1(); }
template <>
G2 random_point<G2>(TestRandom& rnd) { return rnd.g2(); }

template <class G>
void check_group_laws() {
  TestRandom rnd(11);
  G a = random_point<G>(rnd), b = random_point<G>(rnd), c = random_point<G>(rnd);
  G o = G::identity();
  EXPECT_EQ(a + b, b + a);
  EXPECT_EQ((a + b) + c, a + (b + c));
  EXPECT_EQ(a + o, a);
  EXPECT_EQ(o + a, a);
  EXPECT_TRUE((a - a).is_identity());
  EXPECT_TRUE((a + (-a)).is_identity());
  EXPECT_EQ(a + a, a.dbl());
  EXPECT_TRUE(o.dbl().is_identity());
  EXPECT_EQ(-o, o);
  EXPECT_TRUE(a.is_on_curve());
  EXPECT_TRUE((a + b).is_in_subgroup());
  Scalar x = rnd.scalar(), y = rnd.scalar();
  EXPECT_EQ(a.mul(x) + a.mul(y), a.mul(x + y));
  EXPECT_EQ(a.mul(x).mul(y), a.mul(x * y));
  EXPECT_EQ(a.mul(-Scalar::one()), -a);
}

TEST(GroupLaws, G1) { check_group_laws<G1>(); }
TEST(GroupLaws, G2) { check_group_laws<G2>(); }

// 0, 1, 2^w, 2^(w+1) - 1 for w = 4, r - 1, and random values.
std::vector<Scalar> edge_scalars(TestRandom& rnd) {
  std::vector<Scalar> ks = {Scalar::zero(), Scalar::one(), Scalar::from_u64(16), Scalar::from_u64(31),
                            -Scalar::one(), Scalar::from_u64(2), Scalar::from_u64(~std::uint64_t{0})};
  // 2^128 - 1 and 2^254 + 1: the limits of the half-size decompositions.
  ks.push_back(Scalar::from_u256_reduced({~0ull, ~0ull, 0, 0}));
  ks.push_back(Scalar::from_u256_reduced({1, 0, 0, 1ull << 62}));
  // 2^5 and 2^6 - 1 (width 5 of G1); lambda = X^2 - 1 and its neighbours, where the G1
  // decomposition has a zero half; X, X^2, X^3 with X = |x|, where G2 digits vanish.
  ks.push_back(Scalar::from_u64(32));
  ks.push_back(Scalar::from_u64(63));
  const Scalar xx = Scalar::from_u64(d::bls_x_abs);
  const Scalar lambda = xx * xx - Scalar::one();
  for (const Scalar& v : {lambda, lambda - Scalar::one(), lambda + Scalar::one(), lambda * lambda, xx,
                          xx * xx, xx * xx * xx, xx * xx * xx - Scalar::one()}) {
    ks.push_back(v);
  }
  for (int i = 0; i < 6; ++i) ks.push_back(rnd.scalar());
  return ks;
}

// 2^k at the digit, limb and half boundaries, and the values near the bounds of the constant-time decompositions: the
// odd adjustment at lambda - 1 and lambda + 1 (G1 halves), X^j +- 1 (G2 digits), r - 2.
std::vector<Scalar> ct_edge_scalars(TestRandom& rnd) {
  std::vector<Scalar> ks = edge_scalars(rnd);
  Scalar pow2 = Scalar::one();
  for (int k = 0; k < 256; ++k, pow2 += pow2) {
    if (k < 6 || k % 64 == 63 || k % 64 == 0 || k % 64 == 1 || k == 253 || k == 254) ks.push_back(pow2);
  }
  const Scalar one = Scalar::one();
  const Scalar xx = Scalar::from_u64(d::bls_x_abs);
  const Scalar lambda = xx * xx - one;
  for (const Scalar& v : {lambda + lambda, lambda * (lambda + one), lambda * (lambda + one) - one,
                          -lambda, -(lambda + one), xx - one, xx + one, xx * xx + one,
                          xx * xx * xx + one, -(one + one)}) {
    ks.push_back(v);
  }
  for (int i = 0; i < 8; ++i) ks.push_back(rnd.scalar());
  return ks;
}

// Both multiplications against plain double-and-add; the point in general projective form and
// in affine form (Z = 1), and the identity.
template <class G, class Ref>
void check_multiplications(TestRandom& rnd, const G& base, Ref reference) {
  G norm = base.dbl();
  uc::bls12_381::batch_normalize(std::span<G>(&norm, 1));
  for (const Scalar& k : ct_edge_scalars(rnd)) {
    const G want = d::from_jac(reference(d::to_jac(base), k));
    EXPECT_EQ(base.mul(k), want);
    EXPECT_EQ(base.mul_vartime(k), want);
  }
  for (const Scalar& k : {Scalar::one(), -Scalar::one(), rnd.scalar()}) {
    const G want = d::from_jac(reference(d::to_jac(norm), k));
    EXPECT_EQ(norm.mul(k), want);
    EXPECT_EQ(norm.mul_vartime(k), want);
  }
  for (const Scalar& k : {Scalar::zero(), Scalar::one(), rnd.scalar()}) {
    EXPECT_TRUE(G::identity().mul(k).is_identity());
    EXPECT_TRUE(G::identity().mul_vartime(k).is_identity());
  }
}

TEST(ScalarMultiplication, G1EqualsDoubleAndAdd) {
  TestRandom rnd(12);
  check_multiplications(rnd, rnd.g1(), [](const d::G1Jac& p, const Scalar& k) { return d::g1_mul_reference(p, k); });
}

TEST(ScalarMultiplication, G2EqualsDoubleAndAdd) {
  TestRandom rnd(13);
  check_multiplications(rnd, rnd.g2(), [](const d::G2Jac& p, const Scalar& k) { return d::g2_mul_reference(p, k); });
}

// Points on the curve drawn from random x: almost all lie outside the order-r subgroup.
template <class G, std::size_t N>
std::vector<G> curve_points(TestRandom& rnd, std::size_t count) {
  std::vector<G> out;
  while (out.size() < count) {
    std::array<std::uint8_t, N> b{};
    for (auto& x : b) x = static_cast<std::uint8_t>(rnd.word());
    b[0] = static_cast<std::uint8_t>(0x80 | (b[0] & 0x2f) | 0x01);  // compressed, x < p
    auto p = G::from_compressed_unchecked(b);
    if (p) out.push_back(*p);
  }
  return out;
}

// The same point with Z = 3: the checks must not depend on the representation.
template <class G>
G rescaled(const G& p) {
  auto j = d::to_jac(p);
  using F = decltype(j.z);
  F l = F::one() + F::one() + F::one();
  F l2 = l.square();
  j.x = j.x * l2;
  j.y = j.y * l2 * l;
  j.z = j.z * l;
  return d::from_jac(j);
}

TEST(SubgroupCheck, G1EqualsMultiplicationByR) {
  TestRandom rnd(14);
  auto pts = curve_points<G1, 48>(rnd, 12);
  for (int i = 0; i < 4; ++i) pts.push_back(rnd.g1());
  // x = 0: the points (0, +-2) of order 3, fixed by the endomorphism.
  std::array<std::uint8_t, 48> zero_x{};
  zero_x[0] = 0x80;
  pts.push_back(*G1::from_compressed_unchecked(zero_x));
  pts.push_back(G1::identity());
  int outside = 0;
  const bool saved = d::fp_use_adx;
  for (const G1& p : pts) {
    bool ref = d::g1_in_subgroup_reference(d::to_jac(p));
    for (const bool adx : {saved, false}) {
      d::fp_use_adx = adx;
      EXPECT_EQ(p.is_in_subgroup(), ref) << adx;
      EXPECT_EQ(rescaled(p).is_in_subgroup(), ref) << adx;
    }
    d::fp_use_adx = saved;
    outside += !ref;
  }
  EXPECT_GE(outside, 10);
}

TEST(SubgroupCheck, G2EqualsMultiplicationByR) {
  TestRandom rnd(15);
  auto pts = curve_points<G2, 96>(rnd, 8);
  for (int i = 0; i < 4; ++i) pts.push_back(rnd.g2());
  std::array<std::uint8_t, 96> zero_x{};
  zero_x[0] = 0x80;
  if (auto p = G2::from_compressed_unchecked(zero_x)) pts.push_back(*p);
  pts.push_back(G2::identity());
  int outside = 0;
  const bool saved = d::fp_use_adx;
  for (const G2& p : pts) {
    bool ref = d::g2_in_subgroup_reference(d::to_jac(p));
    for (const bool adx : {saved, false}) {
      d::fp_use_adx = adx;
      EXPECT_EQ(p.is_in_subgroup(), ref) << adx;
      EXPECT_EQ(rescaled(p).is_in_subgroup(), ref) << adx;
    }
    d::fp_use_adx = saved;
    outside += !ref;
  }
  EXPECT_GE(outside, 6);
}

// The co-Z table of odd multiples: each entry, taken with the common Z, is (2i + 1) P.
template <class F, class G>
void check_odd_multiples(const G& p) {
  std::array<d::Affine<F>, 8> t;
  F zc;
  const auto pj = d::to_jac(p);
  ASSERT_TRUE(d::odd_multiples_coz(pj, t, zc));
  d::Jac<F> m = pj;
  const d::Jac<F> twice = pj.dbl();
  for (std::size_t i = 0; i < t.size(); ++i) {
    EXPECT_TRUE((d::Jac<F>{t[i].x, t[i].y, zc}.equals(m))) << i;
    m = m.add(twice);
  }
}

TEST(ScalarMultiplication, CoZTableHoldsTheOddMultiples) {
  TestRandom rnd(20);
  check_odd_multiples<d::Fp>(rnd.g1());
  check_odd_multiples<d::Fp>(rnd.g1().dbl());
  check_odd_multiples<d::Fp2>(rnd.g2());
  G1 a = rnd.g1();
  uc::bls12_381::batch_normalize(std::span<G1>(&a, 1));
  check_odd_multiples<d::Fp>(a);
}

// Points of small order have no usable table (2P = -P for order 3); multiplication then
// still gives the double-and-add value rather than a wrong one.
TEST(ScalarMultiplication, SmallOrderPointFallsBackToDoubleAndAdd) {
  std::array<std::uint8_t, 48> zero_x{};
  zero_x[0] = 0x80;
  const G1 p = *G1::from_compressed_unchecked(zero_x);  // (0, 2), order 3
  std::array<d::Affine<d::Fp>, 8> t;
  d::Fp zc;
  EXPECT_FALSE(d::odd_multiples_coz(d::to_jac(p), t, zc));
  for (std::uint64_t k : {0, 1, 2, 3, 4, 5}) {
    const Scalar s = Scalar::from_u64(k);
    EXPECT_EQ(p.mul_vartime(s), d::from_jac(d::g1_mul_reference(d::to_jac(p), s))) << k;
  }
}

// Points with Z = 1 take the mixed addition and the inversion-free encoding: every result
// must equal that of the same points in general projective form.
template <class G>
void check_normalized_paths(TestRandom& rnd) {
  const G a = random_point<G>(rnd).dbl(), b = random_point<G>(rnd).dbl();
  G na = a, nb = b;
  uc::bls12_381::batch_normalize(std::span<G>(&na, 1));
  uc::bls12_381::batch_normalize(std::span<G>(&nb, 1));
  ASSERT_NE(d::to_jac(na).z, d::to_jac(a).z);
  const G sum = a + b;
  EXPECT_EQ(na + b, sum);
  EXPECT_EQ(a + nb, sum);
  EXPECT_EQ(na + nb, sum);
  EXPECT_EQ(na - nb, a - b);
  EXPECT_EQ(na + na, a.dbl());
  EXPECT_EQ(na + a, a.dbl());
  EXPECT_TRUE((na + (-a)).is_identity());
  EXPECT_TRUE((na - na).is_identity());
  EXPECT_EQ(na, a);
  EXPECT_EQ(a, na);
  EXPECT_NE(na, -a);
  EXPECT_NE(na, nb);
  EXPECT_NE(b, na);
  EXPECT_EQ(na.to_compressed(), a.to_compressed());
  EXPECT_TRUE(na.is_in_subgroup());
  EXPECT_TRUE(na.is_on_curve());
  const Scalar k = rnd.scalar();
  EXPECT_EQ(na.mul(k), a.mul(k));
}

TEST(GroupLaws, NormalizedPointsGiveTheSameResults) {
  TestRandom rnd(21);
  check_normalized_paths<G1>(rnd);
  check_normalized_paths<G2>(rnd);
}

// The lazily reduced G1 formulas of the BMI2/ADX path against the portable ones, including
// the extreme coordinates 0 and p - 1 where the unreduced sums come closest to their bounds.
TEST(GroupLaws, BothMultiplicationPathsAgree) {
  TestRandom rnd(23);
  std::vector<G1> pts = {rnd.g1(), rnd.g1().dbl(), rnd.g1()};
  G1 n = rnd.g1();
  uc::bls12_381::batch_normalize(std::span<G1>(&n, 1));
  pts.push_back(n);
  // (X, -Y, -Z) is the same point as (X, Y, Z): with Z = 1 that gives Z = p - 1.
  const d::G1Jac nj = d::to_jac(n);
  const G1 edge = d::from_jac(d::G1Jac{nj.x, -nj.y, -d::Fp::one()});
  ASSERT_EQ(edge, n);
  const Scalar k = rnd.scalar();
  auto run = [&] {
    std::vector<std::array<std::uint8_t, 48>> out;
    for (const G1& a : pts) {
      for (const G1& b : pts) out.push_back((a + b).to_compressed());
      out.push_back(a.dbl().to_compressed());
      out.push_back(a.mul(k).to_compressed());
      out.push_back(std::array<std::uint8_t, 48>{static_cast<std::uint8_t>(a.is_in_subgroup())});
    }
    out.push_back(edge.dbl().to_compressed());
    out.push_back((edge + pts[0]).to_compressed());
    out.push_back((edge + n).to_compressed());
    return out;
  };
  const auto fast = run();
  const bool saved = d::fp_use_adx;
  d::fp_use_adx = false;
  const auto portable = run();
  d::fp_use_adx = saved;
  EXPECT_EQ(fast, portable);
}

// The constant-time addition and encoding against the variable-time ones, over every pair of a
// table that holds each exceptional case of the addition (identity, equal, opposite, Z = 1),
// on both field paths.
template <class G>
void check_constant_time_forms(TestRandom& rnd) {
  const G a = random_point<G>(rnd);
  G n = random_point<G>(rnd);
  uc::bls12_381::batch_normalize(std::span<G>(&n, 1));
  const std::vector<G> pts = {a, G::identity(), a, -a, a.dbl(), n, -n, random_point<G>(rnd)};
  const bool saved = d::fp_use_adx;
  for (bool adx : {false, saved}) {
    d::fp_use_adx = adx;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      EXPECT_EQ(pts[i].to_compressed_ct(), pts[i].to_compressed()) << i;
      for (std::size_t j = 0; j < pts.size(); ++j) {
        const G sum = pts[i].add_ct(pts[j]);
        EXPECT_EQ(sum, pts[i] + pts[j]) << i << " + " << j;
        EXPECT_EQ(sum.to_compressed_ct(), (pts[i] + pts[j]).to_compressed()) << i << " + " << j;
      }
    }
  }
  d::fp_use_adx = saved;
}

// Publication gives the same points in affine form (Z = 1), the identity as the identity,
// for points in general form, already affine, with Z = 3, and on both field paths.
template <class G>
void check_publish(TestRandom& rnd) {
  G n = random_point<G>(rnd);
  uc::bls12_381::batch_normalize(std::span<G>(&n, 1));
  const G a = random_point<G>(rnd);
  const std::vector<G> pts = {a.dbl(), G::identity(), n, rescaled(a), -a, a + (-a)};
  const bool saved = d::fp_use_adx;
  for (bool adx : {false, saved}) {
    d::fp_use_adx = adx;
    std::vector<G> pub = pts;
    uc::bls12_381::ct_publish(std::span<G>(pub));
    for (std::size_t i = 0; i < pts.size(); ++i) {
      EXPECT_EQ(pub[i], pts[i]) << i;
      EXPECT_EQ(pub[i].to_compressed(), pts[i].to_compressed()) << i;
      const auto j = d::to_jac(pub[i]);
      EXPECT_TRUE(pts[i].is_identity() ? j.is_identity() : j.z == decltype(j.z)::one()) << i;
    }
  }
  d::fp_use_adx = saved;
}

TEST(GroupLaws, PublishedPointsAreTheSamePointsInAffineForm) {
  TestRandom rnd(25);
  check_publish<G1>(rnd);
  check_publish<G2>(rnd);
}

TEST(GroupLaws, ConstantTimeAdditionAndEncodingEqualTheVariableTimeOnes) {
  TestRandom rnd(24);
  check_constant_time_forms<G1>(rnd);
  check_constant_time_forms<G2>(rnd);
}

template <class G>
void check_batch_encoding(TestRandom& rnd) {
  std::vector<G> pts = {random_point<G>(rnd), G::identity(), random_point<G>(rnd).dbl(), random_point<G>(rnd)};
  G n = random_point<G>(rnd);
  uc::bls12_381::batch_normalize(std::span<G>(&n, 1));
  pts.push_back(n);
  pts.push_back(-pts[0]);
  const auto enc = uc::bls12_381::batch_to_compressed(std::span<const G>(pts));
  ASSERT_EQ(enc.size(), pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(enc[i], pts[i].to_compressed()) << i;
  EXPECT_TRUE(uc::bls12_381::batch_to_compressed(std::span<const G>()).empty());
  const G one[] = {G::identity()};
  EXPECT_EQ(uc::bls12_381::batch_to_compressed(std::span<const G>(one))[0], G::identity().to_compressed());
}

TEST(GroupEncoding, BatchEncodingEqualsOneByOne) {
  TestRandom rnd(22);
  check_batch_encoding<G1>(rnd);
  check_batch_encoding<G2>(rnd);
}

TEST(MultiScalarMultiplication, G1EqualsNaiveSumForEverySize) {
  TestRandom rnd(16);
  std::vector<G1> pool;
  G1 p = rnd.g1(), step = rnd.g1();
  for (int i = 0; i < 600; ++i) {
    pool.push_back(p);
    p += step;
  }
  for (std::size_t n : {0, 1, 2, 3, 7, 16, 31, 64, 100, 513, 600}) {
    SCOPED_TRACE(n);
    std::vector<G1> pts(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<Scalar> ks;
    for (std::size_t i = 0; i < n; ++i) ks.push_back(rnd.scalar());
    if (n > 3) {
      ks[1] = Scalar::zero();
      ks[2] = -Scalar::one();
      pts[3] = G1::identity();
      pts[0] = pts[n - 1];  // a repeated base
    }
    const G1 want = naive_sum(pts, ks);
    EXPECT_EQ(uc::bls12_381::msm(pts, ks), want);
    EXPECT_EQ(uc::bls12_381::msm_vartime(pts, ks), want);
  }
}

TEST(MultiScalarMultiplication, G2EqualsNaiveSum) {
  TestRandom rnd(17);
  for (std::size_t n : {0, 1, 2, 5, 40}) {
    SCOPED_TRACE(n);
    std::vector<G2> pts;
    std::vector<Scalar> ks;
    for (std::size_t i = 0; i < n; ++i) {
      pts.push_back(rnd.g2());
      ks.push_back(rnd.scalar());
    }
    if (n > 1) pts[1] = G2::identity();
    const G2 want = naive_sum(pts, ks);
    EXPECT_EQ(uc::bls12_381::msm(pts, ks), want);
    EXPECT_EQ(uc::bls12_381::msm_vartime(pts, ks), want);
  }
}

TEST(BatchNormalize, GivesAffineFormsOfTheSamePoints) {
  TestRandom rnd(18);
  std::vector<G1> pts = {rnd.g1(), G1::identity(), rnd.g1().dbl(), rnd.g1()};
  std::vector<G1> copy = pts;
  uc::bls12_381::batch_normalize(pts);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    EXPECT_EQ(pts[i], copy[i]);
    EXPECT_EQ(pts[i].to_compressed(), copy[i].to_compressed());
    if (!pts[i].is_identity()) {
      EXPECT_EQ(d::to_jac(pts[i]).z, d::Fp::one());
    }
  }
  // Already affine points mixed with projective ones: sums over either form agree.
  std::vector<G1> mixed = pts;
  mixed.push_back(rnd.g1().dbl());
  std::vector<Scalar> ks = {rnd.scalar(), rnd.scalar(), rnd.scalar(), rnd.scalar(), rnd.scalar()};
  G1 before = uc::bls12_381::msm(mixed, ks);
  uc::bls12_381::batch_normalize(mixed);
  uc::bls12_381::batch_normalize(mixed);
  EXPECT_EQ(uc::bls12_381::msm(mixed, ks), before);
  std::vector<G2> qs = {rnd.g2(), G2::identity(), rnd.g2().dbl()};
  std::vector<G2> qcopy = qs;
  uc::bls12_381::batch_normalize(qs);
  for (std::size_t i = 0; i < qs.size(); ++i) EXPECT_EQ(qs[i], qcopy[i]);
}

TEST(GroupEncoding, RoundTripsRandomPoints) {
  TestRandom rnd(19);
  for (int i = 0; i < 8; ++i) {
    G1 p = rnd.g1();
    EXPECT_EQ(*G1::from_compressed(p.to_compressed()), p);
    EXPECT_EQ(*G1::from_compressed((-p).to_compressed()), -p);
    G2 q = rnd.g2();
    EXPECT_EQ(*G2::from_compressed(q.to_compressed()), q);
    EXPECT_EQ(*G2::from_compressed((-q).to_compressed()), -q);
  }
}

}  // namespace
