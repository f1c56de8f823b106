// The scalar field Fr, r = 0x73eda753...00000001 (255 bits), four 64-bit limbs, Montgomery form.
// FrParams and the product fr_mul live in the public fr_product.hpp, for the inline
// Scalar::operator*.
#pragma once

#include "detail/fp.hpp"
#include "detail/mont.hpp"
#include "uc/bls12_381/detail/fr_product.hpp"

namespace uc::bls12_381::detail {

using FrMont = Mont<FrParams>;
static_assert(FrParams::inv == FrMont::inv);

}  // namespace uc::bls12_381::detail
