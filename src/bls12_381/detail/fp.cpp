// Inversion, square roots and byte conversions of Fp.
#include "detail/fp.hpp"
#include "detail/safegcd.hpp"

namespace uc::bls12_381::detail {

namespace {
constexpr Limbs<6> p_minus_2 = limbs_sub_small(FpParams::modulus, 2);
constexpr Limbs<6> p_plus_1_div_4 = limbs_shr(limbs_add_small(FpParams::modulus, 1), 2);
constexpr Limbs<6> p_minus_1_div_2 = limbs_shr(limbs_sub_small(FpParams::modulus, 1), 1);
}  // namespace

using FpGcd = SafeGcd<FpParams>;
static_assert(FpGcd::K == 7 && FpGcd::batches == 18);

// Divsteps starting from e = R^2 give (a R)^-1 R^2 = a^-1 R directly.
Fp Fp::inverse() const { return Fp{FpGcd::inverse_ct(l, FpMont::r2)}; }

Fp Fp::inverse_vartime() const {
  if (is_zero()) return Fp::zero();
  return Fp{FpGcd::inverse_vartime(l, FpMont::r2)};
}

Fp Fp::inverse_fermat() const { return pow_vartime(p_minus_2); }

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
