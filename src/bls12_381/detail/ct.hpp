// Constant-time building blocks for the scalar multiplications that take secret scalars:
// masks and conditional moves, complete point formulas, masked table reads, and the
// branch-free scalar decompositions and digit recodings.
//
// A secret may steer neither a branch nor an address. Every loop here runs a fixed number of
// times, every table is read in full, and values derived from secrets only ever become masks
// that the optimiser cannot see through (ct_barrier), so it cannot turn them back into jumps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "detail/endo.hpp"
#include "detail/fr.hpp"

namespace uc::bls12_381::detail {

// A finite affine point (the identity never appears where this type is used).
template <class F>
struct AffXY {
  F x, y;
};

// ---------------------------------------------------------------------------------------------
// Masks.

// The same value, opaque to the optimiser.
inline u64 ct_barrier(u64 v) {
  asm("" : "+r"(v));
  return v;
}
// All ones for bit = 1, zero for bit = 0.
inline u64 ct_mask(u64 bit) { return ct_barrier(0 - bit); }
// All ones when a == b.
inline u64 ct_eq_mask(u64 a, u64 b) {
  const u64 x = a ^ b;
  return ct_barrier(((x | (0 - x)) >> 63) - 1);
}
// All ones when every limb is zero.
template <std::size_t N>
inline u64 ct_zero_mask(const Limbs<N>& a) {
  u64 acc = 0;
  for (u64 w : a) acc |= w;
  return ct_eq_mask(acc, 0);
}
// 1 when a < b, by the borrow of a - b.
template <std::size_t N>
inline u64 ct_less(const Limbs<N>& a, const Limbs<N>& b) {
  u64 borrow = 0;
  for (std::size_t i = 0; i < N; ++i) (void)sbb(a[i], b[i], borrow);
  return borrow;
}

template <std::size_t N>
inline void ct_cmov(Limbs<N>& dst, const Limbs<N>& src, u64 mask) {
  for (std::size_t i = 0; i < N; ++i) dst[i] ^= (dst[i] ^ src[i]) & mask;
}
inline void ct_cmov(Fp& dst, const Fp& src, u64 mask) { ct_cmov(dst.l, src.l, mask); }
inline void ct_cmov(Fp2& dst, const Fp2& src, u64 mask) {
  ct_cmov(dst.c0, src.c0, mask);
  ct_cmov(dst.c1, src.c1, mask);
}
inline void ct_cmov(u128& dst, u128 src, u64 mask) {
  const u128 m = (static_cast<u128>(mask) << 64) | mask;
  dst ^= (dst ^ src) & m;
}

// Zeroes memory in a way the optimiser may not drop (the buffers die right after).
inline void ct_wipe(void* p, std::size_t n) {
  std::memset(p, 0, n);
  asm volatile("" : : "r"(p) : "memory");
}

// ---------------------------------------------------------------------------------------------
// Complete formulas in homogeneous projective coordinates, (X : Y : Z) for (X/Z, Y/Z), the
// identity (0 : 1 : 0): Renes, Costello, Batina, "Complete addition formulas for prime order
// elliptic curves" (EUROCRYPT 2016), algorithms 7, 8 and 9 for a = 0. They have no exceptional
// case on a group of odd order (here the order-r subgroup), so sums that a secret steers into
// P + P, P - P or the identity need no branch. The mixed form needs a finite affine point.

template <class F>
struct Proj {
  F x, y, z;
  static Proj identity() { return Proj{F::zero(), F::one(), F::zero()}; }
};

template <class F>
inline void ct_cmov(Proj<F>& dst, const Proj<F>& src, u64 mask) {
  ct_cmov(dst.x, src.x, mask);
  ct_cmov(dst.y, src.y, mask);
  ct_cmov(dst.z, src.z, mask);
}
template <class F>
inline void ct_cmov(AffXY<F>& dst, const AffXY<F>& src, u64 mask) {
  ct_cmov(dst.x, src.x, mask);
  ct_cmov(dst.y, src.y, mask);
}

// 3 b: 12 for G1 (b = 4), 12 (u + 1) for G2 (b = 4 (u + 1)).
template <class F>
inline F mul_by_3b(const F& a) {
  F t = a;
  if constexpr (std::is_same_v<F, Fp2>) t = a.mul_by_nonresidue();
  const F t4 = t.dbl().dbl();
  return t4.dbl() + t4;
}

// The steps both complete additions end with (Renes–Costello–Batina, a = 0), from
// t0 = X1 X2, t1 = Y1 Y2, t2 = Z1 Z2, t3 = X1 Y2 + X2 Y1, t4 = Y1 Z2 + Y2 Z1, y3 = X1 Z2 + X2 Z1.
template <class F>
inline Proj<F> complete_add_end(F t0, F t1, F t2, const F& t3, const F& t4, F y3) {
  F x3 = t0 + t0;
  t0 = x3 + t0;
  t2 = mul_by_3b(t2);
  F z3 = t1 + t2;
  t1 = t1 - t2;
  y3 = mul_by_3b(y3);
  x3 = t4 * y3;
  t2 = t3 * t1;
  x3 = t2 - x3;
  y3 = y3 * t0;
  t1 = t1 * z3;
  y3 = t1 + y3;
  t0 = t0 * t3;
  z3 = z3 * t4;
  z3 = z3 + t0;
  return Proj<F>{x3, y3, z3};
}

template <class F>
inline Proj<F> proj_add(const Proj<F>& p, const Proj<F>& q) {
  F t0 = p.x * q.x;
  F t1 = p.y * q.y;
  F t2 = p.z * q.z;
  F t3 = (p.x + p.y) * (q.x + q.y);
  F t4 = t0 + t1;
  t3 = t3 - t4;
  t4 = (p.y + p.z) * (q.y + q.z);
  F x3 = t1 + t2;
  t4 = t4 - x3;
  x3 = (p.x + p.z) * (q.x + q.z);
  F y3 = t0 + t2;
  y3 = x3 - y3;
  return complete_add_end(t0, t1, t2, t3, t4, y3);
}

template <class F>
inline Proj<F> proj_add_affine(const Proj<F>& p, const AffXY<F>& q) {
  F t0 = p.x * q.x;
  F t1 = p.y * q.y;
  F t3 = (q.x + q.y) * (p.x + p.y);
  F t4 = t0 + t1;
  t3 = t3 - t4;
  t4 = q.y * p.z + p.y;
  F y3 = q.x * p.z + p.x;
  return complete_add_end(t0, t1, p.z, t3, t4, y3);
}

template <class F>
inline Proj<F> proj_dbl(const Proj<F>& p) {
  F t0 = p.y.square();
  F z3 = t0.dbl().dbl().dbl();
  F t1 = p.y * p.z;
  F t2 = mul_by_3b(p.z.square());
  F x3 = t2 * z3;
  F y3 = t0 + t2;
  z3 = t1 * z3;
  t1 = t2.dbl();
  t2 = t1 + t2;
  t0 = t0 - t2;
  y3 = t0 * y3;
  y3 = x3 + y3;
  t1 = p.x * p.y;
  x3 = t0 * t1;
  x3 = x3.dbl();
  return Proj<F>{x3, y3, z3};
}

// madd-2007-bl (7M + 4S) without its checks: p + q for a finite p that is neither q nor -q
// (then H = X2 Z1^2 - X1 is non-zero and the formula is exact). The multiplications below call
// it only where they prove that case impossible; elsewhere they take the complete formulas.
template <class F>
inline Jac<F> jac_add_affine_distinct(const Jac<F>& p, const AffXY<F>& q) {
  const F z1z1 = p.z.square();
  const F u2 = q.x * z1z1;
  const F s2 = q.y * p.z * z1z1;
  const F h = u2 - p.x;
  const F rr = (s2 - p.y).dbl();
  const F hh = h.square();
  const F i = hh.dbl().dbl();
  const F j = h * i;
  const F v = p.x * i;
  Jac<F> r;
  r.x = rr.square() - j - v.dbl();
  r.y = Jac<F>::mul_minus_twice(rr, v - r.x, p.y, j);
  r.z = (p.z + h).square() - z1z1 - hh;
  return r;
}

// All ones when the element is zero.
inline u64 ct_zero_mask(const Fp& a) { return ct_zero_mask(a.l); }
inline u64 ct_zero_mask(const Fp2& a) { return ct_zero_mask(a.c0.l) & ct_zero_mask(a.c1.l); }

// Jacobian (X, Y, Z) is (X/Z^2, Y/Z^3): the same point is (X Z : Y : Z^3). Any Z = 0 (the
// identity, whose Y may be zero too) maps to (0 : 1 : 0), the one form the formulas accept.
template <class F>
inline Proj<F> proj_of_jac(const Jac<F>& p) {
  const F zz = p.z.square();
  Proj<F> r{p.x * p.z, p.y, zz * p.z};
  ct_cmov(r, Proj<F>::identity(), ct_zero_mask(p.z));
  return r;
}
// Back: (X Z, Y Z^2, Z); the identity maps to Z = 0.
template <class F>
inline Jac<F> jac_of_proj(const Proj<F>& p) {
  return Jac<F>{p.x * p.z, p.y * p.z.square(), p.z};
}

// Affine forms of finite points with one constant-time inversion. A zero Z (which only an
// identity input gives) makes every output meaningless; callers mask such results away.
template <class F>
void proj_batch_affine(std::span<const Proj<F>> in, std::span<AffXY<F>> out, std::span<F> scratch) {
  F acc = F::one();
  for (std::size_t i = 0; i < in.size(); ++i) {
    scratch[i] = acc;
    acc = acc * in[i].z;
  }
  F inv = acc.inverse();
  for (std::size_t i = in.size(); i-- > 0;) {
    const F zi = inv * scratch[i];
    inv = inv * in[i].z;
    out[i] = AffXY<F>{in[i].x * zi, in[i].y * zi};
  }
}

// P, 3P, ..., 15P as finite affine points (meaningless for the identity), with one inversion.
template <class F>
void odd_multiples_ct(const Proj<F>& p, std::span<AffXY<F>, 8> out) {
  std::array<Proj<F>, 8> t;
  t[0] = p;
  const Proj<F> p2 = proj_dbl(p);
  for (std::size_t i = 1; i < 8; ++i) t[i] = proj_add(t[i - 1], p2);
  std::array<F, 8> scratch;
  proj_batch_affine<F>(t, out, scratch);
}

// The entry of an odd digit d in [-(2T - 1), 2T - 1]: t[(|d| - 1) / 2], negated for d < 0.
// Every entry is read, 16 bytes at a time, and kept only under its mask (exactly one mask is
// set), so the read costs a few vector operations per entry whatever the digit.
template <class F, std::size_t T>
inline AffXY<F> ct_lookup(std::span<const AffXY<F>, T> t, std::int8_t digit) {
  using V = u64 __attribute__((vector_size(16)));
  static_assert(std::is_trivially_copyable_v<AffXY<F>> && sizeof(AffXY<F>) % sizeof(V) == 0);
  constexpr std::size_t n = sizeof(AffXY<F>) / sizeof(V);
  const u64 d = static_cast<u64>(static_cast<std::int64_t>(digit));
  const u64 neg = ct_mask(d >> 63);
  const u64 idx = ((d ^ neg) - neg) >> 1;
  V acc[n] = {};
  for (std::size_t j = 0; j < T; ++j) {
    const u64 m = ct_eq_mask(j, idx);
    const V mv = {m, m};
    const auto* src = reinterpret_cast<const unsigned char*>(&t[j]);
    for (std::size_t v = 0; v < n; ++v) {
      V x;
      std::memcpy(&x, src + v * sizeof(V), sizeof(V));
      acc[v] |= x & mv;
    }
  }
  AffXY<F> r;
  std::memcpy(&r, acc, sizeof r);
  const F ny = -r.y;
  ct_cmov(r.y, ny, neg);
  return r;
}
template <class F>
inline AffXY<F> ct_lookup(std::span<const AffXY<F>, 8> t, std::int8_t digit) {
  return ct_lookup<F, 8>(t, digit);
}

// ---------------------------------------------------------------------------------------------
// Scalars.

// Odd k as N odd digits in [-(2^W - 1), 2^W - 1], k = sum d_i 2^(W i) (a regular recoding:
// every digit is non-zero, so every position costs one addition of a finite point). Each
// step leaves the rest k_i = (k - sum_(j<i) d_j 2^(W j)) / 2^(W i) odd and at least 1, and
// |k_i - k / 2^(W i)| < 1; the top digit is the last rest, so callers pick N with
// k / 2^(W (N - 1)) + 1 <= 2^W.
template <unsigned W = 4, std::size_t N>
inline void ct_recode_odd(u128 k, std::array<std::int8_t, N>& out) {
  constexpr u64 half = u64{1} << W;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    const u64 low = static_cast<u64>(k) & (2 * half - 1);  // odd
    out[i] = static_cast<std::int8_t>(static_cast<std::int64_t>(low) - static_cast<std::int64_t>(half));
    k = (k - low + half) >> W;  // k - d, a multiple of 2^W, odd again after the shift
  }
  out[N - 1] = static_cast<std::int8_t>(static_cast<u64>(k));
}

// k < r as k = rem + q lambda, lambda = x^2 - 1, rem < lambda and q <= lambda + 1: Barrett's
// quotient estimate (short by at most 2) and three masked corrections.
void ct_glv_divmod(const Limbs<4>& k, u128& q, u128& rem);

// k = d0 + d1 X + d2 X^2 + d3 X^3 with X = |x| and every d_j < X, by division by the
// normalised constant X with its precomputed reciprocal and masked corrections (Moeller,
// Granlund, "Improved division by invariant integers", 2011): no hardware division, whose
// latency depends on the operands.
void ct_gls_digits(const Limbs<4>& k, std::array<u64, 4>& d);

// ---------------------------------------------------------------------------------------------
// Multiplications. Precondition: the points are in the order-r subgroup.

G1Jac g1_mul_ct(const G1Jac& p, const Scalar& k);
G2Jac g2_mul_ct(const G2Jac& p, const Scalar& k);
// Sum of k_i P_i with the scalars secret and the points public (identity points are skipped).
G1Jac g1_msm_ct(std::span<const G1Jac> pts, std::span<const Scalar> ks);
G2Jac g2_msm_ct(std::span<const G2Jac> pts, std::span<const Scalar> ks);
// The same for scalars +-m with m < 2^bits (bits public and small): bits additions per term.
G1Jac g1_msm_short_ct(std::span<const G1Jac> pts, std::span<const Scalar> ks, unsigned bits);

}  // namespace uc::bls12_381::detail
