// Fp6 = Fp2[v]/(v^3 - xi), xi = u + 1; elements c0 + c1 v + c2 v^2.
#pragma once

#include "detail/fp2.hpp"

namespace uc::bls12_381::detail {

// An Fp6 element with unreduced coefficients (see Fp2W).
struct Fp6W {
  Fp2W c0, c1, c2;
};

struct Fp6 {
  Fp2 c0, c1, c2;

  static constexpr Fp6 zero() { return Fp6{}; }
  static constexpr Fp6 one() { return Fp6{Fp2::one(), Fp2::zero(), Fp2::zero()}; }
  [[nodiscard]] constexpr bool is_zero() const { return c0.is_zero() && c1.is_zero() && c2.is_zero(); }
  constexpr bool operator==(const Fp6& o) const { return c0 == o.c0 && c1 == o.c1 && c2 == o.c2; }

  friend constexpr Fp6 operator+(const Fp6& a, const Fp6& b) {
    return {a.c0 + b.c0, a.c1 + b.c1, a.c2 + b.c2};
  }
  friend constexpr Fp6 operator-(const Fp6& a, const Fp6& b) {
    return {a.c0 - b.c0, a.c1 - b.c1, a.c2 - b.c2};
  }
  constexpr Fp6 operator-() const { return {-c0, -c1, -c2}; }
  // Karatsuba over the three coefficients, folding v^3 = xi: six Fp2 products (18 products
  // in Fp), combined unreduced. With t = products of coefficients below p (c0 in (-1, 1),
  // c1 in [0, 2), in units of p^2): r0 has c0 in (-6, 8), c1 in (-7, 7); r1 (-6, 4),
  // (-5, 5); r2 (-4, 4), (-4, 4): all within the 8 p^2 the reduction allows.
  friend void mul_wide(Fp6W& r, const Fp6& a, const Fp6& b) {
    Fp2W t0, t1, t2, m;
    mul_wide(t0, a.c0, b.c0);
    mul_wide(t1, a.c1, b.c1);
    mul_wide(t2, a.c2, b.c2);
    // r0 = t0 + xi ((a1 + a2)(b1 + b2) - t1 - t2)
    mul_wide(m, a.c1 + a.c2, b.c1 + b.c2);
    sub(m, m, t1);
    sub(m, m, t2);
    add_mul_by_nonresidue(r.c0, t0, m);
    // r1 = (a0 + a1)(b0 + b1) - t0 - t1 + xi t2
    mul_wide(m, a.c0 + a.c1, b.c0 + b.c1);
    sub(m, m, t0);
    sub(m, m, t1);
    add_mul_by_nonresidue(r.c1, m, t2);
    // r2 = (a0 + a2)(b0 + b2) - t0 - t2 + t1
    mul_wide(r.c2, a.c0 + a.c2, b.c0 + b.c2);
    sub(r.c2, r.c2, t0);
    sub(r.c2, r.c2, t2);
    add(r.c2, r.c2, t1);
  }
  // The same Karatsuba forms with each Fp2 product reduced as it is formed (two sums of two
  // products, as Fp2's product on the BMI2/ADX path): 12 reductions in place of 6, but none of
  // the 768-bit values and their sums goes through memory, which costs more than the reductions
  // saved. Out of line: inlined three times into the Fp12 product, they were slower than the
  // unreduced form.
  [[gnu::noinline]] static Fp6 mul_reduced_fp2(const Fp6& a, const Fp6& b) {
    const Fp2 t0 = a.c0 * b.c0, t1 = a.c1 * b.c1, t2 = a.c2 * b.c2;
    const Fp2 m0 = (a.c1 + a.c2) * (b.c1 + b.c2), m1 = (a.c0 + a.c1) * (b.c0 + b.c1),
              m2 = (a.c0 + a.c2) * (b.c0 + b.c2);
    return {t0 + (m0 - t1 - t2).mul_by_nonresidue(), m1 - t0 - t1 + t2.mul_by_nonresidue(), m2 - t0 - t2 + t1};
  }
  [[gnu::noinline]] static Fp6 mul_by_01_reduced_fp2(const Fp6& a, const Fp2& b0, const Fp2& b1) {
    const Fp2 t0 = a.c0 * b0, t1 = a.c1 * b1;
    const Fp2 m0 = (a.c1 + a.c2) * b1, m1 = (a.c0 + a.c1) * (b0 + b1), m2 = (a.c0 + a.c2) * b0;
    return {t0 + (m0 - t1).mul_by_nonresidue(), m1 - t0 - t1, m2 - t0 + t1};
  }
  friend void reduce(Fp6& o, const Fp6W& a) {
    reduce(o.c0, a.c0);
    reduce(o.c1, a.c1);
    reduce(o.c2, a.c2);
  }
  friend Fp6 operator*(const Fp6& a, const Fp6& b) {
#if defined(UC_BLS12_381_X86_ASM)
    if (fp_use_adx) return mul_reduced_fp2(a, b);
#endif
    Fp6W w;
    mul_wide(w, a, b);
    Fp6 r;
    reduce(r, w);
    return r;
  }
  Fp6& operator+=(const Fp6& o) { return *this = *this + o; }
  Fp6& operator-=(const Fp6& o) { return *this = *this - o; }
  Fp6& operator*=(const Fp6& o) { return *this = *this * o; }

  // Chung-Hasan SQR2.
  [[nodiscard]] Fp6 square() const {
    Fp2 s0 = c0.square();
    Fp2 ab = c0 * c1;
    Fp2 s1 = ab.dbl();
    Fp2 s2 = (c0 - c1 + c2).square();
    Fp2 bc = c1 * c2;
    Fp2 s3 = bc.dbl();
    Fp2 s4 = c2.square();
    return {s3.mul_by_nonresidue() + s0, s4.mul_by_nonresidue() + s1, s1 + s2 + s3 - s0 - s4};
  }
  // Multiplication by v: (c0 + c1 v + c2 v^2) v = xi c2 + c0 v + c1 v^2.
  [[nodiscard]] constexpr Fp6 mul_by_nonresidue() const { return {c2.mul_by_nonresidue(), c0, c1}; }
  [[nodiscard]] Fp6 mul_fp2(const Fp2& s) const { return {c0 * s, c1 * s, c2 * s}; }
  // Product with b0 + b1 v (b2 = 0): five Fp2 products, unreduced; bounds (units of p^2)
  // r0 (-5, 5), (-4, 6); r1 (-3, 3), (-4, 2); r2 (-3, 3), (-2, 4).
  [[nodiscard]] Fp6 mul_by_01(const Fp2& b0, const Fp2& b1) const {
#if defined(UC_BLS12_381_X86_ASM)
    if (fp_use_adx) return mul_by_01_reduced_fp2(*this, b0, b1);
#endif
    Fp6W r;
    Fp2W t0, t1;
    mul_wide(t0, c0, b0);
    mul_wide(t1, c1, b1);
    // r0 = t0 + xi ((c1 + c2) b1 - t1)
    mul_wide(r.c1, c1 + c2, b1);
    sub(r.c1, r.c1, t1);
    add_mul_by_nonresidue(r.c0, t0, r.c1);
    // r1 = (c0 + c1)(b0 + b1) - t0 - t1
    mul_wide(r.c1, c0 + c1, b0 + b1);
    sub(r.c1, r.c1, t0);
    sub(r.c1, r.c1, t1);
    // r2 = (c0 + c2) b0 - t0 + t1
    mul_wide(r.c2, c0 + c2, b0);
    sub(r.c2, r.c2, t0);
    add(r.c2, r.c2, t1);
    Fp6 out;
    reduce(out, r);
    return out;
  }
  // Product with b1 v.
  [[nodiscard]] Fp6 mul_by_1(const Fp2& b1) const {
    return {(c2 * b1).mul_by_nonresidue(), c0 * b1, c1 * b1};
  }
  // Variable time (the pairing inverts only public values).
  [[nodiscard]] Fp6 inverse() const {
    Fp2 a = c0.square() - (c1 * c2).mul_by_nonresidue();
    Fp2 b = c2.square().mul_by_nonresidue() - c0 * c1;
    Fp2 c = c1.square() - c0 * c2;
    Fp2 f = c0 * a + (c2 * b + c1 * c).mul_by_nonresidue();
    Fp2 fi = f.inverse_vartime();
    return {a * fi, b * fi, c * fi};
  }
};

}  // namespace uc::bls12_381::detail
