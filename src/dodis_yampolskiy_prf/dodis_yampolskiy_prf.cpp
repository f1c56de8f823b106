#include "uc/dodis_yampolskiy_prf/dodis_yampolskiy_prf.hpp"

namespace uc::dodis_yampolskiy_prf {

using curve_arithmetic::Scalar, curve_arithmetic::Value;

using crypto_common::Secret;

std::expected<Value, PrfError> SecretKey::prf_exponent(std::uint8_t x) const {
  // The sum is as secret as the key: keep it in a zeroing holder.
  const Secret<Scalar> sum(key.expose() + Scalar::from_u64(x));
  // The inversion runs in the same time for every key; only the (published) outcome that the
  // key was -x decides a branch.
  const auto inv = Secret<Scalar>::created([&](Scalar& v) { v = sum.expose().inverse(); });
  const bool zero = inv.expose().is_zero();
  bls12_381::ct_declassify(&zero, sizeof zero);
  if (zero) return std::unexpected(PrfError{InternalError::DivisionByZero});
  return Value(inv);
}

}  // namespace uc::dodis_yampolskiy_prf
