// The Montgomery product in Fr, for the inline Scalar::operator* of the library's header: out
// of line, a chain of products (a = a * b) pays for each link a return slot in memory and a
// copy of it, about a tenth of the product. Nothing here is part of the library's interface.
//
// Includers are compiled without SLP vectorisation (the library's build sets it for them): it
// would pair the four result words into 16-byte stores through vector registers, which adds
// their latency to every link of a chain of products.
#pragma once

#include "uc/bls12_381/detail/words.hpp"

namespace uc::bls12_381::detail {

struct FrParams {
  static constexpr std::size_t n = 4;
  static constexpr Limbs<4> modulus = {0xffffffff00000001, 0x53bda402fffe5bfe,
                                       0x3339d80809a1d805, 0x73eda753299d7d48};
  // -1/r mod 2^64 (fr.hpp checks it against the one the Montgomery code derives).
  static constexpr u64 inv = 0xfffffffeffffffff;
};

}  // namespace uc::bls12_381::detail

#if defined(UC_BLS12_381_X86_ASM)
#include "uc/bls12_381/detail/fr_adx.hpp"
#endif

namespace uc::bls12_381::detail {

// The portable product stays out of line (scalar.cpp), so that the registers it needs are not
// saved and restored around the assembly path of every caller.
[[gnu::noinline]] Limbs<4> fr_mul_portable(const Limbs<4>& a, const Limbs<4>& b);

// Takes the BMI2/ADX path under the same switch as Fp; inlined so that the caller's result
// words come straight from the registers.
__attribute__((always_inline)) inline Limbs<4> fr_mul(const Limbs<4>& a, const Limbs<4>& b) {
#if defined(UC_BLS12_381_X86_ASM)
  if (fp_use_adx) return fr_mul_adx(a, b);
#endif
  return fr_mul_portable(a, b);
}

}  // namespace uc::bls12_381::detail
