// Knowledge of x with P = G^x (Schnorr, J. Cryptology 1991). Response z = k + c*x.
#pragma once

#include <expected>
#include <optional>
#include <utility>

#include "uc/sigma_protocols/common.hpp"

namespace uc::sigma_protocols::dlog {

struct DlogSecret {
  Value secret;
};

// z, 32 bytes.
struct Witness {
  Scalar witness;

  static constexpr auto fields = std::tuple{&Witness::witness};
  bool operator==(const Witness&) const = default;
};

// Statement: the public value P and the base G.
struct Dlog {
  G1 public_point;
  G1 coeff;

  UC_SIGMA_PROTOCOL_STEPS(G1, Value, DlogSecret, dlog::Witness);
};

}  // namespace uc::sigma_protocols::dlog

namespace uc::sigma_protocols {
using dlog::Dlog;
using dlog::DlogSecret;
static_assert(SigmaProtocol<Dlog>);
}  // namespace uc::sigma_protocols
