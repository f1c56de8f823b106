#include "uc/id/types_basic.hpp"

#include <array>

#include "detail/json_record.hpp"
#include "uc/id/constants.hpp"

namespace uc::id {

using json::Json;
using json::OrderedJson;
using json::Result;

std::expected<IpIdentity, Error> IpIdentity::deserial(Source& in) {
  auto v = in.read_uint<std::uint32_t>();
  if (!v) return std::unexpected(std::move(v.error()));
  return IpIdentity{*v};
}

Result<IpIdentity> IpIdentity::from_json(const Json& j) {
  auto v = json::read_u32(j);
  if (!v) return std::unexpected(std::move(v.error()));
  return IpIdentity{*v};
}

OrderedJson to_json(const IpIdentity& v) { return v.value; }

std::expected<ArIdentity, Error> ArIdentity::create(std::uint32_t v) {
  if (v == 0) return std::unexpected(Error{std::string(zero_ar_identity)});
  return ArIdentity(v);
}

std::expected<ArIdentity, Error> ArIdentity::deserial(Source& in) {
  auto v = in.read_uint<std::uint32_t>();
  if (!v) return std::unexpected(std::move(v.error()));
  return create(*v);
}

namespace {
Result<ArIdentity> ar_identity_from_u32(Result<std::uint32_t> v) {
  if (!v) return std::unexpected(std::move(v.error()));
  auto id = ArIdentity::create(*v);
  if (!id) return std::unexpected(json::invalid_value(std::move(id.error().message)));
  return *id;
}
}  // namespace

Result<ArIdentity> ArIdentity::from_json(const Json& j) {
  return ar_identity_from_u32(json::read_u32(j));
}

Result<ArIdentity> ArIdentity::from_key(std::string_view text) {
  return ar_identity_from_u32(detail::read_u32_key(text));
}

OrderedJson to_json(const ArIdentity& v) { return v.to_u32(); }

std::expected<Threshold, Error> Threshold::deserial(Source& in) {
  auto v = in.read_uint<std::uint8_t>();
  if (!v) return std::unexpected(std::move(v.error()));
  return Threshold{*v};
}

Result<Threshold> Threshold::from_json(const Json& j) {
  auto v = json::read_u8(j);
  if (!v) return std::unexpected(std::move(v.error()));
  return Threshold{*v};
}

OrderedJson to_json(const Threshold& v) { return v.value; }

namespace {
constexpr std::string_view k_name = "name";
constexpr std::string_view k_url = "url";
constexpr std::string_view k_description = "description";
constexpr std::array<std::string_view, 3> description_keys = {k_name, k_url, k_description};
}  // namespace

Result<Description> Description::from_json(const Json& j) {
  Description out;
  auto err = detail::read_record(j, "Description", description_keys,
                                 [&](std::size_t i, const Json& v) -> std::optional<json::JsonError> {
                                   switch (i) {
                                     case 0: return detail::store(out.name, json::read_string(v));
                                     case 1: return detail::store(out.url, json::read_string(v));
                                     default:
                                       return detail::store(out.description, json::read_string(v));
                                   }
                                 });
  if (err) return std::unexpected(std::move(*err));
  return out;
}

OrderedJson to_json(const Description& v) {
  OrderedJson j = OrderedJson::object();
  j[std::string(k_name)] = v.name;
  j[std::string(k_url)] = v.url;
  j[std::string(k_description)] = v.description;
  return j;
}

}  // namespace uc::id
