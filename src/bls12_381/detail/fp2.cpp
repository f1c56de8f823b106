// Square roots in Fp2.
#include "detail/fp2.hpp"

namespace uc::bls12_381::detail {

namespace {
constexpr Limbs<6> p_minus_3_div_4 = limbs_shr(limbs_sub_small(FpParams::modulus, 3), 2);
constexpr Limbs<6> p_minus_1_div_2 = limbs_shr(limbs_sub_small(FpParams::modulus, 1), 1);
}  // namespace

// Algorithm 9 of Adj and Rodriguez-Henriquez, "Square root computation over even extension
// fields" (eprint 2012/685), for q = p = 3 mod 4. The candidate is verified at the end, so a
// non-square yields nothing.
std::optional<Fp2> Fp2::sqrt() const {
  if (is_zero()) return Fp2::zero();
  Fp2 a1 = pow_vartime(p_minus_3_div_4);
  Fp2 alpha = a1.square() * *this;
  Fp2 x0 = a1 * *this;
  Fp2 minus_one = -Fp2::one();
  Fp2 x;
  if (alpha == minus_one) {
    // i * x0 with i = u.
    x = Fp2{-x0.c1, x0.c0};
  } else {
    Fp2 b = (Fp2::one() + alpha).pow_vartime(p_minus_1_div_2);
    x = b * x0;
  }
  if (x.square() == *this) return x;
  return std::nullopt;
}

}  // namespace uc::bls12_381::detail
