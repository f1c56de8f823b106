// Fp6 = Fp2[v]/(v^3 - xi), xi = u + 1; elements c0 + c1 v + c2 v^2.
#pragma once

#include "detail/fp2.hpp"

namespace uc::bls12_381::detail {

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
  // Karatsuba over the three coefficients, folding v^3 = xi.
  friend Fp6 operator*(const Fp6& a, const Fp6& b) {
    Fp2 t0 = a.c0 * b.c0;
    Fp2 t1 = a.c1 * b.c1;
    Fp2 t2 = a.c2 * b.c2;
    Fp2 r0 = ((a.c1 + a.c2) * (b.c1 + b.c2) - t1 - t2).mul_by_nonresidue() + t0;
    Fp2 r1 = (a.c0 + a.c1) * (b.c0 + b.c1) - t0 - t1 + t2.mul_by_nonresidue();
    Fp2 r2 = (a.c0 + a.c2) * (b.c0 + b.c2) - t0 - t2 + t1;
    return {r0, r1, r2};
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
  // Product with b0 + b1 v (b2 = 0).
  [[nodiscard]] Fp6 mul_by_01(const Fp2& b0, const Fp2& b1) const {
    Fp2 t0 = c0 * b0;
    Fp2 t1 = c1 * b1;
    Fp2 r0 = ((c1 + c2) * b1 - t1).mul_by_nonresidue() + t0;
    Fp2 r1 = (c0 + c1) * (b0 + b1) - t0 - t1;
    Fp2 r2 = (c0 + c2) * b0 - t0 + t1;
    return {r0, r1, r2};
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
