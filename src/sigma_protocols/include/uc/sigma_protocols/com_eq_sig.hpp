// Knowledge of a Pointcheval-Sanders signature on committed messages: t and (m_i, r_i) with
//   e(sigma2', g~) = e(sigma1', X~ * prod Y~_i^m_i * g~^t)  and  C_i = g^m_i * h^r_i
// for a blinded signature (sigma1', sigma2'). Responses z = k - c*x.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/ps_sig/ps_sig.hpp"
#include "uc/sigma_protocols/common.hpp"

namespace uc::sigma_protocols::com_eq_sig {

struct ComEqSigSecret {
  curve_arithmetic::Value blind_rand;  // t of the blinding: Value(blinding_randomness.t.expose())
  // (m_i, r_i) in the order of the commitments; public messages carry randomness 0.
  std::vector<std::pair<curve_arithmetic::Value, pedersen_scheme::Randomness>> values_and_rands;
};

// T (576 bytes), then the commitments C_i' after a u64 count.
struct CommittedPoints {
  curve_arithmetic::Gt paired;
  std::vector<pedersen_scheme::Commitment> commitments;

  bool operator==(const CommittedPoints&) const = default;
  void serial(crypto_common::Buffer& out) const {
    crypto_common::serial(out, paired);
    serial_vector<std::uint64_t>(out, commitments);
  }
};

struct ComEqSigState {
  curve_arithmetic::Value rho_prime;
  std::vector<std::pair<curve_arithmetic::Value, pedersen_scheme::Randomness>> values_and_rands;
};

// z_t, then the number of pairs as u32, then each pair (z_m_i, z_r_i).
struct Witness {
  curve_arithmetic::Scalar blind_rand;
  std::vector<std::pair<curve_arithmetic::Scalar, curve_arithmetic::Scalar>> values_and_rands;

  bool operator==(const Witness&) const = default;
  void serial(crypto_common::Buffer& out) const;
  static std::expected<Witness, crypto_common::Error> deserial(crypto_common::Source& in);
};

// Statement, in the order it is appended: (sigma1', sigma2'), C_1..C_n, the provider's key,
// (g, h).
struct ComEqSig {
  ps_sig::BlindedSignature blinded_sig;
  std::vector<pedersen_scheme::Commitment> commitments;
  ps_sig::PublicKey ps_pub_key;
  pedersen_scheme::CommitmentKey comm_key;

  // commit_point gives nothing when the key has fewer than n message generators Y_i or Y~_i;
  // generate_witness, when the secret and the state hold different numbers of pairs.
  UC_SIGMA_PROTOCOL_STEPS(CommittedPoints, ComEqSigState, ComEqSigSecret, com_eq_sig::Witness);
};

}  // namespace uc::sigma_protocols::com_eq_sig

namespace uc::sigma_protocols {
using com_eq_sig::ComEqSig;
using com_eq_sig::ComEqSigSecret;
static_assert(SigmaProtocol<ComEqSig>);
}  // namespace uc::sigma_protocols
