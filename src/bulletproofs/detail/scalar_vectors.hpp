// Scalar-vector helpers shared by the range proof and the inner-product argument.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::bulletproofs::detail {

// Replaces every non-zero entry by its inverse with one field inversion (Montgomery's trick);
// zero entries stay zero.
void batch_invert(std::span<curve_arithmetic::Scalar> v);

}  // namespace uc::bulletproofs::detail
