/*
 * Checks Bulletproofs range proofs and inner-product arguments by replaying the prover's
 * transcript to derive the challenges again, then reducing each check to a sum of points times
 * scalars that must be the identity. replay_range_proof does the sequential part and returns two
 * such sums as parallel lists of points and scalars; RangeProofEquations::check evaluates them,
 * and check_all does so for many proofs on the thread pool, since the equations no longer need the
 * transcript. A replay advances the caller's transcript, so proofs that share one must be replayed
 * in the order in which they were made.
 */
#include "uc/id_testkit/range_proof_verifier.hpp"

#include <array>
#include <bit>
#include <string_view>
#include <vector>

#include "uc/thread_pool/thread_pool.hpp"

namespace uc::id_testkit {

using curve_arithmetic::G1, curve_arithmetic::Scalar, curve_arithmetic::multiexp_vartime;

namespace {

using bulletproofs::InnerProductProof;
using bulletproofs::RangeProof;

// The powers 1, base, ..., base^(count-1).
std::vector<Scalar> powers(const Scalar& base, std::size_t count) {
  std::vector<Scalar> out(count);
  Scalar p = Scalar::one();
  for (auto& e : out) {
    // Stored before multiplying, so entry i is base^i and entry 0 is one even for a zero base.
    e = p;
    p *= base;
  }
  return out;
}

// Needs i < 64, because a wider shift is undefined; the caller passes i % nn with nn at most 64,
// so 63 is the largest.
Scalar two_to_the(std::size_t i) { return Scalar::from_u64(std::uint64_t{1} << i); }

// The challenges of the inner-product rounds, and for each index i of the original vectors the
// product s_i of u_j (when i is in the upper half in round j) or u_j^-1 (lower half) over the
// rounds: the final generator is G_final = sum s_i G_i, and the final H is sum s_i^-1 H'_i.
struct InnerProductReplay {
  // One entry per round, in round order: u_sq[j] multiplies L_j and u_inv_sq[j] multiplies R_j.
  std::vector<Scalar> u_sq;
  std::vector<Scalar> u_inv_sq;
  std::vector<Scalar> s;
  std::vector<Scalar> s_inv;
};

// L_j and R_j go into the transcript before u_j is drawn, so that each challenge depends on them
// and on the earlier rounds. The shape checks come before the first write; a zero challenge is
// noticed only after the transcript has moved.
std::expected<InnerProductReplay, RangeProofFailure> replay_inner_product(
    random_oracle::RandomOracle& transcript, const InnerProductProof& proof, std::size_t k) {
  if (k == 0 || !std::has_single_bit(k)) return std::unexpected(RangeProofFailure::bad_statement);
  // For a power of two the trailing zero count is its logarithm: k = 256 gives 8 rounds, and k = 1
  // gives none.
  const auto rounds = static_cast<std::size_t>(std::countr_zero(k));
  if (proof.lr_vec.size() != rounds) return std::unexpected(RangeProofFailure::wrong_round_count);
  std::vector<Scalar> u(rounds), u_inv(rounds);
  InnerProductReplay out;
  for (std::size_t j = 0; j < rounds; ++j) {
    transcript.append_message("Lj", proof.lr_vec[j].first);
    transcript.append_message("Rj", proof.lr_vec[j].second);
    u[j] = transcript.challenge_scalar("uj");
    u_inv[j] = u[j].inverse();
    // The zero test is made on the inverse, so it depends on inverse() mapping zero to zero.
    if (u_inv[j].is_zero()) return std::unexpected(RangeProofFailure::zero_challenge);
    out.u_sq.push_back(u[j] * u[j]);
    out.u_inv_sq.push_back(u_inv[j] * u_inv[j]);
  }
  out.s.resize(k);
  out.s_inv.resize(k);
  for (std::size_t i = 0; i < k; ++i) {
    Scalar s = Scalar::one();
    Scalar s_inv = Scalar::one();
    // Round j halves the vectors by the bit (rounds - 1 - j) of the index.
    for (std::size_t j = 0; j < rounds; ++j) {
      // With k = 4 and i = 2 (binary 10), round 0 looks at bit 1 and takes u_0, round 1 looks at
      // bit 0 and takes u_1^-1, so s = u_0 u_1^-1.
      const bool upper = ((i >> (rounds - 1 - j)) & 1U) == 1U;
      s *= upper ? u[j] : u_inv[j];
      // Building the inverse from the swapped factors avoids a field inversion per index.
      s_inv *= upper ? u_inv[j] : u[j];
    }
    out.s[i] = s;
    out.s_inv[i] = s_inv;
  }
  return out;
}

}  // namespace

// H_weights[i] turns H_vec[i] into the generator H'_i of the argument; the weight is folded into
// the scalar, so no weighted point is computed. Apart from the L_j and R_j nothing is absorbed
// here, so the caller must already have bound the statement to the transcript.
std::expected<void, RangeProofFailure> verify_inner_product(
    random_oracle::RandomOracle& transcript, std::span<const G1> G_vec, std::span<const G1> H_vec,
    std::span<const Scalar> H_weights, const G1& P, const G1& Q, const InnerProductProof& proof) {
  const std::size_t k = G_vec.size();
  // The loop below indexes all three spans with i < k, so unequal lengths must stop here.
  if (H_vec.size() != k || H_weights.size() != k)
    return std::unexpected(RangeProofFailure::bad_statement);
  auto replay = replay_inner_product(transcript, proof, k);
  if (!replay) return std::unexpected(replay.error());

  // P + sum (u_j^2 L_j + u_j^-2 R_j) == a G_final + b H_final + a b Q.
  std::vector<G1> points;
  std::vector<Scalar> scalars;
  points.push_back(P);
  scalars.push_back(Scalar::one());
  for (std::size_t j = 0; j < proof.lr_vec.size(); ++j) {
    points.push_back(proof.lr_vec[j].first);
    scalars.push_back(replay->u_sq[j]);
    points.push_back(proof.lr_vec[j].second);
    scalars.push_back(replay->u_inv_sq[j]);
  }
  for (std::size_t i = 0; i < k; ++i) {
    points.push_back(G_vec[i]);
    // The right-hand side is brought to the left with negated scalars, so one multiexponentiation
    // compared with the identity decides the equation.
    scalars.push_back(-(proof.a * replay->s[i]));
    points.push_back(H_vec[i]);
    scalars.push_back(-(proof.b * replay->s_inv[i] * H_weights[i]));
  }
  points.push_back(Q);
  scalars.push_back(-(proof.a * proof.b));
  if (!multiexp_vartime(points, scalars).is_identity())
    return std::unexpected(RangeProofFailure::inner_product_check);
  return {};
}

std::expected<void, RangeProofFailure> RangeProofEquations::check() const {
  // Each task writes its own bool, so no lock is needed; a packed std::vector<bool> would make the
  // two writes race.
  std::array<bool, 2> holds{};
  thread_pool::for_each_index(2, [&](std::size_t i) {
    holds[i] = i == 0 ? multiexp_vartime(polynomial_points, polynomial_scalars).is_identity()
                      : multiexp_vartime(inner_product_points, inner_product_scalars).is_identity();
  });
  // Both sums have been evaluated by now, and a polynomial failure is reported ahead of an
  // inner-product one.
  if (!holds[0]) return std::unexpected(RangeProofFailure::polynomial_check);
  if (!holds[1]) return std::unexpected(RangeProofFailure::inner_product_check);
  return {};
}

std::expected<void, IndexedRangeProofFailure> check_all(
    std::span<const RangeProofEquations> equations) {
  std::vector<std::expected<void, RangeProofFailure>> results(equations.size());
  // Each task fills its own slot. check() enters the pool again from inside a task, so the pool
  // has to support nested calls.
  thread_pool::for_each_index(equations.size(),
                              [&](std::size_t i) { results[i] = equations[i].check(); });
  // Scanning in index order makes the reported failure the one with the lowest index, whichever
  // task finished first. An empty span succeeds.
  for (std::size_t i = 0; i < results.size(); ++i)
    if (!results[i]) return std::unexpected(IndexedRangeProofFailure{i, results[i].error()});
  return {};
}

std::expected<void, RangeProofFailure> verify_range_proof(
    random_oracle::RandomOracle& transcript, std::uint8_t n,
    std::span<const pedersen_scheme::Commitment> commitments, const RangeProof& proof,
    const bulletproofs::Generators& gens, const pedersen_scheme::CommitmentKey& v_keys) {
  auto equations = replay_range_proof(transcript, n, commitments, proof, gens, v_keys);
  if (!equations) return std::unexpected(equations.error());
  return equations->check();
}

std::expected<RangeProofEquations, RangeProofFailure> replay_range_proof(
    random_oracle::RandomOracle& transcript, std::uint8_t n,
    std::span<const pedersen_scheme::Commitment> commitments, const RangeProof& proof,
    const bulletproofs::Generators& gens, const pedersen_scheme::CommitmentKey& v_keys) {
  const std::size_t nn = n;
  const std::size_t m = commitments.size();
  const std::size_t N = nn * m;
  // N is a power of two only if both n and m are: 32 bits with 8 commitments give 256, while 3
  // commitments are rejected for any n.
  if (n == 0 || n > 64 || m == 0 || !std::has_single_bit(N))
    return std::unexpected(RangeProofFailure::bad_statement);
  if (gens.G_H.size() < N) return std::unexpected(RangeProofFailure::too_few_generators);
  const G1& B = v_keys.g;
  const G1& B_tilde = v_keys.h;

  for (const auto& V : commitments) transcript.append_message("Vj", V.point);
  transcript.append_message("A", proof.A);
  transcript.append_message("S", proof.S);
  // Each challenge is drawn after the messages it must depend on: y and z after A and S, x after
  // T1 and T2, w after the three scalars. Moving a write across a draw changes the later
  // challenges.
  const Scalar y = transcript.challenge_scalar("y");
  const Scalar z = transcript.challenge_scalar("z");
  transcript.append_message("T1", proof.T_1);
  transcript.append_message("T2", proof.T_2);
  const Scalar x = transcript.challenge_scalar("x");
  transcript.append_message("tx", proof.tx);
  transcript.append_message("tx_tilde", proof.tx_tilde);
  transcript.append_message("e_tilde", proof.e_tilde);
  const Scalar w = transcript.challenge_scalar("w");
  auto replay = replay_inner_product(transcript, proof.ip_proof, N);
  if (!replay) return std::unexpected(replay.error());
  const Scalar y_inv = y.inverse();
  if (y_inv.is_zero()) return std::unexpected(RangeProofFailure::zero_challenge);

  const std::vector<Scalar> y_pows = powers(y, N);
  const std::vector<Scalar> y_inv_pows = powers(y_inv, N);
  // The largest index read is 3 + j with j = m - 1, hence m + 3 entries.
  const std::vector<Scalar> z_pows = powers(z, m + 3);  // z^0 .. z^(m+2)
  const Scalar x_sq = x * x;

  // t(x) = <l(x), r(x)> has constant term sum_j z^(2+j) v_j + delta(y, z), with
  // delta(y, z) = (z - z^2) <1, y^N> - sum_j z^(3+j) <1, 2^n>.
  Scalar sum_y = Scalar::zero();
  for (const auto& p : y_pows) sum_y += p;
  // Shifting by 64 is undefined, so n = 64 takes all ones directly; n = 8 gives 255.
  const Scalar sum_two = nn == 64 ? Scalar::from_u64(~std::uint64_t{0})
                                  : Scalar::from_u64((std::uint64_t{1} << nn) - 1);
  // For m = 1 and n = 8 this ends as (z - z^2) * sum_y - 255 z^3.
  Scalar delta = (z - z_pows[2]) * sum_y;
  for (std::size_t j = 0; j < m; ++j) delta -= z_pows[3 + j] * sum_two;

  // tx B + tx_tilde B~ == sum_j z^(2+j) V_j + delta B + x T1 + x^2 T2.
  RangeProofEquations eq;
  {
    std::vector<G1> points{B, B_tilde, proof.T_1, proof.T_2};
    std::vector<Scalar> scalars{proof.tx - delta, proof.tx_tilde, -x, -x_sq};
    for (std::size_t j = 0; j < m; ++j) {
      points.push_back(commitments[j].point);
      scalars.push_back(-z_pows[2 + j]);
    }
    eq.polynomial_points = std::move(points);
    eq.polynomial_scalars = std::move(scalars);
  }

  // The inner-product argument for l(x), r(x) under G and H'_i = y^-i H_i with Q = w B, whose
  // statement is P = A + x S - e_tilde B~ - z <1, G> + sum_i (z + z^(2+j) 2^(i mod n) y^-i) H_i
  // + tx Q. Accept when
  //   P + sum_j (u_j^2 L_j + u_j^-2 R_j) - a G_final - b H'_final - a b Q == 0.
  std::vector<G1> points{proof.A, proof.S, B_tilde, B};
  // Q = w B is never computed: tx Q and -a b Q merge into the scalar w (tx - a b) on B.
  std::vector<Scalar> scalars{Scalar::one(), x, -proof.e_tilde,
                              w * (proof.tx - proof.ip_proof.a * proof.ip_proof.b)};
  for (std::size_t i = 0; i < N; ++i) {
    // Index i stands for bit i % nn of value j. With n = 8 and i = 10, that is bit 2 of value 1,
    // so the term is z^3 * 4.
    const std::size_t j = i / nn;
    points.push_back(gens.G_H[i].first);
    scalars.push_back(-z - proof.ip_proof.a * replay->s[i]);
    points.push_back(gens.G_H[i].second);
    // Since H'_i = y^-i H_i, the b s_i^-1 term carries the factor y^-i and shares it with the bit
    // term; the lone z does not.
    scalars.push_back(z +
                      (z_pows[2 + j] * two_to_the(i % nn) - proof.ip_proof.b * replay->s_inv[i]) *
                          y_inv_pows[i]);
  }
  for (std::size_t j = 0; j < proof.ip_proof.lr_vec.size(); ++j) {
    points.push_back(proof.ip_proof.lr_vec[j].first);
    scalars.push_back(replay->u_sq[j]);
    points.push_back(proof.ip_proof.lr_vec[j].second);
    scalars.push_back(replay->u_inv_sq[j]);
  }
  eq.inner_product_points = std::move(points);
  eq.inner_product_scalars = std::move(scalars);
  return eq;
}

std::expected<void, RangeProofFailure> verify_less_than_or_equal(
    random_oracle::RandomOracle& transcript, std::uint8_t n, const pedersen_scheme::Commitment& C_a,
    const pedersen_scheme::Commitment& C_b, const RangeProof& proof,
    const bulletproofs::Generators& gens, const pedersen_scheme::CommitmentKey& v_keys) {
  // Showing that b - a and a both lie in [0, 2^n) gives a <= b: a = 3, b = 10 yields 7 and 3,
  // whereas a = 10, b = 3 yields -7, which wraps to a huge scalar outside the range. The order of
  // the pair fixes the transcript and the powers of z, so it must match the prover's.
  const std::array<pedersen_scheme::Commitment, 2> commitments{
      pedersen_scheme::Commitment{C_b.point - C_a.point}, C_a};
  return verify_range_proof(transcript, n, commitments, proof, gens, v_keys);
}

}  // namespace uc::id_testkit
