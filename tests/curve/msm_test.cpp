// The multi-scalar multiplication's pieces and the inputs that reach its exceptional cases:
// repeated and opposite points in one bucket, identities, zero, small and negated scalars,
// every method (direct and affine interleaving, the bucket method) and both multiplications.
#include <gtest/gtest.h>

#include <functional>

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

std::vector<Scalar> edge_scalars() {
  const Scalar one = Scalar::one();
  const Scalar lambda = scalar_of_u128(d::glv_lambda);
  // (r - 1) / 2 = -(1/2) and (r + 1) / 2 = 1/2.
  const Scalar half = Scalar::from_u64(2).inverse();
  return {one,        -one,       Scalar::from_u64(2), lambda,        lambda - one, lambda + one,
          -lambda,    half,       half - one,          half + one,    lambda * lambda,
          scalar_of_u128(d::glv_lambda / 2), scalar_of_u128(d::glv_lambda / 2 + 1),
          Scalar::from_u256_reduced({0, 0, 0, 1}), Scalar::from_u64(~0ull)};
}

TEST(MsmScalars, BarrettDivisionMatchesLongDivision) {
  TestRandom rnd(40);
  std::vector<Scalar> ks = edge_scalars();
  for (int i = 0; i < 200; ++i) ks.push_back(rnd.scalar());
  ks.push_back(Scalar::zero());
  for (const Scalar& k : ks) {
    u128 q0 = 0, r0 = 0, q1 = 0, r1 = 0;
    d::glv_decompose(k, r0, q0);
    d::glv_divmod(k.to_u256(), q1, r1);
    EXPECT_EQ(q0, q1);
    EXPECT_EQ(r0, r1);
    u128 q2 = 0, r2 = 0;
    d::ct_glv_divmod(k.to_u256(), q2, r2);
    EXPECT_EQ(q2, q0);
    EXPECT_EQ(r2, r0);
  }
}

// The constant-time decompositions recompose to the scalar with parts inside their bounds, and
// the regular recoding gives odd digits in [-15, 15] that recompose to the value.
TEST(MsmScalars, ConstantTimeDigitsRecompose) {
  TestRandom rnd(45);
  std::vector<Scalar> ks = edge_scalars();
  for (int i = 0; i < 200; ++i) ks.push_back(rnd.scalar());
  ks.push_back(Scalar::zero());
  ks.push_back(-Scalar::one());
  const Scalar x = Scalar::from_u64(d::bls_x_abs);
  for (const Scalar& k : ks) {
    std::array<std::uint64_t, 4> digits{};
    d::ct_gls_digits(k.to_u256(), digits);
    Scalar sum = Scalar::zero(), pow = Scalar::one();
    for (std::uint64_t v : digits) {
      EXPECT_LT(v, d::bls_x_abs);
      sum += Scalar::from_u64(v) * pow;
      pow *= x;
    }
    EXPECT_EQ(sum, k);
  }
  auto recompose = [](const auto& digits, int width = 4) {
    Scalar acc = Scalar::zero();
    const int top = (1 << width) - 1;
    for (std::size_t i = digits.size(); i-- > 0;) {
      acc = acc * Scalar::from_u64(std::uint64_t{1} << width);
      const int v = digits[i];
      EXPECT_EQ(v & 1, 1);
      EXPECT_LE(v, top);
      EXPECT_GE(v, -top);
      acc += v >= 0 ? Scalar::from_u64(static_cast<std::uint64_t>(v)) : -Scalar::from_u64(static_cast<std::uint64_t>(-v));
    }
    return acc;
  };
  for (u128 v : {u128{1}, u128{15}, u128{17}, (u128{1} << 64) - 1, d::glv_lambda, d::glv_lambda + 2,
                 ~u128{0}, (~u128{0}) - 2, u128{0x5555555555555555} << 64 | 1}) {
    std::array<std::int8_t, 33> digits{};
    d::ct_recode_odd(v, digits);
    EXPECT_EQ(recompose(digits), scalar_of_u128(v));
    EXPECT_EQ(digits[32], 1);
    if ((v >> 64) == 0) {
      std::array<std::int8_t, 17> short_digits{};
      d::ct_recode_odd(v, short_digits);
      EXPECT_EQ(recompose(short_digits), scalar_of_u128(v));
    }
  }
  // The widths the products and sums use: halves up to lambda + 2 in 32 digits of width 4 or
  // 26 of width 5, GLS parts up to X in 16 digits; the top digit stays a digit.
  for (u128 v : {u128{1}, u128{31}, u128{33}, d::glv_lambda - 2, d::glv_lambda, d::glv_lambda + 2,
                 (d::glv_lambda >> 1) | 1, (u128{1} << 123) + 1}) {
    std::array<std::int8_t, 32> d4{};
    d::ct_recode_odd<4>(v, d4);
    EXPECT_EQ(recompose(d4, 4), scalar_of_u128(v));
    std::array<std::int8_t, 26> d5{};
    d::ct_recode_odd<5>(v, d5);
    EXPECT_EQ(recompose(d5, 5), scalar_of_u128(v));
  }
  for (u128 v : {u128{1}, u128{d::bls_x_abs - 1}, u128{d::bls_x_abs - 3}, u128{1} << 63 | 1}) {
    std::array<std::int8_t, 16> d4{};
    d::ct_recode_odd<4>(v, d4);
    EXPECT_EQ(recompose(d4, 4), scalar_of_u128(v));
  }
}

TEST(MsmScalars, SignedSplitRecomposesWithShortHalves) {
  TestRandom rnd(41);
  std::vector<Scalar> ks = edge_scalars();
  for (int i = 0; i < 200; ++i) ks.push_back(rnd.scalar());
  const Scalar lambda = scalar_of_u128(d::glv_lambda);
  for (const Scalar& k : ks) {
    bool neg = false;
    const auto mag = d::signed_canonical(k, neg);
    EXPECT_LT(mag[3], 1ull << 62);  // at most (r - 1) / 2 < 2^254
    d::SignedHalf a{}, b{};
    d::glv_split_signed(mag, neg, a, b);
    EXPECT_LT(a.mag, u128{1} << 127);
    EXPECT_LT(b.mag, u128{1} << 127);
    const Scalar sa = a.neg ? -scalar_of_u128(a.mag) : scalar_of_u128(a.mag);
    const Scalar sb = b.neg ? -scalar_of_u128(b.mag) : scalar_of_u128(b.mag);
    EXPECT_EQ(sa + sb * lambda, k);
  }
}

// Inputs built to hit each exceptional case of the affine additions and of the scalar split.
struct Case {
  const char* name;
  std::function<void(TestRandom&, std::vector<G1>&, std::vector<Scalar>&)> make;
};

std::vector<Case> special_cases() {
  return {
      {"all scalars equal",
       [](TestRandom& rnd, std::vector<G1>& p, std::vector<Scalar>& k) {
         const Scalar s = rnd.scalar();
         for (auto& x : k) x = s;
         (void)p;
       }},
      {"one point repeated, one scalar",  // every bucket addition doubles
       [](TestRandom& rnd, std::vector<G1>& p, std::vector<Scalar>& k) {
         const G1 q = rnd.g1();
         const Scalar s = rnd.scalar();
         for (std::size_t i = 0; i < p.size(); ++i) {
           p[i] = q;
           k[i] = s;
         }
       }},
      {"P and -P with one scalar",  // pairs cancel in every bucket
       [](TestRandom& rnd, std::vector<G1>& p, std::vector<Scalar>& k) {
         const Scalar s = rnd.scalar();
         for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
           p[i + 1] = -p[i];
           k[i] = s;
           k[i + 1] = s;
         }
       }},
      {"P with s and with -s",
       [](TestRandom&, std::vector<G1>& p, std::vector<Scalar>& k) {
         for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
           p[i + 1] = p[i];
           k[i + 1] = -k[i];
         }
       }},
      {"identities and zero scalars",
       [](TestRandom&, std::vector<G1>& p, std::vector<Scalar>& k) {
         for (std::size_t i = 0; i < p.size(); i += 3) p[i] = G1::identity();
         for (std::size_t i = 1; i < p.size(); i += 3) k[i] = Scalar::zero();
       }},
      {"only identities or zero scalars",
       [](TestRandom&, std::vector<G1>& p, std::vector<Scalar>& k) {
         for (std::size_t i = 0; i < p.size(); ++i) {
           if (i % 2) p[i] = G1::identity();
           else k[i] = Scalar::zero();
         }
       }},
      {"bits: 0, 1 and r - 1 with one random scalar",  // as in range proofs
       [](TestRandom& rnd, std::vector<G1>& p, std::vector<Scalar>& k) {
         for (std::size_t i = 0; i + 1 < p.size(); ++i) {
           const std::uint64_t w = rnd.word() % 3;
           k[i] = w == 0 ? Scalar::zero() : w == 1 ? Scalar::one() : -Scalar::one();
         }
         (void)p;
       }},
      {"all scalars r - 1",
       [](TestRandom&, std::vector<G1>& p, std::vector<Scalar>& k) {
         for (auto& x : k) x = -Scalar::one();
         (void)p;
       }},
      {"small and negated small scalars mixed with large",
       [](TestRandom& rnd, std::vector<G1>& p, std::vector<Scalar>& k) {
         for (std::size_t i = 0; i < p.size(); i += 2) {
           const Scalar s = Scalar::from_u64(rnd.word() >> (rnd.word() % 64));
           k[i] = (i % 4) ? -s : s;
         }
         (void)p;
       }},
      {"scalars below 2^40, as committed values",
       [](TestRandom& rnd, std::vector<G1>& p, std::vector<Scalar>& k) {
         for (std::size_t i = 0; i < p.size(); ++i)
           if (i % 2 == 0) k[i] = Scalar::from_u64(rnd.word() >> (24 + i % 8));
       }},
      {"edge scalars",
       [](TestRandom&, std::vector<G1>& p, std::vector<Scalar>& k) {
         const auto e = edge_scalars();
         for (std::size_t i = 0; i < k.size(); ++i) k[i] = e[i % e.size()];
         (void)p;
       }},
      {"a point with its multiples",  // sums inside buckets hit existing points
       [](TestRandom& rnd, std::vector<G1>& p, std::vector<Scalar>& k) {
         const G1 q = rnd.g1();
         G1 m = q;
         for (std::size_t i = 0; i < p.size(); ++i) {
           p[i] = m;
           m += q;
           k[i] = Scalar::from_u64(1 + i % 5);
         }
       }},
  };
}

TEST(MsmSpecialCases, EveryMethodEqualsTheNaiveSum) {
  // 2 and 3 terms: direct interleaving; 5 and 40: affine interleaving; 130: the bucket method.
  for (std::size_t n : {1, 2, 3, 5, 40, 130}) {
    for (const Case& c : special_cases()) {
      SCOPED_TRACE(std::string(c.name) + ", n = " + std::to_string(n));
      TestRandom rnd(100 + n);
      std::vector<G1> pts;
      std::vector<Scalar> ks;
      for (std::size_t i = 0; i < n; ++i) {
        pts.push_back(rnd.g1());
        ks.push_back(rnd.scalar());
      }
      c.make(rnd, pts, ks);
      const G1 want = naive_sum(pts, ks);
      // The constant-time sum: width 4 below 8 terms, width 5 from 8 (blocks beyond 128 terms
      // are covered with fewer cases below).
      if (n <= 40) {
        EXPECT_EQ(uc::bls12_381::msm(pts, ks), want);
        // Over prepared tables, made in two ranges, summed whole and from the second term on.
        uc::bls12_381::MsmTable table(pts);
        table.prepare(n / 2, n);
        table.prepare(0, n / 2);
        EXPECT_EQ(table.msm(0, ks), want);
        const std::vector<G1> tail_pts(pts.begin() + 1, pts.end());
        const std::vector<Scalar> tail_ks(ks.begin() + 1, ks.end());
        EXPECT_EQ(table.msm(1, tail_ks), naive_sum(tail_pts, tail_ks));
        EXPECT_EQ(uc::bls12_381::FixedBaseTable(pts).msm(ks), want);
      }
      EXPECT_EQ(uc::bls12_381::msm_vartime(pts, ks), want);
      // Cut by windows: the parts add up to the sum, also with more parts than windows.
      for (std::size_t parts : {3, 40}) {
        G1 total = G1::identity();
        for (std::size_t p = 0; p < parts; ++p)
          total += uc::bls12_381::msm_vartime_part(pts, ks, p, parts);
        EXPECT_EQ(total, want) << parts << " parts";
      }
    }
  }
}

TEST(MsmSpecialCases, PortableMultiplicationGivesTheSameSums) {
  TestRandom rnd(42);
  for (std::size_t n : {3, 20, 140}) {
    std::vector<G1> pts;
    std::vector<Scalar> ks;
    for (std::size_t i = 0; i < n; ++i) {
      pts.push_back(rnd.g1());
      ks.push_back(rnd.scalar());
    }
    pts[1] = -pts[0];
    ks[1] = ks[0];
    const G1 fast = uc::bls12_381::msm_vartime(pts, ks);
    const G1 fast_ct = uc::bls12_381::msm(pts, ks);
    const bool saved = d::fp_use_adx;
    d::fp_use_adx = false;
    const G1 portable = uc::bls12_381::msm_vartime(pts, ks);
    const G1 portable_ct = uc::bls12_381::msm(pts, ks);
    d::fp_use_adx = saved;
    EXPECT_EQ(fast, portable);
    EXPECT_EQ(fast_ct, portable_ct);
    EXPECT_EQ(fast, naive_sum(pts, ks));
    EXPECT_EQ(fast_ct, fast);
  }
}

// The bucket method at every window width and window grouping, against the naive sum.
TEST(MsmBucketMethod, EveryWidthAndGroupingAgree) {
  TestRandom rnd(43);
  const std::size_t n = 24;
  std::vector<G1> pts;
  std::vector<Scalar> ks;
  std::vector<d::AffXY<d::Fp>> aff;
  std::vector<std::array<std::uint64_t, 2>> mags;
  for (std::size_t i = 0; i < n; ++i) {
    pts.push_back(rnd.g1());
    const std::uint64_t lo = rnd.word(), hi = rnd.word() >> (i % 3 == 0 ? 1 : 40);
    ks.push_back(Scalar::from_u256_reduced({lo, hi, 0, 0}));
    mags.push_back({lo, hi});
  }
  pts[5] = pts[4];  // equal points with equal digits
  ks[5] = ks[4];
  mags[5] = mags[4];
  std::vector<G1> norm = pts;
  uc::bls12_381::batch_normalize(norm);
  for (const G1& p : norm) aff.push_back({d::to_jac(p).x, d::to_jac(p).y});
  const G1 want = naive_sum(pts, ks);
  for (unsigned c = 1; c <= 10; ++c) {
    for (unsigned chunk : {0u, 1u, 3u}) {
      SCOPED_TRACE("c = " + std::to_string(c) + ", chunk = " + std::to_string(chunk));
      const d::G1Jac got = d::pippenger_affine<d::Fp, 2>(aff, mags, 127, c, chunk);
      EXPECT_EQ(d::from_jac(got), want);
      // The windows in parts, each with its own grouping.
      for (std::size_t parts : {2, 5}) {
        d::G1Jac sum = d::G1Jac::identity();
        for (std::size_t p = 0; p < parts; ++p)
          sum = sum.add(d::pippenger_affine<d::Fp, 2>(aff, mags, 127, c, chunk, p, parts));
        EXPECT_EQ(d::from_jac(sum), want) << parts << " parts";
      }
    }
  }
}

// The sum for short scalars: bits b and b - 1 of a range proof, and small values of both signs
// up to the bound, with repeated and opposite points, against the naive sum.
TEST(MsmSpecialCases, ShortScalarSumEqualsTheNaiveSum) {
  TestRandom rnd(46);
  struct Row {
    unsigned bits;
    std::vector<std::int64_t> values;
  };
  const std::vector<Row> rows = {
      {1, {0, 1, -1, 1, 0, -1, -1, 1}},
      {1, {0, 0, 0}},
      {3, {7, -7, 5, 0, -1, 3, 4, -4}},
      {64, {INT64_MAX, -INT64_MAX, 1, -1, 1ll << 40, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bits);
    std::vector<G1> pts;
    std::vector<Scalar> ks;
    for (std::int64_t v : row.values) {
      pts.push_back(rnd.g1());
      const Scalar m = Scalar::from_u64(static_cast<std::uint64_t>(v < 0 ? -v : v));
      ks.push_back(v < 0 ? -m : m);
    }
    pts[1] = pts[0];
    if (pts.size() > 3) pts[3] = -pts[2];
    if (pts.size() > 4) pts[4] = G1::identity();
    EXPECT_EQ(uc::bls12_381::msm_short(pts, ks, row.bits), naive_sum(pts, ks));
  }
}

// The sum of points chosen by bits: every choice pattern of a short list, with a start point
// (identity or not), equal and opposite candidates, and an identity candidate (which takes the
// projective path).
TEST(MsmSpecialCases, SelectSumEqualsTheChosenPoints) {
  TestRandom rnd(47);
  std::vector<G1> set, clear;
  for (int i = 0; i < 4; ++i) {
    set.push_back(rnd.g1());
    clear.push_back(rnd.g1());
  }
  clear[1] = set[1];
  clear[2] = -set[2];
  set[3] = set[0];
  for (bool with_identity : {false, true}) {
    if (with_identity) clear[3] = G1::identity();
    for (const G1& start : {G1::identity(), rnd.g1()}) {
      for (std::uint64_t pattern = 0; pattern < 16; ++pattern) {
        SCOPED_TRACE(std::to_string(pattern) + (with_identity ? " with identity" : ""));
        std::vector<std::uint64_t> choose;
        G1 want = start;
        for (std::size_t i = 0; i < 4; ++i) {
          choose.push_back((pattern >> i) & 1);
          want = want + (choose[i] != 0 ? set[i] : clear[i]);
        }
        EXPECT_EQ(uc::bls12_381::select_sum(start, set, clear, choose), want);
      }
    }
  }
}

TEST(MsmSpecialCases, G2EqualsTheNaiveSum) {
  TestRandom rnd(44);
  for (std::size_t n : {2, 9}) {
    std::vector<G2> pts;
    std::vector<Scalar> ks;
    for (std::size_t i = 0; i < n; ++i) {
      pts.push_back(rnd.g2());
      ks.push_back(rnd.scalar());
    }
    pts[1] = -pts[0];
    ks[1] = ks[0];
    ks[n - 1] = -Scalar::one();
    pts[n - 2] = G2::identity();
    const G2 want = naive_sum(pts, ks);
    EXPECT_EQ(uc::bls12_381::msm(pts, ks), want);
    EXPECT_EQ(uc::bls12_381::msm_vartime(pts, ks), want);
  }
}

}  // namespace
