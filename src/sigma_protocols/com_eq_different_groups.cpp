/*
 * Prover's steps for showing that two commitments, each under its own key, open to the same value.
 * The nonce for the value is shared while each commitment has its own randomness nonce. The
 * witness therefore holds three responses: one for the value and one for each randomness.
 */
#include "uc/sigma_protocols/com_eq_different_groups.hpp"

#include "detail/scalars.hpp"

namespace uc::sigma_protocols::com_eq_different_groups {

using curve_arithmetic::Rng, curve_arithmetic::Scalar, curve_arithmetic::Value;

namespace {
// The statement's transcript labels, in the order they are absorbed.
constexpr std::string_view label_commitment_1 = "commitment_1";
constexpr std::string_view label_commitment_2 = "commitment_2";
constexpr std::string_view label_cmm_key_1 = "cmm_key_1";
constexpr std::string_view label_cmm_key_2 = "cmm_key_2";
}  // namespace

std::optional<ComEqDiffGroupsState> ComEqDiffGroups::draw_state(Rng& rng) const {
  // The value, then the randomness of C1' and of C2'.
  Value a = Value::generate_non_zero(rng);
  // The two randomness nonces are drawn independently; reusing one would make their responses
  // differ by c times the difference of the secret randomnesses, which reveals that difference.
  pedersen_scheme::Randomness r1 = Value::generate(rng);
  pedersen_scheme::Randomness r2 = Value::generate(rng);
  return ComEqDiffGroupsState{std::move(a), std::move(r1), std::move(r2)};
}

void ComEqDiffGroups::commit_work(const ComEqDiffGroupsState& state, CommittedPoints& message,
                                  CommitWork& work) const {
  work.add([this, &state, &message] { message.c_1 = cmm_key_1.hide(state.value, state.rand_1); });
  // Same state.value as in the job above, under the second key.
  work.add([this, &state, &message] { message.c_2 = cmm_key_2.hide(state.value, state.rand_2); });
}

void ComEqDiffGroups::public_(random_oracle::RandomOracle& ro) const {
  ro.append_message(label_commitment_1, commitment_1);
  ro.append_message(label_commitment_2, commitment_2);
  ro.append_message(label_cmm_key_1, cmm_key_1);
  ro.append_message(label_cmm_key_2, cmm_key_2);
}

std::optional<Witness> ComEqDiffGroups::generate_witness(const ComEqDiffGroupsSecret& secret,
                                                         ComEqDiffGroupsState&& state,
                                                         const Scalar& c) const {
  const ComEqDiffGroupsState s = std::move(state);
  // One response serves both commitments. With nonce 11, challenge 2 and value 3 it is 11 - 2*3 =
  // 5, and a check under either key gets back 5 + 2*3 = 11.
  return Witness{detail::respond_minus(s.value.expose(), c, secret.value.expose()),
                 detail::respond_minus(s.rand_1.expose(), c, secret.rand_cmm_1.expose()),
                 detail::respond_minus(s.rand_2.expose(), c, secret.rand_cmm_2.expose())};
}

}  // namespace uc::sigma_protocols::com_eq_different_groups
