// Aggregated range proofs (Bünz et al., "Bulletproofs", IEEE S&P 2018, section 4.3): m
// committed values V_j = g^v_j h^gamma_j, each shown to lie in [0, 2^n), in one proof whose
// size grows with log2(n m). The proof continues the caller's random-oracle transcript; its
// labels and their order are part of the proof format.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "uc/bulletproofs/inner_product_proof.hpp"
#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/random_oracle/random_oracle.hpp"

namespace uc::bulletproofs {

using pedersen_scheme::CommitmentKey;
using pedersen_scheme::Randomness;

// The generator pairs (G_i, H_i). A proof about N = n m bits uses the first N pairs.
// Encoding: the number of pairs as u32, then each pair as G_i then H_i.
struct Generators {
  std::vector<std::pair<curve_arithmetic::G1, curve_arithmetic::G1>> G_H;

  bool operator==(const Generators&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<Generators, crypto_common::Error> deserial(crypto_common::Source& in);
};

struct RangeProof {
  curve_arithmetic::G1 A;
  curve_arithmetic::G1 S;
  curve_arithmetic::G1 T_1;
  curve_arithmetic::G1 T_2;
  curve_arithmetic::Scalar tx;
  curve_arithmetic::Scalar tx_tilde;
  curve_arithmetic::Scalar e_tilde;
  InnerProductProof ip_proof;

  bool operator==(const RangeProof&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<RangeProof, crypto_common::Error> deserial(crypto_common::Source& in);
};

// Proves that each v_vec[j] is below 2^n, about the commitments V_j = g^v_j h^gamma_j under
// the value key (g, h), where gamma_j = randomness[j]. Absorbs, in order: "Vj" V_j for every
// value, "A", "S", challenges "y" and "z", "T1", "T2", challenge "x", "tx", "tx_tilde",
// "e_tilde", challenge "w", then the rounds of the inner-product argument.
//
// Nothing is returned, before anything is absorbed, when n is 0 or above 64, when the number
// of values or of randomness values is not m, when n m is not a power of two, when there are
// fewer than n m generator pairs, or when a value is not below 2^n (such a proof could never
// verify); nothing is also returned when a challenge has no inverse.
[[nodiscard]] std::optional<RangeProof> prove(random_oracle::RandomOracle& transcript,
                                              curve_arithmetic::Rng& csprng, std::uint8_t n, std::uint8_t m,
                                              std::span<const std::uint64_t> v_vec,
                                              const Generators& gens, const CommitmentKey& v_keys,
                                              std::span<const Randomness> randomness);

// A proof in two phases, for callers with several proofs on one transcript (the revokers'
// proofs of a request): the first phase draws all of a proof's randomness and makes its
// commitments V_j, A and S, none of which depends on the transcript, so that the commitments of
// all the proofs are made together on the worker pool; the second continues the transcript.
// start_proof, make_commitments and finish_proof in turn make the proof that `prove` makes
// from the same random bytes (prove is the three of them): start_proof draws exactly what prove
// draws, in the same order, and nothing else draws later. A start refers to the generators,
// the key and the randomness given: they must outlive it. Its fields are the proof's secrets,
// in wiping holders, and the commitments once made.
struct RangeProofStart {
  std::uint8_t n = 0;
  std::uint8_t m = 0;
  const Generators* gens = nullptr;
  const CommitmentKey* v_keys = nullptr;
  std::span<const Randomness> randomness;
  crypto_common::SecretVector<std::uint64_t> values;
  crypto_common::SecretVector<std::uint64_t> bits;
  crypto_common::SecretVector<curve_arithmetic::Scalar> a_scalars, s_scalars, a_tilde, s_tilde,
      tau1, tau2;
  std::vector<curve_arithmetic::G1> V;
  curve_arithmetic::G1 A, S;
};

// The first phase of `prove`, with the same checks (nothing is drawn when they fail).
[[nodiscard]] std::optional<RangeProofStart> start_proof(
    curve_arithmetic::Rng& csprng, std::uint8_t n, std::uint8_t m, std::span<const std::uint64_t> v_vec,
    const Generators& gens, const CommitmentKey& v_keys, std::span<const Randomness> randomness);
// start_proof for values given as scalars, as prove_given_scalars.
[[nodiscard]] std::optional<RangeProofStart> start_proof_given_scalars(
    curve_arithmetic::Rng& csprng, std::uint8_t n, std::uint8_t m, std::span<const curve_arithmetic::Scalar> v_vec,
    const Generators& gens, const CommitmentKey& v_keys, std::span<const Randomness> randomness);
// The commitments of all the starts, made in one job on the worker pool.
void make_commitments(std::span<RangeProofStart> starts);
// The second phase: absorbs V_j, A and S and goes on as `prove` describes.
[[nodiscard]] std::optional<RangeProof> finish_proof(random_oracle::RandomOracle& transcript,
                                                     RangeProofStart& start);

// `prove` with the values given as scalars. A value is proved as the lowest 64-bit word of its
// canonical form; a scalar of 2^64 or more gives nothing, since its proof would be about a
// different value than the caller's commitment.
[[nodiscard]] std::optional<RangeProof> prove_given_scalars(
    random_oracle::RandomOracle& transcript, curve_arithmetic::Rng& csprng, std::uint8_t n, std::uint8_t m,
    std::span<const curve_arithmetic::Scalar> v_vec, const Generators& gens, const CommitmentKey& v_keys,
    std::span<const Randomness> randomness);

// Proves a <= b for C_a = g^a h^r_a and C_b = g^b h^r_b: a range proof with m = 2 over the
// values b - a (64-bit) and a, with randomness r_b - r_a and r_a, whose commitments are
// C_b - C_a and C_a. When a > b the statement is false and nothing is returned: the 64-bit
// difference would wrap around, and its commitment would not be C_b - C_a, so no such proof
// could verify.
[[nodiscard]] std::optional<RangeProof> prove_less_than_or_equal(
    random_oracle::RandomOracle& transcript, curve_arithmetic::Rng& csprng, std::uint8_t n, std::uint64_t a,
    std::uint64_t b, const Generators& gens, const CommitmentKey& v_keys, const Randomness& r_a,
    const Randomness& r_b);

// Bit i of v (false for i >= 64).
[[nodiscard]] bool ith_bit_bool(std::uint64_t v, std::uint8_t i);

}  // namespace uc::bulletproofs
