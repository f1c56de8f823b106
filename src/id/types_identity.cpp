#include "uc/id/types_identity.hpp"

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

namespace {

constexpr std::string_view k_ar_identities = "arIdentities";
constexpr std::string_view k_threshold = "threshold";
constexpr std::array<std::string_view, 2> choice_keys = {k_ar_identities, k_threshold};

constexpr std::string_view k_enc_prf_key_share = "encPrfKeyShare";
constexpr std::string_view k_proof_com_enc_eq = "proofComEncEq";
constexpr std::array<std::string_view, 2> ip_ar_data_keys = {k_enc_prf_key_share,
                                                             k_proof_com_enc_eq};

constexpr std::string_view k_id_cred_pub = "idCredPub";
constexpr std::string_view k_reg_id = "regId";
constexpr std::string_view k_public_keys = "publicKeys";
constexpr std::array<std::string_view, 3> pub_info_keys = {k_id_cred_pub, k_reg_id,
                                                           k_public_keys};

constexpr std::string_view k_pub_info_for_ip = "pubInfoForIp";
constexpr std::string_view k_ip_ar_data = "ipArData";
constexpr std::string_view k_choice_ar_data = "choiceArData";
constexpr std::string_view k_id_cred_sec_commitment = "idCredSecCommitment";
constexpr std::string_view k_prf_key_commitment_with_ip = "prfKeyCommitmentWithIP";
constexpr std::string_view k_prf_key_sharing_coeff_commitments = "prfKeySharingCoeffCommitments";
constexpr std::string_view k_proofs_of_knowledge = "proofsOfKnowledge";
constexpr std::array<std::string_view, 7> pio_keys = {
    k_pub_info_for_ip,         k_ip_ar_data,
    k_choice_ar_data,          k_id_cred_sec_commitment,
    k_prf_key_commitment_with_ip, k_prf_key_sharing_coeff_commitments,
    k_proofs_of_knowledge};
constexpr std::array<std::string_view, 7> pio_v1_keys = {
    k_id_cred_pub,             k_ip_ar_data,
    k_choice_ar_data,          k_id_cred_sec_commitment,
    k_prf_key_commitment_with_ip, k_prf_key_sharing_coeff_commitments,
    k_proofs_of_knowledge};

constexpr std::string_view k_pre_identity_object = "preIdentityObject";
constexpr std::string_view k_attribute_list = "attributeList";
constexpr std::string_view k_signature = "signature";
constexpr std::array<std::string_view, 3> id_object_keys = {k_pre_identity_object,
                                                            k_attribute_list, k_signature};

std::string key(std::string_view k) { return std::string(k); }

std::string identities_text(const auto& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += ", ";
    out += id.to_string();
  }
  return out;
}

// What a request (and the identity object around it) holds once per chosen revoker or once
// per coefficient must match the choice; the tool makes them so, and a file that breaks it is
// refused here instead of at an internal check later.
template <class Pio, class Proofs>
std::optional<JsonError> check_pio_counts(const Pio& p, const Proofs& proofs) {
  const auto& chosen = p.choice_ar_data.ar_identities;
  std::set<ArIdentity> shared;
  for (const auto& [id, data] : p.ip_ar_data) shared.insert(id);
  if (shared != chosen)
    return json::in_field(json::invalid_value("The anonymity revokers of ipArData (" + identities_text(shared) +
                                              ") are not the chosen ones of choiceArData (" +
                                              identities_text(chosen) + ")."),
                          k_ip_ar_data);
  const std::size_t t = p.choice_ar_data.threshold.value;
  if (p.prf_key_sharing_coeff_commitments.size() != t)
    return json::in_field(
        json::invalid_value("There are " + std::to_string(p.prf_key_sharing_coeff_commitments.size()) +
                            " commitments to the sharing coefficients; the threshold " + std::to_string(t) +
                            " needs exactly " + std::to_string(t) + "."),
        k_prf_key_sharing_coeff_commitments);
  if (proofs.range_proofs.size() != chosen.size())
    return json::in_field(json::invalid_value("The proofs hold " + std::to_string(proofs.range_proofs.size()) +
                                              " range proofs; there is one per chosen anonymity revoker (" +
                                              std::to_string(chosen.size()) + ")."),
                          k_proofs_of_knowledge);
  return std::nullopt;
}

// The range proofs, one per chosen revoker: a count that no choice can reach is refused before
// any proof is decoded.
std::expected<std::vector<bulletproofs::RangeProof>, Error> deserial_range_proofs(Source& in) {
  auto n = in.read_uint<std::uint64_t>();
  if (!n) return std::unexpected(std::move(n.error()));
  if (*n > max_chosen_revokers)
    return std::unexpected(Error{"The proofs count " + std::to_string(*n) +
                                 " range proofs; at most one per chosen anonymity revoker (255) is possible."});
  return deserial_vector_no_length<bulletproofs::RangeProof>(in, *n);
}

Result<IpArDataMap> ip_ar_data_from_json(const Json& j) {
  return detail::read_map<ArIdentity, IpArData>(j, ArIdentity::from_key, IpArData::from_json);
}

OrderedJson ip_ar_data_to_json(const IpArDataMap& m) {
  OrderedJson j = OrderedJson::object();
  for (const auto& [id, data] : m) j[id.to_string()] = to_json(data);
  return j;
}

Result<std::vector<pedersen_scheme::Commitment>> commitments_from_json(const Json& j) {
  return detail::read_vector<pedersen_scheme::Commitment>(
      j, detail::hex<pedersen_scheme::Commitment>);
}

OrderedJson commitments_to_json(const std::vector<pedersen_scheme::Commitment>& v) {
  OrderedJson j = OrderedJson::array();
  for (const auto& c : v) j.push_back(json::base16_encode(c));
  return j;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ChoiceArParameters

void ChoiceArParameters::serial(Buffer& out) const {
  serial_set<std::uint16_t>(out, ar_identities);
  uc::serial(out, threshold);
}

std::expected<ChoiceArParameters, Error> ChoiceArParameters::deserial(Source& in) {
  auto ids = deserial_set<std::uint16_t, ArIdentity>(in);
  if (!ids) return std::unexpected(std::move(ids.error()));
  UC_ID_READ(t, Threshold, in);
  return ChoiceArParameters{std::move(*ids), *t};
}

Result<ChoiceArParameters> ChoiceArParameters::from_json(const Json& j) {
  ChoiceArParameters out;
  auto err = detail::read_record(
      j, "ChoiceArParameters", choice_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        if (i == 1) return detail::store(out.threshold, Threshold::from_json(v));
        auto ids = detail::read_vector<ArIdentity>(v, ArIdentity::from_json);
        if (!ids) return std::move(ids.error());
        out.ar_identities = std::set<ArIdentity>(ids->begin(), ids->end());
        if (out.ar_identities.size() > max_chosen_revokers)
          return json::invalid_value(std::string(too_many_revokers));
        return std::nullopt;
      });
  if (err) return std::unexpected(std::move(*err));
  // A threshold that no group of the chosen revokers can meet (or that any empty group meets)
  // would only stop the credential command at an internal check after its prompts.
  const std::size_t n = out.ar_identities.size();
  if (out.threshold.value == 0 || out.threshold.value > n)
    return std::unexpected(json::in_field(
        json::invalid_value("The revocation threshold " + std::to_string(out.threshold.value) +
                            " is not between 1 and the number of chosen anonymity revokers (" +
                            std::to_string(n) + ")."),
        k_threshold));
  return out;
}

OrderedJson to_json(const ChoiceArParameters& v) {
  OrderedJson ids = OrderedJson::array();
  for (const auto& id : v.ar_identities) ids.push_back(id.to_u32());
  OrderedJson j = OrderedJson::object();
  j[key(k_ar_identities)] = std::move(ids);
  j[key(k_threshold)] = v.threshold.value;
  return j;
}

// ---------------------------------------------------------------------------------------------
// IpArData

Result<IpArData> IpArData::from_json(const Json& j) {
  IpArData out;
  auto err = detail::read_record(
      j, "IpArData", ip_ar_data_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        if (i == 0)
          return detail::store(out.enc_prf_key_share, json::base16_decode<EncryptedPrfKeyShare>(v));
        return detail::store(out.proof_com_enc_eq,
                             json::base16_decode<sigma_protocols::com_enc_eq::Witness>(v));
      });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

OrderedJson to_json(const IpArData& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_enc_prf_key_share)] = json::base16_encode(v.enc_prf_key_share);
  j[key(k_proof_com_enc_eq)] = json::base16_encode(v.proof_com_enc_eq);
  return j;
}

// ---------------------------------------------------------------------------------------------
// PublicInformationForIp

void PublicInformationForIp::serial(Buffer& out) const {
  uc::serial(out, id_cred_pub);
  uc::serial(out, reg_id);
  uc::serial(out, public_keys);
}

std::expected<PublicInformationForIp, Error> PublicInformationForIp::deserial(Source& in) {
  UC_ID_READ(id_cred_pub, G1, in);
  UC_ID_READ(reg_id, G1, in);
  UC_ID_READ(keys, CredentialPublicKeys, in);
  return PublicInformationForIp{*id_cred_pub, *reg_id, std::move(*keys)};
}

Result<PublicInformationForIp> PublicInformationForIp::from_json(const Json& j) {
  PublicInformationForIp out;
  auto err = detail::read_record(
      j, "PublicInformationForIp", pub_info_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        switch (i) {
          case 0: return detail::store(out.id_cred_pub, json::base16_decode<G1>(v));
          case 1: return detail::store(out.reg_id, json::base16_decode<G1>(v));
          default: return detail::store(out.public_keys, CredentialPublicKeys::from_json(v));
        }
      });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

OrderedJson to_json(const PublicInformationForIp& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_id_cred_pub)] = json::base16_encode(v.id_cred_pub);
  j[key(k_reg_id)] = json::base16_encode(v.reg_id);
  j[key(k_public_keys)] = v.public_keys.to_json();
  return j;
}

// ---------------------------------------------------------------------------------------------
// Proofs

void CommonPioProofFields::serial(Buffer& out) const {
  uc::serial(out, challenge);
  uc::serial(out, id_cred_sec_witness);
  uc::serial(out, commitments_same_witness);
  uc::serial(out, prf_commitments_same_witness);
  serial_vector<std::uint64_t>(out, range_proofs);
}

std::expected<CommonPioProofFields, Error> CommonPioProofFields::deserial(Source& in) {
  UC_ID_READ(challenge, random_oracle::Challenge, in);
  UC_ID_READ(dlog, sigma_protocols::dlog::Witness, in);
  UC_ID_READ(com_eq, sigma_protocols::com_eq::Witness, in);
  UC_ID_READ(com_eq_diff, sigma_protocols::com_eq_different_groups::Witness, in);
  auto proofs = deserial_range_proofs(in);
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  return CommonPioProofFields{*challenge, std::move(*dlog), std::move(*com_eq),
                              std::move(*com_eq_diff), std::move(*proofs)};
}

void PreIdentityProof::serial(Buffer& out) const {
  uc::serial(out, common.challenge);
  uc::serial(out, common.id_cred_sec_witness);
  uc::serial(out, common.commitments_same_witness);
  uc::serial(out, common.prf_commitments_same_witness);
  uc::serial(out, reg_id_witness);
  uc::serial(out, account_ownership);
  serial_vector<std::uint64_t>(out, common.range_proofs);
}

std::expected<PreIdentityProof, Error> PreIdentityProof::deserial(Source& in) {
  UC_ID_READ(challenge, random_oracle::Challenge, in);
  UC_ID_READ(dlog, sigma_protocols::dlog::Witness, in);
  UC_ID_READ(com_eq, sigma_protocols::com_eq::Witness, in);
  UC_ID_READ(com_eq_diff, sigma_protocols::com_eq_different_groups::Witness, in);
  UC_ID_READ(reg_id, sigma_protocols::com_eq::Witness, in);
  UC_ID_READ(ownership, AccountOwnershipProof, in);
  auto proofs = deserial_range_proofs(in);
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  return PreIdentityProof{
      CommonPioProofFields{*challenge, std::move(*dlog), std::move(*com_eq),
                           std::move(*com_eq_diff), std::move(*proofs)},
      std::move(*reg_id), std::move(*ownership)};
}

// ---------------------------------------------------------------------------------------------
// Pre-identity objects

Result<PreIdentityObject> PreIdentityObject::from_json(const Json& j) {
  PreIdentityObject out;
  auto err = detail::read_record(
      j, "PreIdentityObject", pio_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        switch (i) {
          case 0: return detail::store(out.pub_info_for_ip, PublicInformationForIp::from_json(v));
          case 1: return detail::store(out.ip_ar_data, ip_ar_data_from_json(v));
          case 2: return detail::store(out.choice_ar_data, ChoiceArParameters::from_json(v));
          case 3:
            return detail::store(out.id_cred_sec_commitment,
                                 json::base16_decode<pedersen_scheme::Commitment>(v));
          case 4:
            return detail::store(out.prf_key_commitment_with_ip,
                                 json::base16_decode<pedersen_scheme::Commitment>(v));
          case 5:
            return detail::store(out.prf_key_sharing_coeff_commitments, commitments_from_json(v));
          default:
            return detail::store(out.proofs_of_knowledge, json::base16_decode<PreIdentityProof>(v));
        }
      });
  if (err) return std::unexpected(std::move(*err));
  if (auto e = check_pio_counts(out, out.proofs_of_knowledge.common)) return std::unexpected(std::move(*e));
  return out;
}

OrderedJson to_json(const PreIdentityObject& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_pub_info_for_ip)] = to_json(v.pub_info_for_ip);
  j[key(k_ip_ar_data)] = ip_ar_data_to_json(v.ip_ar_data);
  j[key(k_choice_ar_data)] = to_json(v.choice_ar_data);
  j[key(k_id_cred_sec_commitment)] = json::base16_encode(v.id_cred_sec_commitment);
  j[key(k_prf_key_commitment_with_ip)] = json::base16_encode(v.prf_key_commitment_with_ip);
  j[key(k_prf_key_sharing_coeff_commitments)] =
      commitments_to_json(v.prf_key_sharing_coeff_commitments);
  j[key(k_proofs_of_knowledge)] = json::base16_encode(v.proofs_of_knowledge);
  return j;
}

Result<PreIdentityObjectV1> PreIdentityObjectV1::from_json(const Json& j) {
  PreIdentityObjectV1 out;
  auto err = detail::read_record(
      j, "PreIdentityObjectV1", pio_v1_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        switch (i) {
          case 0: return detail::store(out.id_cred_pub, json::base16_decode<G1>(v));
          case 1: return detail::store(out.ip_ar_data, ip_ar_data_from_json(v));
          case 2: return detail::store(out.choice_ar_data, ChoiceArParameters::from_json(v));
          case 3:
            return detail::store(out.id_cred_sec_commitment,
                                 json::base16_decode<pedersen_scheme::Commitment>(v));
          case 4:
            return detail::store(out.prf_key_commitment_with_ip,
                                 json::base16_decode<pedersen_scheme::Commitment>(v));
          case 5:
            return detail::store(out.prf_key_sharing_coeff_commitments, commitments_from_json(v));
          default:
            return detail::store(out.proofs_of_knowledge,
                                 json::base16_decode<CommonPioProofFields>(v));
        }
      });
  if (err) return std::unexpected(std::move(*err));
  if (auto e = check_pio_counts(out, out.proofs_of_knowledge)) return std::unexpected(std::move(*e));
  return out;
}

OrderedJson to_json(const PreIdentityObjectV1& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_id_cred_pub)] = json::base16_encode(v.id_cred_pub);
  j[key(k_ip_ar_data)] = ip_ar_data_to_json(v.ip_ar_data);
  j[key(k_choice_ar_data)] = to_json(v.choice_ar_data);
  j[key(k_id_cred_sec_commitment)] = json::base16_encode(v.id_cred_sec_commitment);
  j[key(k_prf_key_commitment_with_ip)] = json::base16_encode(v.prf_key_commitment_with_ip);
  j[key(k_prf_key_sharing_coeff_commitments)] =
      commitments_to_json(v.prf_key_sharing_coeff_commitments);
  j[key(k_proofs_of_knowledge)] = json::base16_encode(v.proofs_of_knowledge);
  return j;
}

// ---------------------------------------------------------------------------------------------
// Identity objects

namespace {

template <class Obj, class Pio>
Result<Obj> identity_object_from_json(const Json& j, std::string_view name) {
  Obj out;
  auto err = detail::read_record(
      j, name, id_object_keys, [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        switch (i) {
          case 0: return detail::store(out.pre_identity_object, Pio::from_json(v));
          case 1: return detail::store(out.attribute_list, AttributeList::from_json(v));
          default: return detail::store(out.signature, json::base16_decode<ps_sig::Signature>(v));
        }
      });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

template <class Obj>
OrderedJson identity_object_to_json(const Obj& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_pre_identity_object)] = to_json(v.pre_identity_object);
  j[key(k_attribute_list)] = to_json(v.attribute_list);
  j[key(k_signature)] = json::base16_encode(v.signature);
  return j;
}

}  // namespace

Result<IdentityObject> IdentityObject::from_json(const Json& j) {
  return identity_object_from_json<IdentityObject, PreIdentityObject>(j, "IdentityObject");
}
OrderedJson to_json(const IdentityObject& v) { return identity_object_to_json(v); }

Result<IdentityObjectV1> IdentityObjectV1::from_json(const Json& j) {
  return identity_object_from_json<IdentityObjectV1, PreIdentityObjectV1>(j, "IdentityObjectV1");
}
OrderedJson to_json(const IdentityObjectV1& v) { return identity_object_to_json(v); }

}  // namespace uc::id
