// Knowledge of a1, a2, r1, r2, r3 with C_i = g^a_i * h^r_i (i = 1, 2) and
// C3 = g^(a1*a2) * h^r3: the third commitment holds the product of the first two.
// Responses z = k - c*x. The proof rests on C3 = C1^a2 * h^(r3 - a2*r1).
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <utility>

#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/sigma_protocols/common.hpp"

namespace uc::sigma_protocols::com_mult {

struct ComMultSecret {
  std::array<curve_arithmetic::Value, 2> values;                       // a1, a2
  std::array<pedersen_scheme::Randomness, 3> rands;  // r1, r2, r3
};

// C1', C2', C3'.
struct CommittedPoints {
  std::array<pedersen_scheme::Commitment, 3> cmms;

  static constexpr auto fields = std::tuple{&CommittedPoints::cmms};
  bool operator==(const CommittedPoints&) const = default;
};

struct ComMultState {
  std::array<curve_arithmetic::Value, 2> alphas;                     // alpha1, alpha2
  std::array<pedersen_scheme::Randomness, 3> rhos;  // rho1, rho2, rho3
};

// [alpha1 - c*a1, alpha2 - c*a2], [rho1 - c*r1, rho2 - c*r2], rho3 - c*(r3 - a2*r1):
// 160 bytes, no counts.
struct Witness {
  std::array<curve_arithmetic::Scalar, 2> ss;
  std::array<curve_arithmetic::Scalar, 2> t;
  curve_arithmetic::Scalar t_prime;

  static constexpr auto fields = std::tuple{&Witness::ss, &Witness::t, &Witness::t_prime};
  bool operator==(const Witness&) const = default;
};

// Statement: C1, C2, C3 (in this order, part of the statement) and the key (g, h).
struct ComMult {
  std::array<pedersen_scheme::Commitment, 3> cmms;
  pedersen_scheme::CommitmentKey cmm_key;

  UC_SIGMA_PROTOCOL_STEPS(CommittedPoints, ComMultState, ComMultSecret, com_mult::Witness);
};

}  // namespace uc::sigma_protocols::com_mult

namespace uc::sigma_protocols {
using com_mult::ComMult;
using com_mult::ComMultSecret;
static_assert(SigmaProtocol<ComMult>);
}  // namespace uc::sigma_protocols
