// Montgomery arithmetic on N 64-bit limbs (little-endian) for an odd modulus m < 2^(64N-2).
// Values are kept fully reduced in [0, m), so equal elements have equal limbs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "uc/bls12_381/detail/words.hpp"

namespace uc::bls12_381::detail {

// u64 and Limbs come from words.hpp.
__extension__ typedef unsigned __int128 u128;

// The intrinsics keep the carry in the flags, so chains compile to adc/sbb sequences.
constexpr u64 adc(u64 a, u64 b, u64& carry) {
#if defined(__x86_64__)
  if !consteval {
    unsigned long long out;
    carry = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &out);
    return out;
  }
#endif
  u128 t = static_cast<u128>(a) + b + carry;
  carry = static_cast<u64>(t >> 64);
  return static_cast<u64>(t);
}

constexpr u64 sbb(u64 a, u64 b, u64& borrow) {
#if defined(__x86_64__)
  if !consteval {
    unsigned long long out;
    borrow = _subborrow_u64(static_cast<unsigned char>(borrow), a, b, &out);
    return out;
  }
#endif
  u128 t = static_cast<u128>(a) - b - borrow;
  borrow = static_cast<u64>(t >> 64) & 1;
  return static_cast<u64>(t);
}

// a + b * c + carry, high word back into carry.
constexpr u64 mac(u64 a, u64 b, u64 c, u64& carry) {
  u128 t = static_cast<u128>(b) * c + a + carry;
  carry = static_cast<u64>(t >> 64);
  return static_cast<u64>(t);
}

template <std::size_t N>
constexpr bool limbs_geq(const Limbs<N>& a, const Limbs<N>& b) {
  for (std::size_t i = N; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return true;
}

template <std::size_t N>
constexpr bool limbs_is_zero(const Limbs<N>& a) {
  u64 acc = 0;
  for (u64 w : a) acc |= w;
  return acc == 0;
}

// Exponent helpers on plain integers (compile time).
template <std::size_t N>
constexpr Limbs<N> limbs_sub_small(Limbs<N> a, u64 s) {
  u64 borrow = 0;
  a[0] = sbb(a[0], s, borrow);
  for (std::size_t i = 1; i < N; ++i) a[i] = sbb(a[i], 0, borrow);
  return a;
}

template <std::size_t N>
constexpr Limbs<N> limbs_add_small(Limbs<N> a, u64 s) {
  u64 carry = 0;
  a[0] = adc(a[0], s, carry);
  for (std::size_t i = 1; i < N; ++i) a[i] = adc(a[i], 0, carry);
  return a;
}

template <std::size_t N>
constexpr Limbs<N> limbs_shr(Limbs<N> a, unsigned s) {
  for (std::size_t i = 0; i < N; ++i) {
    a[i] = (a[i] >> s) | (i + 1 < N && s ? a[i + 1] << (64 - s) : 0);
  }
  return a;
}

// Division by a small odd or even divisor; precondition: exact or floor wanted.
template <std::size_t N>
constexpr Limbs<N> limbs_div_small(Limbs<N> a, u64 d) {
  u128 rem = 0;
  for (std::size_t i = N; i-- > 0;) {
    u128 cur = (rem << 64) | a[i];
    a[i] = static_cast<u64>(cur / d);
    rem = cur % d;
  }
  return a;
}

template <class P>
struct Mont {
  static constexpr std::size_t n = P::n;
  using L = Limbs<n>;
  static constexpr L m = P::modulus;

  // -m^-1 mod 2^64 by Newton iteration (each step doubles the correct low bits).
  static constexpr u64 compute_inv() {
    u64 x = 1;
    for (int i = 0; i < 7; ++i) x *= 2 - m[0] * x;
    return ~x + 1;
  }
  static constexpr u64 inv = compute_inv();

  // t mod m for t < 2m, without branches.
  static constexpr L reduce_once(const L& t) {
    L s{};
    u64 borrow = 0;
    for (std::size_t i = 0; i < n; ++i) s[i] = sbb(t[i], m[i], borrow);
    const u64 keep = ~borrow + 1;  // all ones when t < m
    for (std::size_t i = 0; i < n; ++i) s[i] = (t[i] & keep) | (s[i] & ~keep);
    return s;
  }

  static constexpr L add_plain(const L& a, const L& b) {
    L t{};
    u64 carry = 0;
    // m < 2^(64n-2), so the sum never carries out.
    for (std::size_t i = 0; i < n; ++i) t[i] = adc(a[i], b[i], carry);
    return reduce_once(t);
  }

  // 2^(64n*k) mod m by doubling, for k = 1 (R) and 2 (R^2).
  static constexpr L pow2_mod(unsigned bits) {
    L one{};
    one[0] = 1;
    L x = one;
    for (unsigned i = 0; i < bits; ++i) x = add_plain(x, x);
    return x;
  }
  static constexpr L r1 = pow2_mod(64 * n);
  static constexpr L r2 = pow2_mod(128 * n);

  static constexpr L add(const L& a, const L& b) { return add_plain(a, b); }

  static constexpr L sub(const L& a, const L& b) {
    L t{};
    u64 borrow = 0;
    for (std::size_t i = 0; i < n; ++i) t[i] = sbb(a[i], b[i], borrow);
    // Add m back when the subtraction wrapped; the mask keeps this branch-free.
    u64 mask = ~borrow + 1;
    u64 carry = 0;
    for (std::size_t i = 0; i < n; ++i) t[i] = adc(t[i], m[i] & mask, carry);
    return t;
  }

  static constexpr L neg(const L& a) {
    L z{};
    return sub(z, a);
  }

  // CIOS Montgomery multiplication: a * b * 2^(-64n) mod m.
  static constexpr L mul(const L& a, const L& b) {
    u64 t[n + 2] = {};
    for (std::size_t i = 0; i < n; ++i) {
      u64 c = 0;
      for (std::size_t j = 0; j < n; ++j) t[j] = mac(t[j], a[j], b[i], c);
      u128 s = static_cast<u128>(t[n]) + c;
      t[n] = static_cast<u64>(s);
      t[n + 1] = static_cast<u64>(s >> 64);
      u64 q = t[0] * inv;
      c = 0;
      (void)mac(t[0], m[0], q, c);
      for (std::size_t j = 1; j < n; ++j) t[j - 1] = mac(t[j], m[j], q, c);
      s = static_cast<u128>(t[n]) + c;
      t[n - 1] = static_cast<u64>(s);
      t[n] = t[n + 1] + static_cast<u64>(s >> 64);
    }
    // m < 2^(64n-2) keeps the result below 2m, so t[n] is zero here.
    L r{};
    for (std::size_t i = 0; i < n; ++i) r[i] = t[i];
    return reduce_once(r);
  }

  static constexpr L to_mont(const L& a) { return mul(a, r2); }
  static constexpr L from_mont(const L& a) {
    L one{};
    one[0] = 1;
    return mul(a, one);
  }

  // a^e for a public exponent e (plain integer, little-endian limbs).
  template <std::size_t K>
  static constexpr L pow(const L& a, const Limbs<K>& e) {
    L acc = r1;
    for (std::size_t i = K; i-- > 0;) {
      for (int b = 63; b >= 0; --b) {
        acc = mul(acc, acc);
        if ((e[i] >> b) & 1) acc = mul(acc, a);
      }
    }
    return acc;
  }
};

}  // namespace uc::bls12_381::detail
