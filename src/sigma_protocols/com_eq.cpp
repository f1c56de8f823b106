/*
 * Prover's steps tying the exponent of a plain power of g to the value inside a commitment. One
 * nonce a' feeds both halves of the first message, so one response answers for both.
 */
#include "uc/sigma_protocols/com_eq.hpp"

#include "detail/scalars.hpp"

namespace uc::sigma_protocols::com_eq {

using curve_arithmetic::Curve, curve_arithmetic::G1, curve_arithmetic::Rng,
    curve_arithmetic::Scalar, curve_arithmetic::Value;

namespace {
// The statement's transcript labels, in the order they are absorbed.
constexpr std::string_view label_commitment = "commitment";
constexpr std::string_view label_y = "y";
constexpr std::string_view label_cmm_key = "cmm_key";
constexpr std::string_view label_g = "g";
}  // namespace

std::optional<ComEqState> ComEq::draw_state(Rng& rng) const {
  // a', then the commitment's randomness r'.
  Value a = Value::generate_non_zero(rng);
  pedersen_scheme::Randomness r = Value::generate(rng);
  return ComEqState{std::move(a), std::move(r)};
}

void ComEq::commit_work(const ComEqState& state, CommittedPoints& message,
                        CommitWork& work) const {
  // Both jobs hold references to state and message, which must stay alive until they have run.
  work.add([this, &state, &message] { message.u = Curve<G1>::mul_by_scalar(g, state.a.expose()); });
  work.add([this, &state, &message] { message.c = cmm_key.hide(state.a, state.r); });
}

void ComEq::public_(random_oracle::RandomOracle& ro) const {
  ro.append_message(label_commitment, commitment);
  ro.append_message(label_y, y);
  ro.append_message(label_cmm_key, cmm_key);
  ro.append_message(label_g, g);
}

std::optional<Witness> ComEq::generate_witness(const ComEqSecret& secret, ComEqState&& state,
                                               const Scalar& c) const {
  // Taking the state over ends its use here: two answers from the same nonces under different
  // challenges would give away the secret, as (z1 - z2) / (c2 - c1).
  const ComEqState s = std::move(state);
  return Witness{detail::respond_minus(s.a.expose(), c, secret.a.expose()),
                 detail::respond_minus(s.r.expose(), c, secret.r.expose())};
}

}  // namespace uc::sigma_protocols::com_eq
