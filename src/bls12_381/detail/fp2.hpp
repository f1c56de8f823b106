// Fp2 = Fp[u]/(u^2 + 1), elements c0 + c1*u.
#pragma once

#include <cstddef>
#include <optional>

#include "detail/fp.hpp"

namespace uc::bls12_381::detail {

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

#if !defined(UC_BLS12_381_X86_ASM)
using Wide = Limbs<12>;
#endif

// Lazy reduction (Aranha, Karabina, Longa, Gebotys, Lopez, "Faster explicit formulas for
// computing pairings over ordinary curves", EUROCRYPT 2011): sums of products are formed on
// 768-bit integers and reduced once. A Wide value here is a signed (two's complement) integer
// congruent to the wanted value times 2^384 mod p; sums and differences are plain multi-word
// operations. Each formula keeps |w| below 8 p^2 (the bounds are derived where the values are
// formed, for coefficients below p), so adding p 2^384 (about 9.8 p^2) to a negative w gives
// the range [0, p 2^384) that the Montgomery reduction needs.

// a * b as a 768-bit integer, for a, b < 2^384 (portable schoolbook).
constexpr Wide wide_mul_portable(const Limbs<6>& a, const Limbs<6>& b) {
  Wide r{};
  for (std::size_t i = 0; i < 6; ++i) {
    u64 c = 0;
    for (std::size_t j = 0; j < 6; ++j) r[i + j] = mac(r[i + j], a[i], b[j], c);
    r[i + 6] = c;
  }
  return r;
}

// Montgomery reduction w 2^-384 mod p for 0 <= w < p 2^384 (portable): the six rounds add
// q p 2^(64 i) to clear the low half; the total stays below 2 p 2^384, so the upper half is
// below 2p and one conditional subtraction finishes.
constexpr Limbs<6> redc_portable(Wide t) {
  constexpr const Limbs<6>& m = FpParams::modulus;
  u64 hi_carry = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    const u64 q = t[i] * FpMont::inv;
    u64 c = 0;
    for (std::size_t j = 0; j < 6; ++j) t[i + j] = mac(t[i + j], q, m[j], c);
    u128 s = static_cast<u128>(t[i + 6]) + c + hi_carry;
    t[i + 6] = static_cast<u64>(s);
    hi_carry = static_cast<u64>(s >> 64);
  }
  return FpMont::reduce_once(Limbs<6>{t[6], t[7], t[8], t[9], t[10], t[11]});
}

[[gnu::noinline]] Limbs<6> wide_redc_portable(const Wide& w);
[[gnu::noinline]] void wide_products_portable(Wide& t0, Wide& t1, Wide& t2, const Limbs<6>& a0,
                                              const Limbs<6>& b0, const Limbs<6>& a1,
                                              const Limbs<6>& b1, const Limbs<6>& a2,
                                              const Limbs<6>& b2);
[[gnu::noinline]] void wide_products_portable(Wide& t0, Wide& t1, const Limbs<6>& a0,
                                              const Limbs<6>& b0, const Limbs<6>& a1,
                                              const Limbs<6>& b1);

// w 2^-384 mod p for a signed w with -p 2^384 <= w < p 2^384: p is added to the upper half
// of a negative w.
__attribute__((always_inline)) inline Limbs<6> wide_redc(const Wide& w) {
#if defined(UC_BLS12_381_X86_ASM)
  if (fp_use_adx) {
    Limbs<6> upper;
    wide_upper_signed_x86(upper, w);
    return fp_redc_split_adx(w, upper);
  }
#endif
  return wide_redc_portable(w);
}

// The wide values are passed by reference and written in place: copying them as arrays of
// words just after they were stored word by word stalls on store forwarding.
__attribute__((always_inline)) inline void wide_add(Wide& out, const Wide& a, const Wide& b) {
#if defined(UC_BLS12_381_X86_ASM)
  wide_add_x86(out, a, b);
#else
  u64 carry = 0;
  for (std::size_t i = 0; i < 12; ++i) out[i] = adc(a[i], b[i], carry);
#endif
}

__attribute__((always_inline)) inline void wide_sub(Wide& out, const Wide& a, const Wide& b) {
#if defined(UC_BLS12_381_X86_ASM)
  wide_sub_x86(out, a, b);
#else
  u64 borrow = 0;
  for (std::size_t i = 0; i < 12; ++i) out[i] = sbb(a[i], b[i], borrow);
#endif
}

// An Fp2 element as two unreduced Wide coefficients.
struct Fp2W {
  Wide c0, c1;
};

__attribute__((always_inline)) inline void add(Fp2W& o, const Fp2W& a, const Fp2W& b) {
  wide_add(o.c0, a.c0, b.c0);
  wide_add(o.c1, a.c1, b.c1);
}
__attribute__((always_inline)) inline void sub(Fp2W& o, const Fp2W& a, const Fp2W& b) {
  wide_sub(o.c0, a.c0, b.c0);
  wide_sub(o.c1, a.c1, b.c1);
}
// o = x + xi a with xi = u + 1; o may be x but not a.
__attribute__((always_inline)) inline void add_mul_by_nonresidue(Fp2W& o, const Fp2W& x, const Fp2W& a) {
  wide_add(o.c1, x.c1, a.c0);
  wide_add(o.c1, o.c1, a.c1);
  wide_add(o.c0, x.c0, a.c0);
  wide_sub(o.c0, o.c0, a.c1);
}

// Sums and differences in Fp, always inlined: called out of line they cost a call and a
// result returned through memory, more than the few instructions they are.
__attribute__((always_inline)) constexpr Fp fp_add_inline(const Fp& a, const Fp& b) {
#if defined(UC_BLS12_381_X86_ASM)
  if !consteval {
    return Fp{fp_add_x86(a.l, b.l)};
  }
#endif
  return a + b;
}
__attribute__((always_inline)) constexpr Fp fp_sub_inline(const Fp& a, const Fp& b) {
#if defined(UC_BLS12_381_X86_ASM)
  if !consteval {
    return Fp{fp_sub_x86(a.l, b.l)};
  }
#endif
  return a - b;
}
__attribute__((always_inline)) inline Fp fp_mul_inline(const Fp& a, const Fp& b) {
#if defined(UC_BLS12_381_X86_ASM)
  if (fp_use_adx) return Fp{fp_mul_adx(a.l, b.l)};
#endif
  return a * b;
}

struct Fp2 {
  Fp c0, c1;

  static constexpr Fp2 zero() { return Fp2{}; }
  static constexpr Fp2 one() { return Fp2{Fp::one(), Fp::zero()}; }
  [[nodiscard]] constexpr bool is_zero() const { return c0.is_zero() && c1.is_zero(); }
  constexpr bool operator==(const Fp2& o) const { return c0 == o.c0 && c1 == o.c1; }

  __attribute__((always_inline)) friend constexpr Fp2 operator+(const Fp2& a, const Fp2& b) {
    return {fp_add_inline(a.c0, b.c0), fp_add_inline(a.c1, b.c1)};
  }
  __attribute__((always_inline)) friend constexpr Fp2 operator-(const Fp2& a, const Fp2& b) {
    return {fp_sub_inline(a.c0, b.c0), fp_sub_inline(a.c1, b.c1)};
  }
  __attribute__((always_inline)) constexpr Fp2 operator-() const {
    return {fp_sub_inline(Fp{}, c0), fp_sub_inline(Fp{}, c1)};
  }
  // Karatsuba: (a0 + a1 u)(b0 + b1 u) = a0 b0 - a1 b1 + ((a0 + a1)(b0 + b1) - a0 b0 - a1 b1) u,
  // three 768-bit products, unreduced. For coefficients below p the result has
  // -p^2 < c0 < p^2 and 0 <= c1 < 2 p^2.
  __attribute__((always_inline)) friend void mul_wide(Fp2W& r, const Fp2& a, const Fp2& b) {
    Wide t0, t1;
    // Sums below 2p; their product below 4p^2.
    const Limbs<6> sa = limbs_add(a.c0.l, a.c1.l), sb = limbs_add(b.c0.l, b.c1.l);
#if defined(UC_BLS12_381_X86_ASM)
    if (fp_use_adx) {
      fp_mul_wide_adx(t0, a.c0.l, b.c0.l);
      fp_mul_wide_adx(t1, a.c1.l, b.c1.l);
      fp_mul_wide_adx(r.c1, sa, sb);
    } else
#endif
    {
      wide_products_portable(t0, t1, r.c1, a.c0.l, b.c0.l, a.c1.l, b.c1.l, sa, sb);
    }
    // a0 b1 + a1 b0 < 2 p^2 exactly, and a0 b0 - a1 b1 signed.
    wide_sub(r.c1, r.c1, t0);
    wide_sub(r.c1, r.c1, t1);
    wide_sub(r.c0, t0, t1);
  }
  // (a0 + a1 u)^2 = (a0 + a1)(a0 - a1) + 2 a0 a1 u, two products, unreduced; both
  // coefficients in [0, 2 p^2).
  __attribute__((always_inline)) friend void square_wide(Fp2W& r, const Fp2& a) {
    const Limbs<6> s = limbs_add(a.c0.l, a.c1.l), d = (a.c0 - a.c1).l, twice = limbs_add(a.c0.l, a.c0.l);
#if defined(UC_BLS12_381_X86_ASM)
    if (fp_use_adx) {
      fp_mul_wide_adx(r.c0, s, d);
      fp_mul_wide_adx(r.c1, twice, a.c1.l);
      return;
    }
#endif
    wide_products_portable(r.c0, r.c1, s, d, twice, a.c1.l);
  }
  __attribute__((always_inline)) friend void reduce(Fp2& o, const Fp2W& a) {
    o.c0.l = wide_redc(a.c0);
    o.c1.l = wide_redc(a.c1);
  }
  friend Fp2 operator*(const Fp2& a, const Fp2& b) {
#if defined(UC_BLS12_381_X86_ASM)
    // Two sums of two products, each reduced once as it is formed: 216 products against the
    // 180 of Karatsuba with lazy reduction, but no 768-bit value goes through memory, which
    // costs more than the products saved.
    if (fp_use_adx) {
      const Limbs<6> neg_a1 = (-a.c1).l;
      return Fp2{Fp{fp_mul_sum2_adx(a.c0.l, neg_a1, b.c0.l, b.c1.l)},
                 Fp{fp_mul_sum2_swapped_adx(a.c0.l, a.c1.l, b.c0.l, b.c1.l)}};
    }
#endif
    Fp2W w;
    mul_wide(w, a, b);
    Fp2 r;
    reduce(r, w);
    return r;
  }
  Fp2& operator+=(const Fp2& o) { return *this = *this + o; }
  Fp2& operator-=(const Fp2& o) { return *this = *this - o; }
  Fp2& operator*=(const Fp2& o) { return *this = *this * o; }

  [[nodiscard]] Fp2 mul_fp(const Fp& s) const { return {fp_mul_inline(c0, s), fp_mul_inline(c1, s)}; }
  // Complex squaring: (a0 + a1 u)^2 = (a0 + a1)(a0 - a1) + 2 a0 a1 u.
  [[nodiscard]] Fp2 square() const {
    const Fp m = fp_mul_inline(c0, c1);
    return {fp_mul_inline(fp_add_inline(c0, c1), fp_sub_inline(c0, c1)), fp_add_inline(m, m)};
  }
  [[nodiscard]] __attribute__((always_inline)) constexpr Fp2 dbl() const {
    return {fp_add_inline(c0, c0), fp_add_inline(c1, c1)};
  }
  [[nodiscard]] __attribute__((always_inline)) constexpr Fp2 conjugate() const { return {c0, fp_sub_inline(Fp{}, c1)}; }
  // Multiplication by the non-residue xi = u + 1: (a0 - a1) + (a0 + a1) u.
  [[nodiscard]] __attribute__((always_inline)) constexpr Fp2 mul_by_nonresidue() const {
    return {fp_sub_inline(c0, c1), fp_add_inline(c0, c1)};
  }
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


// The two-product kernels read the second coefficient right after the first.
static_assert(sizeof(Fp2) == 96 && offsetof(Fp2, c1) == 48);

}  // namespace uc::bls12_381::detail
