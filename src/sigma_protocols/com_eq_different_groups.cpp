#include "uc/sigma_protocols/com_eq_different_groups.hpp"

#include "detail/scalars.hpp"

namespace uc::sigma_protocols::com_eq_different_groups {

namespace {
// The statement's transcript labels, in the order they are absorbed.
constexpr std::string_view label_commitment_1 = "commitment_1";
constexpr std::string_view label_commitment_2 = "commitment_2";
constexpr std::string_view label_cmm_key_1 = "cmm_key_1";
constexpr std::string_view label_cmm_key_2 = "cmm_key_2";
}  // namespace

std::optional<std::pair<CommittedPoints, ComEqDiffGroupsState>> ComEqDiffGroups::commit_point(
    Rng& rng) const {
  Value a = Value::generate_non_zero(rng);
  auto [c1, r1] = cmm_key_1.commit(a, rng);
  auto [c2, r2] = cmm_key_2.commit(a, rng);
  return std::pair<CommittedPoints, ComEqDiffGroupsState>{
      CommittedPoints{c1, c2}, ComEqDiffGroupsState{std::move(a), std::move(r1), std::move(r2)}};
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
  return Witness{detail::respond_minus(s.value.expose(), c, secret.value.expose()),
                 detail::respond_minus(s.rand_1.expose(), c, secret.rand_cmm_1.expose()),
                 detail::respond_minus(s.rand_2.expose(), c, secret.rand_cmm_2.expose())};
}

}  // namespace uc::sigma_protocols::com_eq_different_groups
