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
  Value a;
  pedersen_scheme::Randomness r;
};

// u = g^a', then C' = commit(a', r'), in that order.
struct CommittedPoints {
  G1 u;
  pedersen_scheme::Commitment c;

  bool operator==(const CommittedPoints&) const = default;
  void serial(Buffer& out) const {
    uc::serial(out, u);
    uc::serial(out, c);
  }
};

struct ComEqState {
  Value a;
  pedersen_scheme::Randomness r;
};

// z_a then z_r, 64 bytes.
struct Witness {
  Scalar z_a;
  Scalar z_r;

  bool operator==(const Witness&) const = default;
  void serial(Buffer& out) const {
    uc::serial(out, z_a);
    uc::serial(out, z_r);
  }
  static std::expected<Witness, Error> deserial(Source& in);
};

// Statement, in the order it is appended: C, y, (g_c, h_c), g.
struct ComEq {
  pedersen_scheme::Commitment commitment;
  G1 y;
  pedersen_scheme::CommitmentKey cmm_key;
  G1 g;

  using CommitMessage = CommittedPoints;
  using ProverState = ComEqState;
  using SecretData = ComEqSecret;
  using Witness = com_eq::Witness;

  [[nodiscard]] std::optional<std::pair<CommitMessage, ProverState>> commit_point(
      Rng& rng) const;
  void public_(RandomOracle& ro) const;
  [[nodiscard]] Scalar get_challenge(const Challenge& ch) const { return challenge_to_scalar(ch); }
  [[nodiscard]] std::optional<Witness> generate_witness(const SecretData& secret,
                                                        ProverState&& state,
                                                        const Scalar& c) const;
};

}  // namespace uc::sigma_protocols::com_eq

namespace uc::sigma_protocols {
using com_eq::ComEq;
using com_eq::ComEqSecret;
static_assert(SigmaProtocol<ComEq>);
}  // namespace uc::sigma_protocols
