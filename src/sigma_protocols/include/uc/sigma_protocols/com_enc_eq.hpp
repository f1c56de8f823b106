// Knowledge of a, rho, r with (c1, c2) = (G^rho, Y^rho * h^a) and C = g_c^a * h_c^r: an
// ElGamal cipher in the exponent and a Pedersen commitment hold the same value.
// Responses z = k - c*x.
#pragma once

#include <expected>
#include <optional>
#include <utility>

#include "uc/elgamal/elgamal.hpp"
#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/sigma_protocols/common.hpp"

namespace uc::sigma_protocols::com_enc_eq {

struct ComEncEqSecret {
  curve_arithmetic::Value value;
  elgamal::Randomness elgamal_rand;
  pedersen_scheme::Randomness pedersen_rand;
};

// c1', c2', C'.
struct CommittedPoints {
  elgamal::Cipher cipher;
  pedersen_scheme::Commitment commitment;

  static constexpr auto fields =
      std::tuple{&CommittedPoints::cipher, &CommittedPoints::commitment};
  bool operator==(const CommittedPoints&) const = default;
};

struct ComEncEqState {
  curve_arithmetic::Value value;
  elgamal::Randomness elgamal_rand;
  pedersen_scheme::Randomness pedersen_rand;
};

// z_rho, z_a, z_r, 96 bytes: the encryption-randomness response first.
struct Witness {
  curve_arithmetic::Scalar z_rho;
  curve_arithmetic::Scalar z_a;
  curve_arithmetic::Scalar z_r;

  static constexpr auto fields = std::tuple{&Witness::z_rho, &Witness::z_a, &Witness::z_r};
  bool operator==(const Witness&) const = default;
};

// Statement: cipher, C, (G, Y), (g_c, h_c) are appended in this order; the message
// generator h is part of the statement but is not appended.
struct ComEncEq {
  elgamal::Cipher cipher;
  pedersen_scheme::Commitment commitment;
  elgamal::PublicKey pub_key;
  pedersen_scheme::CommitmentKey cmm_key;
  curve_arithmetic::G1 encryption_in_exponent_generator;

  UC_SIGMA_PROTOCOL_STEPS(CommittedPoints, ComEncEqState, ComEncEqSecret, com_enc_eq::Witness);
};

}  // namespace uc::sigma_protocols::com_enc_eq

namespace uc::sigma_protocols {
using com_enc_eq::ComEncEq;
using com_enc_eq::ComEncEqSecret;
static_assert(SigmaProtocol<ComEncEq>);
}  // namespace uc::sigma_protocols
