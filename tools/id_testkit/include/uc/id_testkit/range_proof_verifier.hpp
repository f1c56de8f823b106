// Verification of aggregated range proofs and of the inner-product argument, as the identity
// provider and the chain perform it: the transcript is replayed to recompute every challenge,
// and the proof is accepted when the verification equations hold (Bünz et al.,
// "Bulletproofs", IEEE S&P 2018, sections 3 and 4.3).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "uc/bulletproofs/inner_product_proof.hpp"
#include "uc/bulletproofs/range_proof.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/random_oracle/random_oracle.hpp"

namespace uc::id_testkit {

enum class RangeProofFailure {
  bad_statement,        // n outside 1..64, no commitments, or n m not a power of two
  too_few_generators,   // fewer than n m generator pairs
  wrong_round_count,    // the inner-product proof does not have log2(n m) pairs
  zero_challenge,       // a challenge that must be inverted is zero
  polynomial_check,     // tx does not open the commitments and T1, T2
  inner_product_check,  // the inner-product argument does not verify
};

// Verifies `proof` about the commitments V_0 .. V_(m-1), m = commitments.size(), each to a
// value below 2^n under the value key (g, h), continuing `transcript`.
[[nodiscard]] std::expected<void, RangeProofFailure> verify_range_proof(
    random_oracle::RandomOracle& transcript, std::uint8_t n,
    std::span<const pedersen_scheme::Commitment> commitments, const bulletproofs::RangeProof& proof,
    const bulletproofs::Generators& gens, const pedersen_scheme::CommitmentKey& v_keys);

// The two verification equations of a range proof, each a multi-exponentiation that must give
// the identity, left after its transcript has been replayed. They depend on no transcript, so
// the equations of several proofs of one transcript can be checked together.
struct RangeProofEquations {
  std::vector<curve_arithmetic::G1> polynomial_points;
  std::vector<curve_arithmetic::Scalar> polynomial_scalars;
  std::vector<curve_arithmetic::G1> inner_product_points;
  std::vector<curve_arithmetic::Scalar> inner_product_scalars;

  // Both equations, on the worker pool; polynomial_check is reported before the other.
  [[nodiscard]] std::expected<void, RangeProofFailure> check() const;
};

// verify_range_proof without the final equations: replays the transcript and returns them.
[[nodiscard]] std::expected<RangeProofEquations, RangeProofFailure> replay_range_proof(
    random_oracle::RandomOracle& transcript, std::uint8_t n,
    std::span<const pedersen_scheme::Commitment> commitments, const bulletproofs::RangeProof& proof,
    const bulletproofs::Generators& gens, const pedersen_scheme::CommitmentKey& v_keys);

// Checks the equations of several proofs on the pool; the first failure in list order, with its
// index, is reported.
struct IndexedRangeProofFailure {
  std::size_t index;
  RangeProofFailure failure;
};
[[nodiscard]] std::expected<void, IndexedRangeProofFailure> check_all(
    std::span<const RangeProofEquations> equations);

// Verifies a proof that the value committed in C_a is at most the one committed in C_b: the
// range proof over the commitments C_b - C_a and C_a.
[[nodiscard]] std::expected<void, RangeProofFailure> verify_less_than_or_equal(
    random_oracle::RandomOracle& transcript, std::uint8_t n, const pedersen_scheme::Commitment& C_a,
    const pedersen_scheme::Commitment& C_b, const bulletproofs::RangeProof& proof,
    const bulletproofs::Generators& gens, const pedersen_scheme::CommitmentKey& v_keys);

// Verifies an inner-product proof of P = <a, G> + <b, H'> + <a, b> Q with H'_i = s_i H_i,
// s = H_weights, continuing `transcript`.
[[nodiscard]] std::expected<void, RangeProofFailure> verify_inner_product(
    random_oracle::RandomOracle& transcript, std::span<const curve_arithmetic::G1> G_vec, std::span<const curve_arithmetic::G1> H_vec,
    std::span<const curve_arithmetic::Scalar> H_weights, const curve_arithmetic::G1& P, const curve_arithmetic::G1& Q,
    const bulletproofs::InnerProductProof& proof);

}  // namespace uc::id_testkit
