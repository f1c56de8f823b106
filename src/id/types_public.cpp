#include "uc/id/types_public.hpp"

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "detail/json_record.hpp"

namespace uc::id {

using json::Json;
using json::JsonError;
using json::OrderedJson;
using json::Result;

namespace {

constexpr std::string_view k_on_chain_commitment_key = "onChainCommitmentKey";
constexpr std::string_view k_bulletproof_generators = "bulletproofGenerators";
constexpr std::string_view k_genesis_string = "genesisString";
constexpr std::array<std::string_view, 3> global_context_keys = {
    k_on_chain_commitment_key, k_bulletproof_generators, k_genesis_string};

constexpr std::string_view k_ip_identity = "ipIdentity";
constexpr std::string_view k_ip_description = "ipDescription";
constexpr std::string_view k_ip_verify_key = "ipVerifyKey";
constexpr std::string_view k_ip_cdi_verify_key = "ipCdiVerifyKey";
constexpr std::array<std::string_view, 4> ip_info_keys = {k_ip_identity, k_ip_description,
                                                          k_ip_verify_key, k_ip_cdi_verify_key};

constexpr std::string_view k_ar_identity = "arIdentity";
constexpr std::string_view k_ar_description = "arDescription";
constexpr std::string_view k_ar_public_key = "arPublicKey";
constexpr std::array<std::string_view, 3> ar_info_keys = {k_ar_identity, k_ar_description,
                                                          k_ar_public_key};

std::string key(std::string_view k) { return std::string(k); }

// A key or generator equal to the identity point makes the scheme built on it trivial (an
// ElGamal encryption under it is the message in the clear, a commitment binds nothing), so
// such files are refused.
JsonError identity_in(std::string_view what) {
  return json::invalid_value("The identity point is not allowed in " + std::string(what) + ".");
}

// The hex of a field, decoded to bytes, with the errors of base16_decode.
Result<std::vector<std::uint8_t>> hex_bytes(const Json& v) {
  if (!v.is_string()) return std::unexpected(json::invalid_type(v, json::base16_expectation));
  auto bytes = json::hex_decode(v.get_ref<const std::string&>());
  if (!bytes) return std::unexpected(json::invalid_value(std::move(bytes.error())));
  return std::move(*bytes);
}

template <class T>
Result<T> decode_bytes(std::span<const std::uint8_t> bytes) {
  auto value = from_bytes<T>(bytes);
  if (!value) return std::unexpected(json::invalid_value(std::move(value.error().message)));
  return std::move(*value);
}

// The big-endian u32 at `at`, when the bytes reach that far.
std::optional<std::uint32_t> u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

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
  auto gens = decode_bytes<bulletproofs::Generators>(*bytes);
  if (!gens) return gens;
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
  constexpr std::size_t ys_at = 48 + 96;
  if (auto ys = u32_at(*bytes, ys_at)) {
    if (*ys > max_ps_message_generators) return std::unexpected(too_many(*ys));
    if (auto yts = u32_at(*bytes, ys_at + 4 + std::size_t{*ys} * 48); yts && *yts > max_ps_message_generators)
      return std::unexpected(too_many(*yts));
  }
  auto key = decode_bytes<ps_sig::PublicKey>(*bytes);
  if (!key) return key;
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
  identity[0] = 1;
  if (key->bytes() == identity) return std::unexpected(identity_in("the identity provider's account-signing key"));
  return key;
}

Result<elgamal::PublicKey> ar_public_key_from_json(const Json& v) {
  auto key = json::base16_decode<elgamal::PublicKey>(v);
  if (!key) return key;
  if (key->generator.is_identity() || key->key.is_identity())
    return std::unexpected(identity_in("an anonymity revoker's public key"));
  return key;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GlobalContext

void GlobalContext::serial(Buffer& out) const {
  uc::serial(out, on_chain_commitment_key);
  uc::serial(out, bulletproof_generators);
  serial_string<std::uint32_t>(out, genesis_string);
}

std::expected<GlobalContext, Error> GlobalContext::deserial(Source& in) {
  auto key = uc::deserial<pedersen_scheme::CommitmentKey>(in);
  if (!key) return std::unexpected(std::move(key.error()));
  auto gens = uc::deserial<bulletproofs::Generators>(in);
  if (!gens) return std::unexpected(std::move(gens.error()));
  auto genesis = deserial_string<std::uint32_t>(in);
  if (!genesis) return std::unexpected(std::move(genesis.error()));
  return GlobalContext{*key, std::move(*gens), std::move(*genesis)};
}

Result<GlobalContext> GlobalContext::from_json(const Json& j) {
  GlobalContext out;
  auto err = detail::read_record(
      j, "GlobalContext", global_context_keys,
      [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        switch (i) {
          case 0:
            return detail::store(out.on_chain_commitment_key, commitment_key_from_json(v));
          case 1:
            return detail::store(out.bulletproof_generators, generators_from_json(v));
          default: return detail::store(out.genesis_string, json::read_string(v));
        }
      });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

OrderedJson to_json(const GlobalContext& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_on_chain_commitment_key)] = json::base16_encode(v.on_chain_commitment_key);
  j[key(k_bulletproof_generators)] = json::base16_encode(v.bulletproof_generators);
  j[key(k_genesis_string)] = v.genesis_string;
  return j;
}

// ---------------------------------------------------------------------------------------------
// IpInfo

Result<IpInfo> IpInfo::from_json(const Json& j) {
  IpInfo out;
  auto err = detail::read_record(
      j, "IpInfo", ip_info_keys, [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        switch (i) {
          case 0: return detail::store(out.ip_identity, IpIdentity::from_json(v));
          case 1: return detail::store(out.ip_description, Description::from_json(v));
          case 2:
            return detail::store(out.ip_verify_key, ps_public_key_from_json(v));
          default: return detail::store(out.ip_cdi_verify_key, cdi_key_from_json(v));
        }
      });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

OrderedJson to_json(const IpInfo& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_ip_identity)] = v.ip_identity.value;
  j[key(k_ip_description)] = to_json(v.ip_description);
  j[key(k_ip_verify_key)] = json::base16_encode(v.ip_verify_key);
  j[key(k_ip_cdi_verify_key)] = json::base16_encode(v.ip_cdi_verify_key);
  return j;
}

// ---------------------------------------------------------------------------------------------
// ArInfo, ArInfos

Result<ArInfo> ArInfo::from_json(const Json& j) {
  std::optional<ArIdentity> identity;
  Description description;
  elgamal::PublicKey public_key;
  auto err = detail::read_record(
      j, "ArInfo", ar_info_keys, [&](std::size_t i, const Json& v) -> std::optional<JsonError> {
        switch (i) {
          case 0: return detail::store(identity, ArIdentity::from_json(v));
          case 1: return detail::store(description, Description::from_json(v));
          default: return detail::store(public_key, ar_public_key_from_json(v));
        }
      });
  if (err) return std::unexpected(std::move(*err));
  return ArInfo{*identity, std::move(description), public_key};
}

OrderedJson to_json(const ArInfo& v) {
  OrderedJson j = OrderedJson::object();
  j[key(k_ar_identity)] = v.ar_identity.to_u32();
  j[key(k_ar_description)] = to_json(v.ar_description);
  j[key(k_ar_public_key)] = json::base16_encode(v.ar_public_key);
  return j;
}

Result<ArInfos> ArInfos::from_json(const Json& j) {
  if (j.is_object() && j.size() > max_anonymity_revokers_in_list)
    return std::unexpected(json::invalid_value(
        "The list holds " + std::to_string(j.size()) + " anonymity revokers; at most " +
        std::to_string(max_anonymity_revokers_in_list) + " are accepted."));
  if (!j.is_object()) return std::unexpected(json::invalid_type(j, "a map"));
  // Entry by entry, so a broken list stops at its first bad entry rather than after decoding
  // every key of it.
  ArInfos out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    auto id = ArIdentity::from_key(it.key());
    if (!id) return std::unexpected(json::in_field(std::move(id.error()), it.key()));
    auto info = ArInfo::from_json(it.value());
    if (!info) return std::unexpected(json::in_field(std::move(info.error()), it.key()));
    if (info->ar_identity != *id)
      return std::unexpected(json::in_field(
          json::in_field(json::invalid_value("The anonymity revoker under the key " + id->to_string() +
                                             " has the arIdentity " + info->ar_identity.to_string() +
                                             "; the two must be equal."),
                         k_ar_identity),
          it.key()));
    out.anonymity_revokers.insert_or_assign(*id, std::move(*info));
  }
  return out;
}

OrderedJson to_json(const ArInfos& v) {
  OrderedJson j = OrderedJson::object();
  for (const auto& [id, info] : v.anonymity_revokers) j[id.to_string()] = to_json(info);
  return j;
}

}  // namespace uc::id
