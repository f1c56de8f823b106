// Multi-scalar multiplication. G1: scalars are split by GLV into halves below 2^128; few
// terms are summed by interleaved width-5 NAF (Straus) with shared doublings, many by
// Pippenger's bucket method with signed window digits. G2: Pippenger on the full scalars.
#include <algorithm>
#include <array>
#include <vector>

#include "detail/endo.hpp"

namespace uc::bls12_381 {

using namespace detail;

namespace {

// Bits [pos, pos + width) of a little-endian multi-word integer.
template <std::size_t K>
inline unsigned window_bits(const std::array<u64, K>& k, unsigned pos, unsigned width) {
  const unsigned limb = pos / 64, off = pos % 64;
  if (limb >= K) return 0;
  u64 v = k[limb] >> off;
  if (off + width > 64 && limb + 1 < K) v |= k[limb + 1] << (64 - off);
  return static_cast<unsigned>(v & ((u64{1} << width) - 1));
}

template <class F>
inline Jac<F> add_signed(const Jac<F>& acc, const Affine<F>& p, bool negative) {
  if (!negative) return acc.add_affine(p);
  Affine<F> n = p;
  n.y = -n.y;
  return acc.add_affine(n);
}

// Sum of k_i P_i over affine points and scalars of `bits` bits, with signed digits in
// [-2^(c-1), 2^(c-1)]: a digit of 2^(c-1) or more borrows 2^c from the next window, halving
// the buckets.
template <class F, std::size_t K>
Jac<F> pippenger_signed(const std::vector<Affine<F>>& pts, const std::vector<std::array<u64, K>>& ks,
                        unsigned bits) {
  const std::size_t n = pts.size();
  unsigned c = 2;
  while (c < 16 && (std::size_t{1} << (c + 4)) <= n) ++c;  // about log2(n) - 2
  // One window beyond the scalar length takes the last borrow.
  const unsigned windows = (bits + c - 1) / c + 1;
  // digits[w * n + i], computed low window first so the borrows carry upward.
  std::vector<int> digits(static_cast<std::size_t>(windows) * n);
  const int half = 1 << (c - 1);
  for (std::size_t i = 0; i < n; ++i) {
    int carry = 0;
    for (unsigned w = 0; w < windows; ++w) {
      int d = static_cast<int>(window_bits(ks[i], w * c, c)) + carry;
      carry = d >= half ? 1 : 0;
      digits[w * n + i] = d - (carry << c);
    }
  }
  std::vector<Jac<F>> buckets(static_cast<std::size_t>(half));
  Jac<F> acc = Jac<F>::identity();
  for (unsigned w = windows; w-- > 0;) {
    for (unsigned i = 0; i < c; ++i) acc = acc.dbl();
    std::fill(buckets.begin(), buckets.end(), Jac<F>::identity());
    for (std::size_t i = 0; i < n; ++i) {
      const int d = digits[w * n + i];
      if (d > 0) buckets[static_cast<std::size_t>(d - 1)] = add_signed(buckets[static_cast<std::size_t>(d - 1)], pts[i], false);
      if (d < 0) buckets[static_cast<std::size_t>(-d - 1)] = add_signed(buckets[static_cast<std::size_t>(-d - 1)], pts[i], true);
    }
    // sum_d d * bucket[d] as a running sum from the top.
    Jac<F> running = Jac<F>::identity(), sum = Jac<F>::identity();
    for (std::size_t b = buckets.size(); b-- > 0;) {
      running = running.add(buckets[b]);
      sum = sum.add(running);
    }
    acc = acc.add(sum);
  }
  return acc;
}

// Straus: one table of odd multiples P, 3P, ..., 15P per point (all made affine with one
// inversion), the tables of phi^2(P) by x -> beta^2 x, and one run of doublings for all.
G1Jac g1_straus(const std::vector<G1Jac>& pts, const std::vector<std::array<u128, 2>>& ks) {
  const std::size_t n = pts.size();
  std::vector<G1Jac> tj(8 * n);
  for (std::size_t i = 0; i < n; ++i) {
    tj[8 * i] = pts[i];
    const G1Jac p2 = pts[i].dbl();
    for (std::size_t j = 1; j < 8; ++j) tj[8 * i + j] = tj[8 * i + j - 1].add(p2);
  }
  const std::vector<G1Affine> ta = batch_to_affine<Fp>(tj);
  const Fp beta2 = g1_beta().square();
  std::vector<G1Affine> tb(ta.size());
  for (std::size_t i = 0; i < ta.size(); ++i) tb[i] = G1Affine{ta[i].x * beta2, ta[i].y, false};
  std::vector<std::vector<int>> naf(2 * n);
  std::size_t len = 0;
  for (std::size_t i = 0; i < n; ++i) {
    naf[2 * i] = wnaf_u128(ks[i][0], 5);
    naf[2 * i + 1] = wnaf_u128(ks[i][1], 5);
    len = std::max({len, naf[2 * i].size(), naf[2 * i + 1].size()});
  }
  G1Jac acc = G1Jac::identity();
  for (std::size_t b = len; b-- > 0;) {
    acc = acc.dbl();
    for (std::size_t i = 0; i < 2 * n; ++i) {
      if (b >= naf[i].size()) continue;
      const int d = naf[i][b];
      if (d == 0) continue;
      const auto& table = (i & 1) ? tb : ta;
      const std::size_t base = 8 * (i / 2);
      acc = add_signed(acc, table[base + static_cast<std::size_t>((d > 0 ? d : -d) / 2)], d < 0);
    }
  }
  return acc;
}

constexpr std::size_t straus_max_terms = 256;

}  // namespace

G1 msm(std::span<const G1> points, std::span<const Scalar> scalars) {
  const std::size_t n = std::min(points.size(), scalars.size());
  std::vector<G1Jac> pts;
  std::vector<std::array<u128, 2>> ks;
  pts.reserve(n);
  ks.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    G1Jac p = to_jac(points[i]);
    if (p.is_identity() || scalars[i].is_zero()) continue;
    std::array<u128, 2> k{};
    glv_decompose(scalars[i], k[0], k[1]);
    pts.push_back(p);
    ks.push_back(k);
  }
  if (pts.empty()) return G1::identity();
  if (pts.size() <= straus_max_terms) return from_jac(g1_straus(pts, ks));
  // Pippenger over the 2n points P_i, phi^2(P_i) with 128-bit scalars.
  const std::vector<G1Affine> aff = batch_to_affine<Fp>(pts);
  const Fp beta2 = g1_beta().square();
  std::vector<G1Affine> all;
  std::vector<std::array<u64, 2>> halves;
  all.reserve(2 * aff.size());
  halves.reserve(2 * aff.size());
  for (std::size_t i = 0; i < aff.size(); ++i) {
    all.push_back(aff[i]);
    halves.push_back({static_cast<u64>(ks[i][0]), static_cast<u64>(ks[i][0] >> 64)});
    all.push_back(G1Affine{aff[i].x * beta2, aff[i].y, false});
    halves.push_back({static_cast<u64>(ks[i][1]), static_cast<u64>(ks[i][1] >> 64)});
  }
  return from_jac(pippenger_signed<Fp, 2>(all, halves, 128));
}

G2 msm(std::span<const G2> points, std::span<const Scalar> scalars) {
  const std::size_t n = std::min(points.size(), scalars.size());
  std::vector<G2Jac> pts;
  std::vector<std::array<u64, 4>> ks;
  std::vector<Scalar> sc;
  for (std::size_t i = 0; i < n; ++i) {
    G2Jac p = to_jac(points[i]);
    if (p.is_identity() || scalars[i].is_zero()) continue;
    pts.push_back(p);
    ks.push_back(scalars[i].to_u256());
    sc.push_back(scalars[i]);
  }
  if (pts.empty()) return G2::identity();
  if (pts.size() == 1) return from_jac(pts[0]).mul(sc[0]);
  return from_jac(pippenger_signed<Fp2, 4>(batch_to_affine<Fp2>(pts), ks, 255));
}

}  // namespace uc::bls12_381
