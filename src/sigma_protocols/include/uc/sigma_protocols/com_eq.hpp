// Knowledge of a, r with C = g_c^a * h_c^r and y = g^a: a commitment opens to the discrete
// logarithm of y. Responses z = k - c*x.
#pragma once

#include <expected>
#include <optional>
#include <utility>

#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/sigma_protocols/common.hpp"

namespace uc::sigma_protocols::com_eq {

struct ComEqSecret {
  curve_arithmetic::Value a;
  pedersen_scheme::Randomness r;
};

// u = g^a', then C' = commit(a', r'), in that order.
struct CommittedPoints {
  curve_arithmetic::G1 u;
  pedersen_scheme::Commitment c;

  static constexpr auto fields = std::tuple{&CommittedPoints::u, &CommittedPoints::c};
  bool operator==(const CommittedPoints&) const = default;
};

struct ComEqState {
  curve_arithmetic::Value a;
  pedersen_scheme::Randomness r;
};

// z_a then z_r, 64 bytes.
struct Witness {
  curve_arithmetic::Scalar z_a;
  curve_arithmetic::Scalar z_r;

  static constexpr auto fields = std::tuple{&Witness::z_a, &Witness::z_r};
  bool operator==(const Witness&) const = default;
};

// Statement, in the order it is appended: C, y, (g_c, h_c), g.
struct ComEq {
  pedersen_scheme::Commitment commitment;
  curve_arithmetic::G1 y;
  pedersen_scheme::CommitmentKey cmm_key;
  curve_arithmetic::G1 g;

  UC_SIGMA_PROTOCOL_STEPS(CommittedPoints, ComEqState, ComEqSecret, com_eq::Witness);
};

}  // namespace uc::sigma_protocols::com_eq

namespace uc::sigma_protocols {
using com_eq::ComEq;
using com_eq::ComEqSecret;
static_assert(SigmaProtocol<ComEq>);
}  // namespace uc::sigma_protocols
