// Requests to an identity provider (pre-identity objects, versions 0 and 1), their proofs, and
// the identity objects the provider returns.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <set>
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
#include "uc/sigma_protocols/com_eq.hpp"
#include "uc/sigma_protocols/com_eq_different_groups.hpp"
#include "uc/sigma_protocols/dlog.hpp"

namespace uc::id {

// The revokers the user chose and the revocation threshold. Binary (the transcript form):
// count u16, each identity u32 ascending, then the threshold byte.
struct ChoiceArParameters {
  std::set<ArIdentity> ar_identities;
  Threshold threshold;

  bool operator==(const ChoiceArParameters&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<ChoiceArParameters, crypto_common::Error> deserial(crypto_common::Source& in);
  // "arIdentities" in any order; a repeated identity is kept once.
  [[nodiscard]] static crypto_common::json::Result<ChoiceArParameters> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const ChoiceArParameters& v);

// A PRF key share is encrypted as eight 32-bit chunks, least significant first.
inline constexpr std::size_t prf_share_chunks = 8;
using EncryptedPrfKeyShare = std::array<elgamal::Cipher, prf_share_chunks>;

// What one anonymity revoker receives inside a request.
struct IpArData {
  EncryptedPrfKeyShare enc_prf_key_share;
  sigma_protocols::com_enc_eq::Witness proof_com_enc_eq;

  bool operator==(const IpArData&) const = default;
  [[nodiscard]] static crypto_common::json::Result<IpArData> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const IpArData& v);

using IpArDataMap = std::map<ArIdentity, IpArData>;

// The public part of the initial account of a version-0 request; its binary form is what the
// initial account's keys sign.
struct PublicInformationForIp {
  curve_arithmetic::G1 id_cred_pub;
  curve_arithmetic::G1 reg_id;
  crypto_common::CredentialPublicKeys public_keys;

  bool operator==(const PublicInformationForIp&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<PublicInformationForIp, crypto_common::Error> deserial(crypto_common::Source& in);
  [[nodiscard]] static crypto_common::json::Result<PublicInformationForIp> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const PublicInformationForIp& v);

// The proof of a version-1 request (binary only). Encoded: challenge, the Dlog witness, the
// ComEq witness, the ComEqDiffGroups witness, then the range proofs with a u64 count.
struct CommonPioProofFields {
  random_oracle::Challenge challenge;
  sigma_protocols::dlog::Witness id_cred_sec_witness;
  sigma_protocols::com_eq::Witness commitments_same_witness;
  sigma_protocols::com_eq_different_groups::Witness prf_commitments_same_witness;
  std::vector<bulletproofs::RangeProof> range_proofs;  // one per revoker, ascending identity

  bool operator==(const CommonPioProofFields&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<CommonPioProofFields, crypto_common::Error> deserial(crypto_common::Source& in);
};

// The proof of a version-0 request (binary only). Encoded: the first four components of the
// common fields, the ComEq witness for the registration id, the initial account's ownership
// proof (at least one signature), then the range proofs with a u64 count.
struct PreIdentityProof {
  CommonPioProofFields common;
  sigma_protocols::com_eq::Witness reg_id_witness;
  crypto_common::AccountOwnershipProof account_ownership;

  bool operator==(const PreIdentityProof&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<PreIdentityProof, crypto_common::Error> deserial(crypto_common::Source& in);
};

// A version-0 request.
struct PreIdentityObject {
  PublicInformationForIp pub_info_for_ip;
  IpArDataMap ip_ar_data;
  ChoiceArParameters choice_ar_data;
  pedersen_scheme::Commitment id_cred_sec_commitment;
  pedersen_scheme::Commitment prf_key_commitment_with_ip;
  std::vector<pedersen_scheme::Commitment> prf_key_sharing_coeff_commitments;
  PreIdentityProof proofs_of_knowledge;

  bool operator==(const PreIdentityObject&) const = default;
  [[nodiscard]] static crypto_common::json::Result<PreIdentityObject> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const PreIdentityObject& v);

// A version-1 (seed-based) request: idCredPub in place of the initial account.
struct PreIdentityObjectV1 {
  curve_arithmetic::G1 id_cred_pub;
  IpArDataMap ip_ar_data;
  ChoiceArParameters choice_ar_data;
  pedersen_scheme::Commitment id_cred_sec_commitment;
  pedersen_scheme::Commitment prf_key_commitment_with_ip;
  std::vector<pedersen_scheme::Commitment> prf_key_sharing_coeff_commitments;
  CommonPioProofFields proofs_of_knowledge;

  bool operator==(const PreIdentityObjectV1&) const = default;
  [[nodiscard]] static crypto_common::json::Result<PreIdentityObjectV1> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const PreIdentityObjectV1& v);

// What the identity provider returns: the request, the attributes it certifies, and its
// signature on both.
struct IdentityObject {
  PreIdentityObject pre_identity_object;
  AttributeList attribute_list;
  ps_sig::Signature signature;

  bool operator==(const IdentityObject&) const = default;
  [[nodiscard]] static crypto_common::json::Result<IdentityObject> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const IdentityObject& v);

struct IdentityObjectV1 {
  PreIdentityObjectV1 pre_identity_object;
  AttributeList attribute_list;
  ps_sig::Signature signature;

  bool operator==(const IdentityObjectV1&) const = default;
  [[nodiscard]] static crypto_common::json::Result<IdentityObjectV1> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const IdentityObjectV1& v);

}  // namespace uc::id
