#include "uc/id/types_public.hpp"

#include <array>
#include <optional>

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
            return detail::store(out.on_chain_commitment_key,
                                 json::base16_decode<pedersen_scheme::CommitmentKey>(v));
          case 1:
            return detail::store(out.bulletproof_generators,
                                 json::base16_decode<bulletproofs::Generators>(v));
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
            return detail::store(out.ip_verify_key, json::base16_decode<ps_sig::PublicKey>(v));
          default:
            return detail::store(out.ip_cdi_verify_key, json::base16_decode<Ed25519PublicKey>(v));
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
          default: return detail::store(public_key, json::base16_decode<elgamal::PublicKey>(v));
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
  auto m = detail::read_map<ArIdentity, ArInfo>(j, ArIdentity::from_key, ArInfo::from_json);
  if (!m) return std::unexpected(std::move(m.error()));
  return ArInfos{std::move(*m)};
}

OrderedJson to_json(const ArInfos& v) {
  OrderedJson j = OrderedJson::object();
  for (const auto& [id, info] : v.anonymity_revokers) j[id.to_string()] = to_json(info);
  return j;
}

}  // namespace uc::id
