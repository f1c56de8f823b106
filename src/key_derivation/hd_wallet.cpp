/*
 * Derives the secrets of a seed-based identity, each from its own path below the wallet's seed. A
 * getter lists plain indices, make_path puts the purpose and coin type in front and hardens them
 * all, and derive_from_parsed_path walks the result. The account signing key is the derived node
 * key itself; the other secrets go on through keygen_bls to become scalars. Nothing is cached, so
 * the same wallet and indices give the same secret on each call.
 */
#include "uc/key_derivation/hd_wallet.hpp"

#include <initializer_list>
#include <utility>

#include "uc/crypto_common/hashes.hpp"
#include "uc/key_derivation/keygen_bls.hpp"

namespace uc::key_derivation {

using curve_arithmetic::Value;

using crypto_common::Error, crypto_common::SecretBuffer, crypto_common::invariant;

namespace {

// Fifth-level indices below 44'/coin'/p'/i'. 1' is reserved and not used here.
constexpr std::uint32_t account_signing_key_level = 0;
// These numbers are part of the derivation path: changing one makes an existing phrase yield
// different secrets.
constexpr std::uint32_t id_cred_sec_level = 2;
constexpr std::uint32_t prf_key_level = 3;
constexpr std::uint32_t blinding_randomness_level = 4;
constexpr std::uint32_t attribute_commitment_randomness_level = 5;

constexpr std::string_view keygen_cannot_fail =
    "All the inputs are of the correct length, this cannot fail.";

// Callers pass indices without the hardened bit. On mainnet {0, 1, 3} becomes 44'/919'/0'/1'/3'.
std::expected<DerivedKeys, DeriveError> derive(const QuorvaneHdWallet& wallet,
                                               std::initializer_list<std::uint32_t> indices) {
  auto path =
      make_path(wallet.net, std::span<const std::uint32_t>(indices.begin(), indices.size()));
  if (!path) return std::unexpected(path.error());
  return derive_from_parsed_path(*path, wallet.seed.expose());
}

// Feeds the 32-byte node key to keygen_bls with an empty key_info and leaves the chain code
// unused.
std::expected<Value, DeriveError> derive_scalar(const QuorvaneHdWallet& wallet,
                                                std::initializer_list<std::uint32_t> indices) {
  auto keys = derive(wallet, indices);
  if (!keys) return std::unexpected(keys.error());
  auto sk = keygen_bls(keys->key.expose(), {});
  // keygen_bls can fail only on its fixed output length, which no index or seed affects, so a
  // failure is a broken invariant and not a DeriveError.
  invariant(sk.has_value(), keygen_cannot_fail);
  return Value(*sk);
}

}  // namespace

std::expected<std::vector<std::uint32_t>, DeriveError> make_path(
    Net net, std::span<const std::uint32_t> indices) {
  std::vector<std::uint32_t> path;
  path.reserve(2 + indices.size());
  path.push_back(harden(purpose_index));
  path.push_back(harden(coin_type(net)));
  for (std::uint32_t index : indices) {
    // Caller indices take the checked form because harden would map 5 and 2^31 + 5 to the same
    // path, giving two inputs one secret.
    auto hardened = checked_harden(index);
    if (!hardened) return std::unexpected(hardened.error());
    path.push_back(*hardened);
  }
  return path;
}

// No word check happens here: a mistyped phrase gives another wallet, not an error.
QuorvaneHdWallet QuorvaneHdWallet::from_phrase(std::string_view phrase, Net net) {
  return QuorvaneHdWallet{words_to_seed(phrase), net};
}

std::expected<SecretBuffer, DeriveError> QuorvaneHdWallet::get_account_signing_key(
    std::uint32_t identity_provider_index, std::uint32_t identity_index,
    std::uint32_t credential_index) const {
  auto keys = derive(*this, {identity_provider_index, identity_index, account_signing_key_level,
                             credential_index});
  if (!keys) return std::unexpected(keys.error());
  return SecretBuffer(keys->key.expose());
}

std::expected<Value, DeriveError> QuorvaneHdWallet::get_id_cred_sec(
    std::uint32_t identity_provider_index, std::uint32_t identity_index) const {
  return derive_scalar(*this, {identity_provider_index, identity_index, id_cred_sec_level});
}

std::expected<dodis_yampolskiy_prf::SecretKey, DeriveError> QuorvaneHdWallet::get_prf_key(
    std::uint32_t identity_provider_index, std::uint32_t identity_index) const {
  auto k = derive_scalar(*this, {identity_provider_index, identity_index, prf_key_level});
  if (!k) return std::unexpected(k.error());
  return dodis_yampolskiy_prf::SecretKey{std::move(*k)};
}

std::expected<ps_sig::SigRetrievalRandomness, DeriveError>
QuorvaneHdWallet::get_blinding_randomness(std::uint32_t identity_provider_index,
                                          std::uint32_t identity_index) const {
  auto r =
      derive_scalar(*this, {identity_provider_index, identity_index, blinding_randomness_level});
  if (!r) return std::unexpected(r.error());
  return ps_sig::SigRetrievalRandomness{std::move(*r)};
}

std::expected<pedersen_scheme::Randomness, DeriveError>
QuorvaneHdWallet::get_attribute_commitment_randomness(
    std::uint32_t identity_provider_index, std::uint32_t identity_index,
    std::uint32_t credential_index, std::uint8_t attribute_tag) const {
  // The tag is at most 255 and so can always be hardened, unlike the three caller indices.
  // Provider 0, identity 1, credential 2 and tag 3 on mainnet give 44'/919'/0'/1'/5'/2'/3'.
  return derive_scalar(*this, {identity_provider_index, identity_index,
                               attribute_commitment_randomness_level, credential_index,
                               static_cast<std::uint32_t>(attribute_tag)});
}

std::expected<Value, Error> CredentialContext::get_attribute_commitment_randomness(
    std::uint8_t tag) {
  // Only the tag varies between calls; the other indices are the members of this context, so a
  // repeated tag gives the same randomness again.
  auto r = wallet.get_attribute_commitment_randomness(identity_provider_index, identity_index,
                                                      credential_index, tag);
  if (!r) return std::unexpected(to_error(r.error()));
  return std::move(*r);
}

}  // namespace uc::key_derivation
