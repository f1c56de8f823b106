/*
 * Prover's steps for showing that a cipher and a commitment hold one value. Random nonces are
 * drawn first, the first message is computed from them, the statement goes into the transcript,
 * and the nonces are then used up in answering the challenge. The link between the two halves is
 * that a single nonce and a single response stand for the shared value.
 */
#include "uc/sigma_protocols/com_enc_eq.hpp"

#include "detail/scalars.hpp"

namespace uc::sigma_protocols::com_enc_eq {

using curve_arithmetic::Rng, curve_arithmetic::Scalar, curve_arithmetic::Value;

namespace {
// The statement's transcript labels, in the order they are absorbed.
constexpr std::string_view label_cipher = "cipher";
constexpr std::string_view label_commitment = "commitment";
constexpr std::string_view label_pub_key = "pub_key";
constexpr std::string_view label_cmm_key = "cmm_key";
}  // namespace

std::optional<ComEncEqState> ComEncEq::draw_state(Rng& rng) const {
  // a, then the encryption's randomness rho', then the commitment's r'.
  Value a = Value::generate_non_zero(rng);
  elgamal::Randomness rho = Value::generate(rng);
  pedersen_scheme::Randomness r = Value::generate(rng);
  return ComEncEqState{std::move(a), std::move(rho), std::move(r)};
}

void ComEncEq::commit_work(const ComEncEqState& state, CommittedPoints& message,
                           CommitWork& work) const {
  // The jobs keep references, so this object, state and message must outlive them; each job writes
  // its own field of message.
  work.add([this, &state, &message] {
    message.cipher = elgamal::encrypt_exponent_given_randomness(
        pub_key, state.value.expose(), encryption_in_exponent_generator, state.elgamal_rand.expose());
  });
  // Uses the same state.value as the cipher job; a separate nonce here would leave z_a unable to
  // satisfy both equations.
  work.add([this, &state, &message] {
    message.commitment = cmm_key.hide(state.value, state.pedersen_rand);
  });
}

void ComEncEq::public_(random_oracle::RandomOracle& ro) const {
  ro.append_message(label_cipher, cipher);
  ro.append_message(label_commitment, commitment);
  ro.append_message(label_pub_key, pub_key);
  ro.append_message(label_cmm_key, cmm_key);
}

std::optional<Witness> ComEncEq::generate_witness(const ComEncEqSecret& secret,
                                                  ComEncEqState&& state,
                                                  const Scalar& c) const {
  const ComEncEqState s = std::move(state);
  // The witness order differs from the state's: the encryption randomness comes first, then the
  // value.
  return Witness{
      detail::respond_minus(s.elgamal_rand.expose(), c, secret.elgamal_rand.expose()),
      detail::respond_minus(s.value.expose(), c, secret.value.expose()),
      detail::respond_minus(s.pedersen_rand.expose(), c, secret.pedersen_rand.expose())};
}

}  // namespace uc::sigma_protocols::com_enc_eq
