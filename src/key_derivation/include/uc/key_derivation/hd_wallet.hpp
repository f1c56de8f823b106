// The wallet of a seed phrase: every secret of a seed-based identity sits at a fixed hardened
// path 44' / coin' / provider' / identity' / ... below the BIP-39 seed, so that the same phrase
// gives the same secrets in every wallet of the identity layer.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/secret.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/dodis_yampolskiy_prf/dodis_yampolskiy_prf.hpp"
#include "uc/key_derivation/attribute_randomness.hpp"
#include "uc/key_derivation/key_derivation.hpp"
#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/ps_sig/ps_sig.hpp"

namespace uc::key_derivation {

enum class Net : std::uint8_t {
  Mainnet = 0,
  Testnet = 1,
};

inline constexpr std::uint32_t purpose_index = 44;
inline constexpr std::uint32_t mainnet_coin_type = 919;
inline constexpr std::uint32_t testnet_coin_type = 1;

[[nodiscard]] constexpr std::uint32_t coin_type(Net net) {
  return net == Net::Mainnet ? mainnet_coin_type : testnet_coin_type;
}

// [44', coin'] followed by each index hardened; InvalidPath at the first index of 2^31 or more.
[[nodiscard]] std::expected<std::vector<std::uint32_t>, DeriveError> make_path(
    Net net, std::span<const std::uint32_t> indices);

// `seed` is the 64 bytes of words_to_seed.
struct QuorvaneHdWallet {
  crypto_common::SecretBuffer seed;
  Net net = Net::Mainnet;

  // The wallet of a checked phrase (its words joined by single spaces), with an empty
  // passphrase.
  [[nodiscard]] static QuorvaneHdWallet from_phrase(std::string_view phrase, Net net);
  // A second wallet of the same seed; the seed is copied only where asked for.
  [[nodiscard]] QuorvaneHdWallet clone() const { return QuorvaneHdWallet{seed.clone(), net}; }

  // 44'/coin'/p'/i'/0'/k': the 32-byte Ed25519 secret key, as derived.
  [[nodiscard]] std::expected<crypto_common::SecretBuffer, DeriveError> get_account_signing_key(
      std::uint32_t identity_provider_index, std::uint32_t identity_index,
      std::uint32_t credential_index) const;
  // 44'/coin'/p'/i'/2'
  [[nodiscard]] std::expected<curve_arithmetic::Value, DeriveError> get_id_cred_sec(
      std::uint32_t identity_provider_index, std::uint32_t identity_index) const;
  // 44'/coin'/p'/i'/3': the PRF key.
  [[nodiscard]] std::expected<dodis_yampolskiy_prf::SecretKey, DeriveError> get_prf_key(
      std::uint32_t identity_provider_index, std::uint32_t identity_index) const;
  // 44'/coin'/p'/i'/4': the randomness that unblinds the provider's signature.
  [[nodiscard]] std::expected<ps_sig::SigRetrievalRandomness, DeriveError> get_blinding_randomness(
      std::uint32_t identity_provider_index, std::uint32_t identity_index) const;
  // 44'/coin'/p'/i'/5'/k'/t': the commitment randomness of attribute tag t of credential k.
  [[nodiscard]] std::expected<pedersen_scheme::Randomness, DeriveError>
  get_attribute_commitment_randomness(std::uint32_t identity_provider_index,
                                      std::uint32_t identity_index, std::uint32_t credential_index,
                                      std::uint8_t attribute_tag) const;
};

// The attribute randomness of one seed-based credential.
class CredentialContext final : public HasAttributeRandomness {
 public:
  CredentialContext(std::uint32_t identity_provider_index_, std::uint32_t identity_index_,
                    std::uint32_t credential_index_, QuorvaneHdWallet wallet_)
      : identity_provider_index(identity_provider_index_),
        identity_index(identity_index_),
        credential_index(credential_index_),
        wallet(std::move(wallet_)) {}

  // The wallet's attribute randomness at (p, i, k, tag); a DeriveError becomes its display text.
  [[nodiscard]] std::expected<curve_arithmetic::Value, crypto_common::Error> get_attribute_commitment_randomness(
      std::uint8_t tag) override;

  std::uint32_t identity_provider_index;
  std::uint32_t identity_index;
  std::uint32_t credential_index;
  QuorvaneHdWallet wallet;
};

}  // namespace uc::key_derivation
