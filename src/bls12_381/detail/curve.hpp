// Short Weierstrass curves y^2 = x^3 + b (a = 0) in Jacobian coordinates, shared by G1 (over
// Fp) and G2 (over Fp2): (X, Y, Z) stands for (X/Z^2, Y/Z^3); Z = 0 is the identity.
#pragma once

#include <array>
#include <span>
#include <type_traits>
#include <vector>

#include "detail/fp2.hpp"

namespace uc::bls12_381::detail {

#if defined(UC_BLS12_381_X86_ASM)
// p^2 as a 768-bit integer, for the lazily reduced doubling.
constexpr Limbs<12> curve_wide_square(const Limbs<6>& a) {
  Limbs<12> r{};
  for (std::size_t i = 0; i < 6; ++i) {
    u64 c = 0;
    for (std::size_t j = 0; j < 6; ++j) r[i + j] = mac(r[i + j], a[i], a[j], c);
    r[i + 6] = c;
  }
  return r;
}
inline constexpr Limbs<12> curve_p_squared = curve_wide_square(FpParams::modulus);

// a b - 2^s c (c a 768-bit product below p^2) with a single reduction: a b + 2^s (p^2 - c)
// stays below (1 + 2^s) p^2 < p 2^384 for s <= 3. Needs the BMI2/ADX path.
inline Fp fp_mul_sub_shifted(const Fp& a, const Fp& b, const Wide& c, unsigned s) {
  Wide w;
  fp_mul_wide_adx(w, a.l, b.l);
  u64 borrow = 0, carry = 0, top = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    const u64 t = sbb(curve_p_squared[i], c[i], borrow);
    const u64 shifted = (t << s) | top;
    top = t >> (64 - s);
    w[i] = adc(w[i], shifted, carry);
  }
  return Fp{fp_redc_adx(w)};
}
#endif

template <class F>
struct Affine {
  F x, y;
  bool infinity = true;
};

template <class F>
struct Jac {
  F x, y, z;

  [[nodiscard]] bool is_identity() const { return z.is_zero(); }
  static Jac identity() { return Jac{F::one(), F::one(), F::zero()}; }
  static Jac from_affine(const Affine<F>& a) {
    if (a.infinity) return identity();
    return Jac{a.x, a.y, F::one()};
  }
  [[nodiscard]] Jac neg() const { return Jac{x, -y, z}; }

  // dbl-2009-l (EFD): 2M + 5S.
  [[nodiscard]] Jac dbl() const {
#if defined(UC_BLS12_381_X86_ASM)
    if constexpr (std::is_same_v<F, Fp>) {
      if (fp_use_adx) return dbl_lazy_fp();
    }
#endif
    F a = x.square();
    F b = y.square();
    F c = b.square();
    F d = ((x + b).square() - a - c).dbl();
    F e = a.dbl() + a;
    F f = e.square();
    Jac r;
    r.x = f - d.dbl();
    F c8 = c.dbl().dbl().dbl();
    r.y = e * (d - r.x) - c8;
    r.z = (y * z).dbl();
    return r;
  }

  // Z = 1: the affine point itself (decoded and normalised points are held so).
  [[nodiscard]] bool is_normalized() const { return z == F::one(); }

  // a b - 2 c d, over Fp with one reduction fewer.
  static F mul_minus_twice(const F& a, const F& b, const F& c, const F& d) {
#if defined(UC_BLS12_381_X86_ASM)
    if constexpr (std::is_same_v<F, Fp>) {
      if (fp_use_adx) {
        Wide cd;
        fp_mul_wide_adx(cd, c.l, d.l);
        return fp_mul_sub_shifted(a, b, cd, 1);
      }
    }
#endif
    return a * b - (c * d).dbl();
  }

#if defined(UC_BLS12_381_X86_ASM)
  // The same doubling over Fp with D = 4 X Y^2 as one product and Y3 = E (D - X3) - 8 Y^4
  // reduced once: E (D - X3) + 8 (p^2 - Y^4), both kept as 768-bit products, is below
  // 9 p^2 < p 2^384, the bound of the Montgomery reduction. 3M + 4S with one reduction fewer.
  [[nodiscard]] Jac dbl_lazy_fp() const {
    Jac r;
    const Fp a = x.square();
    const Fp b = y.square();
    Wide c;
    fp_sqr_wide_adx(c, b.l);
    const Fp d = (x * b).dbl().dbl();
    const Fp e = a.dbl() + a;
    r.x = e.square() - d.dbl();
    r.y = fp_mul_sub_shifted(e, d - r.x, c, 3);
    r.z = (y * z).dbl();
    return r;
  }
#endif

  // add-2007-bl (EFD) with the exceptional cases handled: 11M + 5S; 7M + 4S when either
  // point has Z = 1.
  [[nodiscard]] Jac add(const Jac& o) const {
    if (is_identity()) return o;
    if (o.is_identity()) return *this;
    if (o.is_normalized()) return add_affine(Affine<F>{o.x, o.y, false});
    if (is_normalized()) return o.add_affine(Affine<F>{x, y, false});
    F z1z1 = z.square();
    F z2z2 = o.z.square();
    F u1 = x * z2z2;
    F u2 = o.x * z1z1;
    F s1 = y * o.z * z2z2;
    F s2 = o.y * z * z1z1;
    F h = u2 - u1;
    F rr = (s2 - s1).dbl();
    if (h.is_zero()) {
      if (rr.is_zero()) return dbl();
      return identity();
    }
    F i = h.dbl().square();
    F j = h * i;
    F v = u1 * i;
    Jac r;
    r.x = rr.square() - j - v.dbl();
    r.y = mul_minus_twice(rr, v - r.x, s1, j);
    r.z = ((z + o.z).square() - z1z1 - z2z2) * h;
    return r;
  }

  // madd-2007-bl (EFD): this + affine point, 7M + 4S.
  [[nodiscard]] Jac add_affine(const Affine<F>& o) const {
    if (o.infinity) return *this;
    if (is_identity()) return from_affine(o);
    F z1z1 = z.square();
    F u2 = o.x * z1z1;
    F s2 = o.y * z * z1z1;
    F h = u2 - x;
    F rr = (s2 - y).dbl();
    if (h.is_zero()) {
      if (rr.is_zero()) return dbl();
      return identity();
    }
    F hh = h.square();
    F i = hh.dbl().dbl();
    F j = h * i;
    F v = x * i;
    Jac r;
    r.x = rr.square() - j - v.dbl();
    r.y = mul_minus_twice(rr, v - r.x, y, j);
    r.z = (z + h).square() - z1z1 - hh;
    return r;
  }

  [[nodiscard]] bool equals(const Jac& o) const {
    bool a = is_identity(), b = o.is_identity();
    if (a || b) return a && b;
    if (o.is_normalized()) return equals_affine(o.x, o.y);
    if (is_normalized()) return o.equals_affine(x, y);
    F z1z1 = z.square();
    F z2z2 = o.z.square();
    if (!(x * z2z2 == o.x * z1z1)) return false;
    return y * o.z * z2z2 == o.y * z * z1z1;
  }

  // Whether this non-identity point is (ax, ay): X = ax Z^2 and Y = ay Z^3.
  [[nodiscard]] bool equals_affine(const F& ax, const F& ay) const {
    F zz = z.square();
    if (!(x == ax * zz)) return false;
    return y == ay * zz * z;
  }

  // Y^2 = X^3 + b Z^6.
  [[nodiscard]] bool on_curve(const F& b) const {
    if (is_identity()) return true;
    F z2 = z.square();
    F z6 = z2.square() * z2;
    return y.square() == x.square() * x + b * z6;
  }

  [[nodiscard]] Affine<F> to_affine() const {
    if (is_identity()) return Affine<F>{};
    if (is_normalized()) return Affine<F>{x, y, false};
    F zi = z.inverse_vartime();
    F zi2 = zi.square();
    return Affine<F>{x * zi2, y * zi2 * zi, false};
  }
};

// Plain double-and-add over the bits of a little-endian integer, most significant first.
template <class F, std::size_t K>
Jac<F> mul_double_and_add(const Jac<F>& p, const Limbs<K>& k) {
  Jac<F> acc = Jac<F>::identity();
  for (std::size_t i = K; i-- > 0;) {
    for (int b = 63; b >= 0; --b) {
      acc = acc.dbl();
      if ((k[i] >> b) & 1) acc = acc.add(p);
    }
  }
  return acc;
}

// Odd multiples P, 3P, ..., (2N-1)P sharing one Z coordinate, by co-Z arithmetic (Meloni,
// "New point addition formulae for ECC applications", WAIFI 2007; Longa, Miri, "New
// composite operations and precomputation scheme for elliptic curve cryptosystems over prime
// fields", PKC 2008). Points with a common Z are the affine points (X, Y) of the isomorphic
// curve y^2 = x^3 + b Z^6, and the a = 0 addition and doubling formulas do not involve b, so
// a loop can run there with mixed additions and no inversion, and map its result back by
// multiplying its Z by the common Z. Returns false (table unusable) when an exceptional case
// occurs, i.e. P has order at most 4N - 2; a point of G1 or G2 never does.
template <class F, std::size_t N>
bool odd_multiples_coz(const Jac<F>& p, std::array<Affine<F>, N>& t, F& common_z) {
  static_assert(N >= 1);
  if (p.is_identity() || p.y.is_zero()) return false;
  // DBLU: 2P by dbl-2009-l, and P rescaled by lambda = 2Y to the Z of 2P: (lambda^2 X,
  // lambda^3 Y, lambda Z) = (4 X Y^2, 8 Y^4, 2 Y Z), values the doubling computes anyway.
  F a = p.x.square();
  F b = p.y.square();
  F c = b.square();
  F d = ((p.x + b).square() - a - c).dbl();
  F e = a.dbl() + a;
  F c8 = c.dbl().dbl().dbl();
  F x2 = e.square() - d.dbl();
  F y2 = e * (d - x2) - c8;
  F z = (p.y * p.z).dbl();
  t[0] = Affine<F>{d, c8, false};
  // h[i]: the factor by which step i multiplies the common Z.
  std::array<F, N> h;
  for (std::size_t i = 1; i < N; ++i) {
    // ZADDU (2P) + T[i-1] -> T[i], with 2P rescaled to the new Z: 5M + 2S.
    const F& x1 = t[i - 1].x;
    const F& y1 = t[i - 1].y;
    F dx = x1 - x2;
    if (dx.is_zero()) return false;
    F aa = dx.square();
    F bb = x2 * aa;
    F cc = x1 * aa;
    F dy = y1 - y2;
    F ee = y2 * (cc - bb);
    F x3 = dy.square() - bb - cc;
    F y3 = dy * (bb - x3) - ee;
    z = z * dx;
    h[i] = dx;
    t[i] = Affine<F>{x3, y3, false};
    x2 = bb;
    y2 = ee;
  }
  // Bring the earlier entries to the final Z: entry j is scaled by s = h[j+1] ... h[N-1].
  F s = F::one();
  for (std::size_t j = N - 1; j-- > 0;) {
    s = s * h[j + 1];
    F s2 = s.square();
    t[j].x = t[j].x * s2;
    t[j].y = t[j].y * s2 * s;
  }
  common_z = z;
  return true;
}

// Affine forms of many points with one inversion (Montgomery's trick); points already in
// affine form (Z = 1) and the identity are taken as they are.
template <class F>
std::vector<Affine<F>> batch_to_affine(std::span<const Jac<F>> pts) {
  std::vector<Affine<F>> out(pts.size());
  std::vector<F> prefix(pts.size());
  const F one = F::one();
  auto needs_inversion = [&](const Jac<F>& p) { return !p.is_identity() && !(p.z == one); };
  F acc = one;
  bool any = false;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    prefix[i] = acc;
    if (needs_inversion(pts[i])) {
      acc = acc * pts[i].z;
      any = true;
    }
  }
  F inv = any ? acc.inverse_vartime() : one;
  for (std::size_t i = pts.size(); i-- > 0;) {
    if (pts[i].is_identity()) {
      out[i] = Affine<F>{};
    } else if (!needs_inversion(pts[i])) {
      out[i] = Affine<F>{pts[i].x, pts[i].y, false};
    } else {
      F zi = inv * prefix[i];
      inv = inv * pts[i].z;
      F zi2 = zi.square();
      out[i] = Affine<F>{pts[i].x * zi2, pts[i].y * zi2 * zi, false};
    }
  }
  return out;
}

}  // namespace uc::bls12_381::detail
