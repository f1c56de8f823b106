// The base field Fp of BLS12-381, p = 0x1a0111ea...ffffaaab (381 bits), six 64-bit limbs.
// Invariant: an Fp holds its value in Montgomery form (a * 2^384 mod p), fully reduced.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "detail/mont.hpp"

namespace uc::bls12_381::detail {

struct FpParams {
  static constexpr std::size_t n = 6;
  static constexpr Limbs<6> modulus = {0xb9feffffffffaaab, 0x1eabfffeb153ffff,
                                       0x6730d2a0f6b0f624, 0x64774b84f38512bf,
                                       0x4b1ba7b6434bacd7, 0x1a0111ea397fe69a};
};
using FpMont = Mont<FpParams>;

struct Fp {
  Limbs<6> l{};

  static constexpr Fp zero() { return Fp{}; }
  static constexpr Fp one() { return Fp{FpMont::r1}; }
  static constexpr Fp from_u64(u64 v) { return Fp{FpMont::to_mont(Limbs<6>{v, 0, 0, 0, 0, 0})}; }
  // Precondition: a < p.
  static constexpr Fp from_canonical(const Limbs<6>& a) { return Fp{FpMont::to_mont(a)}; }
  [[nodiscard]] constexpr Limbs<6> to_canonical() const { return FpMont::from_mont(l); }

  [[nodiscard]] constexpr bool is_zero() const { return limbs_is_zero(l); }
  constexpr bool operator==(const Fp& o) const { return l == o.l; }

  friend constexpr Fp operator+(const Fp& a, const Fp& b);
  friend constexpr Fp operator-(const Fp& a, const Fp& b);
  friend Fp operator*(const Fp& a, const Fp& b);
  constexpr Fp operator-() const { return Fp{} - *this; }
  Fp& operator+=(const Fp& o) { return *this = *this + o; }
  Fp& operator-=(const Fp& o) { return *this = *this - o; }
  Fp& operator*=(const Fp& o) { return *this = *this * o; }

  [[nodiscard]] Fp square() const;
  [[nodiscard]] constexpr Fp dbl() const { return *this + *this; }
  // Zero maps to zero. Constant time (Bernstein-Yang divsteps, fixed count).
  [[nodiscard]] Fp inverse() const;
  // The same value; the running time depends on the value (for public values only).
  [[nodiscard]] Fp inverse_vartime() const;
  // a^(p-2), the reference for the tests.
  [[nodiscard]] Fp inverse_fermat() const;
  // a^((p-3)/4) by a fixed addition chain: the same squarings and products for every value.
  // c = a^((p-3)/4) gives the root candidate c a = a^((p+1)/4) and the test c^2 a = a^((p-1)/2).
  [[nodiscard]] Fp pow_p_minus_3_div_4() const;
  // A square root when one exists (p = 3 mod 4: a^((p+1)/4)).
  [[nodiscard]] std::optional<Fp> sqrt() const;
  [[nodiscard]] bool is_square() const;
  // The canonical value is larger than that of its negation (i.e. above (p-1)/2).
  [[nodiscard]] bool lexicographically_largest() const;

  // a^e for a public exponent, sliding windows of up to 5 bits.
  template <std::size_t K>
  [[nodiscard]] Fp pow_vartime(const Limbs<K>& e) const;

  // 48-byte big-endian canonical form; from_bytes rejects values >= p.
  [[nodiscard]] std::array<std::uint8_t, 48> to_bytes_be() const;
  static std::optional<Fp> from_bytes_be(const std::uint8_t* b48);
};

}  // namespace uc::bls12_381::detail

// UC_BLS12_381_X86_ASM and the switch fp_use_adx come from words.hpp.
#if defined(UC_BLS12_381_X86_ASM)
#include "detail/fp_adx.hpp"
#endif

namespace uc::bls12_381::detail {

constexpr Fp operator+(const Fp& a, const Fp& b) {
#if defined(UC_BLS12_381_X86_ASM)
  if !consteval {
    return Fp{fp_add_x86(a.l, b.l)};
  }
#endif
  return Fp{FpMont::add(a.l, b.l)};
}

constexpr Fp operator-(const Fp& a, const Fp& b) {
#if defined(UC_BLS12_381_X86_ASM)
  if !consteval {
    return Fp{fp_sub_x86(a.l, b.l)};
  }
#endif
  return Fp{FpMont::sub(a.l, b.l)};
}

// The portable products stay out of line, so that a caller of the assembly path neither saves
// the registers they need nor carries their stack frame.
[[gnu::noinline]] inline Fp fp_mul_portable(const Fp& a, const Fp& b) { return Fp{FpMont::mul(a.l, b.l)}; }

// Inlined: out of line, the product's words went through the return slot and a copy, whose
// wide loads of words just stored one by one wait for the stores to retire; in a chain of
// products that cost about 15% of each.
__attribute__((always_inline)) inline Fp operator*(const Fp& a, const Fp& b) {
#if defined(UC_BLS12_381_X86_ASM)
  if (fp_use_adx) return Fp{fp_mul_adx(a.l, b.l)};
#endif
  return fp_mul_portable(a, b);
}

__attribute__((always_inline)) inline Fp Fp::square() const {
#if defined(UC_BLS12_381_X86_ASM)
  if (fp_use_adx) return Fp{fp_sqr_adx(l)};
#endif
  return fp_mul_portable(*this, *this);
}

template <std::size_t K>
Fp Fp::pow_vartime(const Limbs<K>& e) const {
  auto bit = [&e](int i) { return static_cast<unsigned>((e[static_cast<std::size_t>(i) / 64] >> (i % 64)) & 1); };
  int i = static_cast<int>(64 * K) - 1;
  while (i >= 0 && bit(i) == 0) --i;
  if (i < 0) return one();
  // Odd powers a, a^3, ..., a^31; each window is an odd 1..5-bit piece of the exponent.
  Fp odd[16];
  odd[0] = *this;
  const Fp a2 = square();
  for (int k = 1; k < 16; ++k) odd[k] = odd[k - 1] * a2;
  Fp acc;
  bool started = false;
  while (i >= 0) {
    if (bit(i) == 0) {
      acc = acc.square();
      --i;
      continue;
    }
    int j = i > 4 ? i - 4 : 0;
    while (bit(j) == 0) ++j;
    unsigned w = 0;
    for (int b = i; b >= j; --b) w = (w << 1) | bit(b);
    if (started) {
      for (int b = i; b >= j; --b) acc = acc.square();
      acc = acc * odd[w >> 1];
    } else {
      acc = odd[w >> 1];
      started = true;
    }
    i = j - 1;
  }
  return acc;
}

}  // namespace uc::bls12_381::detail
