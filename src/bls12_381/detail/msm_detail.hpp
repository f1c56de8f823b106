// Building blocks of the multi-scalar multiplication: signed scalar splitting, sums of many
// affine points with shared inversions (Montgomery's trick), and the bucket and interleaved
// methods built on them. Kept in a header so the tests can reach each piece.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "detail/ct.hpp"
#include "detail/endo.hpp"
#include "detail/fr.hpp"

namespace uc::bls12_381::detail {

// ---------------------------------------------------------------------------------------------
// Scalars.

// lambda = x^2 - 1, the eigenvalue of phi^2 on G1. r = lambda^2 + lambda + 1.
inline constexpr u128 glv_lambda = static_cast<u128>(bls_x_abs) * bls_x_abs - 1;

// floor(2^256 / lambda), a 129-bit constant for Barrett division, by binary long division.
constexpr Limbs<3> glv_barrett_mu() {
  Limbs<3> q{};
  u128 rem = 1;  // the leading bit of 2^256
  for (int i = 255; i >= 0; --i) {
    const bool top = (rem >> 127) != 0;
    rem <<= 1;
    for (int j = 2; j > 0; --j) q[j] = (q[j] << 1) | (q[j - 1] >> 63);
    q[0] <<= 1;
    if (top || rem >= glv_lambda) {
      rem -= glv_lambda;
      q[0] |= 1;
    }
  }
  return q;
}
inline constexpr Limbs<3> glv_mu = glv_barrett_mu();

// Barrett's estimate of the quotient of k < 2^256 (with k / lambda < 2^128) by lambda, from
// the top of k * mu, short by at most 2, and the remainder k - q lambda as three limbs.
inline void glv_barrett(const Limbs<4>& k, u128& q, u64& r0, u64& r1, u64& r2) {
  // t = k * mu, 7 limbs; only limbs 4..5 (the quotient estimate) are kept, but the carries from
  // the low limbs are needed.
  std::array<u64, 7> t{};
  for (std::size_t i = 0; i < 4; ++i) {
    u64 carry = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      const u128 p = static_cast<u128>(k[i]) * glv_mu[j] + t[i + j] + carry;
      t[i + j] = static_cast<u64>(p);
      carry = static_cast<u64>(p >> 64);
    }
    t[i + 3] = carry;
  }
  q = (static_cast<u128>(t[5]) << 64) | t[4];
  // rem = k - q * lambda, computed mod 2^192 (the true value is below 3 lambda < 2^130).
  const u64 l0 = static_cast<u64>(glv_lambda), l1 = static_cast<u64>(glv_lambda >> 64);
  const u64 q0 = static_cast<u64>(q), q1 = static_cast<u64>(q >> 64);
  const u128 p00 = static_cast<u128>(q0) * l0;
  const u128 p01 = static_cast<u128>(q0) * l1;
  const u128 p10 = static_cast<u128>(q1) * l0;
  const u128 p11 = static_cast<u128>(q1) * l1;
  // Product limbs m0, m1, m2 (mod 2^192).
  const u64 m0 = static_cast<u64>(p00);
  const u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
  const u64 m1 = static_cast<u64>(mid);
  const u64 m2 = static_cast<u64>((mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<u64>(p11));
  u64 borrow = 0;
  r0 = sbb(k[0], m0, borrow);
  r1 = sbb(k[1], m1, borrow);
  r2 = sbb(k[2], m2, borrow);
}

// Quotient and remainder of k < 2^256 (with k / lambda < 2^128) by lambda, for public k.
inline void glv_divmod(const Limbs<4>& k, u128& q, u128& rem) {
  u128 qe = 0;
  u64 r0 = 0, r1 = 0, r2 = 0;
  glv_barrett(k, qe, r0, r1, r2);
  u128 r = (static_cast<u128>(r1) << 64) | r0;
  // Correct while rem >= lambda (r2 holds the bits above 128).
  while (r2 != 0 || r >= glv_lambda) {
    const u128 before = r;
    r -= glv_lambda;
    if (r > before) --r2;  // borrow out of the low 128 bits
    ++qe;
  }
  q = qe;
  rem = r;
}

// A term of a sum: |k| times the point, negated when `neg`.
struct SignedHalf {
  u128 mag;
  bool neg;
};

// k (or r - k, with the sign) so that the magnitude is at most (r - 1) / 2 < 2^254.
inline Limbs<4> signed_canonical(const Scalar& s, bool& neg) {
  Limbs<4> k = s.to_u256();
  constexpr Limbs<4> half_r = limbs_shr(FrParams::modulus, 1);  // (r - 1) / 2
  neg = !limbs_geq(half_r, k);
  if (neg) {
    u64 borrow = 0;
    Limbs<4> m = FrParams::modulus;
    for (std::size_t i = 0; i < 4; ++i) k[i] = sbb(m[i], k[i], borrow);
  }
  return k;
}

// s = +-(a + b lambda) mod r with |a|, |b| < 2^127: the sign of s folded in, then the
// remainder of the division by lambda balanced into (-lambda/2, lambda/2].
// Takes k and its sign from signed_canonical.
inline void glv_split_signed(const Limbs<4>& k, bool neg, SignedHalf& a, SignedHalf& b) {
  u128 q = 0, rem = 0;
  glv_divmod(k, q, rem);
  if (rem > glv_lambda / 2) {
    a = SignedHalf{glv_lambda - rem, !neg};
    b = SignedHalf{q + 1, neg};
  } else {
    a = SignedHalf{rem, neg};
    b = SignedHalf{q, neg};
  }
}

// ---------------------------------------------------------------------------------------------
// Sums of affine points in many independent groups ("buckets") at once.
//
// Each round adds the points pairwise within every bucket, with one field inversion for all
// the pairs of the round (Montgomery's trick: 3 multiplications per pair, then 2M + 1S for the
// addition itself), halving every bucket, until each holds at most one point. Equal points are
// doubled, opposite points cancel (the bucket then holds fewer points), so every case is exact.
// The first round reads its points through indices into a table (so the points are not copied
// per bucket); every round writes its results densely, bucket after bucket.

inline bool same(const Fp& a, const Fp& b) {
  u64 d = 0;
  for (std::size_t i = 0; i < 6; ++i) d |= a.l[i] ^ b.l[i];
  return d == 0;
}
inline bool same(const Fp2& a, const Fp2& b) { return same(a.c0, b.c0) && same(a.c1, b.c1); }

// u + v (kind 0) or 2u (kind 1) within a batch that shares one inversion: den_inv is the
// inverse of this element's denominator, and inv steps back past that denominator for the
// element before it.
template <class F>
inline AffXY<F> batch_affine_sum(std::uint8_t kind, const AffXY<F>& u, const AffXY<F>& v,
                                 const F& den_inv, F& inv) {
  F lambda;
  if (kind == 0) {
    inv = inv * (v.x - u.x);
    lambda = (v.y - u.y) * den_inv;
  } else {
    inv = inv * (u.y + u.y);
    const F xx = u.x.square();
    lambda = (xx + xx + xx) * den_inv;
  }
  AffXY<F> r;
  r.x = lambda.square() - u.x - v.x;
  r.y = lambda * (u.x - r.x) - u.y;
  return r;
}

// Buffers kept between calls: the sums run on large arrays whose fresh pages would otherwise
// cost as much as a good part of the arithmetic.
template <class F>
struct BucketScratch {
  std::vector<AffXY<F>> a, b;
  std::vector<F> prefix;
  std::vector<std::uint8_t> kind;  // 0 add, 1 double, 2 cancel
  std::vector<std::uint32_t> start, count, next_start, next_count;
  std::vector<std::uint32_t> idx;
};

template <class F, int Slot = 0>
BucketScratch<F>& bucket_scratch() {
  thread_local BucketScratch<F> s;
  return s;
}

// One round: bucket j holds get(start[j] .. start[j] + count[j]); the halved buckets go to
// out, densely, with their new ranges in next_start / next_count. Returns false (writing
// nothing) when no bucket holds two points.
template <class F, class Get>
bool pair_round(BucketScratch<F>& s, Get get, std::size_t nb, std::vector<AffXY<F>>& out) {
  std::size_t pairs = 0, outs_total = 0;
  for (std::size_t j = 0; j < nb; ++j) {
    pairs += s.count[j] / 2;
    outs_total += (s.count[j] + 1) / 2;
  }
  if (pairs == 0) return false;
  if (s.prefix.size() < pairs) s.prefix.resize(pairs);
  if (s.kind.size() < pairs) s.kind.resize(pairs);
  if (out.size() < outs_total) out.resize(outs_total);
  s.next_start.resize(nb);
  s.next_count.resize(nb);
  F acc = F::one();
  std::size_t p = 0, pos = 0;
  for (std::size_t j = 0; j < nb; ++j) {
    const std::uint32_t m = s.count[j];
    const std::uint32_t st = s.start[j];
    std::uint32_t outs = m & 1;
    for (std::uint32_t t = 0; t + 1 < m; t += 2, ++p) {
      const AffXY<F>& u = get(st + t);
      const AffXY<F>& v = get(st + t + 1);
      s.prefix[p] = acc;
      if (!same(u.x, v.x)) {
        acc = acc * (v.x - u.x);
        s.kind[p] = 0;
      } else if (same(u.y, v.y) && !u.y.is_zero()) {
        acc = acc * (u.y + u.y);
        s.kind[p] = 1;
      } else {
        s.kind[p] = 2;  // v = -u
        continue;
      }
      ++outs;
    }
    s.next_start[j] = static_cast<std::uint32_t>(pos);
    s.next_count[j] = outs;
    pos += outs;
  }
  F inv = acc.inverse_vartime();
  for (std::size_t j = nb; j-- > 0;) {
    const std::uint32_t m = s.count[j];
    if (m == 0) continue;
    const std::uint32_t st = s.start[j];
    AffXY<F>* o = out.data() + s.next_start[j];
    std::uint32_t q = s.next_count[j];
    if (m & 1) o[--q] = get(st + m - 1);
    for (std::uint32_t t = m & ~1u; t >= 2; t -= 2) {
      --p;
      const std::uint8_t k = s.kind[p];
      if (k == 2) continue;
      const AffXY<F>& u = get(st + t - 2);
      const AffXY<F>& v = get(st + t - 1);
      o[--q] = batch_affine_sum(k, u, v, inv * s.prefix[p], inv);
    }
  }
  s.start.swap(s.next_start);
  s.count.swap(s.next_count);
  return true;
}

// Sums bucket j of table[s.idx[s.start[j] .. s.start[j] + s.count[j])] for j < nb. On return
// bucket j holds s.count[j] (0 or 1) points at *result + s.start[j].
template <class F>
void bucket_affine_sums(BucketScratch<F>& s, std::span<const AffXY<F>> table, std::size_t nb,
                        const std::vector<AffXY<F>>** result) {
  const std::uint32_t* idx = s.idx.data();
  const AffXY<F>* tab = table.data();
  // A first round that finds nothing to pair leaves the points in the table: copy them out.
  if (!pair_round<F>(s, [&](std::uint32_t i) -> const AffXY<F>& { return tab[idx[i]]; }, nb, s.a)) {
    // Every bucket holds at most one point here; the copies are laid out densely.
    std::size_t pos = 0;
    for (std::size_t j = 0; j < nb; ++j) pos += s.count[j];
    if (s.a.size() < pos) s.a.resize(pos);
    pos = 0;
    for (std::size_t j = 0; j < nb; ++j) {
      if (s.count[j] == 0) continue;
      s.a[pos] = tab[idx[s.start[j]]];
      s.start[j] = static_cast<std::uint32_t>(pos++);
    }
    *result = &s.a;
    return;
  }
  std::vector<AffXY<F>>* cur = &s.a;
  std::vector<AffXY<F>>* other = &s.b;
  for (;;) {
    const AffXY<F>* c = cur->data();
    if (!pair_round<F>(s, [&](std::uint32_t i) -> const AffXY<F>& { return c[i]; }, nb, *other))
      break;
    std::swap(cur, other);
  }
  *result = cur;
}

// ---------------------------------------------------------------------------------------------
// The bucket method (Pippenger) over finite affine points and magnitudes below 2^bits, with
// signed window digits in (-2^(c-1), 2^(c-1)], the buckets of many windows summed together.

template <std::size_t K>
inline unsigned window_bits(const std::array<u64, K>& k, unsigned pos, unsigned width) {
  const unsigned limb = pos / 64, off = pos % 64;
  if (limb >= K) return 0;
  u64 v = k[limb] >> off;
  if (off + width > 64 && limb + 1 < K) v |= k[limb + 1] << (64 - off);
  return static_cast<unsigned>(v & ((u64{1} << width) - 1));
}

// Windows needed for magnitudes below 2^bits: the top window takes the last borrow.
constexpr unsigned pippenger_windows(unsigned bits, unsigned c) { return (bits + 1 + c - 1) / c; }

// The window width with the least estimated work, in field multiplications: every window costs
// one affine addition (~6M) per point and about 12M per bucket for the weighted bucket sum;
// every bucket index one shared inversion (~40M). Windows are summed all at once.
constexpr unsigned pippenger_width(std::size_t n, unsigned bits) {
  unsigned best = 1;
  double best_cost = 0;
  for (unsigned c = 1; c <= 16; ++c) {
    const double w = pippenger_windows(bits, c);
    const double half = static_cast<double>(1u << (c - 1));
    const double cost = w * (6.0 * static_cast<double>(n) + 12.0 * half + 6.0 * c) + 40.0 * half;
    if (c == 1 || cost < best_cost) {
      best = c;
      best_cost = cost;
    }
    if (c >= bits + 1) break;
  }
  return best;
}

// Extended Jacobian coordinates (X, Y, ZZ, ZZZ) for x = X / ZZ, y = Y / ZZZ, ZZ^3 = ZZZ^2;
// ZZ = 0 is the identity. Their additions are cheaper than the Jacobian ones (madd-2008-s:
// 8M + 2S, add-2008-s: 12M + 2S, dbl-2008-s-1: 6M + 3S, from the EFD), which pays in the
// running sums of the bucket method.
template <class F>
struct Xyzz {
  F x, y, zz, zzz;

  static Xyzz identity() { return Xyzz{F::one(), F::one(), F::zero(), F::zero()}; }
  [[nodiscard]] bool is_identity() const { return zz.is_zero(); }

  [[nodiscard]] Xyzz dbl() const {
    if (is_identity()) return *this;
    const F u = y + y;
    const F v = u.square();
    const F w = u * v;
    const F s = x * v;
    const F xx = x.square();
    const F m = xx + xx + xx;
    Xyzz r;
    r.x = m.square() - (s + s);
    r.y = m * (s - r.x) - w * y;
    r.zz = v * zz;
    r.zzz = w * zzz;
    return r;
  }

  // Doubling of an affine point (ZZ = ZZZ = 1).
  static Xyzz dbl_affine(const AffXY<F>& a) {
    const F u = a.y + a.y;
    const F v = u.square();
    const F w = u * v;
    const F s = a.x * v;
    const F xx = a.x.square();
    const F m = xx + xx + xx;
    Xyzz r;
    r.x = m.square() - (s + s);
    r.y = m * (s - r.x) - w * a.y;
    r.zz = v;
    r.zzz = w;
    return r;
  }

  [[nodiscard]] Xyzz add_affine(const AffXY<F>& a) const {
    if (is_identity()) return Xyzz{a.x, a.y, F::one(), F::one()};
    const F u2 = a.x * zz;
    const F s2 = a.y * zzz;
    const F p = u2 - x;
    const F rr = s2 - y;
    if (p.is_zero()) {
      if (rr.is_zero()) return dbl_affine(a);
      return identity();
    }
    const F pp = p.square();
    const F ppp = p * pp;
    const F q = x * pp;
    Xyzz r;
    r.x = rr.square() - ppp - (q + q);
    r.y = rr * (q - r.x) - y * ppp;
    r.zz = zz * pp;
    r.zzz = zzz * ppp;
    return r;
  }

  [[nodiscard]] Xyzz add(const Xyzz& o) const {
    if (is_identity()) return o;
    if (o.is_identity()) return *this;
    const F u1 = x * o.zz;
    const F u2 = o.x * zz;
    const F s1 = y * o.zzz;
    const F s2 = o.y * zzz;
    const F p = u2 - u1;
    const F rr = s2 - s1;
    if (p.is_zero()) {
      if (rr.is_zero()) return dbl();
      return identity();
    }
    const F pp = p.square();
    const F ppp = p * pp;
    const F q = u1 * pp;
    Xyzz r;
    r.x = rr.square() - ppp - (q + q);
    r.y = rr * (q - r.x) - s1 * ppp;
    r.zz = zz * o.zz * pp;
    r.zzz = zzz * o.zzz * ppp;
    return r;
  }

  // Jacobian (X', Y', Z) with Z = ZZ ZZZ: Z^2 = ZZ^5, so X' = x Z^2 = X ZZ^4 = X ZZ ZZZ^2
  // (as ZZ^3 = ZZZ^2); Z^3 = ZZZ^5, so Y' = y Z^3 = Y ZZZ^4.
  [[nodiscard]] Jac<F> to_jac() const {
    if (is_identity()) return Jac<F>::identity();
    const F zzz2 = zzz.square();
    return Jac<F>{x * zz * zzz2, y * zzz2.square(), zz * zzz};
  }
};

// Sum_d d * bucket[d] of one window's buckets (count 0 or 1 each, at pts[start[j]]) as a
// running sum from the highest non-empty bucket.
template <class F>
Jac<F> window_sum(const BucketScratch<F>& s, const std::vector<AffXY<F>>& pts, std::size_t base,
                  std::size_t half) {
  std::size_t top = half;
  while (top > 0 && s.count[base + top - 1] == 0) --top;
  Xyzz<F> running = Xyzz<F>::identity(), sum = Xyzz<F>::identity();
  for (std::size_t b = top; b-- > 0;) {
    if (s.count[base + b] != 0) running = running.add_affine(pts[s.start[base + b]]);
    sum = sum.add(running);
  }
  return sum.to_jac();
}

// The weighted sums S_w = sum_d d * bucket_w[d] of many windows at once, in affine form.
// S_w = sum_d R_w[d] with the running sums R_w[d] = sum_{e >= d} bucket_w[e]: the running sums
// of all windows advance together, one shared inversion per bucket index (the chains are
// independent), and each window's running sums are then added up by bucket_affine_sums. About
// 12M per bucket instead of the 24M of a mixed plus a full XYZZ addition.
// Bucket j of window w is s.count[w * half + j] (0 or 1) points at pts[s.start[w * half + j]];
// out[w] is S_w (infinity flagged).
// When `totals` is given, (*totals)[w] is also each window's plain bucket sum, its last running
// sum.
template <class F>
void window_sums_affine(const BucketScratch<F>& s, const std::vector<AffXY<F>>& pts,
                        std::size_t windows, std::size_t half, std::vector<Affine<F>>& out,
                        std::vector<Affine<F>>* totals = nullptr) {
  BucketScratch<F>& r = bucket_scratch<F, 1>();
  std::vector<AffXY<F>> run(windows);
  std::vector<std::uint8_t> live(windows, 0), kind(windows);
  std::vector<F> prefix(windows);
  // Records of the running sums, window after window: window w's at [w * half, ...).
  std::vector<AffXY<F>> rec(windows * half);
  r.count.assign(windows, 0);
  r.start.resize(windows);
  for (std::size_t w = 0; w < windows; ++w) r.start[w] = static_cast<std::uint32_t>(w * half);
  for (std::size_t j = half; j-- > 0;) {
    // Forward over the windows whose running sum meets a bucket: denominators' products.
    F acc = F::one();
    bool any = false;
    for (std::size_t w = 0; w < windows; ++w) {
      kind[w] = 3;  // nothing to add
      const std::size_t b = w * half + j;
      if (s.count[b] == 0) continue;
      const AffXY<F>& v = pts[s.start[b]];
      if (!live[w]) {
        kind[w] = 4;  // the running sum starts here
        continue;
      }
      const AffXY<F>& u = run[w];
      prefix[w] = acc;
      if (!same(u.x, v.x)) {
        acc = acc * (v.x - u.x);
        kind[w] = 0;
      } else if (same(u.y, v.y) && !u.y.is_zero()) {
        acc = acc * (u.y + u.y);
        kind[w] = 1;
      } else {
        kind[w] = 2;  // the running sum becomes the identity
        continue;
      }
      any = true;
    }
    F inv = any ? acc.inverse_vartime() : F::one();
    for (std::size_t w = windows; w-- > 0;) {
      const std::uint8_t k = kind[w];
      if (k == 3) {
      } else if (k == 4) {
        run[w] = pts[s.start[w * half + j]];
        live[w] = 1;
      } else if (k == 2) {
        live[w] = 0;
      } else {
        const AffXY<F>& v = pts[s.start[w * half + j]];
        AffXY<F>& u = run[w];
        u = batch_affine_sum(k, u, v, inv * prefix[w], inv);
      }
      if (live[w]) rec[w * half + r.count[w]++] = run[w];
    }
  }
  if (totals != nullptr) {
    totals->assign(windows, Affine<F>{});
    for (std::size_t w = 0; w < windows; ++w)
      if (live[w]) (*totals)[w] = Affine<F>{run[w].x, run[w].y, false};
  }
  r.idx.resize(windows * half);
  for (std::size_t i = 0; i < r.idx.size(); ++i) r.idx[i] = static_cast<std::uint32_t>(i);
  const std::vector<AffXY<F>>* res = nullptr;
  bucket_affine_sums<F>(r, rec, windows, &res);
  out.assign(windows, Affine<F>{});
  for (std::size_t w = 0; w < windows; ++w)
    if (r.count[w] != 0) out[w] = Affine<F>{(*res)[r.start[w]].x, (*res)[r.start[w]].y, false};
}

// With fewer windows the shared inversions of window_sums_affine cost more than they save.
inline constexpr unsigned affine_reduction_min_windows = 8;
// Fewer windows than that (a part of a sum cut by windows) are each cut into segments of
// consecutive buckets until there are this many running sums to share the inversions; a
// segment's sum is then weighted from its first bucket on, and the window's sum is the
// segments' sums plus len * sum_t t T_t (T_t the plain sum of segment t of length len), a few
// additions and doublings per window. (The running sums in extended coordinates cost about
// 23M per bucket, the shared inversions over 16 chains about 14M.)
inline constexpr unsigned segmented_reduction_chains = 16;

// sums[w0 .. w1) of pippenger_affine from its reduced buckets, by segments (see above);
// false when the buckets are too few to cut.
template <class F>
bool segmented_window_sums(const BucketScratch<F>& s, const std::vector<AffXY<F>>& pts,
                           unsigned w0, unsigned w1, std::size_t half, std::vector<Jac<F>>& sums) {
  const std::size_t windows = w1 - w0;
  std::size_t segs = 1;
  while (windows * segs < segmented_reduction_chains && half / segs >= 8) segs *= 2;
  if (segs == 1) return false;
  const std::size_t len = half / segs;
  std::vector<Affine<F>> weighted, totals;
  window_sums_affine<F>(s, pts, windows * segs, len, weighted, &totals);
  for (std::size_t w = 0; w < windows; ++w) {
    // sum_t t T_t by running sums from the top segment, then times len (a power of two).
    Jac<F> running = Jac<F>::identity(), shifted = Jac<F>::identity();
    for (std::size_t t = segs; t-- > 1;) {
      running = running.add_affine(totals[w * segs + t]);
      shifted = shifted.add(running);
    }
    for (std::size_t l = len; l > 1 && !shifted.is_identity(); l /= 2) shifted = shifted.dbl();
    for (std::size_t t = 0; t < segs; ++t) shifted = shifted.add_affine(weighted[w * segs + t]);
    sums[w0 + w] = shifted;
  }
  return true;
}

// `chunk` windows at a time share their bucket sums (0: all windows at once). Only the
// windows of `part` (of `parts` runs of consecutive windows, nearly equal in number) are
// summed: the parts' results add up to the whole sum, each part doing its share of the bucket
// work (the digits are recoded in full, a small cost, since each window's borrow comes from
// the one below).
template <class F, std::size_t K>
Jac<F> pippenger_affine(std::span<const AffXY<F>> pts, std::span<const std::array<u64, K>> ks,
                        unsigned bits, unsigned c = 0, unsigned chunk = 0, std::size_t part = 0,
                        std::size_t parts = 1) {
  const std::size_t n = pts.size();
  if (n == 0 || bits == 0 || part >= parts) return Jac<F>::identity();
  if (c == 0) c = pippenger_width(n, bits);
  const unsigned windows = pippenger_windows(bits, c);
  const auto first = static_cast<unsigned>(windows * part / parts);
  const auto last = static_cast<unsigned>(windows * (part + 1) / parts);
  if (first == last) return Jac<F>::identity();
  if (chunk == 0 || chunk > last - first) chunk = last - first;
  const std::size_t half = std::size_t{1} << (c - 1);
  BucketScratch<F>& s = bucket_scratch<F>();
  // table[2i] = P_i, table[2i + 1] = -P_i.
  std::vector<AffXY<F>> table(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    table[2 * i] = pts[i];
    table[2 * i + 1] = AffXY<F>{pts[i].x, -pts[i].y};
  }
  // digits[i * windows + w], low window first so the borrows carry upward.
  std::vector<std::int32_t> digits(n * windows);
  const int ihalf = static_cast<int>(half);
  for (std::size_t i = 0; i < n; ++i) {
    int carry = 0;
    for (unsigned w = 0; w < windows; ++w) {
      int d = static_cast<int>(window_bits(ks[i], w * c, c)) + carry;
      carry = d > ihalf ? 1 : 0;
      digits[i * windows + w] = d - (carry << c);
    }
  }
  std::vector<Jac<F>> sums(windows, Jac<F>::identity());
  std::vector<Affine<F>> wsums;
  std::vector<std::uint32_t> fill;
  for (unsigned w0 = first; w0 < last; w0 += chunk) {
    const unsigned w1 = std::min(last, w0 + chunk);
    const std::size_t nb = (w1 - w0) * half;
    s.count.assign(nb, 0);
    s.start.resize(nb);
    for (std::size_t i = 0; i < n; ++i) {
      for (unsigned w = w0; w < w1; ++w) {
        const int d = digits[i * windows + w];
        if (d != 0) ++s.count[(w - w0) * half + static_cast<std::size_t>((d > 0 ? d : -d) - 1)];
      }
    }
    std::size_t total = 0;
    for (std::size_t j = 0; j < nb; ++j) {
      s.start[j] = static_cast<std::uint32_t>(total);
      total += s.count[j];
    }
    s.idx.resize(total);
    fill.assign(s.start.begin(), s.start.end());
    for (std::size_t i = 0; i < n; ++i) {
      for (unsigned w = w0; w < w1; ++w) {
        const int d = digits[i * windows + w];
        if (d == 0) continue;
        s.idx[fill[(w - w0) * half + static_cast<std::size_t>((d > 0 ? d : -d) - 1)]++] =
            static_cast<std::uint32_t>(2 * i + (d < 0 ? 1 : 0));
      }
    }
    const std::vector<AffXY<F>>* res = nullptr;
    bucket_affine_sums<F>(s, table, nb, &res);
    if (w1 - w0 >= affine_reduction_min_windows) {
      window_sums_affine<F>(s, *res, w1 - w0, half, wsums);
      for (unsigned w = w0; w < w1; ++w) sums[w] = Jac<F>::from_affine(wsums[w - w0]);
    } else if (!segmented_window_sums<F>(s, *res, w0, w1, half, sums)) {
      for (unsigned w = w0; w < w1; ++w) sums[w] = window_sum<F>(s, *res, (w - w0) * half, half);
    }
  }
  Jac<F> acc = Jac<F>::identity();
  for (unsigned w = last; w-- > first;) {
    if (!acc.is_identity())
      for (unsigned i = 0; i < c; ++i) acc = acc.dbl();
    acc = acc.add(sums[w]);
  }
  if (!acc.is_identity())
    for (unsigned i = 0; i < c * first; ++i) acc = acc.dbl();
  return acc;
}

// ---------------------------------------------------------------------------------------------
// Interleaved sums for few terms (Straus): width-w NAF digits of every term, and for each bit
// position the sum of the table entries its digits select (all positions summed together with
// shared inversions), then one run of doublings: sum_b 2^b T_b by Horner's rule.
// tables[i * tsize + j] = (2j + 1) Q_i; term i is negated when negs[i].
template <class F>
Jac<F> straus_affine(std::span<const AffXY<F>> tables, std::size_t tsize,
                     std::span<const std::vector<int>> nafs, std::span<const std::uint8_t> negs) {
  const std::size_t n = nafs.size();
  std::size_t len = 0;
  for (const auto& v : nafs) len = std::max(len, v.size());
  if (len == 0) return Jac<F>::identity();
  BucketScratch<F>& s = bucket_scratch<F>();
  std::vector<AffXY<F>> table(2 * tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    table[2 * i] = tables[i];
    table[2 * i + 1] = AffXY<F>{tables[i].x, -tables[i].y};
  }
  s.count.assign(len, 0);
  s.start.resize(len);
  for (const auto& v : nafs)
    for (std::size_t b = 0; b < v.size(); ++b) s.count[b] += v[b] != 0;
  std::size_t total = 0;
  for (std::size_t b = 0; b < len; ++b) {
    s.start[b] = static_cast<std::uint32_t>(total);
    total += s.count[b];
  }
  s.idx.resize(total);
  std::vector<std::uint32_t> fill(s.start);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& v = nafs[i];
    for (std::size_t b = 0; b < v.size(); ++b) {
      const int d = v[b];
      if (d == 0) continue;
      const std::size_t t = i * tsize + static_cast<std::size_t>((d > 0 ? d : -d) / 2);
      s.idx[fill[b]++] =
          static_cast<std::uint32_t>(2 * t + (((d < 0) != (negs[i] != 0)) ? 1 : 0));
    }
  }
  const std::vector<AffXY<F>>* res = nullptr;
  bucket_affine_sums<F>(s, table, len, &res);
  Jac<F> acc = Jac<F>::identity();
  for (std::size_t b = len; b-- > 0;) {
    if (!acc.is_identity()) acc = acc.dbl();
    if (s.count[b] != 0) {
      const AffXY<F>& e = (*res)[s.start[b]];
      acc = acc.add_affine(Affine<F>{e.x, e.y, false});
    }
  }
  return acc;
}

// Straus directly into one Jacobian accumulator (no inversion), for the fewest terms.
template <class F>
Jac<F> straus_direct(std::span<const AffXY<F>> tables, std::size_t tsize,
                     std::span<const std::vector<int>> nafs, std::span<const std::uint8_t> negs) {
  std::size_t len = 0;
  for (const auto& v : nafs) len = std::max(len, v.size());
  Jac<F> acc = Jac<F>::identity();
  for (std::size_t b = len; b-- > 0;) {
    if (!acc.is_identity()) acc = acc.dbl();
    for (std::size_t i = 0; i < nafs.size(); ++i) {
      if (b >= nafs[i].size()) continue;
      const int d = nafs[i][b];
      if (d == 0) continue;
      const AffXY<F>& t = tables[i * tsize + static_cast<std::size_t>((d > 0 ? d : -d) / 2)];
      const bool neg = (d < 0) != (negs[i] != 0);
      acc = acc.add_affine(Affine<F>{t.x, neg ? -t.y : t.y, false});
    }
  }
  return acc;
}

}  // namespace uc::bls12_381::detail
