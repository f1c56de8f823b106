// Knowledge of a, r1, r2 with C1 = g1^a * h1^r1 and C2 = g2^a * h2^r2: two commitments under
// different keys hold the same value. Responses z = k - c*x.
#pragma once

#include <expected>
#include <optional>
#include <utility>

#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/sigma_protocols/common.hpp"

namespace uc::sigma_protocols::com_eq_different_groups {

struct ComEqDiffGroupsSecret {
  curve_arithmetic::Value value;
  pedersen_scheme::Randomness rand_cmm_1;
  pedersen_scheme::Randomness rand_cmm_2;
};

// C1' then C2'.
struct CommittedPoints {
  pedersen_scheme::Commitment c_1;
  pedersen_scheme::Commitment c_2;

  static constexpr auto fields = std::tuple{&CommittedPoints::c_1, &CommittedPoints::c_2};
  bool operator==(const CommittedPoints&) const = default;
};

struct ComEqDiffGroupsState {
  curve_arithmetic::Value value;
  pedersen_scheme::Randomness rand_1;
  pedersen_scheme::Randomness rand_2;
};

// z_a, z_1, z_2, 96 bytes.
struct Witness {
  curve_arithmetic::Scalar z_a;
  curve_arithmetic::Scalar z_1;
  curve_arithmetic::Scalar z_2;

  static constexpr auto fields = std::tuple{&Witness::z_a, &Witness::z_1, &Witness::z_2};
  bool operator==(const Witness&) const = default;
};

// Statement, in the order it is appended: C1, C2, K1, K2.
struct ComEqDiffGroups {
  pedersen_scheme::Commitment commitment_1;
  pedersen_scheme::Commitment commitment_2;
  pedersen_scheme::CommitmentKey cmm_key_1;
  pedersen_scheme::CommitmentKey cmm_key_2;

  UC_SIGMA_PROTOCOL_STEPS(CommittedPoints, ComEqDiffGroupsState, ComEqDiffGroupsSecret, com_eq_different_groups::Witness);
};

}  // namespace uc::sigma_protocols::com_eq_different_groups

namespace uc::sigma_protocols {
using com_eq_different_groups::ComEqDiffGroups;
using com_eq_different_groups::ComEqDiffGroupsSecret;
static_assert(SigmaProtocol<ComEqDiffGroups>);
}  // namespace uc::sigma_protocols
