#include "detail/scalar_vectors.hpp"

namespace uc::bulletproofs::detail {

using curve_arithmetic::Scalar;

using crypto_common::invariant;

void batch_invert(std::span<Scalar> v) {
  // prefix[i] = product of the non-zero entries before i.
  std::vector<Scalar> prefix(v.size());
  Scalar acc = Scalar::one();
  for (std::size_t i = 0; i < v.size(); ++i) {
    prefix[i] = acc;
    if (!v[i].is_zero()) acc *= v[i];
  }
  // acc is a product of non-zero field elements, hence non-zero.
  Scalar run = acc.inverse();
  invariant(!run.is_zero(), "Cannot fail.");  // inverse of the product of the non-zero entries up to i
  for (std::size_t i = v.size(); i-- > 0;) {
    if (v[i].is_zero()) continue;
    const Scalar vi = v[i];
    v[i] = run * prefix[i];
    run *= vi;
  }
}

}  // namespace uc::bulletproofs::detail
