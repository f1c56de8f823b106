// Square roots in Fp2.
#include "detail/fp2.hpp"

namespace uc::bls12_381::detail {

// The portable halves stay out of line so that the assembly paths keep a small frame.
void wide_products_portable(Wide& t0, Wide& t1, Wide& t2, const Limbs<6>& a0,
                                              const Limbs<6>& b0, const Limbs<6>& a1,
                                              const Limbs<6>& b1, const Limbs<6>& a2,
                                              const Limbs<6>& b2) {
  t0 = wide_mul_portable(a0, b0);
  t1 = wide_mul_portable(a1, b1);
  t2 = wide_mul_portable(a2, b2);
}
void wide_products_portable(Wide& t0, Wide& t1, const Limbs<6>& a0,
                                              const Limbs<6>& b0, const Limbs<6>& a1,
                                              const Limbs<6>& b1) {
  t0 = wide_mul_portable(a0, b0);
  t1 = wide_mul_portable(a1, b1);
}

Limbs<6> wide_redc_portable(const Wide& w) {
  constexpr const Limbs<6>& m = FpParams::modulus;
  Wide t = w;
  const u64 mask = ~(t[11] >> 63) + 1;  // all ones when w < 0
  u64 carry = 0;
  for (std::size_t i = 0; i < 6; ++i) t[6 + i] = adc(t[6 + i], m[i] & mask, carry);
  return redc_portable(t);
}

namespace {
// 1/2 = (p + 1)/2.
constexpr Fp half = Fp::from_canonical(limbs_shr(limbs_add_small(FpParams::modulus, 1), 1));
}  // namespace

// Square root through the norm (see e.g. Scott, "Implementing cryptographic pairings",
// 2007, and Adj, Rodriguez-Henriquez, eprint 2012/685, section 5.3): for a = a0 + a1 u with
// a1 != 0, a is a square exactly when its norm n = a0^2 + a1^2 is a square in Fp; with
// s = sqrt(n) and t = (a0 + s)/2, a root is x0 + x1 u with x0^2 = t, x1 = a1/(2 x0). One
// power c = t^((p-3)/4) gives both sqrt(t) = c t and 1/sqrt(t) = c when t is a square
// (c^2 t = 1); otherwise c^2 t = -1, (a0 - s)/2 is the square and the root is
// -a1 c / 2 + c t u. Two exponentiations in Fp in all; the candidate is verified at the end.
std::optional<Fp2> Fp2::sqrt() const {
  if (c1.is_zero()) {
    if (auto s = c0.sqrt()) return Fp2{*s, Fp::zero()};
    // -1 is not a square mod p = 3 mod 4, so -a0 is: sqrt(a0) = u sqrt(-a0).
    if (auto s = (-c0).sqrt()) return Fp2{Fp::zero(), *s};
    return std::nullopt;
  }
  auto s = (c0.square() + c1.square()).sqrt();
  if (!s) return std::nullopt;
  Fp t = (c0 + *s) * half;
  Fp c = t.pow_p_minus_3_div_4();
  Fp ct = c * t;
  Fp h = c1 * c * half;
  Fp2 x = (ct * c == Fp::one()) ? Fp2{ct, h} : Fp2{-h, ct};
  if (x.square() == *this) return x;
  return std::nullopt;
}

}  // namespace uc::bls12_381::detail
