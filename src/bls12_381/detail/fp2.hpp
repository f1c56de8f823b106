// Fp2 = Fp[u]/(u^2 + 1), elements c0 + c1*u.
#pragma once

#include <optional>

#include "detail/fp.hpp"

namespace uc::bls12_381::detail {

#if defined(UC_BLS12_381_X86_ASM)
// Plain multi-word addition and subtraction (no reduction); preconditions keep them exact.
template <std::size_t N>
inline Limbs<N> limbs_add(const Limbs<N>& a, const Limbs<N>& b) {
  Limbs<N> r{};
  u64 carry = 0;
  for (std::size_t i = 0; i < N; ++i) r[i] = adc(a[i], b[i], carry);
  return r;
}
template <std::size_t N>
inline Limbs<N> limbs_sub(const Limbs<N>& a, const Limbs<N>& b) {
  Limbs<N> r{};
  u64 borrow = 0;
  for (std::size_t i = 0; i < N; ++i) r[i] = sbb(a[i], b[i], borrow);
  return r;
}

constexpr Wide wide_square(const Limbs<6>& a) {
  Wide r{};
  for (std::size_t i = 0; i < 6; ++i) {
    u64 c = 0;
    for (std::size_t j = 0; j < 6; ++j) r[i + j] = mac(r[i + j], a[i], a[j], c);
    r[i + 6] = c;
  }
  return r;
}
inline constexpr Wide p_squared = wide_square(FpParams::modulus);
#endif

struct Fp2 {
  Fp c0, c1;

  static constexpr Fp2 zero() { return Fp2{}; }
  static constexpr Fp2 one() { return Fp2{Fp::one(), Fp::zero()}; }
  [[nodiscard]] constexpr bool is_zero() const { return c0.is_zero() && c1.is_zero(); }
  constexpr bool operator==(const Fp2& o) const { return c0 == o.c0 && c1 == o.c1; }

  friend constexpr Fp2 operator+(const Fp2& a, const Fp2& b) { return {a.c0 + b.c0, a.c1 + b.c1}; }
  friend constexpr Fp2 operator-(const Fp2& a, const Fp2& b) { return {a.c0 - b.c0, a.c1 - b.c1}; }
  constexpr Fp2 operator-() const { return {-c0, -c1}; }
  // Karatsuba: (a0 + a1 u)(b0 + b1 u) = a0 b0 - a1 b1 + ((a0 + a1)(b0 + b1) - a0 b0 - a1 b1) u.
  friend Fp2 operator*(const Fp2& a, const Fp2& b) {
#if defined(UC_BLS12_381_X86_ASM)
    // Lazy reduction: the three products stay 768-bit and only c0 and c1 are reduced.
    // c0 = a0 b0 + (p^2 - a1 b1) and c1 = (a0 + a1)(b0 + b1) - a0 b0 - a1 b1 are both
    // non-negative and below 2 p^2 < p 2^384, as the reduction requires.
    if (fp_use_adx) {
      Wide t0, t1, t2;
      fp_mul_wide_adx(t0, a.c0.l, b.c0.l);
      fp_mul_wide_adx(t1, a.c1.l, b.c1.l);
      fp_mul_wide_adx(t2, limbs_add(a.c0.l, a.c1.l), limbs_add(b.c0.l, b.c1.l));
      Wide w0 = limbs_add(t0, limbs_sub(p_squared, t1));
      Wide w1 = limbs_sub(limbs_sub(t2, t0), t1);
      return {Fp{fp_redc_adx(w0)}, Fp{fp_redc_adx(w1)}};
    }
#endif
    Fp t0 = a.c0 * b.c0;
    Fp t1 = a.c1 * b.c1;
    Fp t2 = (a.c0 + a.c1) * (b.c0 + b.c1);
    return {t0 - t1, t2 - t0 - t1};
  }
  Fp2& operator+=(const Fp2& o) { return *this = *this + o; }
  Fp2& operator-=(const Fp2& o) { return *this = *this - o; }
  Fp2& operator*=(const Fp2& o) { return *this = *this * o; }

  [[nodiscard]] Fp2 mul_fp(const Fp& s) const { return {c0 * s, c1 * s}; }
  // Complex squaring: (a0 + a1 u)^2 = (a0 + a1)(a0 - a1) + 2 a0 a1 u.
  [[nodiscard]] Fp2 square() const { return {(c0 + c1) * (c0 - c1), (c0 * c1).dbl()}; }
  [[nodiscard]] constexpr Fp2 dbl() const { return {c0.dbl(), c1.dbl()}; }
  [[nodiscard]] constexpr Fp2 conjugate() const { return {c0, -c1}; }
  // Multiplication by the non-residue xi = u + 1: (a0 - a1) + (a0 + a1) u.
  [[nodiscard]] constexpr Fp2 mul_by_nonresidue() const { return {c0 - c1, c0 + c1}; }
  // 1/(a0 + a1 u) = (a0 - a1 u)/(a0^2 + a1^2). Zero maps to zero.
  [[nodiscard]] Fp2 inverse() const {
    Fp t = (c0.square() + c1.square()).inverse();
    return {c0 * t, -(c1 * t)};
  }
  [[nodiscard]] Fp2 inverse_vartime() const {
    Fp t = (c0.square() + c1.square()).inverse_vartime();
    return {c0 * t, -(c1 * t)};
  }
  // The Frobenius map a -> a^p is conjugation.
  [[nodiscard]] Fp2 frobenius_map(unsigned k) const { return (k & 1) ? conjugate() : *this; }

  template <std::size_t K>
  [[nodiscard]] Fp2 pow_vartime(const Limbs<K>& e) const {
    Fp2 acc = one();
    for (std::size_t i = K; i-- > 0;) {
      for (int b = 63; b >= 0; --b) {
        acc = acc.square();
        if ((e[i] >> b) & 1) acc = acc * *this;
      }
    }
    return acc;
  }

  [[nodiscard]] std::optional<Fp2> sqrt() const;
  // Larger of the pair (a, -a): compare c1 first, c0 only if c1 is zero.
  [[nodiscard]] bool lexicographically_largest() const {
    if (!c1.is_zero()) return c1.lexicographically_largest();
    return c0.lexicographically_largest();
  }
};

}  // namespace uc::bls12_381::detail
