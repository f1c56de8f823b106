#include "uc/id/types_credential.hpp"

#include <array>
#include <limits>
#include <optional>
#include <set>

#include "detail/json_record.hpp"

namespace uc::id {

using json::Json;
using json::JsonError;
using json::OrderedJson;
using json::Result;
using pedersen_scheme::Commitment;

namespace {

constexpr std::string_view k_enc_id_cred_pub_share = "encIdCredPubShare";
constexpr std::array<std::string_view, 1> chain_ar_data_keys = {k_enc_id_cred_pub_share};

constexpr std::string_view k_credential_public_keys = "credentialPublicKeys";
constexpr std::string_view k_cred_id = "credId";
constexpr std::string_view k_ip_identity = "ipIdentity";
constexpr std::string_view k_revocation_threshold = "revocationThreshold";
constexpr std::string_view k_ar_data = "arData";
constexpr std::string_view k_policy = "policy";
constexpr std::string_view k_proofs = "proofs";
constexpr std::string_view k_commitments = "commitments";
constexpr std::array<std::string_view, 6> values_keys = {
    k_credential_public_keys, k_cred_id, k_ip_identity, k_revocation_threshold, k_ar_data,
    k_policy};
constexpr std::array<std::string_view, 7> info_keys = {
    k_credential_public_keys, k_cred_id, k_ip_identity, k_revocation_threshold, k_ar_data,
    k_policy, k_proofs};
constexpr std::array<std::string_view, 7> values_with_commitments_keys = {
    k_credential_public_keys, k_cred_id, k_ip_identity, k_revocation_threshold, k_ar_data,
    k_policy, k_commitments};

constexpr std::string_view k_cmm_prf = "cmmPrf";
constexpr std::string_view k_cmm_cred_counter = "cmmCredCounter";
constexpr std::string_view k_cmm_max_accounts = "cmmMaxAccounts";
constexpr std::string_view k_cmm_attributes = "cmmAttributes";
constexpr std::string_view k_cmm_id_cred_sec_sharing_coeff = "cmmIdCredSecSharingCoeff";
constexpr std::array<std::string_view, 5> commitments_keys = {
    k_cmm_prf, k_cmm_cred_counter, k_cmm_max_accounts, k_cmm_attributes,
    k_cmm_id_cred_sec_sharing_coeff};

constexpr std::string_view k_reg_id = "regId";
constexpr std::string_view k_sig = "sig";
constexpr std::array<std::string_view, 4> initial_values_keys = {
    k_credential_public_keys, k_reg_id, k_ip_identity, k_policy};
constexpr std::array<std::string_view, 5> initial_info_keys = {
    k_credential_public_keys, k_reg_id, k_ip_identity, k_policy, k_sig};

constexpr std::string_view k_type = "type";
constexpr std::string_view k_contents = "contents";
constexpr std::array<std::string_view, 2> tagged_keys = {k_type, k_contents};

constexpr std::string_view k_message_expiry = "messageExpiry";
constexpr std::string_view k_credential = "credential";
constexpr std::array<std::string_view, 2> message_keys = {k_message_expiry, k_credential};

std::string key(std::string_view k) { return std::string(k); }

// The shares are counted in two bytes when the values are encoded (and hashed), so a map
// with more distinct revokers than that could not be encoded. Only the keys are decoded
// here, and only for a map large enough to matter; a bad key is left to the full reader,
// which reports it in the usual order.
std::optional<JsonError> check_ar_data_count(const Json& v) {
  constexpr std::size_t limit = std::numeric_limits<std::uint16_t>::max();
  if (!v.is_object() || v.size() <= limit) return std::nullopt;
  std::set<ArIdentity> ids;
  for (auto it = v.begin(); it != v.end(); ++it) {
    auto id = ArIdentity::from_key(it.key());
    if (!id) return std::nullopt;
    ids.insert(*id);
  }
  if (ids.size() > limit) return json::invalid_value(std::string(too_many_ar_data));
  return std::nullopt;
}

// Fields 0..5 of the credential values, shared by the three records that hold them.
std::optional<JsonError> decode_values_field(CredentialDeploymentValues& out, std::size_t i,
                                             const Json& v) {
  switch (i) {
    case 0: return detail::store(out.credential_public_keys, CredentialPublicKeys::from_json(v));
    case 1: return detail::store(out.cred_id, json::base16_decode<G1>(v));
    case 2: return detail::store(out.ip_identity, IpIdentity::from_json(v));
    case 3: return detail::store(out.revocation_threshold, Threshold::from_json(v));
    case 4:
      if (auto e = check_ar_data_count(v)) return e;
      return detail::store(out.ar_data, detail::read_map<ArIdentity, ChainArData>(
                                            v, ArIdentity::from_key, ChainArData::from_json));
    default: return detail::store(out.policy, Policy::from_json(v));
  }
}

void put_values(Json& j, const CredentialDeploymentValues& v) {
  Json ar = Json::object();
  for (const auto& [id, data] : v.ar_data) ar[id.to_string()] = to_json(data);
  j[key(k_credential_public_keys)] = v.credential_public_keys.to_json();
  j[key(k_cred_id)] = json::base16_encode(v.cred_id);
  j[key(k_ip_identity)] = v.ip_identity.value;
  j[key(k_revocation_threshold)] = v.revocation_threshold.value;
  j[key(k_ar_data)] = std::move(ar);
  j[key(k_policy)] = to_json(v.policy);
}

std::optional<JsonError> decode_initial_values_field(InitialCredentialDeploymentValues& out,
                                                     std::size_t i, const Json& v) {
  switch (i) {
    case 0: return detail::store(out.credential_public_keys, CredentialPublicKeys::from_json(v));
    case 1: return detail::store(out.reg_id, json::base16_decode<G1>(v));
    case 2: return detail::store(out.ip_identity, IpIdentity::from_json(v));
    default: return detail::store(out.policy, Policy::from_json(v));
  }
}

void put_initial_values(Json& j, const InitialCredentialDeploymentValues& v) {
  j[key(k_credential_public_keys)] = v.credential_public_keys.to_json();
  j[key(k_reg_id)] = json::base16_encode(v.reg_id);
  j[key(k_ip_identity)] = v.ip_identity.value;
  j[key(k_policy)] = to_json(v.policy);
}

// The "proofs" text holds the content of the length-prefixed proofs, without the length.
Result<CredDeploymentProofs> proofs_from_json(const Json& v) {
  if (!v.is_string()) return std::unexpected(json::invalid_type(v, json::base16_expectation));
  auto bytes = json::hex_decode(v.get_ref<const std::string&>());
  if (!bytes) return std::unexpected(json::invalid_value(std::move(bytes.error())));
  // The text is the whole content of the sub-record, so its length plays the part of the
  // dropped length prefix and must be used up exactly.
  auto proofs = CredDeploymentProofs::deserial_whole_content(*bytes);
  if (!proofs) return std::unexpected(json::invalid_value(std::move(proofs.error().message)));
  return std::move(*proofs);
}

// The proofs as the body of a length-prefixed sub-record: base16_ignore_length_encode puts the
// length in front of this and drops it again.
struct ProofsContent {
  const CredDeploymentProofs& proofs;
  void serial(Buffer& out) const { proofs.serial_content(out); }
};

// {"type": <tag>, "contents": <value>} with one decoder per tag.
template <class T, class DecodeInitial, class DecodeNormal>
Result<T> read_tagged(const Json& j, std::string_view name, DecodeInitial&& initial,
                      DecodeNormal&& normal) {
  std::string type;
  const Json* contents = nullptr;
  auto err = detail::read_record(j, name, tagged_keys,
                                 [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
                                   if (i == 0) return detail::store(type, json::read_string(v));
                                   contents = &v;
                                   return std::nullopt;
                                 });
  if (err) return std::unexpected(std::move(*err));
  if (type == credential_type_initial) {
    auto c = initial(*contents);
    if (!c) return std::unexpected(json::in_field(std::move(c.error()), k_contents));
    return T{std::move(*c)};
  }
  if (type == credential_type_normal) {
    auto c = normal(*contents);
    if (!c) return std::unexpected(json::in_field(std::move(c.error()), k_contents));
    return T{std::move(*c)};
  }
  return std::unexpected(json::in_field(
      json::invalid_value("unknown variant `" + type + "`, expected `initial` or `normal`"),
      k_type));
}

Json tagged(std::string_view type, Json contents) {
  Json j = Json::object();
  j[key(k_type)] = std::string(type);
  j[key(k_contents)] = std::move(contents);
  return j;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ChainArData

std::expected<ChainArData, Error> ChainArData::deserial(Source& in) {
  UC_ID_READ(c, elgamal::Cipher, in);
  return ChainArData{*c};
}

Result<ChainArData> ChainArData::from_json(const Json& j) {
  ChainArData out;
  auto err = detail::read_record(j, "ChainArData", chain_ar_data_keys,
                                 [&](std::size_t, const Json& v) -> std::optional<JsonError> {
                                   return detail::store(out.enc_id_cred_pub_share,
                                                        json::base16_decode<elgamal::Cipher>(v));
                                 });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

Json to_json(const ChainArData& v) {
  Json j = Json::object();
  j[key(k_enc_id_cred_pub_share)] = json::base16_encode(v.enc_id_cred_pub_share);
  return j;
}

// ---------------------------------------------------------------------------------------------
// CredentialDeploymentValues

void CredentialDeploymentValues::serial(Buffer& out) const {
  uc::serial(out, credential_public_keys);
  uc::serial(out, cred_id);
  uc::serial(out, ip_identity);
  uc::serial(out, revocation_threshold);
  serial_map<std::uint16_t>(out, ar_data);
  uc::serial(out, policy);
}

std::expected<CredentialDeploymentValues, Error> CredentialDeploymentValues::deserial(
    Source& in) {
  UC_ID_READ(keys, CredentialPublicKeys, in);
  UC_ID_READ(cred_id, G1, in);
  UC_ID_READ(ip, IpIdentity, in);
  UC_ID_READ(threshold, Threshold, in);
  auto ar = deserial_map<std::uint16_t, ArIdentity, ChainArData>(in);
  if (!ar) return std::unexpected(std::move(ar.error()));
  UC_ID_READ(policy, Policy, in);
  return CredentialDeploymentValues{std::move(*keys), *cred_id,       *ip,
                                    *threshold,       std::move(*ar), std::move(*policy)};
}

Result<CredentialDeploymentValues> CredentialDeploymentValues::from_json(const Json& j) {
  CredentialDeploymentValues out;
  auto err = detail::read_record(j, "CredentialDeploymentValues", values_keys,
                                 [&](std::size_t i, const Json& v) {
                                   return decode_values_field(out, i, v);
                                 });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

Json to_json(const CredentialDeploymentValues& v) {
  Json j = Json::object();
  put_values(j, v);
  return j;
}

// ---------------------------------------------------------------------------------------------
// CredentialDeploymentCommitments

void CredentialDeploymentCommitments::serial(Buffer& out) const {
  uc::serial(out, cmm_prf);
  uc::serial(out, cmm_cred_counter);
  uc::serial(out, cmm_max_accounts);
  serial_map<std::uint16_t>(out, cmm_attributes);
  serial_vector<std::uint64_t>(out, cmm_id_cred_sec_sharing_coeff);
}

std::expected<CredentialDeploymentCommitments, Error> CredentialDeploymentCommitments::deserial(
    Source& in) {
  UC_ID_READ(prf, Commitment, in);
  UC_ID_READ(counter, Commitment, in);
  UC_ID_READ(max_accounts, Commitment, in);
  auto attributes = deserial_map<std::uint16_t, AttributeTag, Commitment>(in);
  if (!attributes) return std::unexpected(std::move(attributes.error()));
  auto coeff = deserial_vector<std::uint64_t, Commitment>(in);
  if (!coeff) return std::unexpected(std::move(coeff.error()));
  return CredentialDeploymentCommitments{*prf, *counter, *max_accounts, std::move(*attributes),
                                         std::move(*coeff)};
}

Result<CredentialDeploymentCommitments> CredentialDeploymentCommitments::from_json(
    const Json& j) {
  CredentialDeploymentCommitments out;
  auto err = detail::read_record(
      j, "CredentialDeploymentCommitments", commitments_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        switch (i) {
          case 0: return detail::store(out.cmm_prf, detail::hex<Commitment>(v));
          case 1: return detail::store(out.cmm_cred_counter, detail::hex<Commitment>(v));
          case 2: return detail::store(out.cmm_max_accounts, detail::hex<Commitment>(v));
          case 3:
            return detail::store(out.cmm_attributes,
                                 detail::read_map<AttributeTag, Commitment>(
                                     v, AttributeTag::from_key, detail::hex<Commitment>));
          default:
            return detail::store(out.cmm_id_cred_sec_sharing_coeff,
                                 detail::read_vector<Commitment>(v, detail::hex<Commitment>));
        }
      });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

Json to_json(const CredentialDeploymentCommitments& v) {
  Json attributes = Json::object();
  for (const auto& [tag, c] : v.cmm_attributes) attributes[tag.to_string()] = json::base16_encode(c);
  Json coeff = Json::array();
  for (const auto& c : v.cmm_id_cred_sec_sharing_coeff) coeff.push_back(json::base16_encode(c));
  Json j = Json::object();
  j[key(k_cmm_prf)] = json::base16_encode(v.cmm_prf);
  j[key(k_cmm_cred_counter)] = json::base16_encode(v.cmm_cred_counter);
  j[key(k_cmm_max_accounts)] = json::base16_encode(v.cmm_max_accounts);
  j[key(k_cmm_attributes)] = std::move(attributes);
  j[key(k_cmm_id_cred_sec_sharing_coeff)] = std::move(coeff);
  return j;
}

// ---------------------------------------------------------------------------------------------
// IdOwnershipProofs, CredDeploymentProofs

namespace {

void serial_ownership_head(Buffer& out, const IdOwnershipProofs& p) {
  uc::serial(out, p.sig);
  uc::serial(out, p.commitments);
  uc::serial(out, p.challenge);
  serial_map<std::uint32_t>(out, p.proof_id_cred_pub);
  uc::serial(out, p.proof_ip_sig);
  uc::serial(out, p.proof_reg_id);
}

// Components 1-6; the range proof is read by the caller, after whatever sits between.
std::expected<IdOwnershipProofs, Error> deserial_ownership_head(Source& in) {
  UC_ID_READ(sig, ps_sig::BlindedSignature, in);
  UC_ID_READ(commitments, CredentialDeploymentCommitments, in);
  UC_ID_READ(challenge, random_oracle::Challenge, in);
  auto enc = deserial_map<std::uint32_t, ArIdentity, sigma_protocols::com_enc_eq::Witness>(in);
  if (!enc) return std::unexpected(std::move(enc.error()));
  UC_ID_READ(ip_sig, sigma_protocols::com_eq_sig::Witness, in);
  UC_ID_READ(reg_id, sigma_protocols::com_mult::Witness, in);
  IdOwnershipProofs p;
  p.sig = *sig;
  p.commitments = std::move(*commitments);
  p.challenge = *challenge;
  p.proof_id_cred_pub = std::move(*enc);
  p.proof_ip_sig = std::move(*ip_sig);
  p.proof_reg_id = std::move(*reg_id);
  return p;
}

}  // namespace

void IdOwnershipProofs::serial(Buffer& out) const {
  serial_ownership_head(out, *this);
  uc::serial(out, cred_counter_less_than_max_accounts);
}

std::expected<IdOwnershipProofs, Error> IdOwnershipProofs::deserial(Source& in) {
  auto p = deserial_ownership_head(in);
  if (!p) return p;
  UC_ID_READ(range, bulletproofs::RangeProof, in);
  p->cred_counter_less_than_max_accounts = std::move(*range);
  return p;
}

void CredDeploymentProofs::serial_content(Buffer& out) const {
  serial_ownership_head(out, id_proofs);
  uc::serial(out, proof_acc_sk);
  uc::serial(out, id_proofs.cred_counter_less_than_max_accounts);
}

std::expected<CredDeploymentProofs, Error> CredDeploymentProofs::deserial_content(Source& in) {
  auto p = deserial_ownership_head(in);
  if (!p) return std::unexpected(std::move(p.error()));
  UC_ID_READ(acc, AccountOwnershipProof, in);
  UC_ID_READ(range, bulletproofs::RangeProof, in);
  p->cred_counter_less_than_max_accounts = std::move(*range);
  return CredDeploymentProofs{std::move(*p), std::move(*acc)};
}

void CredDeploymentProofs::serial(Buffer& out) const {
  ByteBuffer content;
  serial_content(content);
  const auto& bytes = content.bytes();
  out.write_u32(static_cast<std::uint32_t>(bytes.size()));
  out.write(bytes);
}

std::expected<CredDeploymentProofs, Error> CredDeploymentProofs::deserial(Source& in) {
  auto len = in.read_uint<std::uint32_t>();
  if (!len) return std::unexpected(std::move(len.error()));
  auto bytes = in.read(*len);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return deserial_whole_content(*bytes);
}

std::expected<CredDeploymentProofs, Error> CredDeploymentProofs::deserial_whole_content(
    std::span<const std::uint8_t> bytes) {
  Source content(bytes);
  auto proofs = deserial_content(content);
  if (!proofs) return proofs;
  // A length that claims more bytes than the proofs use would let unread bytes ride along:
  // the record would not encode back to what was read, and two different byte strings would
  // stand for the same proofs.
  if (content.remaining() != 0)
    return std::unexpected(Error{std::string(proofs_length_mismatch_message)});
  return proofs;
}

// ---------------------------------------------------------------------------------------------
// CredentialDeploymentInfo

Result<CredentialDeploymentInfo> CredentialDeploymentInfo::from_json(const Json& j) {
  CredentialDeploymentInfo out;
  auto err = detail::read_record(j, "CredentialDeploymentInfo", info_keys,
                                 [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
                                   if (i < 6) return decode_values_field(out.values, i, v);
                                   return detail::store(out.proofs, proofs_from_json(v));
                                 });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

Json to_json(const CredentialDeploymentInfo& v) {
  Json j = Json::object();
  put_values(j, v.values);
  j[key(k_proofs)] = json::base16_ignore_length_encode(ProofsContent{v.proofs});
  return j;
}

// ---------------------------------------------------------------------------------------------
// Initial credentials

Result<InitialCredentialDeploymentValues> InitialCredentialDeploymentValues::from_json(
    const Json& j) {
  InitialCredentialDeploymentValues out;
  auto err = detail::read_record(j, "InitialCredentialDeploymentValues", initial_values_keys,
                                 [&](std::size_t i, const Json& v) {
                                   return decode_initial_values_field(out, i, v);
                                 });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

Json to_json(const InitialCredentialDeploymentValues& v) {
  Json j = Json::object();
  put_initial_values(j, v);
  return j;
}

Result<InitialCredentialDeploymentInfo> InitialCredentialDeploymentInfo::from_json(
    const Json& j) {
  InitialCredentialDeploymentInfo out;
  auto err = detail::read_record(
      j, "InitialCredentialDeploymentInfo", initial_info_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        if (i < 4) return decode_initial_values_field(out.values, i, v);
        return detail::store(out.sig, json::base16_decode<Ed25519Signature>(v));
      });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

Json to_json(const InitialCredentialDeploymentInfo& v) {
  Json j = Json::object();
  put_initial_values(j, v.values);
  j[key(k_sig)] = json::base16_encode(v.sig);
  return j;
}

// ---------------------------------------------------------------------------------------------
// AccountCredential, AccountCredentialWithoutProofs, AccountCredentialMessage

Result<AccountCredential> AccountCredential::from_json(const Json& j) {
  return read_tagged<AccountCredential>(j, "AccountCredential",
                                        InitialCredentialDeploymentInfo::from_json,
                                        CredentialDeploymentInfo::from_json);
}

Json to_json(const AccountCredential& v) {
  if (const auto* initial = std::get_if<InitialCredentialDeploymentInfo>(&v.credential))
    return tagged(credential_type_initial, to_json(*initial));
  return tagged(credential_type_normal, to_json(std::get<CredentialDeploymentInfo>(v.credential)));
}

namespace {
Result<CredentialDeploymentValuesWithCommitments> values_with_commitments_from_json(
    const Json& j) {
  CredentialDeploymentValuesWithCommitments out;
  auto err = detail::read_record(
      j, "CredentialDeploymentValuesWithCommitments", values_with_commitments_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        if (i < 6) return decode_values_field(out.values, i, v);
        return detail::store(out.commitments, CredentialDeploymentCommitments::from_json(v));
      });
  if (err) return std::unexpected(std::move(*err));
  return out;
}
}  // namespace

Result<AccountCredentialWithoutProofs> AccountCredentialWithoutProofs::from_json(const Json& j) {
  return read_tagged<AccountCredentialWithoutProofs>(
      j, "AccountCredentialWithoutProofs", InitialCredentialDeploymentValues::from_json,
      values_with_commitments_from_json);
}

Json to_json(const AccountCredentialWithoutProofs& v) {
  if (const auto* initial = std::get_if<InitialCredentialDeploymentValues>(&v.credential))
    return tagged(credential_type_initial, to_json(*initial));
  const auto& normal = std::get<CredentialDeploymentValuesWithCommitments>(v.credential);
  Json contents = Json::object();
  put_values(contents, normal.values);
  contents[key(k_commitments)] = to_json(normal.commitments);
  return tagged(credential_type_normal, std::move(contents));
}

Result<AccountCredentialMessage> AccountCredentialMessage::from_json(const Json& j) {
  AccountCredentialMessage out;
  auto err = detail::read_record(
      j, "AccountCredentialMessage", message_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        if (i == 0) return detail::store(out.message_expiry, json::read_u64(v));
        return detail::store(out.credential, AccountCredential::from_json(v));
      });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

Json to_json(const AccountCredentialMessage& v) {
  Json j = Json::object();
  j[key(k_message_expiry)] = v.message_expiry;
  j[key(k_credential)] = to_json(v.credential);
  return j;
}

}  // namespace uc::id
