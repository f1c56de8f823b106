#include "uc/id/types_private.hpp"

#include <array>
#include <optional>

#include "detail/json_record.hpp"

namespace uc::id {

using json::Json;
using json::JsonError;
using json::OrderedJson;
using json::Result;
using pedersen_scheme::Randomness;

namespace {

constexpr std::string_view k_id_cred_secret = "idCredSecret";
constexpr std::array<std::string_view, 1> holder_keys = {k_id_cred_secret};
constexpr std::string_view k_credential_holder_information = "credentialHolderInformation";
constexpr std::string_view k_prf_key = "prfKey";
constexpr std::array<std::string_view, 2> aci_keys = {k_credential_holder_information, k_prf_key};
constexpr std::string_view k_aci = "aci";
constexpr std::string_view k_randomness = "randomness";
constexpr std::array<std::string_view, 2> use_data_keys = {k_aci, k_randomness};

constexpr std::string_view k_keys = "keys";
constexpr std::string_view k_threshold = "threshold";

constexpr std::string_view k_id_cred_sec_rand = "idCredSecRand";
constexpr std::string_view k_prf_rand = "prfRand";
constexpr std::string_view k_cred_counter_rand = "credCounterRand";
constexpr std::string_view k_max_accounts_rand = "maxAccountsRand";
constexpr std::string_view k_attributes_rand = "attributesRand";
constexpr std::array<std::string_view, 5> randomness_keys = {
    k_id_cred_sec_rand, k_prf_rand, k_cred_counter_rand, k_max_accounts_rand, k_attributes_rand};

constexpr std::string_view k_id_cred_pub = "idCredPub";
constexpr std::string_view k_timestamp = "timestamp";
constexpr std::string_view k_proof = "proof";
constexpr std::array<std::string_view, 3> recovery_keys = {k_id_cred_pub, k_timestamp, k_proof};

std::string key(std::string_view k) { return std::string(k); }

CredentialPublicKeys public_keys_of(const AccountKeyPairs& keys, SignatureThreshold threshold) {
  CredentialPublicKeys out;
  for (const auto& [index, pair] : keys) out.keys.emplace(index, VerifyKey{pair.public_key()});
  out.threshold = threshold;
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Identity secrets

std::expected<IdCredentials, Error> IdCredentials::deserial(Source& in) {
  UC_ID_READ(v, Value, in);
  return IdCredentials{std::move(*v)};
}

Result<CredentialHolderInfo> CredentialHolderInfo::from_json(const Json& j) {
  std::optional<IdCredentials> id_cred;
  auto err = detail::read_record(j, "CredentialHolderInfo", holder_keys,
                                 [&](std::size_t, const Json& v) {
                                   return detail::store(id_cred, detail::hex_secret<IdCredentials>(v));
                                 });
  if (err) return std::unexpected(std::move(*err));
  return CredentialHolderInfo{std::move(*id_cred)};
}

OrderedJson to_json(const CredentialHolderInfo& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_id_cred_secret)] = json::base16_encode(v.id_cred);
  return j;
}

Result<AccCredentialInfo> AccCredentialInfo::from_json(const Json& j) {
  std::optional<CredentialHolderInfo> holder;
  std::optional<dodis_yampolskiy_prf::SecretKey> prf_key;
  auto err = detail::read_record(
      j, "AccCredentialInfo", aci_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        if (i == 0) return detail::store(holder, CredentialHolderInfo::from_json(v));
        return detail::store(prf_key, detail::hex_secret<dodis_yampolskiy_prf::SecretKey>(v));
      });
  if (err) return std::unexpected(std::move(*err));
  return AccCredentialInfo{std::move(*holder), std::move(*prf_key)};
}

OrderedJson to_json(const AccCredentialInfo& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_credential_holder_information)] = to_json(v.cred_holder_info);
  j[key(k_prf_key)] = json::base16_encode(v.prf_key);
  return j;
}

Result<IdObjectUseData> IdObjectUseData::from_json(const Json& j) {
  std::optional<AccCredentialInfo> aci;
  std::optional<ps_sig::SigRetrievalRandomness> randomness;
  auto err = detail::read_record(
      j, "IdObjectUseData", use_data_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        if (i == 0) return detail::store(aci, AccCredentialInfo::from_json(v));
        return detail::store(randomness, detail::hex_secret<ps_sig::SigRetrievalRandomness>(v));
      });
  if (err) return std::unexpected(std::move(*err));
  return IdObjectUseData{std::move(*aci), std::move(*randomness)};
}

OrderedJson to_json(const IdObjectUseData& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_aci)] = to_json(v.aci);
  j[key(k_randomness)] = json::base16_encode(v.randomness);
  return j;
}

// ---------------------------------------------------------------------------------------------
// Account keys

CredentialPublicKeys InitialAccountData::get_public_keys() const {
  return public_keys_of(keys, threshold);
}

CredentialPublicKeys CredentialData::get_public_keys() const {
  return public_keys_of(keys, threshold);
}

Json to_json(const CredentialData& v) {
  Json keys = Json::object();
  for (const auto& [index, pair] : v.keys) keys[index.to_string()] = pair.to_json();
  Json j = Json::object();
  j[key(k_keys)] = std::move(keys);
  j[key(k_threshold)] = v.threshold.value;
  return j;
}

AccountKeys AccountKeys::from_credential(const CredentialData& cred) {
  return from_credential(CredentialIndex{0}, cred);
}

AccountKeys AccountKeys::from_credential(CredentialIndex index, const CredentialData& cred) {
  AccountKeys out;
  out.keys.emplace(index, cred);
  out.threshold = 1;
  return out;
}

AccountKeys AccountKeys::from_initial(const InitialAccountData& initial) {
  return from_credential(CredentialData{initial.keys, initial.threshold});
}

Json to_json(const AccountKeys& v) {
  Json keys = Json::object();
  for (const auto& [index, cred] : v.keys) keys[index.to_string()] = to_json(cred);
  Json j = Json::object();
  j[key(k_keys)] = std::move(keys);
  j[key(k_threshold)] = v.threshold;
  return j;
}

// ---------------------------------------------------------------------------------------------
// CommitmentsRandomness

Result<CommitmentsRandomness> CommitmentsRandomness::from_json(const Json& j) {
  std::array<std::optional<Randomness>, 4> scalars;
  std::map<AttributeTag, Randomness> attributes;
  auto err = detail::read_record(
      j, "CommitmentsRandomness", randomness_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        if (i < 4) return detail::store(scalars[i], detail::hex_secret<Randomness>(v));
        return detail::store(attributes, detail::read_map<AttributeTag, Randomness>(
                                             v, AttributeTag::from_key, detail::hex_secret<Randomness>));
      });
  if (err) return std::unexpected(std::move(*err));
  return CommitmentsRandomness{std::move(*scalars[0]), std::move(*scalars[1]),
                               std::move(*scalars[2]), std::move(*scalars[3]),
                               std::move(attributes)};
}

Json to_json(const CommitmentsRandomness& v) {
  Json attributes = Json::object();
  for (const auto& [tag, r] : v.attributes_rand) attributes[tag.to_string()] = json::base16_encode(r);
  Json j = Json::object();
  j[key(k_id_cred_sec_rand)] = json::base16_encode(v.id_cred_sec_rand);
  j[key(k_prf_rand)] = json::base16_encode(v.prf_rand);
  j[key(k_cred_counter_rand)] = json::base16_encode(v.cred_counter_rand);
  j[key(k_max_accounts_rand)] = json::base16_encode(v.max_accounts_rand);
  j[key(k_attributes_rand)] = std::move(attributes);
  return j;
}

// ---------------------------------------------------------------------------------------------
// IdRecoveryRequest

Result<IdRecoveryRequest> IdRecoveryRequest::from_json(const Json& j) {
  IdRecoveryRequest out;
  using Proof = sigma_protocols::SigmaProof<sigma_protocols::dlog::Witness>;
  auto err = detail::read_record(
      j, "IdRecoveryRequest", recovery_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        switch (i) {
          case 0: return detail::store(out.id_cred_pub, detail::hex<G1>(v));
          case 1: return detail::store(out.timestamp, json::read_u64(v));
          default: return detail::store(out.proof, detail::hex<Proof>(v));
        }
      });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

namespace {
// Kept out of line: once the 32-byte challenge append into a fresh, empty byte vector is
// inlined, GCC 12 reports a false -Wstringop-overflow on the ordinary vector insert.
[[gnu::noipa]] void serial_proof(
    Buffer& out, const sigma_protocols::SigmaProof<sigma_protocols::dlog::Witness>& p) {
  uc::serial(out, p);
}
}  // namespace

OrderedJson to_json(const IdRecoveryRequest& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_id_cred_pub)] = json::base16_encode(v.id_cred_pub);
  j[key(k_timestamp)] = v.timestamp;
  ByteBuffer proof;
  serial_proof(proof, v.proof);
  j[key(k_proof)] = json::hex_encode(proof.bytes());
  return j;
}

}  // namespace uc::id
