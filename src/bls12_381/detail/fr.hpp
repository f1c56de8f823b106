// The scalar field Fr, r = 0x73eda753...00000001 (255 bits), four 64-bit limbs, Montgomery form.
#pragma once

#include "detail/mont.hpp"

namespace uc::bls12_381::detail {

struct FrParams {
  static constexpr std::size_t n = 4;
  static constexpr Limbs<4> modulus = {0xffffffff00000001, 0x53bda402fffe5bfe,
                                       0x3339d80809a1d805, 0x73eda753299d7d48};
};
using FrMont = Mont<FrParams>;

}  // namespace uc::bls12_381::detail
