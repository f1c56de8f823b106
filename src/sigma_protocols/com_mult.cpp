/*
 * Prover's steps for showing that the third committed value is the product of the first two. The
 * first two commitments are handled as ordinary openings under the commitment key. The third is
 * treated as a commitment to the second value under a key whose g is replaced by the first
 * commitment, so the response for that value is shared between both equations.
 */
#include "uc/sigma_protocols/com_mult.hpp"

#include "detail/scalars.hpp"

namespace uc::sigma_protocols::com_mult {

using curve_arithmetic::Rng, curve_arithmetic::Scalar, curve_arithmetic::Value;

using crypto_common::Secret;

namespace {
// The statement's transcript labels, in the order they are absorbed.
constexpr std::string_view label_cmms = "cmms";
constexpr std::string_view label_cmm_key = "cmm_key";
}  // namespace

std::optional<ComMultState> ComMult::draw_state(Rng& rng) const {
  // alpha1, alpha2, then the randomness of C1', C2', C3'.
  Value alpha_1 = Value::generate_non_zero(rng);
  Value alpha_2 = Value::generate_non_zero(rng);
  pedersen_scheme::Randomness rho_1 = Value::generate(rng);
  pedersen_scheme::Randomness rho_2 = Value::generate(rng);
  pedersen_scheme::Randomness rho_3 = Value::generate(rng);
  return ComMultState{{std::move(alpha_1), std::move(alpha_2)},
                      {std::move(rho_1), std::move(rho_2), std::move(rho_3)}};
}

void ComMult::commit_work(const ComMultState& state, CommittedPoints& message,
                          CommitWork& work) const {
  for (std::size_t i = 0; i < 2; ++i)
    work.add([this, &state, &message, i] {
      message.cmms[i] = cmm_key.hide(state.alphas[i], state.rhos[i]);
    });
  work.add([this, &state, &message] {
    // C3' commits to alpha2 under (C1, h): it mirrors C3 = C1^a2 * h^(r3 - a2*r1).
    const pedersen_scheme::CommitmentKey product_key{cmms[0].point, cmm_key.h};
    // Reuses alphas[1] from the second commitment, which forces the same a2 into both relations.
    message.cmms[2] = product_key.hide(state.alphas[1], state.rhos[2]);
  });
}

void ComMult::public_(random_oracle::RandomOracle& ro) const {
  ro.append_message(label_cmms, cmms);
  ro.append_message(label_cmm_key, cmm_key);
}

std::optional<Witness> ComMult::generate_witness(const ComMultSecret& secret,
                                                 ComMultState&& state, const Scalar& c) const {
  const ComMultState s = std::move(state);
  const Scalar& a_2 = secret.values[1].expose();
  // Randomness of C3 relative to base C1. With a1 = 2, a2 = 3, r1 = 4, r3 = 20: C3 = 6g + 20h and
  // 3*C1 = 6g + 12h, leaving 8h, and 20 - 3*4 = 8. The g parts cancel because values[2] is a1*a2,
  // which is not checked here.
  const Secret<Scalar> r_prod(secret.rands[2].expose() - a_2 * secret.rands[0].expose());
  Witness w;
  for (std::size_t i = 0; i < 2; ++i) {
    w.ss[i] = detail::respond_minus(s.alphas[i].expose(), c, secret.values[i].expose());
    w.t[i] = detail::respond_minus(s.rhos[i].expose(), c, secret.rands[i].expose());
  }
  w.t_prime = detail::respond_minus(s.rhos[2].expose(), c, r_prod.expose());
  return w;
}

}  // namespace uc::sigma_protocols::com_mult
