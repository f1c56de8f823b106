// Inversion, square roots and byte conversions of Fp.
#include "detail/fp.hpp"

namespace uc::bls12_381::detail {

namespace {
constexpr Limbs<6> p_minus_2 = limbs_sub_small(FpParams::modulus, 2);
constexpr Limbs<6> p_plus_1_div_4 = limbs_shr(limbs_add_small(FpParams::modulus, 1), 2);
constexpr Limbs<6> p_minus_1_div_2 = limbs_shr(limbs_sub_small(FpParams::modulus, 1), 1);
}  // namespace

// Fermat: a^(p-2), constant time.
Fp Fp::inverse() const { return pow_vartime(p_minus_2); }

namespace {
using L6 = Limbs<6>;
inline bool is_even(const L6& a) { return (a[0] & 1) == 0; }
inline bool is_one(const L6& a) {
  return a[0] == 1 && (a[1] | a[2] | a[3] | a[4] | a[5]) == 0;
}
inline void shr1(L6& a) {
  for (std::size_t i = 0; i < 5; ++i) a[i] = (a[i] >> 1) | (a[i + 1] << 63);
  a[5] >>= 1;
}
inline void sub_in_place(L6& a, const L6& b) {
  u64 borrow = 0;
  for (std::size_t i = 0; i < 6; ++i) a[i] = sbb(a[i], b[i], borrow);
}
// x / 2 mod p for x < p.
inline void half_mod_p(L6& x) {
  if (is_even(x)) {
    shr1(x);
    return;
  }
  u64 carry = 0;
  for (std::size_t i = 0; i < 6; ++i) x[i] = adc(x[i], FpParams::modulus[i], carry);
  // x + p < 2^382: no bit is lost.
  shr1(x);
}
constexpr L6 r_cubed = FpMont::pow2_mod(3 * 384);
}  // namespace

// Binary extended Euclid on the Montgomery representative: for y = a R it finds y^-1 = a^-1
// R^-1, and one Montgomery multiplication by R^3 brings that to a^-1 R.
Fp Fp::inverse_vartime() const {
  if (is_zero()) return Fp::zero();
  L6 u = l, v = FpParams::modulus;
  L6 x1{1, 0, 0, 0, 0, 0}, x2{};
  while (!is_one(u) && !is_one(v)) {
    while (is_even(u)) {
      shr1(u);
      half_mod_p(x1);
    }
    while (is_even(v)) {
      shr1(v);
      half_mod_p(x2);
    }
    if (limbs_geq(u, v)) {
      sub_in_place(u, v);
      x1 = FpMont::sub(x1, x2);
    } else {
      sub_in_place(v, u);
      x2 = FpMont::sub(x2, x1);
    }
  }
  return Fp{is_one(u) ? x1 : x2} * Fp{r_cubed};
}

std::optional<Fp> Fp::sqrt() const {
  Fp s = pow_vartime(p_plus_1_div_4);
  if (s.square() == *this) return s;
  return std::nullopt;
}

bool Fp::is_square() const {
  Fp e = pow_vartime(p_minus_1_div_2);
  return e.is_zero() || e == one();
}

bool Fp::lexicographically_largest() const {
  Limbs<6> c = to_canonical();
  // c > (p-1)/2  <=>  c >= (p+1)/2
  return limbs_geq(c, limbs_add_small(p_minus_1_div_2, 1));
}

std::array<std::uint8_t, 48> Fp::to_bytes_be() const {
  Limbs<6> c = to_canonical();
  std::array<std::uint8_t, 48> out{};
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 8; ++j) out[47 - (8 * i + j)] = static_cast<std::uint8_t>(c[i] >> (8 * j));
  }
  return out;
}

std::optional<Fp> Fp::from_bytes_be(const std::uint8_t* b) {
  Limbs<6> c{};
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 8; ++j) c[i] |= static_cast<u64>(b[47 - (8 * i + j)]) << (8 * j);
  }
  // Reject before the Montgomery conversion: a value >= p would reduce silently and two
  // encodings would decode to the same element.
  if (limbs_geq(c, FpParams::modulus)) return std::nullopt;
  return from_canonical(c);
}

}  // namespace uc::bls12_381::detail
