/*
 * Prover's steps for knowledge of a discrete logarithm: commit to a random multiple of coeff, then
 * answer the challenge with a single scalar.
 */
#include "uc/sigma_protocols/dlog.hpp"

namespace uc::sigma_protocols::dlog {

using curve_arithmetic::Curve, curve_arithmetic::G1, curve_arithmetic::Rng,
    curve_arithmetic::Scalar, curve_arithmetic::Value;

namespace {
// The statement's transcript labels, in the order they are absorbed.
constexpr std::string_view label_public = "public";
constexpr std::string_view label_coeff = "coeff";
}  // namespace

std::optional<Value> Dlog::draw_state(Rng& rng) const { return Value::generate_non_zero(rng); }

void Dlog::commit_work(const Value& k, G1& message, CommitWork& work) const {
  work.add([this, &k, &message] { message = Curve<G1>::mul_by_scalar(coeff, k.expose()); });
}

void Dlog::public_(random_oracle::RandomOracle& ro) const {
  ro.append_message(label_public, public_point);
  ro.append_message(label_coeff, coeff);
}

std::optional<Witness> Dlog::generate_witness(const DlogSecret& secret, Value&& state,
                                              const Scalar& c) const {
  const Value k = std::move(state);
  // The sign is plus here, so a check moves the public point to the other side: k = 5, c = 3 and
  // secret 2 give 11, and coeff^11 equals message * public_point^3.
  return Witness{k.expose() + c * secret.secret.expose()};
}

}  // namespace uc::sigma_protocols::dlog
