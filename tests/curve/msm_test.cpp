// The multi-scalar multiplication's pieces and the inputs that reach its exceptional cases:
// repeated and opposite points in one bucket, identities, zero, small and negated scalars,
// every method (direct and affine interleaving, the bucket method) and both multiplications.
#include <gtest/gtest.h>

#include <functional>

#include "detail/msm_detail.hpp"
#include "test_util.hpp"

namespace {

using namespace curve_test;
using uc::bls12_381::G1;
using uc::bls12_381::G2;
using uc::bls12_381::Scalar;
namespace d = uc::bls12_381::detail;
using d::u128;

template <class G>
G naive_sum(const std::vector<G>& pts, const std::vector<Scalar>& ks) {
  G acc = G::identity();
  for (std::size_t i = 0; i < pts.size(); ++i) acc += pts[i].mul(ks[i]);
  return acc;
}

Scalar scalar_of_u128(u128 v) {
  return Scalar::from_u256_reduced({static_cast<std::uint64_t>(v), static_cast<std::uint64_t>(v >> 64), 0, 0});
}

std::vector<Scalar> edge_scalars() {
  const Scalar one = Scalar::one();
  const Scalar lambda = scalar_of_u128(d::glv_lambda);
  // (r - 1) / 2 = -(1/2) and (r + 1) / 2 = 1/2.
  const Scalar half = *Scalar::from_u64(2).inverse();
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
      EXPECT_EQ(uc::bls12_381::msm(pts, ks), naive_sum(pts, ks));
    }
  }
}

TEST(MsmSpecialCases, PortableMultiplicationGivesTheSameSums) {
  TestRandom rnd(42);
  for (std::size_t n : {3, 20, 100}) {
    std::vector<G1> pts;
    std::vector<Scalar> ks;
    for (std::size_t i = 0; i < n; ++i) {
      pts.push_back(rnd.g1());
      ks.push_back(rnd.scalar());
    }
    pts[1] = -pts[0];
    ks[1] = ks[0];
    const G1 fast = uc::bls12_381::msm(pts, ks);
    const bool saved = d::fp_use_adx;
    d::fp_use_adx = false;
    const G1 portable = uc::bls12_381::msm(pts, ks);
    d::fp_use_adx = saved;
    EXPECT_EQ(fast, portable);
    EXPECT_EQ(fast, naive_sum(pts, ks));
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
  for (const G1& p : norm) aff.push_back({d::Fp{p.x}, d::Fp{p.y}});
  const G1 want = naive_sum(pts, ks);
  for (unsigned c = 1; c <= 10; ++c) {
    for (unsigned chunk : {0u, 1u, 3u}) {
      SCOPED_TRACE("c = " + std::to_string(c) + ", chunk = " + std::to_string(chunk));
      const d::G1Jac got = d::pippenger_affine<d::Fp, 2>(aff, mags, 127, c, chunk);
      EXPECT_EQ(d::from_jac(got), want);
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
    EXPECT_EQ(uc::bls12_381::msm(pts, ks), naive_sum(pts, ks));
  }
}

}  // namespace
