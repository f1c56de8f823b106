// Montgomery multiplication in Fr with the BMI2/ADX instructions (mulx, adcx, adox), the
// four-limb counterpart of fp_mul_adx: operand scanning (CIOS) fully unrolled, the carry of the
// products in CF and that of the reduction in OF, accumulator names rotating by one per round.
// r < 2^255 keeps each round below 2^320 (five words) and the result below 2r.
#pragma once

// Included by fr.hpp after FrParams and FrMont.
#include "detail/mont.hpp"

namespace uc::bls12_381::detail {

// Precondition: the CPU has BMI2 and ADX; a, b < r.
__attribute__((always_inline)) inline Limbs<4> fr_mul_adx(const Limbs<4>& a, const Limbs<4>& b) {
  u64 t0, t1, t2, t3, t4, lo, hi;
  asm(
      // round 0: t += a * b[0]
      "xorl %%eax, %%eax\n\t"
      "movq 0(%[b]), %%rdx\n\t"
      "mulxq 0(%[ap]), %[t0], %[t1]\n\t"
      "mulxq 8(%[ap]), %[lo], %[t2]\n\t"
      "adcxq %[lo], %[t1]\n\t"
      "mulxq 16(%[ap]), %[lo], %[t3]\n\t"
      "adcxq %[lo], %[t2]\n\t"
      "mulxq 24(%[ap]), %[lo], %[t4]\n\t"
      "adcxq %[lo], %[t3]\n\t"
      "adcxq %%rax, %[t4]\n\t"
      // reduction: t = (t + q r) / 2^64 with q = t0 * (-r^-1) mod 2^64
      "movq %[t0], %%rdx\n\t"
      "imulq %[inv], %%rdx\n\t"
      "xorl %%eax, %%eax\n\t"
      "mulxq 0+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t0]\n\t"
      "adcxq %[hi], %[t1]\n\t"
      "mulxq 8+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t1]\n\t"
      "adcxq %[hi], %[t2]\n\t"
      "mulxq 16+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t2]\n\t"
      "adcxq %[hi], %[t3]\n\t"
      "mulxq 24+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t3]\n\t"
      "adcxq %[hi], %[t4]\n\t"
      "adoxq %%rax, %[t4]\n\t"
      // round 1: t += a * b[1]
      "xorl %%eax, %%eax\n\t"
      "movq 8(%[b]), %%rdx\n\t"
      "mulxq 0(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t1]\n\t"
      "adcxq %[hi], %[t2]\n\t"
      "mulxq 8(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t2]\n\t"
      "adcxq %[hi], %[t3]\n\t"
      "mulxq 16(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t3]\n\t"
      "adcxq %[hi], %[t4]\n\t"
      "mulxq 24(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "adcxq %[hi], %[t0]\n\t"
      "adoxq %%rax, %[t0]\n\t"
      // reduction: t = (t + q r) / 2^64 with q = t0 * (-r^-1) mod 2^64
      "movq %[t1], %%rdx\n\t"
      "imulq %[inv], %%rdx\n\t"
      "xorl %%eax, %%eax\n\t"
      "mulxq 0+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t1]\n\t"
      "adcxq %[hi], %[t2]\n\t"
      "mulxq 8+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t2]\n\t"
      "adcxq %[hi], %[t3]\n\t"
      "mulxq 16+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t3]\n\t"
      "adcxq %[hi], %[t4]\n\t"
      "mulxq 24+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "adcxq %[hi], %[t0]\n\t"
      "adoxq %%rax, %[t0]\n\t"
      // round 2: t += a * b[2]
      "xorl %%eax, %%eax\n\t"
      "movq 16(%[b]), %%rdx\n\t"
      "mulxq 0(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t2]\n\t"
      "adcxq %[hi], %[t3]\n\t"
      "mulxq 8(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t3]\n\t"
      "adcxq %[hi], %[t4]\n\t"
      "mulxq 16(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "adcxq %[hi], %[t0]\n\t"
      "mulxq 24(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t0]\n\t"
      "adcxq %[hi], %[t1]\n\t"
      "adoxq %%rax, %[t1]\n\t"
      // reduction: t = (t + q r) / 2^64 with q = t0 * (-r^-1) mod 2^64
      "movq %[t2], %%rdx\n\t"
      "imulq %[inv], %%rdx\n\t"
      "xorl %%eax, %%eax\n\t"
      "mulxq 0+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t2]\n\t"
      "adcxq %[hi], %[t3]\n\t"
      "mulxq 8+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t3]\n\t"
      "adcxq %[hi], %[t4]\n\t"
      "mulxq 16+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "adcxq %[hi], %[t0]\n\t"
      "mulxq 24+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t0]\n\t"
      "adcxq %[hi], %[t1]\n\t"
      "adoxq %%rax, %[t1]\n\t"
      // round 3: t += a * b[3]
      "xorl %%eax, %%eax\n\t"
      "movq 24(%[b]), %%rdx\n\t"
      "mulxq 0(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t3]\n\t"
      "adcxq %[hi], %[t4]\n\t"
      "mulxq 8(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "adcxq %[hi], %[t0]\n\t"
      "mulxq 16(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t0]\n\t"
      "adcxq %[hi], %[t1]\n\t"
      "mulxq 24(%[ap]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t1]\n\t"
      "adcxq %[hi], %[t2]\n\t"
      "adoxq %%rax, %[t2]\n\t"
      // reduction: t = (t + q r) / 2^64 with q = t0 * (-r^-1) mod 2^64
      "movq %[t3], %%rdx\n\t"
      "imulq %[inv], %%rdx\n\t"
      "xorl %%eax, %%eax\n\t"
      "mulxq 0+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t3]\n\t"
      "adcxq %[hi], %[t4]\n\t"
      "mulxq 8+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "adcxq %[hi], %[t0]\n\t"
      "mulxq 16+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t0]\n\t"
      "adcxq %[hi], %[t1]\n\t"
      "mulxq 24+%[m], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t1]\n\t"
      "adcxq %[hi], %[t2]\n\t"
      "adoxq %%rax, %[t2]\n\t"
      // Subtract r once unless that borrows (the result is below 2r).
      "movq %[t4], %[lo]\n\t"
      "subq 0+%[m], %[lo]\n\t"
      "movq %[t0], %[hi]\n\t"
      "sbbq 8+%[m], %[hi]\n\t"
      "movq %[t1], %%rax\n\t"
      "sbbq 16+%[m], %%rax\n\t"
      "movq %[t2], %%rdx\n\t"
      "sbbq 24+%[m], %%rdx\n\t"
      "cmovncq %[lo], %[t4]\n\t"
      "cmovncq %[hi], %[t0]\n\t"
      "cmovncq %%rax, %[t1]\n\t"
      "cmovncq %%rdx, %[t2]\n\t"
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4),
        [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [ap] "r"(a.data()), [b] "r"(b.data()), [m] "m"(FrParams::modulus), [inv] "m"(FrMont::inv),
        "m"(a), "m"(b)
      : "rax", "rdx", "cc");
  (void)t3;
  return Limbs<4>{t4, t0, t1, t2};
}

}  // namespace uc::bls12_381::detail
