// The scalar field Fr, r = 0x73eda753...00000001 (255 bits), four 64-bit limbs, Montgomery form.
#pragma once

#include "detail/fp.hpp"
#include "detail/mont.hpp"

namespace uc::bls12_381::detail {

struct FrParams {
  static constexpr std::size_t n = 4;
  static constexpr Limbs<4> modulus = {0xffffffff00000001, 0x53bda402fffe5bfe,
                                       0x3339d80809a1d805, 0x73eda753299d7d48};
};
using FrMont = Mont<FrParams>;

}  // namespace uc::bls12_381::detail

// Same build conditions as the Fp assembly (fp.hpp defines the macro).
#if defined(UC_BLS12_381_X86_ASM)
#include "detail/fr_adx.hpp"
#endif

namespace uc::bls12_381::detail {

// Montgomery product in Fr; takes the BMI2/ADX path under the same switch as Fp.
inline Limbs<4> fr_mul(const Limbs<4>& a, const Limbs<4>& b) {
#if defined(UC_BLS12_381_X86_ASM)
  if (fp_use_adx) return fr_mul_adx(a, b);
#endif
  return FrMont::mul(a, b);
}

}  // namespace uc::bls12_381::detail
