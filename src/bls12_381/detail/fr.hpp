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

// Montgomery product in Fr; takes the BMI2/ADX path under the same switch as Fp. Inlined so
// that the caller's result words come straight from the registers.
// The portable product stays out of line, so that the registers it needs are not saved and
// restored around the assembly path of every caller.
[[gnu::noinline]] inline Limbs<4> fr_mul_portable(const Limbs<4>& a, const Limbs<4>& b) { return FrMont::mul(a, b); }

__attribute__((always_inline)) inline Limbs<4> fr_mul(const Limbs<4>& a, const Limbs<4>& b) {
#if defined(UC_BLS12_381_X86_ASM)
  if (fp_use_adx) return fr_mul_adx(a, b);
#endif
  return fr_mul_portable(a, b);
}

// Stores the four words as two 16-byte halves: callers copy a Scalar with 16-byte moves, and a
// 16-byte load of words just written one by one cannot be forwarded from the store buffer (it
// waits for the stores to retire), which costs about as much as the product itself.
__attribute__((always_inline)) inline void store_limbs_paired(Limbs<4>& out, const Limbs<4>& v) {
#if defined(__x86_64__)
  // Written out: left to itself the compiler pairs the words through a stack slot, whose
  // reload waits on the store it just made.
  using Half = u64[2];
  asm("movq %[v0], %%xmm0\n\t"
      "movq %[v1], %%xmm1\n\t"
      "punpcklqdq %%xmm1, %%xmm0\n\t"
      "movdqu %%xmm0, %[lo]\n\t"
      "movq %[v2], %%xmm0\n\t"
      "movq %[v3], %%xmm1\n\t"
      "punpcklqdq %%xmm1, %%xmm0\n\t"
      "movdqu %%xmm0, %[hi]\n\t"
      : [lo] "=m"(*reinterpret_cast<Half*>(out.data())), [hi] "=m"(*reinterpret_cast<Half*>(out.data() + 2))
      : [v0] "r"(v[0]), [v1] "r"(v[1]), [v2] "r"(v[2]), [v3] "r"(v[3])
      : "xmm0", "xmm1");
#else
  out = v;
#endif
}

}  // namespace uc::bls12_381::detail
