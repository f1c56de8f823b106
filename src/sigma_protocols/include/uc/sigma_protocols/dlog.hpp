// Knowledge of x with P = G^x (Schnorr, J. Cryptology 1991). Response z = k + c*x.
#pragma once

#include <expected>
#include <optional>
#include <utility>

#include "uc/sigma_protocols/common.hpp"

namespace uc::sigma_protocols::dlog {

struct DlogSecret {
  curve_arithmetic::Value secret;
};

// z, 32 bytes.
struct Witness {
  curve_arithmetic::Scalar witness;

  static constexpr auto fields = std::tuple{&Witness::witness};
  bool operator==(const Witness&) const = default;
};

// Statement: the public value P and the base G.
struct Dlog {
  curve_arithmetic::G1 public_point;
  curve_arithmetic::G1 coeff;

  UC_SIGMA_PROTOCOL_STEPS(curve_arithmetic::G1, curve_arithmetic::Value, DlogSecret, dlog::Witness);
};

}  // namespace uc::sigma_protocols::dlog

namespace uc::sigma_protocols {
using dlog::Dlog;
using dlog::DlogSecret;
static_assert(SigmaProtocol<Dlog>);
}  // namespace uc::sigma_protocols
