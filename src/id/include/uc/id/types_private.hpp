// Records that only the user holds: the secrets behind an identity, the account keys, the
// randomness of a credential's commitments, and the identity-recovery request.
#pragma once

#include <cstdint>
#include <expected>
#include <map>

#include "uc/crypto_common/account_keys.hpp"
#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/dodis_yampolskiy_prf/dodis_yampolskiy_prf.hpp"
#include "uc/id/types_attributes.hpp"
#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/ps_sig/ps_sig.hpp"
#include "uc/sigma_protocols/common.hpp"
#include "uc/sigma_protocols/dlog.hpp"

namespace uc::id {

// The identity credential secret idCredSec.
struct IdCredentials {
  curve_arithmetic::Value id_cred_sec;

  // Uniform over the scalars from the given cryptographically secure generator.
  [[nodiscard]] static IdCredentials generate(curve_arithmetic::Rng& rng) { return {curve_arithmetic::Value::generate(rng)}; }
  void serial(crypto_common::Buffer& out) const { id_cred_sec.serial(out); }
  [[nodiscard]] static std::expected<IdCredentials, crypto_common::Error> deserial(crypto_common::Source& in);
};

// {"idCredSecret": hex scalar}.
struct CredentialHolderInfo {
  IdCredentials id_cred;

  [[nodiscard]] static crypto_common::json::Result<CredentialHolderInfo> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const CredentialHolderInfo& v);

// {"credentialHolderInformation": ..., "prfKey": hex scalar}.
struct AccCredentialInfo {
  CredentialHolderInfo cred_holder_info;
  dodis_yampolskiy_prf::SecretKey prf_key;

  [[nodiscard]] static crypto_common::json::Result<AccCredentialInfo> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const AccCredentialInfo& v);

// {"aci": ..., "randomness": hex scalar}: what the user needs, besides the identity object, to
// make credentials from it.
struct IdObjectUseData {
  AccCredentialInfo aci;
  ps_sig::SigRetrievalRandomness randomness;

  [[nodiscard]] static crypto_common::json::Result<IdObjectUseData> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const IdObjectUseData& v);

using AccountKeyPairs = std::map<crypto_common::KeyIndex, crypto_common::KeyPair>;

// The keys of the initial account of a version-0 request; written as AccountKeys.
struct InitialAccountData {
  AccountKeyPairs keys;
  crypto_common::SignatureThreshold threshold;

  // Each pair's public key at the same index, with the same threshold.
  [[nodiscard]] crypto_common::CredentialPublicKeys get_public_keys() const;
};

// The keys of one credential: {"keys": {"<index>": KeyPair}, "threshold": n}, sorted keys.
struct CredentialData {
  AccountKeyPairs keys;
  crypto_common::SignatureThreshold threshold;

  bool operator==(const CredentialData&) const = default;
  [[nodiscard]] crypto_common::CredentialPublicKeys get_public_keys() const;
  [[nodiscard]] crypto_common::SignatureThreshold get_threshold() const { return threshold; }
};
[[nodiscard]] crypto_common::json::Json to_json(const CredentialData& v);

// The keys of an account by credential: {"keys": {"<index>": CredentialData}, "threshold":
// n}, sorted keys. The tool always builds it with one credential and threshold 1.
struct AccountKeys {
  std::map<crypto_common::CredentialIndex, CredentialData> keys;
  std::uint8_t threshold = 1;

  bool operator==(const AccountKeys&) const = default;
  // The credential at index 0.
  [[nodiscard]] static AccountKeys from_credential(const CredentialData& cred);
  [[nodiscard]] static AccountKeys from_credential(crypto_common::CredentialIndex index,
                                                   const CredentialData& cred);
  // The initial account's keys and threshold as the credential at index 0.
  [[nodiscard]] static AccountKeys from_initial(const InitialAccountData& initial);
};
[[nodiscard]] crypto_common::json::Json to_json(const AccountKeys& v);

// The randomness of a credential's commitments, to open them later. Sorted keys.
struct CommitmentsRandomness {
  pedersen_scheme::Randomness id_cred_sec_rand;
  pedersen_scheme::Randomness prf_rand;
  pedersen_scheme::Randomness cred_counter_rand;
  pedersen_scheme::Randomness max_accounts_rand;
  std::map<AttributeTag, pedersen_scheme::Randomness> attributes_rand;

  [[nodiscard]] static crypto_common::json::Result<CommitmentsRandomness> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::Json to_json(const CommitmentsRandomness& v);

// A request to recover an identity: idCredPub, the time (seconds since 1970-01-01 00:00 UTC)
// and a proof of knowledge of idCredSec (challenge and Dlog witness, 64 bytes).
struct IdRecoveryRequest {
  curve_arithmetic::G1 id_cred_pub;
  std::uint64_t timestamp = 0;
  sigma_protocols::SigmaProof<sigma_protocols::dlog::Witness> proof;

  bool operator==(const IdRecoveryRequest&) const = default;
  [[nodiscard]] static crypto_common::json::Result<IdRecoveryRequest> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const IdRecoveryRequest& v);

}  // namespace uc::id
