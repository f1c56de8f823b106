/*
 * Encodes and decodes identity requests in two versions, the parts they are made of and the
 * identity objects that wrap them. JSON runs through field tables, and the two versions share one
 * table template. The proofs appear in that JSON as the hex of their binary form, so the order
 * used by serial and deserial also fixes the JSON text. Reading a request has two stages: each
 * field is decoded on its own, then from_json compares the fields with each other. The choice of
 * revokers is the measure for the second stage, and its own threshold is checked when the choice
 * itself is read from JSON.
 */
#include "uc/id/types_identity.hpp"

#include <limits>
#include <optional>
#include <set>

#include "detail/json_record.hpp"

namespace uc::id {

using curve_arithmetic::G1;

using crypto_common::AccountOwnershipProof, crypto_common::Buffer,
    crypto_common::CredentialPublicKeys, crypto_common::Error, crypto_common::Source;
namespace json = crypto_common::json;

namespace {

// These four names are shared by the tables and by the checks, so an error about a mismatch names
// the field as the input spells it.
constexpr std::string_view k_threshold = "threshold";
constexpr std::string_view k_ip_ar_data = "ipArData";
constexpr std::string_view k_prf_key_sharing_coeff_commitments = "prfKeySharingCoeffCommitments";
constexpr std::string_view k_proofs_of_knowledge = "proofsOfKnowledge";

// The separator goes in front of every identity but the first, so three identities get two
// separators and an empty set gives an empty text.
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
  // The map's keys are gathered into a set so that they can be compared with the choice as a whole
  // and printed by the same helper.
  std::set<ArIdentity> shared;
  for (const auto& [id, data] : p.ip_ar_data) shared.insert(id);
  // A difference in either direction is refused: with 1, 2 and 3 chosen, data for 1 and 2 fails,
  // and so does data for 1, 2, 3 and 4.
  if (shared != chosen)
    return json::in_field(json::invalid_value("The anonymity revokers of ipArData (" + identities_text(shared) +
                                              ") are not the chosen ones of choiceArData (" +
                                              identities_text(chosen) + ")."),
                          k_ip_ar_data);
  // The number of coefficient commitments has to equal the threshold exactly; for a threshold of
  // 3, both 2 and 4 commitments are refused.
  const std::size_t t = p.choice_ar_data.threshold.value;
  if (p.prf_key_sharing_coeff_commitments.size() != t)
    return json::in_field(
        json::invalid_value("There are " + std::to_string(p.prf_key_sharing_coeff_commitments.size()) +
                            " commitments to the sharing coefficients; the threshold " + std::to_string(t) +
                            " needs exactly " + std::to_string(t) + "."),
        k_prf_key_sharing_coeff_commitments);
  // The identities already match at this point, so chosen.size() is also the number of ipArData
  // entries. The proofs carry no identity in this test; only their number is compared.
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
  // The eight-byte count that serial_vector writes for range_proofs in both proof records.
  auto n = in.read_uint<std::uint64_t>();
  if (!n) return std::unexpected(std::move(n.error()));
  // A count of 255 goes on to decoding and 256 is refused. Because n can be any 64-bit number,
  // testing it first keeps a huge count from driving the reader below.
  if (*n > max_chosen_revokers)
    return std::unexpected(Error{"The proofs count " + std::to_string(*n) +
                                 " range proofs; at most one per chosen anonymity revoker (255) is possible."});
  // The count has been consumed above, so the variant that reads no length of its own is needed.
  return deserial_vector_no_length<bulletproofs::RangeProof>(in, *n);
}

// Read as a list and then put into a set, so repeated identities collapse without an error: 1, 1,
// 2 becomes 1 and 2. The limit applies to what is left, so a list of 300 entries with 200 distinct
// identities is accepted.
Result<std::set<ArIdentity>> chosen_revokers_from_json(const Json& v) {
  auto ids = detail::read_vector<ArIdentity>(v, ArIdentity::from_json);
  if (!ids) return std::unexpected(std::move(ids.error()));
  std::set<ArIdentity> out(ids->begin(), ids->end());
  if (out.size() > max_chosen_revokers) return std::unexpected(json::invalid_value(std::string(too_many_revokers)));
  return out;
}

// Writes plain numbers in the set's order. A list that was read with repeats or in another order
// is therefore not written back as it came.
OrderedJson chosen_revokers_to_json(const std::set<ArIdentity>& ids) {
  OrderedJson j = OrderedJson::array();
  for (const auto& id : ids) j.push_back(id.to_u32());
  return j;
}

// Both halves of the identities codec are written by hand: the reader to drop repeats and apply
// the limit, the writer to turn a set into an array.
constexpr auto choice_fields = detail::fields(
    detail::field("arIdentities", &ChoiceArParameters::ar_identities,
                  detail::Codec{chosen_revokers_from_json, chosen_revokers_to_json}),
    detail::field(k_threshold, &ChoiceArParameters::threshold, detail::record_codec<Threshold>));

constexpr auto ip_ar_data_fields = detail::fields(
    detail::field("encPrfKeyShare", &IpArData::enc_prf_key_share, detail::hex_codec<EncryptedPrfKeyShare>),
    detail::field("proofComEncEq", &IpArData::proof_com_enc_eq,
                  detail::hex_codec<sigma_protocols::com_enc_eq::Witness>));

// The two G1 points have the same type and encoding, so only the field names keep them apart in
// the JSON.
constexpr auto pub_info_fields = detail::fields(
    detail::field("idCredPub", &PublicInformationForIp::id_cred_pub, detail::hex_codec<G1>),
    detail::field("regId", &PublicInformationForIp::reg_id, detail::hex_codec<G1>),
    detail::field("publicKeys", &PublicInformationForIp::public_keys, detail::public_keys_codec));

// The two requests differ in their first field (the user's public information, or idCredPub
// alone) and in their proofs.
template <class Pio, class Proofs, class First>
constexpr auto pio_fields(First first) {
  // The first field is passed in ready made, since its name, member and codec all differ. The
  // others are taken as members of Pio, so both request types must give them the same names.
  // Proofs goes through hex_codec, which makes its binary layout part of the JSON format.
  return detail::fields(
      first,
      detail::field(k_ip_ar_data, &Pio::ip_ar_data,
                    detail::map_codec<ArIdentity, IpArData>(ArIdentity::from_key, detail::record_codec<IpArData>)),
      detail::field("choiceArData", &Pio::choice_ar_data, detail::record_codec<ChoiceArParameters>),
      detail::field("idCredSecCommitment", &Pio::id_cred_sec_commitment,
                    detail::hex_codec<pedersen_scheme::Commitment>),
      detail::field("prfKeyCommitmentWithIP", &Pio::prf_key_commitment_with_ip,
                    detail::hex_codec<pedersen_scheme::Commitment>),
      detail::field(k_prf_key_sharing_coeff_commitments, &Pio::prf_key_sharing_coeff_commitments,
                    detail::vector_codec<pedersen_scheme::Commitment>(detail::hex_codec<pedersen_scheme::Commitment>)),
      detail::field(k_proofs_of_knowledge, &Pio::proofs_of_knowledge, detail::hex_codec<Proofs>));
}

// This version holds the full public information, with the registration id and public keys, and
// its proofs include the two extra components that go with them.
constexpr auto pio_table = pio_fields<PreIdentityObject, PreIdentityProof>(detail::field(
    "pubInfoForIp", &PreIdentityObject::pub_info_for_ip, detail::record_codec<PublicInformationForIp>));
// Only the id_cred_pub point is held here, and the proofs are the common fields alone, with no
// registration id witness or account ownership proof.
constexpr auto pio_v1_table = pio_fields<PreIdentityObjectV1, CommonPioProofFields>(
    detail::field("idCredPub", &PreIdentityObjectV1::id_cred_pub, detail::hex_codec<G1>));

// The request is read as a record of its own, so its count checks cover the identity object too.
// Obj and Pio must belong to the same version, since Pio has to be the type of
// pre_identity_object.
template <class Obj, class Pio>
constexpr auto id_object_fields = detail::fields(
    detail::field("preIdentityObject", &Obj::pre_identity_object, detail::record_codec<Pio>),
    detail::field("attributeList", &Obj::attribute_list, detail::record_codec<AttributeList>),
    detail::field("signature", &Obj::signature, detail::hex_codec<ps_sig::Signature>));
constexpr auto id_object_table = id_object_fields<IdentityObject, PreIdentityObject>;
constexpr auto id_object_v1_table = id_object_fields<IdentityObjectV1, PreIdentityObjectV1>;

}  // namespace

// ---------------------------------------------------------------------------------------------
// ChoiceArParameters

void ChoiceArParameters::serial(Buffer& out) const {
  // The set's count takes two bytes, although a choice read from JSON never holds more than
  // max_chosen_revokers identities.
  serial_set<std::uint16_t>(out, ar_identities);
  crypto_common::serial(out, threshold);
}

std::expected<ChoiceArParameters, Error> ChoiceArParameters::deserial(Source& in) {
  auto ids = deserial_set<std::uint16_t, ArIdentity>(in);
  if (!ids) return std::unexpected(std::move(ids.error()));
  UC_ID_READ(t, Threshold, in);
  return ChoiceArParameters{std::move(*ids), *t};
}

Result<ChoiceArParameters> ChoiceArParameters::from_json(const Json& j) {
  auto out = detail::read_fields<ChoiceArParameters>(j, "ChoiceArParameters", choice_fields);
  if (!out) return out;
  // A threshold that no group of the chosen revokers can meet (or that any empty group meets)
  // would only stop the credential command at an internal check after its prompts.
  const std::size_t n = out->ar_identities.size();
  if (out->threshold.value == 0 || out->threshold.value > n)
    return std::unexpected(json::in_field(
        json::invalid_value("The revocation threshold " + std::to_string(out->threshold.value) +
                            " is not between 1 and the number of chosen anonymity revokers (" +
                            std::to_string(n) + ")."),
        k_threshold));
  return out;
}

OrderedJson to_json(const ChoiceArParameters& v) { return detail::write_fields<OrderedJson>(v, choice_fields); }

// ---------------------------------------------------------------------------------------------
// IpArData

UC_ID_JSON_BY_FIELDS(IpArData, OrderedJson, ip_ar_data_fields)

// ---------------------------------------------------------------------------------------------
// PublicInformationForIp

void PublicInformationForIp::serial(Buffer& out) const {
  crypto_common::serial(out, id_cred_pub);
  crypto_common::serial(out, reg_id);
  crypto_common::serial(out, public_keys);
}

std::expected<PublicInformationForIp, Error> PublicInformationForIp::deserial(Source& in) {
  UC_ID_READ(id_cred_pub, G1, in);
  UC_ID_READ(reg_id, G1, in);
  UC_ID_READ(keys, CredentialPublicKeys, in);
  // The first two values are both G1, so exchanging them would compile and go unnoticed; the order
  // must follow the struct.
  return PublicInformationForIp{*id_cred_pub, *reg_id, std::move(*keys)};
}

UC_ID_JSON_BY_FIELDS(PublicInformationForIp, OrderedJson, pub_info_fields)

// ---------------------------------------------------------------------------------------------
// Proofs

void CommonPioProofFields::serial(Buffer& out) const {
  // The range proofs come last, behind an eight-byte count; the four components before them carry
  // no count written here.
  crypto_common::serial(out, challenge);
  crypto_common::serial(out, id_cred_sec_witness);
  crypto_common::serial(out, commitments_same_witness);
  crypto_common::serial(out, prf_commitments_same_witness);
  serial_vector<std::uint64_t>(out, range_proofs);
}

std::expected<CommonPioProofFields, Error> CommonPioProofFields::deserial(Source& in) {
  UC_ID_READ(challenge, random_oracle::Challenge, in);
  UC_ID_READ(dlog, sigma_protocols::dlog::Witness, in);
  UC_ID_READ(com_eq, sigma_protocols::com_eq::Witness, in);
  UC_ID_READ(com_eq_diff, sigma_protocols::com_eq_different_groups::Witness, in);
  // Goes through the bounded helper instead of a plain vector read, so the limit on the count
  // holds for every proof record read here.
  auto proofs = deserial_range_proofs(in);
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  return CommonPioProofFields{*challenge, std::move(*dlog), std::move(*com_eq),
                              std::move(*com_eq_diff), std::move(*proofs)};
}

// Writes the common fields one by one instead of calling common.serial, because the registration
// id witness and the account ownership proof sit between the fourth common field and the range
// proofs. The bytes of CommonPioProofFields are therefore not a leading part of these bytes.
void PreIdentityProof::serial(Buffer& out) const {
  crypto_common::serial(out, common.challenge);
  crypto_common::serial(out, common.id_cred_sec_witness);
  crypto_common::serial(out, common.commitments_same_witness);
  crypto_common::serial(out, common.prf_commitments_same_witness);
  crypto_common::serial(out, reg_id_witness);
  crypto_common::serial(out, account_ownership);
  serial_vector<std::uint64_t>(out, common.range_proofs);
}

std::expected<PreIdentityProof, Error> PreIdentityProof::deserial(Source& in) {
  UC_ID_READ(challenge, random_oracle::Challenge, in);
  UC_ID_READ(dlog, sigma_protocols::dlog::Witness, in);
  UC_ID_READ(com_eq, sigma_protocols::com_eq::Witness, in);
  UC_ID_READ(com_eq_diff, sigma_protocols::com_eq_different_groups::Witness, in);
  // The second witness of type com_eq in this record. Its place after com_eq_diff is all that
  // separates it from the first, so exchanging the two would still compile.
  UC_ID_READ(reg_id, sigma_protocols::com_eq::Witness, in);
  UC_ID_READ(ownership, AccountOwnershipProof, in);
  auto proofs = deserial_range_proofs(in);
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  // Puts the range proofs, read last, back among the common fields, and the two components read
  // before them outside.
  return PreIdentityProof{
      CommonPioProofFields{*challenge, std::move(*dlog), std::move(*com_eq),
                           std::move(*com_eq_diff), std::move(*proofs)},
      std::move(*reg_id), std::move(*ownership)};
}

// ---------------------------------------------------------------------------------------------
// Pre-identity objects

Result<PreIdentityObject> PreIdentityObject::from_json(const Json& j) {
  auto out = detail::read_fields<PreIdentityObject>(j, "PreIdentityObject", pio_table);
  if (!out) return out;
  // Runs once all fields are in place, since it compares the choice, the map, the commitments and
  // the proofs. The proofs are nested in this version, so the common part is handed over.
  if (auto e = check_pio_counts(*out, out->proofs_of_knowledge.common)) return std::unexpected(std::move(*e));
  return out;
}

OrderedJson to_json(const PreIdentityObject& v) { return detail::write_fields<OrderedJson>(v, pio_table); }

Result<PreIdentityObjectV1> PreIdentityObjectV1::from_json(const Json& j) {
  auto out = detail::read_fields<PreIdentityObjectV1>(j, "PreIdentityObjectV1", pio_v1_table);
  if (!out) return out;
  // Here the proofs are the common fields themselves, so they are passed whole to the same check.
  if (auto e = check_pio_counts(*out, out->proofs_of_knowledge)) return std::unexpected(std::move(*e));
  return out;
}

OrderedJson to_json(const PreIdentityObjectV1& v) { return detail::write_fields<OrderedJson>(v, pio_v1_table); }

// ---------------------------------------------------------------------------------------------
// Identity objects

UC_ID_JSON_BY_FIELDS(IdentityObject, OrderedJson, id_object_table)
UC_ID_JSON_BY_FIELDS(IdentityObjectV1, OrderedJson, id_object_v1_table)

}  // namespace uc::id
