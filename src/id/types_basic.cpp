/*
 * Reads and writes the small identity types: provider and revoker numbers, the sharing threshold
 * and the descriptive text record. Binary and JSON readers first get an integer of fixed width and
 * pass its error on unchanged. Revoker identities also go through ArIdentity::create, which
 * refuses zero on every input path here.
 */
#include "uc/id/types_basic.hpp"

#include "detail/json_record.hpp"
#include "uc/id/constants.hpp"

namespace uc::id {

using crypto_common::Error, crypto_common::Source;
namespace json = crypto_common::json;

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

// A revoker's identity is the point where its share is evaluated, and the polynomial's value at 0
// is the secret itself, so zero must be refused.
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
// Shared by from_json and from_key, so a JSON number and an object key meet the same zero check. A
// read error passes through; a zero becomes an invalid-value JSON error.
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

// Accepts any byte, including 0; share is where a threshold of at least 1 is enforced.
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
constexpr auto description_fields =
    detail::fields(detail::field("name", &Description::name, detail::string_codec),
                   detail::field("url", &Description::url, detail::string_codec),
                   detail::field("description", &Description::description, detail::string_codec));
}  // namespace

UC_ID_JSON_BY_FIELDS(Description, OrderedJson, description_fields)

}  // namespace uc::id
