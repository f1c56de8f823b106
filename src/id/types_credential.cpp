/*
 * Gives the credential records their two encodings: a binary one, written by serial and read by
 * deserial, and JSON, driven by constexpr tables that pair a field name with a member and a codec.
 * One table serves both reading and writing, and nested_fields lets a table place an inner
 * record's fields at the outer record's own level. The binary readers must take the components in
 * exactly the order the writers emit them. The two forms meet in the proofs, whose JSON text is
 * the hex of their binary content. At the top a credential is a type tag beside its contents, and
 * the tag picks the reader for the contents.
 */
#include "uc/id/types_credential.hpp"

#include <limits>
#include <optional>
#include <set>

#include "detail/json_record.hpp"

namespace uc::id {

using curve_arithmetic::G1;

using crypto_common::AccountOwnershipProof, crypto_common::Buffer, crypto_common::ByteBuffer,
    crypto_common::CredentialPublicKeys, crypto_common::Ed25519Signature, crypto_common::Error,
    crypto_common::Source;
namespace json = crypto_common::json;

using pedersen_scheme::Commitment;

namespace {

// Both names are used by the field table and again in read_tagged's error paths, so an error
// points at the same field that was looked up.
constexpr std::string_view k_type = "type";
constexpr std::string_view k_contents = "contents";

// The shares are counted in two bytes when the values are encoded (and hashed), so a map
// with more distinct revokers than that could not be encoded. Only the keys are decoded
// here, and only for a map large enough to matter; a bad key is left to the full reader,
// which reports it in the usual order.
std::optional<JsonError> check_ar_data_count(const Json& v) {
  // 65535, the most that the two-byte count in CredentialDeploymentValues::serial can hold.
  constexpr std::size_t limit = std::numeric_limits<std::uint16_t>::max();
  // Distinct identities can't outnumber the keys, so a small object passes without decoding one
  // key. A value that isn't an object passes too, and is left for read_map to judge.
  if (!v.is_object() || v.size() <= limit) return std::nullopt;
  // Counts decoded identities, not key texts: two texts that decode to the same identity take only
  // one place here.
  std::set<ArIdentity> ids;
  for (auto it = v.begin(); it != v.end(); ++it) {
    auto id = ArIdentity::from_key(it.key());
    if (!id) return std::nullopt;
    ids.insert(*id);
  }
  // With 65536 keys that are all distinct identities the map is refused; if two of them decode
  // alike, 65535 remain and it passes.
  if (ids.size() > limit) return json::invalid_value(std::string(too_many_ar_data));
  return std::nullopt;
}

// The count check comes first, so an oversized map is refused before any share is decoded.
Result<std::map<ArIdentity, ChainArData>> ar_data_from_json(const Json& v) {
  if (auto e = check_ar_data_count(v)) return std::unexpected(std::move(*e));
  return detail::read_map<ArIdentity, ChainArData>(v, ArIdentity::from_key, ChainArData::from_json);
}

// Joins the counting reader above to the write half of the stock map codec; the stock read half is
// left out because it would bypass the count check.
constexpr auto ar_data_codec =
    detail::Codec{ar_data_from_json,
                  detail::map_codec<ArIdentity, ChainArData, Json>(ArIdentity::from_key,
                                                                   detail::record_codec<ChainArData>)
                      .write};

// The share has a single component, so its JSON is an object with one hex text.
constexpr auto chain_ar_data_fields = detail::fields(detail::field(
    "encIdCredPubShare", &ChainArData::enc_id_cred_pub_share, detail::hex_codec<elgamal::Cipher>));

// The credential values, which three records hold at their own level.
constexpr auto values_fields = detail::fields(
    detail::field("credentialPublicKeys", &CredentialDeploymentValues::credential_public_keys,
                  detail::public_keys_codec),
    detail::field("credId", &CredentialDeploymentValues::cred_id, detail::hex_codec<G1>),
    detail::field("ipIdentity", &CredentialDeploymentValues::ip_identity, detail::record_codec<IpIdentity>),
    detail::field("revocationThreshold", &CredentialDeploymentValues::revocation_threshold,
                  detail::record_codec<Threshold>),
    detail::field("arData", &CredentialDeploymentValues::ar_data, ar_data_codec),
    detail::field("policy", &CredentialDeploymentValues::policy, detail::record_codec<Policy>));

// Shared by the five commitment fields below, both for single commitments and for the elements of
// the map and the array.
constexpr auto commitment = detail::hex_codec<Commitment>;
// Attribute commitments form an object keyed by tag, while the sharing coefficients form an array,
// where position alone tells one coefficient from another.
constexpr auto commitments_fields = detail::fields(
    detail::field("cmmPrf", &CredentialDeploymentCommitments::cmm_prf, commitment),
    detail::field("cmmCredCounter", &CredentialDeploymentCommitments::cmm_cred_counter, commitment),
    detail::field("cmmMaxAccounts", &CredentialDeploymentCommitments::cmm_max_accounts, commitment),
    detail::field("cmmAttributes", &CredentialDeploymentCommitments::cmm_attributes,
                  detail::map_codec<AttributeTag, Commitment, Json>(AttributeTag::from_key, commitment)),
    detail::field("cmmIdCredSecSharingCoeff", &CredentialDeploymentCommitments::cmm_id_cred_sec_sharing_coeff,
                  detail::vector_codec<Commitment, Json>(commitment)));

// The registration id is called "regId" here but "credId" in values_fields, although both are a G1
// in hex. The tables can't be merged without changing the JSON of one of the records.
constexpr auto initial_values_fields = detail::fields(
    detail::field("credentialPublicKeys", &InitialCredentialDeploymentValues::credential_public_keys,
                  detail::public_keys_codec),
    detail::field("regId", &InitialCredentialDeploymentValues::reg_id, detail::hex_codec<G1>),
    detail::field("ipIdentity", &InitialCredentialDeploymentValues::ip_identity, detail::record_codec<IpIdentity>),
    detail::field("policy", &InitialCredentialDeploymentValues::policy, detail::record_codec<Policy>));

// The "proofs" text holds the content of the length-prefixed proofs, without the length.
Result<CredDeploymentProofs> proofs_from_json(const Json& v) {
  // get_ref below needs a string, so any other kind of value has to become an ordinary type error
  // first.
  if (!v.is_string()) return std::unexpected(json::invalid_type(v, json::base16_expectation));
  auto bytes = json::hex_decode(v.get_ref<const std::string&>());
  if (!bytes) return std::unexpected(json::invalid_value(std::move(bytes.error())));
  // The text is the whole content of the sub-record, so its length plays the part of the
  // dropped length prefix and must be used up exactly.
  auto proofs = CredDeploymentProofs::deserial_whole_content(*bytes);
  // The binary reader fails with an Error, whereas a field codec must report a JsonError, so only
  // the message is carried over.
  if (!proofs) return std::unexpected(json::invalid_value(std::move(proofs.error().message)));
  return std::move(*proofs);
}

// The proofs as the body of a length-prefixed sub-record: base16_ignore_length_encode puts the
// length in front of this and drops it again.
struct ProofsContent {
  // Only a reference, so the wrapper must not outlive the proofs. In info_fields it is a temporary
  // that lasts just for the encoding call.
  const CredDeploymentProofs& proofs;
  // Calls serial_content rather than serial, because serial writes a length of its own and only
  // one length is dropped again.
  void serial(Buffer& out) const { proofs.serial_content(out); }
};

// The values' fields stand beside "proofs" in the same object: "credId" and "proofs" are siblings,
// with no "values" object between them.
constexpr auto info_fields = std::tuple_cat(
    detail::nested_fields(&CredentialDeploymentInfo::values, values_fields),
    detail::fields(detail::field("proofs", &CredentialDeploymentInfo::proofs,
                                 detail::Codec{proofs_from_json, [](const CredDeploymentProofs& p) {
                                                 // Must stay the inverse of proofs_from_json, which
                                                 // expects hex with no length in front.
                                                 return json::base16_ignore_length_encode(ProofsContent{p});
                                               }})));

// Built like info_fields, but an initial credential carries a signature where a normal one carries
// proofs.
constexpr auto initial_info_fields = std::tuple_cat(
    detail::nested_fields(&InitialCredentialDeploymentInfo::values, initial_values_fields),
    detail::fields(detail::field("sig", &InitialCredentialDeploymentInfo::sig, detail::hex_codec<Ed25519Signature>)));

// Reuses values_fields, so these values look the same as in CredentialDeploymentInfo. The
// commitments, in contrast, get an object of their own under "commitments".
constexpr auto values_with_commitments_fields = std::tuple_cat(
    detail::nested_fields(&CredentialDeploymentValuesWithCommitments::values, values_fields),
    detail::fields(detail::field("commitments", &CredentialDeploymentValuesWithCommitments::commitments,
                                 detail::record_codec<CredentialDeploymentCommitments>)));

// The credential sits one level down as a tagged object, so a message holds "messageExpiry" and
// "credential", and the latter in turn holds "type" and "contents".
constexpr auto message_fields = detail::fields(
    detail::field("messageExpiry", &AccountCredentialMessage::message_expiry, detail::u64_codec),
    detail::field("credential", &AccountCredentialMessage::credential, detail::record_codec<AccountCredential>));

// A credential is {"type": <tag>, "contents": <value>}; the contents are decoded once the tag
// says which record they are.
struct TaggedContents {
  // Holds the raw tag text; whether it is a known tag is decided in read_tagged, not while the
  // fields are read.
  std::string type;
  // Borrowed, never owned. On reading it points into the caller's JSON, on writing at the argument
  // of tagged(), so the struct must not outlive either.
  const Json* contents = nullptr;
};

// The contents codec makes no copy of its own: reading takes the address of the JSON value,
// writing dereferences it. The writer therefore needs a non-null pointer, which tagged() supplies.
constexpr auto tagged_fields = detail::fields(
    detail::field(k_type, &TaggedContents::type, detail::string_codec),
    detail::field(k_contents, &TaggedContents::contents,
                  detail::Codec{[](const Json& v) -> Result<const Json*> { return &v; },
                                [](const Json* v) -> const Json& { return *v; }}));

// Reads the tag and the undecoded contents first, then gives the contents to the reader for that
// tag. T is built from whichever record comes back, so it must be constructible from both. The two
// readers may return different record types, because each branch handles its own result.
template <class T, class DecodeInitial, class DecodeNormal>
Result<T> read_tagged(const Json& j, std::string_view name, DecodeInitial&& initial,
                      DecodeNormal&& normal) {
  // Both fields must be read successfully before the tag is compared, so a malformed outer object
  // fails here with the error of read_fields.
  auto tagged = detail::read_fields<TaggedContents>(j, name, tagged_fields);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const std::string& type = tagged->type;
  // The comparison is exact: a tag that differs only in letter case matches neither branch and
  // ends in the unknown variant error.
  if (type == credential_type_initial) {
    auto c = initial(*tagged->contents);
    // The inner reader sees only the contents and can't know where they sat, so the field name is
    // added to its error here.
    if (!c) return std::unexpected(json::in_field(std::move(c.error()), k_contents));
    return T{std::move(*c)};
  }
  if (type == credential_type_normal) {
    auto c = normal(*tagged->contents);
    if (!c) return std::unexpected(json::in_field(std::move(c.error()), k_contents));
    return T{std::move(*c)};
  }
  // Attached to the type field, since the contents have not been decoded when the tag is unknown.
  return std::unexpected(json::in_field(
      json::invalid_value("unknown variant `" + type + "`, expected `initial` or `normal`"),
      k_type));
}

// Taking the address of contents is sound even when the caller passes a temporary such as
// to_json(*initial): the temporary lives until the full call expression ends, and the result is
// returned by value.
Json tagged(std::string_view type, const Json& contents) {
  return detail::write_fields<Json>(TaggedContents{std::string(type), &contents}, tagged_fields);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ChainArData

std::expected<ChainArData, Error> ChainArData::deserial(Source& in) {
  // The value is dereferenced without a test, so the code counts on UC_ID_READ having returned the
  // error already if the read failed. The other deserial functions lean on it in the same way.
  UC_ID_READ(c, elgamal::Cipher, in);
  return ChainArData{*c};
}

UC_ID_JSON_BY_FIELDS(ChainArData, Json, chain_ar_data_fields)

// ---------------------------------------------------------------------------------------------
// CredentialDeploymentValues

void CredentialDeploymentValues::serial(Buffer& out) const {
  // This order is the binary format, and deserial below repeats it step by step. Moving a line in
  // one function without the other would make the reader take one component's bytes for another's.
  crypto_common::serial(out, credential_public_keys);
  crypto_common::serial(out, cred_id);
  crypto_common::serial(out, ip_identity);
  crypto_common::serial(out, revocation_threshold);
  // The count takes two bytes, which is the bound that check_ar_data_count enforces on JSON input.
  serial_map<std::uint16_t>(out, ar_data);
  crypto_common::serial(out, policy);
}

std::expected<CredentialDeploymentValues, Error> CredentialDeploymentValues::deserial(
    Source& in) {
  UC_ID_READ(keys, CredentialPublicKeys, in);
  UC_ID_READ(cred_id, G1, in);
  UC_ID_READ(ip, IpIdentity, in);
  UC_ID_READ(threshold, Threshold, in);
  // The count type must equal the one in serial. With four bytes instead of two, the start of the
  // first key would be read as part of the count.
  auto ar = deserial_map<std::uint16_t, ArIdentity, ChainArData>(in);
  if (!ar) return std::unexpected(std::move(ar.error()));
  UC_ID_READ(policy, Policy, in);
  // Values are matched to members by position, so this list must follow the order in which the
  // struct declares them.
  return CredentialDeploymentValues{std::move(*keys), *cred_id,       *ip,
                                    *threshold,       std::move(*ar), std::move(*policy)};
}

// The same table is part of info_fields and values_with_commitments_fields, so a change to it
// alters the JSON of all three records.
UC_ID_JSON_BY_FIELDS(CredentialDeploymentValues, Json, values_fields)

// ---------------------------------------------------------------------------------------------
// CredentialDeploymentCommitments

void CredentialDeploymentCommitments::serial(Buffer& out) const {
  crypto_common::serial(out, cmm_prf);
  crypto_common::serial(out, cmm_cred_counter);
  crypto_common::serial(out, cmm_max_accounts);
  // The two counts differ in width: two bytes for the attributes, eight for the coefficients. With
  // no attributes and two coefficients, the three single commitments are followed by 2 + 8 bytes
  // of counts and then two commitments.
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
  // The first three values share the type Commitment, so swapping two of them would still compile
  // and would quietly file them under the wrong names.
  return CredentialDeploymentCommitments{*prf, *counter, *max_accounts, std::move(*attributes),
                                         std::move(*coeff)};
}

UC_ID_JSON_BY_FIELDS(CredentialDeploymentCommitments, Json, commitments_fields)

// ---------------------------------------------------------------------------------------------
// IdOwnershipProofs, CredDeploymentProofs

namespace {

// Writes what the two proof records have in common. The range proof is not written: each caller
// must add it, because CredDeploymentProofs puts the account proof in front of it and
// IdOwnershipProofs does not.
void serial_ownership_head(Buffer& out, const IdOwnershipProofs& p) {
  crypto_common::serial(out, p.sig);
  crypto_common::serial(out, p.commitments);
  crypto_common::serial(out, p.challenge);
  // A four-byte count, unlike the two bytes used for ar_data, although both maps are keyed by
  // ArIdentity. The reader below uses the same width.
  serial_map<std::uint32_t>(out, p.proof_id_cred_pub);
  crypto_common::serial(out, p.proof_ip_sig);
  crypto_common::serial(out, p.proof_reg_id);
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
  // cred_counter_less_than_max_accounts still has its default value when this is returned, so the
  // record is incomplete until the caller reads and stores the range proof.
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

// Here the range proof follows the head directly. CredDeploymentProofs has the account proof
// between them, so the bytes of one record can't be read as the other.
void IdOwnershipProofs::serial(Buffer& out) const {
  serial_ownership_head(out, *this);
  crypto_common::serial(out, cred_counter_less_than_max_accounts);
}

std::expected<IdOwnershipProofs, Error> IdOwnershipProofs::deserial(Source& in) {
  auto p = deserial_ownership_head(in);
  if (!p) return p;
  UC_ID_READ(range, bulletproofs::RangeProof, in);
  // Fills the one member that deserial_ownership_head left at its default.
  p->cred_counter_less_than_max_accounts = std::move(*range);
  return p;
}

// The range proof belongs to id_proofs but is written last, after proof_acc_sk, so id_proofs can't
// simply be written by its own serial.
void CredDeploymentProofs::serial_content(Buffer& out) const {
  serial_ownership_head(out, id_proofs);
  crypto_common::serial(out, proof_acc_sk);
  crypto_common::serial(out, id_proofs.cred_counter_less_than_max_accounts);
}

// Stops after the range proof without asking whether bytes are left over; deserial_whole_content
// adds that test.
std::expected<CredDeploymentProofs, Error> CredDeploymentProofs::deserial_content(Source& in) {
  auto p = deserial_ownership_head(in);
  if (!p) return std::unexpected(std::move(p.error()));
  UC_ID_READ(acc, AccountOwnershipProof, in);
  UC_ID_READ(range, bulletproofs::RangeProof, in);
  p->cred_counter_less_than_max_accounts = std::move(*range);
  return CredDeploymentProofs{std::move(*p), std::move(*acc)};
}

// The length goes in front but is known only once the content is written, so the content is built
// in a buffer of its own. Content of 1000 bytes adds 1004 bytes to out: four for the length, then
// the content.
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
  // Takes exactly the claimed number of bytes from the input, so parsing the proofs can't run on
  // into whatever record follows them.
  auto bytes = in.read(*len);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return deserial_whole_content(*bytes);
}

// Shared by deserial, which passes the bytes its length prefix covers, and by proofs_from_json,
// which passes the whole decoded text. If 1004 bytes are given and the proofs use 1000, four
// remain and the result is the length mismatch error.
std::expected<CredDeploymentProofs, Error> CredDeploymentProofs::deserial_whole_content(
    std::span<const std::uint8_t> bytes) {
  // A Source over just this span: when the span is too short, the read fails at its end.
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

UC_ID_JSON_BY_FIELDS(CredentialDeploymentInfo, Json, info_fields)

// ---------------------------------------------------------------------------------------------
// Initial credentials

UC_ID_JSON_BY_FIELDS(InitialCredentialDeploymentValues, Json, initial_values_fields)

UC_ID_JSON_BY_FIELDS(InitialCredentialDeploymentInfo, Json, initial_info_fields)

// ---------------------------------------------------------------------------------------------
// AccountCredential, AccountCredentialWithoutProofs, AccountCredentialMessage

Result<AccountCredential> AccountCredential::from_json(const Json& j) {
  // Each reader is given only the "contents" value, never the outer object with the tag.
  return read_tagged<AccountCredential>(j, "AccountCredential",
                                        InitialCredentialDeploymentInfo::from_json,
                                        CredentialDeploymentInfo::from_json);
}

Json to_json(const AccountCredential& v) {
  // get_if gives null when the variant holds the other record, and the last line then takes that
  // one with std::get. A third alternative would make std::get throw, so adding one means adding a
  // branch here and in read_tagged.
  if (const auto* initial = std::get_if<InitialCredentialDeploymentInfo>(&v.credential))
    return tagged(credential_type_initial, to_json(*initial));
  return tagged(credential_type_normal, to_json(std::get<CredentialDeploymentInfo>(v.credential)));
}

namespace {
// Gives the untagged record a reader with the same shape as the from_json functions, so that
// read_tagged can take it as its normal decoder.
Result<CredentialDeploymentValuesWithCommitments> values_with_commitments_from_json(const Json& j) {
  return detail::read_fields<CredentialDeploymentValuesWithCommitments>(
      j, "CredentialDeploymentValuesWithCommitments", values_with_commitments_fields);
}
}  // namespace

// Uses the same two tags as AccountCredential with different contents: an initial credential has
// no "sig", and a normal one has "commitments" in place of "proofs". The tag alone doesn't tell
// the two types apart.
Result<AccountCredentialWithoutProofs> AccountCredentialWithoutProofs::from_json(const Json& j) {
  return read_tagged<AccountCredentialWithoutProofs>(
      j, "AccountCredentialWithoutProofs", InitialCredentialDeploymentValues::from_json,
      values_with_commitments_from_json);
}

Json to_json(const AccountCredentialWithoutProofs& v) {
  if (const auto* initial = std::get_if<InitialCredentialDeploymentValues>(&v.credential))
    return tagged(credential_type_initial, to_json(*initial));
  // Written straight from the table that values_with_commitments_from_json reads with, which keeps
  // the two directions in step.
  return tagged(credential_type_normal,
                detail::write_fields<Json>(std::get<CredentialDeploymentValuesWithCommitments>(v.credential),
                                           values_with_commitments_fields));
}

UC_ID_JSON_BY_FIELDS(AccountCredentialMessage, Json, message_fields)

}  // namespace uc::id
