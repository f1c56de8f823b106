// Machine words of the field arithmetic and the choice of its code path. Public only because
// the scalar product is defined inline in the library's header (see fr_product.hpp); nothing
// here is part of the library's interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace uc::bls12_381::detail {

using u64 = std::uint64_t;

template <std::size_t N>
using Limbs = std::array<u64, N>;

}  // namespace uc::bls12_381::detail

// The assembly needs up to 13 free registers: it is used in optimised builds without the
// address or thread sanitizer (which reserve registers of their own); other builds take the
// portable code.
#if defined(__x86_64__) && defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define UC_BLS12_381_X86_ASM 1
#endif

namespace uc::bls12_381::detail {

// Whether multiplication takes the BMI2/ADX path; detected once, and switchable so the tests
// can run everything on both paths.
#if defined(UC_BLS12_381_X86_ASM)
inline bool detect_adx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("adx");
}
inline bool fp_use_adx = detect_adx();
#else
inline bool fp_use_adx = false;
#endif

}  // namespace uc::bls12_381::detail
