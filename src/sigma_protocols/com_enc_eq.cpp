#include "uc/sigma_protocols/com_enc_eq.hpp"

#include "detail/scalars.hpp"

namespace uc::sigma_protocols::com_enc_eq {

namespace {
// The statement's transcript labels, in the order they are absorbed.
constexpr std::string_view label_cipher = "cipher";
constexpr std::string_view label_commitment = "commitment";
constexpr std::string_view label_pub_key = "pub_key";
constexpr std::string_view label_cmm_key = "cmm_key";
}  // namespace

std::optional<std::pair<CommittedPoints, ComEncEqState>> ComEncEq::commit_point(
    Rng& rng) const {
  Value a = Value::generate_non_zero(rng);
  auto [cipher_prime, rho_prime] = elgamal::encrypt_exponent_rand_given_generator(
      pub_key, a.expose(), encryption_in_exponent_generator, rng);
  auto [c_prime, r_prime] = cmm_key.commit(a, rng);
  return std::pair<CommittedPoints, ComEncEqState>{
      CommittedPoints{cipher_prime, c_prime},
      ComEncEqState{std::move(a), std::move(rho_prime), std::move(r_prime)}};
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
  return Witness{
      detail::respond_minus(s.elgamal_rand.expose(), c, secret.elgamal_rand.expose()),
      detail::respond_minus(s.value.expose(), c, secret.value.expose()),
      detail::respond_minus(s.pedersen_rand.expose(), c, secret.pedersen_rand.expose())};
}

}  // namespace uc::sigma_protocols::com_enc_eq
