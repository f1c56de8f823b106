// Multi-scalar multiplication over public scalars (msm_vartime; the constant-time sums for
// secret scalars are in ct_mul.cpp). Each scalar is first taken as +-k with k <= (r - 1) / 2 (the
// sign goes onto the point), so that r - 1 and other negated small values stay small.
// Terms whose k fits 64 bits are summed by the bucket method over their own (short) length;
// the others are split by GLV (k = a + b lambda, |a|, |b| < 2^127, phi^2 P = lambda P) and
// summed over the 2n half-length terms: by interleaved width-5 NAF (Straus) for few terms, by
// Pippenger's bucket method with signed window digits for many. Points are added in affine
// form wherever many additions are independent, with one inversion shared by all of them.
// G2: the bucket method on the signed scalars.
#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "detail/msm_detail.hpp"

namespace uc::bls12_381 {

using namespace detail;

namespace {

constexpr unsigned straus_window = 5;
constexpr std::size_t straus_table = std::size_t{1} << (straus_window - 2);  // P, 3P, .., 15P
// Up to this many points the interleaved method adds straight into one accumulator (too few
// additions per bit position to share an inversion); up to the second bound it sums each bit
// position's digits in affine form; beyond that the bucket method takes over (the crossover
// measured with bench/curve lies between 32 and 64 points).
constexpr std::size_t straus_direct_max_terms = 3;
constexpr std::size_t straus_max_terms = 48;

unsigned bit_length(u128 v) {
  const u64 hi = static_cast<u64>(v >> 64);
  return hi != 0 ? 128 - static_cast<unsigned>(std::countl_zero(hi))
                 : 64 - static_cast<unsigned>(std::countl_zero(static_cast<u64>(v)));
}

// Sum of +-k_i P_i for k_i < 2^64.
G1Jac g1_small_terms(const std::vector<AffXY<Fp>>& pts, const std::vector<std::array<u64, 1>>& ks) {
  unsigned bits = 0;
  for (const auto& k : ks) bits = std::max(bits, bit_length(k[0]));
  if (bits == 0) return G1Jac::identity();
  return pippenger_affine<Fp, 1>(pts, ks, bits);
}

// Sum of s_i P_i over GLV halves: P_i with a_i and phi^2(P_i) = (beta^2 x, y) with b_i; of
// the bucket method's windows, only those of `part` of `parts` (the interleaved method for
// few terms is not cut: part 0 takes all of it).
G1Jac g1_glv_terms(const std::vector<AffXY<Fp>>& pts, const std::vector<SignedHalf>& halves,
                   std::size_t part, std::size_t parts) {
  const std::size_t m = pts.size();
  if (m == 0) return G1Jac::identity();
  const Fp beta2 = g1_beta().square();
  if (m <= straus_max_terms) {
    if (part != 0) return G1Jac::identity();
    // Odd multiples of each P_i, made affine together; those of phi^2(P_i) by x -> beta^2 x.
    std::vector<G1Jac> tj(straus_table * m);
    for (std::size_t i = 0; i < m; ++i) {
      const G1Jac p = G1Jac{pts[i].x, pts[i].y, Fp::one()};
      const G1Jac p2 = p.dbl();
      tj[straus_table * i] = p;
      for (std::size_t j = 1; j < straus_table; ++j)
        tj[straus_table * i + j] = tj[straus_table * i + j - 1].add(p2);
    }
    const std::vector<G1Affine> ta = batch_to_affine<Fp>(tj);
    std::vector<AffXY<Fp>> tables(2 * straus_table * m);
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t j = 0; j < straus_table; ++j) {
        const G1Affine& a = ta[straus_table * i + j];
        tables[straus_table * (2 * i) + j] = AffXY<Fp>{a.x, a.y};
        tables[straus_table * (2 * i + 1) + j] = AffXY<Fp>{a.x * beta2, a.y};
      }
    }
    std::vector<std::vector<int>> nafs(2 * m);
    std::vector<std::uint8_t> negs(2 * m);
    for (std::size_t h = 0; h < 2 * m; ++h) {
      nafs[h] = wnaf_u128(halves[h].mag, straus_window);
      negs[h] = halves[h].neg ? 1 : 0;
    }
    if (m <= straus_direct_max_terms) return straus_direct<Fp>(tables, straus_table, nafs, negs);
    return straus_affine<Fp>(tables, straus_table, nafs, negs);
  }
  std::vector<AffXY<Fp>> all(2 * m);
  std::vector<std::array<u64, 2>> ks(2 * m);
  unsigned bits = 0;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < 2; ++j) {
      const SignedHalf& h = halves[2 * i + j];
      const Fp x = j == 0 ? pts[i].x : pts[i].x * beta2;
      all[2 * i + j] = AffXY<Fp>{x, h.neg ? -pts[i].y : pts[i].y};
      ks[2 * i + j] = {static_cast<u64>(h.mag), static_cast<u64>(h.mag >> 64)};
      bits = std::max(bits, bit_length(h.mag));
    }
  }
  if (bits == 0) return G1Jac::identity();
  return pippenger_affine<Fp, 2>(all, ks, bits, 0, 0, part, parts);
}

}  // namespace

G1 msm_vartime_part(std::span<const G1> points, std::span<const Scalar> scalars,
                    std::size_t part, std::size_t parts) {
  const std::size_t n = std::min(points.size(), scalars.size());
  if (part >= parts) return G1::identity();
  std::vector<G1Jac> pj;
  std::vector<std::size_t> idx;
  pj.reserve(n);
  idx.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    G1Jac p = to_jac(points[i]);
    if (p.is_identity() || scalars[i].is_zero()) continue;
    pj.push_back(p);
    idx.push_back(i);
  }
  if (pj.empty()) return G1::identity();
  const std::vector<G1Affine> aff = batch_to_affine<Fp>(pj);
  std::vector<AffXY<Fp>> small_pts, large_pts;
  std::vector<std::array<u64, 1>> small_ks;
  std::vector<SignedHalf> halves;
  for (std::size_t j = 0; j < aff.size(); ++j) {
    const Scalar& s = scalars[idx[j]];
    bool neg = false;
    const Limbs<4> k = signed_canonical(s, neg);
    if ((k[1] | k[2] | k[3]) == 0) {
      small_pts.push_back(AffXY<Fp>{aff[j].x, neg ? -aff[j].y : aff[j].y});
      small_ks.push_back({k[0]});
      continue;
    }
    SignedHalf a{}, b{};
    glv_split_signed(k, neg, a, b);
    large_pts.push_back(AffXY<Fp>{aff[j].x, aff[j].y});
    halves.push_back(a);
    halves.push_back(b);
  }
  G1Jac acc = g1_glv_terms(large_pts, halves, part, parts);
  if (part == 0 && !small_pts.empty()) acc = acc.add(g1_small_terms(small_pts, small_ks));
  return from_jac(acc);
}

G1 msm_vartime(std::span<const G1> points, std::span<const Scalar> scalars) {
  return msm_vartime_part(points, scalars, 0, 1);
}

G2 msm_vartime(std::span<const G2> points, std::span<const Scalar> scalars) {
  const std::size_t n = std::min(points.size(), scalars.size());
  std::vector<G2Jac> pts;
  std::vector<Scalar> sc;
  for (std::size_t i = 0; i < n; ++i) {
    G2Jac p = to_jac(points[i]);
    if (p.is_identity() || scalars[i].is_zero()) continue;
    pts.push_back(p);
    sc.push_back(scalars[i]);
  }
  if (pts.empty()) return G2::identity();
  if (pts.size() == 1) return from_jac(pts[0]).mul_vartime(sc[0]);
  const std::vector<G2Affine> aff = batch_to_affine<Fp2>(pts);
  std::vector<AffXY<Fp2>> xy(aff.size());
  std::vector<std::array<u64, 4>> ks(aff.size());
  unsigned bits = 0;
  for (std::size_t i = 0; i < aff.size(); ++i) {
    bool neg = false;
    ks[i] = signed_canonical(sc[i], neg);
    xy[i] = AffXY<Fp2>{aff[i].x, neg ? -aff[i].y : aff[i].y};
    for (std::size_t w = 4; w-- > 0;) {
      if (ks[i][w] != 0) {
        bits = std::max(bits, 64 * static_cast<unsigned>(w) + 64 -
                                  static_cast<unsigned>(std::countl_zero(ks[i][w])));
        break;
      }
    }
  }
  return from_jac(pippenger_affine<Fp2, 4>(xy, ks, bits));
}

namespace {
template <class P, class J>
std::vector<J> jacs_of(std::span<const P> points, std::size_t n) {
  std::vector<J> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = to_jac(points[i]);
  return out;
}
}  // namespace

G1 msm(std::span<const G1> points, std::span<const Scalar> scalars) {
  const std::size_t n = std::min(points.size(), scalars.size());
  const auto pj = jacs_of<G1, G1Jac>(points, n);
  return from_jac(g1_msm_ct(pj, scalars.first(n)));
}

G1 msm_short(std::span<const G1> points, std::span<const Scalar> scalars, unsigned bits) {
  const std::size_t n = std::min(points.size(), scalars.size());
  const auto pj = jacs_of<G1, G1Jac>(points, n);
  return from_jac(g1_msm_short_ct(pj, scalars.first(n), bits));
}

G2 msm(std::span<const G2> points, std::span<const Scalar> scalars) {
  const std::size_t n = std::min(points.size(), scalars.size());
  const auto pj = jacs_of<G2, G2Jac>(points, n);
  return from_jac(g2_msm_ct(pj, scalars.first(n)));
}

}  // namespace uc::bls12_381
