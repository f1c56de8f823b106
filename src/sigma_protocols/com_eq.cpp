#include "uc/sigma_protocols/com_eq.hpp"

#include "detail/scalars.hpp"

namespace uc::sigma_protocols::com_eq {

namespace {
// The statement's transcript labels, in the order they are absorbed.
constexpr std::string_view label_commitment = "commitment";
constexpr std::string_view label_y = "y";
constexpr std::string_view label_cmm_key = "cmm_key";
constexpr std::string_view label_g = "g";
}  // namespace

std::optional<std::pair<CommittedPoints, ComEqState>> ComEq::commit_point(Rng& rng) const {
  Value a = Value::generate_non_zero(rng);
  auto [c_prime, r_prime] = cmm_key.commit(a, rng);
  const G1 u = Curve<G1>::mul_by_scalar(g, a.expose());
  return std::pair<CommittedPoints, ComEqState>{CommittedPoints{u, c_prime},
                                                ComEqState{std::move(a), std::move(r_prime)}};
}

void ComEq::public_(random_oracle::RandomOracle& ro) const {
  ro.append_message(label_commitment, commitment);
  ro.append_message(label_y, y);
  ro.append_message(label_cmm_key, cmm_key);
  ro.append_message(label_g, g);
}

std::optional<Witness> ComEq::generate_witness(const ComEqSecret& secret, ComEqState&& state,
                                               const Scalar& c) const {
  const ComEqState s = std::move(state);
  return Witness{detail::respond_minus(s.a.expose(), c, secret.a.expose()),
                 detail::respond_minus(s.r.expose(), c, secret.r.expose())};
}

}  // namespace uc::sigma_protocols::com_eq
