/*
 * Reads the public parameters of the identity layer from JSON and writes them back, and gives
 * GlobalContext a binary form as well. Field tables tie each JSON name to a member and a codec.
 * For key material the codec pairs a decoder defined here, which refuses identity points, with the
 * plain base16 encoder, so those checks run on reading and not on writing. The two decoders of
 * counted lists also bound the counts on the raw bytes before they decode points. ArInfos is a map
 * rather than a fixed record, so its conversion is written by hand.
 */
#include "uc/id/types_public.hpp"

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "detail/json_record.hpp"

namespace uc::id {

using crypto_common::Buffer, crypto_common::Ed25519PublicKey, crypto_common::Error,
    crypto_common::Source, crypto_common::ed25519_public_key_bytes, crypto_common::from_bytes;
namespace json = crypto_common::json;

namespace {

// A key or generator equal to the identity point makes the scheme built on it trivial (an
// ElGamal encryption under it is the message in the clear, a commitment binds nothing), so
// such files are refused.
JsonError identity_in(std::string_view what) {
  return json::invalid_value("The identity point is not allowed in " + std::string(what) + ".");
}

// The hex of a field, decoded to bytes, with the errors of base16_decode.
Result<std::vector<std::uint8_t>> hex_bytes(const Json& v) {
  // The type test has to come first: get_ref to a string throws on a value of another type, while
  // the callers here expect an error value.
  if (!v.is_string()) return std::unexpected(json::invalid_type(v, json::base16_expectation));
  auto bytes = json::hex_decode(v.get_ref<const std::string&>());
  if (!bytes) return std::unexpected(json::invalid_value(std::move(bytes.error())));
  return std::move(*bytes);
}

// Runs the binary decoder of T and carries its message over into a JSON invalid-value error, so
// that a bad point and a bad JSON value reach the caller in the same form.
template <class T>
Result<T> decode_bytes(std::span<const std::uint8_t> bytes) {
  auto value = from_bytes<T>(bytes);
  if (!value) return std::unexpected(json::invalid_value(std::move(value.error().message)));
  return std::move(*value);
}

// The big-endian u32 at `at`, when the bytes reach that far.
std::optional<std::uint32_t> u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  // The subtraction is made only once `at` is known to lie within the size, so the unsigned
  // difference cannot wrap. With 10 bytes, `at` = 6 leaves exactly 4 and is read, while `at` = 7
  // gives nullopt.
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  // Each byte is widened to 32 bits before its shift; a plain uint8_t would promote to a signed
  // int, and a high byte shifted by 24 would reach the sign bit. The bytes 00 00 01 02 give 258.
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// Both bases are tested, since a commitment needs g and h alike: with either at the identity, the
// value or the randomness would drop out of it.
Result<pedersen_scheme::CommitmentKey> commitment_key_from_json(const Json& v) {
  auto key = json::base16_decode<pedersen_scheme::CommitmentKey>(v);
  if (!key) return key;
  if (key->g.is_identity() || key->h.is_identity()) return std::unexpected(identity_in("the commitment key"));
  return key;
}

Result<bulletproofs::Generators> generators_from_json(const Json& v) {
  auto bytes = hex_bytes(v);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The count comes first; a count beyond the bound is refused before any point is decoded.
  if (auto count = u32_at(*bytes, 0); count && *count > max_bulletproof_generator_pairs)
    return std::unexpected(json::invalid_value(
        "The cryptographic parameters hold " + std::to_string(*count) +
        " bulletproof generator pairs; at most " + std::to_string(max_bulletproof_generator_pairs) +
        " are accepted."));
  // Input too short to hold a count skips the bound test above and is left to this decoder to
  // judge.
  auto gens = decode_bytes<bulletproofs::Generators>(*bytes);
  if (!gens) return gens;
  // The scan stops at the first pair with an identity in either half and names it by its
  // zero-based position.
  for (std::size_t i = 0; i < gens->G_H.size(); ++i)
    if (gens->G_H[i].first.is_identity() || gens->G_H[i].second.is_identity())
      return std::unexpected(identity_in("bulletproof generator pair " + std::to_string(i)));
  return gens;
}

Result<ps_sig::PublicKey> ps_public_key_from_json(const Json& v) {
  auto bytes = hex_bytes(v);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // g (48 bytes) and g~ (96 bytes), then the counted G1 message generators, then the counted
  // G2 ones: both counts are read before any point is decoded.
  const auto too_many = [](std::uint32_t n) {
    return json::invalid_value("The identity provider's key holds " + std::to_string(n) +
                               " message generators; at most " + std::to_string(max_ps_message_generators) +
                               " are accepted.");
  };
  // The first count sits in bytes 144 to 147, so the G1 points after it start at byte 148.
  constexpr std::size_t ys_at = 48 + 96;
  if (auto ys = u32_at(*bytes, ys_at)) {
    // This bound must be tested before the second count is looked up, because the first count
    // decides where the second one lies.
    if (*ys > max_ps_message_generators) return std::unexpected(too_many(*ys));
    // Skips the first count and its 48-byte points. With 2 of them the second count is at 144 + 4
    // + 2 * 48 = 244. If the bytes end before that, u32_at gives nullopt and the full decoder
    // below deals with the short input.
    if (auto yts = u32_at(*bytes, ys_at + 4 + std::size_t{*ys} * 48); yts && *yts > max_ps_message_generators)
      return std::unexpected(too_many(*yts));
  }
  auto key = decode_bytes<ps_sig::PublicKey>(*bytes);
  if (!key) return key;
  // The flag gathers the fixed points and both generator lists, so one identity anywhere refuses
  // the whole key; the error names the key and not the point.
  bool identity = key->g.is_identity() || key->g_tilda.is_identity() || key->x_tilda.is_identity();
  for (const auto& y : key->ys) identity = identity || y.is_identity();
  for (const auto& y : key->y_tildas) identity = identity || y.is_identity();
  if (identity) return std::unexpected(identity_in("the identity provider's public key"));
  return key;
}

Result<Ed25519PublicKey> cdi_key_from_json(const Json& v) {
  auto key = json::base16_decode<Ed25519PublicKey>(v);
  if (!key) return key;
  // The identity of the Edwards curve, (0, 1): a key that any signature verifies under.
  std::array<std::uint8_t, ed25519_public_key_bytes> identity{};
  // An Ed25519 point is encoded as y in little-endian order with the sign of x in the top bit, so
  // (0, 1) is a byte 01 followed by 31 zero bytes. The comparison is therefore made on the encoded
  // key, without decoding a point.
  identity[0] = 1;
  if (key->bytes() == identity) return std::unexpected(identity_in("the identity provider's account-signing key"));
  return key;
}

// An ElGamal key carries its own generator next to the key point, and both come from the JSON
// value, so both are tested.
Result<elgamal::PublicKey> ar_public_key_from_json(const Json& v) {
  auto key = json::base16_decode<elgamal::PublicKey>(v);
  if (!key) return key;
  if (key->generator.is_identity() || key->key.is_identity())
    return std::unexpected(identity_in("an anonymity revoker's public key"));
  return key;
}

constexpr auto global_context_fields = detail::fields(
    detail::field("onChainCommitmentKey", &GlobalContext::on_chain_commitment_key,
                  detail::Codec{commitment_key_from_json, json::base16_encode<pedersen_scheme::CommitmentKey>}),
    detail::field("bulletproofGenerators", &GlobalContext::bulletproof_generators,
                  detail::Codec{generators_from_json, json::base16_encode<bulletproofs::Generators>}),
    detail::field("genesisString", &GlobalContext::genesis_string, detail::string_codec));

constexpr auto ip_info_fields = detail::fields(
    detail::field("ipIdentity", &IpInfo::ip_identity, detail::record_codec<IpIdentity>),
    detail::field("ipDescription", &IpInfo::ip_description, detail::record_codec<Description>),
    detail::field("ipVerifyKey", &IpInfo::ip_verify_key,
                  detail::Codec{ps_public_key_from_json, json::base16_encode<ps_sig::PublicKey>}),
    detail::field("ipCdiVerifyKey", &IpInfo::ip_cdi_verify_key,
                  detail::Codec{cdi_key_from_json, json::base16_encode<Ed25519PublicKey>}));

// Named once because ArInfos::from_json reports a mismatched identity under this same field name.
constexpr std::string_view k_ar_identity = "arIdentity";
constexpr auto ar_info_fields = detail::fields(
    detail::field(k_ar_identity, &ArInfo::ar_identity, detail::record_codec<ArIdentity>),
    detail::field("arDescription", &ArInfo::ar_description, detail::record_codec<Description>),
    detail::field("arPublicKey", &ArInfo::ar_public_key,
                  detail::Codec{ar_public_key_from_json, json::base16_encode<elgamal::PublicKey>}));

}  // namespace

// ---------------------------------------------------------------------------------------------
// GlobalContext

void GlobalContext::serial(Buffer& out) const {
  // The fields are written without names or tags, so this order and the string's uint32_t
  // parameter must match GlobalContext::deserial exactly; changing one side alone breaks the round
  // trip.
  crypto_common::serial(out, on_chain_commitment_key);
  crypto_common::serial(out, bulletproof_generators);
  serial_string<std::uint32_t>(out, genesis_string);
}

std::expected<GlobalContext, Error> GlobalContext::deserial(Source& in) {
  // Each read starts where the last one stopped, so a failed field ends the whole read at once and
  // its error is passed on unchanged.
  auto key = crypto_common::deserial<pedersen_scheme::CommitmentKey>(in);
  if (!key) return std::unexpected(std::move(key.error()));
  auto gens = crypto_common::deserial<bulletproofs::Generators>(in);
  if (!gens) return std::unexpected(std::move(gens.error()));
  auto genesis = deserial_string<std::uint32_t>(in);
  if (!genesis) return std::unexpected(std::move(genesis.error()));
  return GlobalContext{*key, std::move(*gens), std::move(*genesis)};
}

UC_ID_JSON_BY_FIELDS(GlobalContext, OrderedJson, global_context_fields)

// ---------------------------------------------------------------------------------------------
// IpInfo

UC_ID_JSON_BY_FIELDS(IpInfo, OrderedJson, ip_info_fields)

// ---------------------------------------------------------------------------------------------
// ArInfo, ArInfos

UC_ID_JSON_BY_FIELDS(ArInfo, OrderedJson, ar_info_fields)

Result<ArInfos> ArInfos::from_json(const Json& j) {
  // The size is bounded only for objects, so that an array of any length gets the type error below
  // and not a message about too many revokers.
  if (j.is_object() && j.size() > max_anonymity_revokers_in_list)
    return std::unexpected(json::invalid_value(
        "The list holds " + std::to_string(j.size()) + " anonymity revokers; at most " +
        std::to_string(max_anonymity_revokers_in_list) + " are accepted."));
  if (!j.is_object()) return std::unexpected(json::invalid_type(j, "a map"));
  // Entry by entry, so a broken list stops at its first bad entry rather than after decoding
  // every key of it.
  ArInfos out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    // The map key is text and has to parse as an ArIdentity; on failure the error is filed under
    // the raw key, since no parsed id exists yet.
    auto id = ArIdentity::from_key(it.key());
    if (!id) return std::unexpected(json::in_field(std::move(id.error()), it.key()));
    auto info = ArInfo::from_json(it.value());
    if (!info) return std::unexpected(json::in_field(std::move(info.error()), it.key()));
    // The identity is stored twice, as the map key and inside the entry, and a disagreement is
    // refused rather than settled in favour of one. The inner in_field names arIdentity and the
    // outer one the map key, which places the error at that field of that entry.
    if (info->ar_identity != *id)
      return std::unexpected(json::in_field(
          json::in_field(json::invalid_value("The anonymity revoker under the key " + id->to_string() +
                                             " has the arIdentity " + info->ar_identity.to_string() +
                                             "; the two must be equal."),
                         k_ar_identity),
          it.key()));
    // Stored under the parsed id, not the key text; should two key texts parse to the same id, the
    // later entry replaces the earlier.
    out.anonymity_revokers.insert_or_assign(*id, std::move(*info));
  }
  return out;
}

OrderedJson to_json(const ArInfos& v) {
  OrderedJson j = OrderedJson::object();
  // The JSON key comes from the map's id, while the entry writes its own arIdentity. The two must
  // agree in `v`, or from_json will refuse the result.
  for (const auto& [id, info] : v.anonymity_revokers) j[id.to_string()] = to_json(info);
  return j;
}

}  // namespace uc::id
