// The account holder's side of the identity layer: the request for an identity object
// (versions 0 and 1), credentials from an identity object, the identity-recovery request, and
// the account keys and addresses behind them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "uc/account_address/account_address.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/id/secret_sharing.hpp"
#include "uc/id/types.hpp"
#include "uc/key_derivation/attribute_randomness.hpp"
#include "uc/random_oracle/random_oracle.hpp"
#include "uc/sigma_protocols/sigma_protocols.hpp"

namespace uc::id {

// Transcript labels of the protocols; each is absorbed as its raw bytes.
inline constexpr std::string_view pio_domain_label = "PreIdentityProof";
inline constexpr std::string_view credential_domain_label = "credential";
inline constexpr std::string_view recovery_domain_label = "IdRecoveryProof";

// The read-only context of every protocol: the identity provider, the anonymity revokers by
// identity, and the chain's global context.
struct IpContext {
  const IpInfo& ip_info;
  const std::map<ArIdentity, ArInfo>& ars_infos;
  const GlobalContext& global_context;
};

// The bulletproof generator pairs that a request needs: 32 bits for each of eight chunks.
inline constexpr std::size_t pio_generator_pairs = 256;

// Checks a context before a request is made, so that unusable public files are reported
// clearly instead of failing deep inside a proof.
[[nodiscard]] std::expected<void, crypto_common::Error> check_pio_context(const IpContext& context,
                                                           Threshold threshold);

// A request and the randomness that later unblinds the provider's signature (equal to the
// use data's "randomness"). Nothing when a proof cannot be made.
[[nodiscard]] std::optional<std::pair<PreIdentityObject, curve_arithmetic::Value>> generate_pio(
    const IpContext& context, Threshold threshold, const IdObjectUseData& use_data,
    const InitialAccountData& initial_account, curve_arithmetic::Rng& rng);
[[nodiscard]] std::optional<std::pair<PreIdentityObjectV1, curve_arithmetic::Value>> generate_pio_v1(
    const IpContext& context, Threshold threshold, const IdObjectUseData& use_data, curve_arithmetic::Rng& rng);

// ---------------------------------------------------------------------------------------------
// Credentials.

// Where a credential goes: a new account (with the expiry of its creation message, seconds
// since 1970-01-01 00:00 UTC) or an existing one.
struct NewAccount {
  std::uint64_t message_expiry = 0;
};
struct ExistingAccount {
  account_address::AccountAddress address;
};
using CredentialType = std::variant<NewAccount, ExistingAccount>;

// Fresh uniformly random attribute randomness; never fails.
class SystemAttributeRandomness final : public key_derivation::HasAttributeRandomness {
 public:
  explicit SystemAttributeRandomness(curve_arithmetic::Rng& rng) : rng_(rng) {}
  [[nodiscard]] std::expected<curve_arithmetic::Value, crypto_common::Error> get_attribute_commitment_randomness(
      std::uint8_t tag) override;

 private:
  curve_arithmetic::Rng& rng_;
};

// An identity object of either version, as credential creation sees it.
struct IdentityObjectView {
  const ChoiceArParameters& choice_ar_data;
  const AttributeList& attribute_list;
  const ps_sig::Signature& signature;
  const curve_arithmetic::G1& id_cred_pub;
  // The JSON name of the idCredPub field, for messages.
  std::string_view id_cred_pub_field;
};
[[nodiscard]] IdentityObjectView view(const IdentityObject& o);
[[nodiscard]] IdentityObjectView view(const IdentityObjectV1& o);

// "The identity object was issued to another holder: its idCredPub at `<field>` does not
// match the holder's idCredSec."
[[nodiscard]] std::string identity_object_of_another_holder(std::string_view id_cred_pub_field);
inline constexpr std::string_view identity_object_signature_message =
    "The identity provider's signature at `signature` does not verify on the identity "
    "object's attributes, revokers and the holder's secrets: the object was changed after it "
    "was issued, or another identity provider issued it.";

// Checks an identity object against its holder and its provider before a credential is made
// from it, since the chain refuses a credential whose object fails either:
// - its idCredPub is g^idCredSec for the holder's idCredSec (g of the on-chain commitment
//   key), else identity_object_of_another_holder(the object's idCredPub field);
// - the provider's signature, unblinded with the holder's retrieval randomness, verifies on
//   the message vector that the credential proves (idCredSec, the PRF key, the public
//   credential values, the revokers, the tags, maxAccounts, the attributes), else
//   identity_object_signature_message. The errors of the message vector itself (a provider
//   key too short, a tag out of range) are those of create_credential.
[[nodiscard]] std::expected<void, crypto_common::Error> check_identity_object(const IpInfo& ip_info,
                                                               const GlobalContext& global,
                                                               const IdentityObjectView& id_object,
                                                               const IdObjectUseData& use_data);

[[nodiscard]] std::expected<std::pair<CredentialDeploymentInfo, CommitmentsRandomness>, crypto_common::Error>
create_credential(const IpContext& context, const IdentityObjectView& id_object,
                  const IdObjectUseData& use_data, std::uint8_t cred_counter, const Policy& policy,
                  const CredentialData& cred_data,
                  key_derivation::HasAttributeRandomness& attribute_randomness,
                  const CredentialType& type, curve_arithmetic::Rng& rng);

// The scalars that encode the anonymity revokers' identities (seven per scalar, doubled, the
// last one plus 1). Nothing never occurs for a set; kept for the caller's error path.
[[nodiscard]] std::optional<std::vector<curve_arithmetic::Scalar>> encode_ars(const std::set<ArIdentity>& ars);
// Sum of 2^tag over the tags; "Tag out of range: <tag>" above 253.
[[nodiscard]] std::expected<curve_arithmetic::Scalar, crypto_common::Error> encode_tags(std::span<const AttributeTag> tags);
// createdAt + validTo * 2^32 + threshold * 2^64, dates as year * 256 + month.
[[nodiscard]] curve_arithmetic::Scalar encode_public_credential_values(const YearMonth& created_at,
                                                     const YearMonth& valid_to,
                                                     Threshold threshold);
// What every account key of a credential signs.
[[nodiscard]] std::array<std::uint8_t, 32> credential_hash_to_sign(
    const CredentialDeploymentValues& values, const IdOwnershipProofs& proofs,
    const CredentialType& type);

// The statement and secret of the proof that credId = g^(1/(k + x)).
[[nodiscard]] std::pair<sigma_protocols::ComMult, sigma_protocols::ComMultSecret>
compute_pok_reg_id(const pedersen_scheme::CommitmentKey& key, const curve_arithmetic::Value& prf_key,
                   const pedersen_scheme::Commitment& cmm_prf,
                   const pedersen_scheme::Randomness& prf_rand, std::uint8_t cred_counter,
                   const pedersen_scheme::Commitment& cmm_cred_counter,
                   const pedersen_scheme::Randomness& cred_counter_rand,
                   const curve_arithmetic::Value& reg_id_exponent, const curve_arithmetic::G1& cred_id);

// ---------------------------------------------------------------------------------------------
// Recovery.

[[nodiscard]] IdRecoveryRequest generate_id_recovery_request(const IpInfo& ip_info,
                                                             const GlobalContext& global,
                                                             const curve_arithmetic::Value& id_cred_sec,
                                                             std::uint64_t timestamp, curve_arithmetic::Rng& rng);

// ---------------------------------------------------------------------------------------------
// Account keys and addresses.

// SHA-256 of the registration id's 48 compressed bytes.
[[nodiscard]] account_address::AccountAddress account_address_from_registration_id(
    const curve_arithmetic::G1& reg_id);

// The initial account's signatures on SHA-256 of the public information's binary form.
[[nodiscard]] crypto_common::AccountOwnershipProof sign_public_information_for_ip(
    const InitialAccountData& initial, const PublicInformationForIp& info);

// Every key pair of the credential signs `digest`, in key-index order.
[[nodiscard]] crypto_common::AccountOwnershipProof sign_digest(const AccountKeyPairs& keys,
                                                std::span<const std::uint8_t, 32> digest);

}  // namespace uc::id
