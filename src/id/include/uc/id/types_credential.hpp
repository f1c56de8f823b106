// Credentials: the values a credential makes public, the commitments and proofs that tie them
// to a signed identity object, and the two kinds of credential with the account-creation
// message around them. Credential files are written as generic trees (sorted keys).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "uc/bulletproofs/range_proof.hpp"
#include "uc/crypto_common/account_keys.hpp"
#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/crypto_common/serialize.hpp"
#include "uc/elgamal/elgamal.hpp"
#include "uc/id/types_attributes.hpp"
#include "uc/id/types_basic.hpp"
#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/ps_sig/ps_sig.hpp"
#include "uc/random_oracle/random_oracle.hpp"
#include "uc/sigma_protocols/com_enc_eq.hpp"
#include "uc/sigma_protocols/com_eq_sig.hpp"
#include "uc/sigma_protocols/com_mult.hpp"

namespace uc::id {

// What one anonymity revoker can decrypt from a credential: its share of idCredPub.
struct ChainArData {
  elgamal::Cipher enc_id_cred_pub_share;

  bool operator==(const ChainArData&) const = default;
  void serial(crypto_common::Buffer& out) const { crypto_common::serial(out, enc_id_cred_pub_share); }
  [[nodiscard]] static std::expected<ChainArData, crypto_common::Error> deserial(crypto_common::Source& in);
  [[nodiscard]] static crypto_common::json::Result<ChainArData> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::Json to_json(const ChainArData& v);

// The public values of a normal credential; its binary form is hashed and put in the
// credential transcript.
struct CredentialDeploymentValues {
  crypto_common::CredentialPublicKeys credential_public_keys;
  curve_arithmetic::G1 cred_id;
  IpIdentity ip_identity;
  Threshold revocation_threshold;
  std::map<ArIdentity, ChainArData> ar_data;  // count u16
  Policy policy;

  bool operator==(const CredentialDeploymentValues&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<CredentialDeploymentValues, crypto_common::Error> deserial(crypto_common::Source& in);
  [[nodiscard]] static crypto_common::json::Result<CredentialDeploymentValues> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::Json to_json(const CredentialDeploymentValues& v);

// The commitments the credential proofs refer to.
struct CredentialDeploymentCommitments {
  pedersen_scheme::Commitment cmm_prf;
  pedersen_scheme::Commitment cmm_cred_counter;
  pedersen_scheme::Commitment cmm_max_accounts;
  std::map<AttributeTag, pedersen_scheme::Commitment> cmm_attributes;   // count u16
  std::vector<pedersen_scheme::Commitment> cmm_id_cred_sec_sharing_coeff;  // count u64

  bool operator==(const CredentialDeploymentCommitments&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<CredentialDeploymentCommitments, crypto_common::Error> deserial(crypto_common::Source& in);
  [[nodiscard]] static crypto_common::json::Result<CredentialDeploymentCommitments> from_json(
      const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::Json to_json(const CredentialDeploymentCommitments& v);

// The proofs that the values agree with a signed identity object (binary only), in encoding
// order.
struct IdOwnershipProofs {
  ps_sig::BlindedSignature sig;
  CredentialDeploymentCommitments commitments;
  random_oracle::Challenge challenge;
  std::map<ArIdentity, sigma_protocols::com_enc_eq::Witness> proof_id_cred_pub;  // count u32
  sigma_protocols::com_eq_sig::Witness proof_ip_sig;
  sigma_protocols::com_mult::Witness proof_reg_id;
  bulletproofs::RangeProof cred_counter_less_than_max_accounts;

  bool operator==(const IdOwnershipProofs&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<IdOwnershipProofs, crypto_common::Error> deserial(crypto_common::Source& in);
};

// The complete proofs of a normal credential. Binary: a length-prefixed sub-record (u32 byte
// length, then the content); the content is components 1-6 of the ownership proofs, the
// account-key signatures, then the range proof.
struct CredDeploymentProofs {
  IdOwnershipProofs id_proofs;
  crypto_common::AccountOwnershipProof proof_acc_sk;

  bool operator==(const CredDeploymentProofs&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<CredDeploymentProofs, crypto_common::Error> deserial(crypto_common::Source& in);
  // The content without its length.
  void serial_content(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<CredDeploymentProofs, crypto_common::Error> deserial_content(crypto_common::Source& in);
  // The content from exactly `bytes`: bytes left over after the range proof are an error
  // (proofs_length_mismatch_message), as the length in front of them claimed them.
  [[nodiscard]] static std::expected<CredDeploymentProofs, crypto_common::Error> deserial_whole_content(
      std::span<const std::uint8_t> bytes);
};

inline constexpr std::string_view proofs_length_mismatch_message =
    "The length of the credential proofs does not match the bytes they use.";

// A normal credential. JSON: the values' keys and "proofs", the hex of the proofs' content
// without its four length bytes.
struct CredentialDeploymentInfo {
  CredentialDeploymentValues values;
  CredDeploymentProofs proofs;

  bool operator==(const CredentialDeploymentInfo&) const = default;
  [[nodiscard]] static crypto_common::json::Result<CredentialDeploymentInfo> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::Json to_json(const CredentialDeploymentInfo& v);

// The values of an initial account's credential (signed by the identity provider).
struct InitialCredentialDeploymentValues {
  crypto_common::CredentialPublicKeys credential_public_keys;
  curve_arithmetic::G1 reg_id;
  IpIdentity ip_identity;
  Policy policy;

  bool operator==(const InitialCredentialDeploymentValues&) const = default;
  [[nodiscard]] static crypto_common::json::Result<InitialCredentialDeploymentValues> from_json(
      const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::Json to_json(const InitialCredentialDeploymentValues& v);

// An initial credential: the values and the identity provider's signature ("sig").
struct InitialCredentialDeploymentInfo {
  InitialCredentialDeploymentValues values;
  crypto_common::Ed25519Signature sig;

  bool operator==(const InitialCredentialDeploymentInfo&) const = default;
  [[nodiscard]] static crypto_common::json::Result<InitialCredentialDeploymentInfo> from_json(
      const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::Json to_json(const InitialCredentialDeploymentInfo& v);

inline constexpr std::string_view credential_type_initial = "initial";
inline constexpr std::string_view credential_type_normal = "normal";

// A credential of either kind: {"type": "initial" | "normal", "contents": ...}.
struct AccountCredential {
  std::variant<InitialCredentialDeploymentInfo, CredentialDeploymentInfo> credential;

  bool operator==(const AccountCredential&) const = default;
  [[nodiscard]] static crypto_common::json::Result<AccountCredential> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::Json to_json(const AccountCredential& v);

// The values of a normal credential with its commitments, without the proofs.
struct CredentialDeploymentValuesWithCommitments {
  CredentialDeploymentValues values;
  CredentialDeploymentCommitments commitments;

  bool operator==(const CredentialDeploymentValuesWithCommitments&) const = default;
};

// A credential of either kind without proofs: "initial" contents are the initial values,
// "normal" contents the six value keys and "commitments".
struct AccountCredentialWithoutProofs {
  std::variant<InitialCredentialDeploymentValues, CredentialDeploymentValuesWithCommitments>
      credential;

  bool operator==(const AccountCredentialWithoutProofs&) const = default;
  [[nodiscard]] static crypto_common::json::Result<AccountCredentialWithoutProofs> from_json(
      const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::Json to_json(const AccountCredentialWithoutProofs& v);

// A credential that creates a new account; the chain refuses it after `message_expiry`
// (seconds since 1970-01-01 00:00 UTC).
struct AccountCredentialMessage {
  std::uint64_t message_expiry = 0;
  AccountCredential credential;

  bool operator==(const AccountCredentialMessage&) const = default;
  [[nodiscard]] static crypto_common::json::Result<AccountCredentialMessage> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::Json to_json(const AccountCredentialMessage& v);

}  // namespace uc::id
