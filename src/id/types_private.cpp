/*
 * Handles what the holder of an identity keeps, namely the identity secrets, the commitment
 * randomness and the account keys, and also the recovery request. The secrets go through field
 * tables that use hex_secret_codec where other values use hex_codec. Account keys are built in
 * layers, from initial account data to a credential to an account, and their JSON is put together
 * by hand in the same layers.
 */
#include "uc/id/types_private.hpp"

#include "detail/json_record.hpp"

namespace uc::id {

using curve_arithmetic::G1, curve_arithmetic::Value;

using crypto_common::Buffer, crypto_common::ByteBuffer, crypto_common::CredentialIndex,
    crypto_common::CredentialPublicKeys, crypto_common::Error, crypto_common::SignatureThreshold,
    crypto_common::Source, crypto_common::VerifyKey;
namespace json = crypto_common::json;

using pedersen_scheme::Randomness;

namespace {

constexpr auto holder_fields = detail::fields(
    detail::field("idCredSecret", &CredentialHolderInfo::id_cred, detail::hex_secret_codec<IdCredentials>));

constexpr auto aci_fields = detail::fields(
    detail::field("credentialHolderInformation", &AccCredentialInfo::cred_holder_info,
                  detail::record_codec<CredentialHolderInfo>),
    detail::field("prfKey", &AccCredentialInfo::prf_key, detail::hex_secret_codec<dodis_yampolskiy_prf::SecretKey>));

// The records nest, so the identity secret is found under "aci", then
// "credentialHolderInformation", then "idCredSecret".
constexpr auto use_data_fields = detail::fields(
    detail::field("aci", &IdObjectUseData::aci, detail::record_codec<AccCredentialInfo>),
    detail::field("randomness", &IdObjectUseData::randomness,
                  detail::hex_secret_codec<ps_sig::SigRetrievalRandomness>));

// Written into a sorted tree, so the map is built as one: no copy of the secrets' text is made
// to sort it.
constexpr auto randomness_fields = detail::fields(
    detail::field("idCredSecRand", &CommitmentsRandomness::id_cred_sec_rand, detail::hex_secret_codec<Randomness>),
    detail::field("prfRand", &CommitmentsRandomness::prf_rand, detail::hex_secret_codec<Randomness>),
    detail::field("credCounterRand", &CommitmentsRandomness::cred_counter_rand, detail::hex_secret_codec<Randomness>),
    detail::field("maxAccountsRand", &CommitmentsRandomness::max_accounts_rand, detail::hex_secret_codec<Randomness>),
    detail::field("attributesRand", &CommitmentsRandomness::attributes_rand,
                  detail::map_codec<AttributeTag, Randomness, Json>(AttributeTag::from_key,
                                                                    detail::hex_secret_codec<Randomness>)));

// Kept out of line: once the 32-byte challenge append into a fresh, empty byte vector is
// inlined, GCC 12 reports a false -Wstringop-overflow on the ordinary vector insert.
[[gnu::noipa]] void serial_proof(
    Buffer& out, const sigma_protocols::SigmaProof<sigma_protocols::dlog::Witness>& p) {
  crypto_common::serial(out, p);
}

using RecoveryProof = sigma_protocols::SigmaProof<sigma_protocols::dlog::Witness>;
// The proof is read by the stock hex codec but written through serial_proof, so both must keep to
// the same bytes. A change to the proof's encoding has to hold for both halves.
constexpr auto recovery_fields = detail::fields(
    detail::field("idCredPub", &IdRecoveryRequest::id_cred_pub, detail::hex_codec<G1>),
    detail::field("timestamp", &IdRecoveryRequest::timestamp, detail::u64_codec),
    detail::field("proof", &IdRecoveryRequest::proof,
                  detail::Codec{detail::hex_codec<RecoveryProof>.read, [](const RecoveryProof& p) {
                                  ByteBuffer proof;
                                  serial_proof(proof, p);
                                  return json::hex_encode(proof.bytes());
                                }}));

constexpr std::string_view k_keys = "keys";
constexpr std::string_view k_threshold = "threshold";
std::string key(std::string_view k) { return std::string(k); }

// Takes only the public half of each pair and keeps it under the same index, so a signature made
// with key 2 is looked up under key 2. The threshold is carried over unchanged.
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
  // The encoding is the bare scalar value, with no length or tag in front.
  UC_ID_READ(v, Value, in);
  return IdCredentials{std::move(*v)};
}

UC_ID_JSON_BY_FIELDS(CredentialHolderInfo, OrderedJson, holder_fields)

UC_ID_JSON_BY_FIELDS(AccCredentialInfo, OrderedJson, aci_fields)

UC_ID_JSON_BY_FIELDS(IdObjectUseData, OrderedJson, use_data_fields)

// ---------------------------------------------------------------------------------------------
// Account keys

CredentialPublicKeys InitialAccountData::get_public_keys() const {
  return public_keys_of(keys, threshold);
}

CredentialPublicKeys CredentialData::get_public_keys() const {
  return public_keys_of(keys, threshold);
}

Json to_json(const CredentialData& v) {
  // Starts as an explicit object, so a credential without keys writes an empty object and not
  // null.
  Json keys = Json::object();
  for (const auto& [index, pair] : v.keys) keys[index.to_string()] = pair.to_json();
  Json j = Json::object();
  j[key(k_keys)] = std::move(keys);
  j[key(k_threshold)] = v.threshold.value;
  return j;
}

// Places the credential at index 0, the index a lone credential gets when the caller names none.
AccountKeys AccountKeys::from_credential(const CredentialData& cred) {
  return from_credential(CredentialIndex{0}, cred);
}

AccountKeys AccountKeys::from_credential(CredentialIndex index, const CredentialData& cred) {
  AccountKeys out;
  out.keys.emplace(index, cred);
  // The account holds one credential, so 1 is the only threshold that it can meet. This counts
  // credentials, not keys: a credential with three keys and threshold 2 still needs two of its
  // keys.
  out.threshold = 1;
  return out;
}

AccountKeys AccountKeys::from_initial(const InitialAccountData& initial) {
  // Repacks the initial data as a credential with the same keys and threshold, which then goes to
  // index 0 with an account threshold of 1.
  return from_credential(CredentialData{initial.keys, initial.threshold});
}

Json to_json(const AccountKeys& v) {
  Json keys = Json::object();
  // Each credential is written by the overload above, so "keys" and "threshold" appear on two
  // levels: the outer pair is about credentials, the inner pair about the keys within one.
  for (const auto& [index, cred] : v.keys) keys[index.to_string()] = to_json(cred);
  Json j = Json::object();
  j[key(k_keys)] = std::move(keys);
  j[key(k_threshold)] = v.threshold;
  return j;
}

// ---------------------------------------------------------------------------------------------
// CommitmentsRandomness

UC_ID_JSON_BY_FIELDS(CommitmentsRandomness, Json, randomness_fields)

// ---------------------------------------------------------------------------------------------
// IdRecoveryRequest

UC_ID_JSON_BY_FIELDS(IdRecoveryRequest, OrderedJson, recovery_fields)

}  // namespace uc::id
