// Decoding helpers shared by the witness records of this module.
#pragma once

#include <expected>
#include <utility>

#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::sigma_protocols::detail {

// Reads scalars into each output in order; stops at the first failure.
template <class... S>
[[nodiscard]] std::expected<void, crypto_common::Error> read_scalars(crypto_common::Source& in, S&... out) {
  std::expected<void, crypto_common::Error> result;
  auto one = [&](curve_arithmetic::Scalar& dst) {
    if (!result) return;
    auto v = crypto_common::deserial<curve_arithmetic::Scalar>(in);
    if (!v) result = std::unexpected(std::move(v.error()));
    else dst = *v;
  };
  (one(out), ...);
  return result;
}

// k - c*x, the response convention of every protocol but Dlog.
[[nodiscard]] inline curve_arithmetic::Scalar respond_minus(const curve_arithmetic::Scalar& k, const curve_arithmetic::Scalar& c, const curve_arithmetic::Scalar& x) {
  return k - c * x;
}

}  // namespace uc::sigma_protocols::detail
