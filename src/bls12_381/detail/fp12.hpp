// Fp12 = Fp6[w]/(w^2 - v); elements c0 + c1 w. As a vector over Fp2 the coefficient of w^i is
// c0.c0, c1.c0, c0.c1, c1.c1, c0.c2, c1.c2 for i = 0..5 (w^6 = xi).
#pragma once

#include <span>

#include "detail/fp6.hpp"

namespace uc::bls12_381::detail {

struct Fp12 {
  Fp6 c0, c1;

  static constexpr Fp12 zero() { return Fp12{}; }
  static constexpr Fp12 one() { return Fp12{Fp6::one(), Fp6::zero()}; }
  [[nodiscard]] constexpr bool is_zero() const { return c0.is_zero() && c1.is_zero(); }
  constexpr bool operator==(const Fp12& o) const { return c0 == o.c0 && c1 == o.c1; }

  // Karatsuba over Fp6: 54 products, 18 reductions.
  friend Fp12 operator*(const Fp12& a, const Fp12& b) {
    Fp6 t0 = a.c0 * b.c0;
    Fp6 t1 = a.c1 * b.c1;
    return {t1.mul_by_nonresidue() + t0, (a.c0 + a.c1) * (b.c0 + b.c1) - t0 - t1};
  }
  Fp12& operator*=(const Fp12& o) { return *this = *this * o; }

  // (a0 + a1 w)^2 = (a0 + a1)(a0 + v a1) - a0 a1 - v a0 a1 + 2 a0 a1 w: 36 products,
  // 12 reductions.
  [[nodiscard]] Fp12 square() const {
    Fp6 ab = c0 * c1;
    Fp6 t = (c0 + c1) * (c0 + c1.mul_by_nonresidue());
    return {t - ab - ab.mul_by_nonresidue(), ab + ab};
  }
  // a^(p^6): the inverse of elements of the cyclotomic subgroup.
  [[nodiscard]] constexpr Fp12 conjugate() const { return {c0, -c1}; }
  [[nodiscard]] Fp12 inverse() const {
    Fp6 t = (c0.square() - c1.square().mul_by_nonresidue()).inverse();
    return {c0 * t, -(c1 * t)};
  }
  // a^(p^k) for k in [0, 12).
  [[nodiscard]] Fp12 frobenius_map(unsigned k) const;

  // Product with the sparse line value o0 + o1 v + o4 v w (coefficients of w^0, w^2, w^3):
  // 13 Fp2 products (39 in Fp), 18 reductions.
  [[nodiscard]] Fp12 mul_by_014(const Fp2& o0, const Fp2& o1, const Fp2& o4) const {
    Fp6 aa = c0.mul_by_01(o0, o1);
    Fp6 bb = c1.mul_by_1(o4);
    Fp6 s = (c1 + c0).mul_by_01(o0, o1 + o4);
    return {bb.mul_by_nonresidue() + aa, s - aa - bb};
  }

  // Squaring in the cyclotomic subgroup (Granger and Scott, "Faster squaring in the
  // cyclotomic subgroup of sixth degree extensions", PKC 2010). Precondition: a^(p^6+1)... = 1,
  // i.e. the element is the output of the easy part of the final exponentiation.
  [[nodiscard]] Fp12 cyclotomic_square() const;

  template <std::size_t K>
  [[nodiscard]] Fp12 pow_vartime(const Limbs<K>& e) const {
    Fp12 acc = one();
    for (std::size_t i = K; i-- > 0;) {
      for (int b = 63; b >= 0; --b) {
        acc = acc.square();
        if ((e[i] >> b) & 1) acc = acc * *this;
      }
    }
    return acc;
  }
};

// Compressed squaring in the cyclotomic subgroup (Karabina, "Squaring in cyclotomic
// subgroups", Math. Comp. 2013). In the Granger-Scott squaring the coefficients c1.c0, c0.c2,
// c0.c1, c1.c2 of the square depend on those four alone, through two of the three Fp4
// squarings; repeated squarings carry only them, and the other two coefficients are
// recovered at the end.
struct CyclotomicCompressed {
  Fp2 z2, z3, z4, z5;  // c1.c0, c0.c2, c0.c1, c1.c2
};
CyclotomicCompressed cyclotomic_compress(const Fp12& a);
CyclotomicCompressed compressed_square(const CyclotomicCompressed& g);
// Recovers the full elements with one shared inversion; false (out unspecified) when a
// denominator is zero, e.g. for the identity, and the caller must not use the compressed form.
bool cyclotomic_decompress(std::span<const CyclotomicCompressed> in, std::span<Fp12> out);

}  // namespace uc::bls12_381::detail
