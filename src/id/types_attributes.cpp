/*
 * Checks and converts the attribute data of identities: tags, text values, year-month dates, and
 * the lists and policies built from them. Text, JSON and binary input for values and dates ends in
 * the same create functions, so their limits hold whatever the source. JSON readers reuse the
 * plain parsers and pass their errors through lift, while records are described by field tables.
 * to_field_element turns a checked value into the scalar used for it in the cryptography.
 */
#include "uc/id/types_attributes.hpp"

#include <array>
#include <charconv>
#include <system_error>

#include "detail/json_record.hpp"

namespace uc::id {

using curve_arithmetic::Scalar;

using crypto_common::Buffer, crypto_common::Error, crypto_common::Source, crypto_common::invariant;
namespace json = crypto_common::json;

namespace {

JsonError as_json_error(Error e) { return json::invalid_value(std::move(e.message)); }

// Lets the JSON readers share the parsers that return a plain Error: a value is moved through
// unchanged, and an error keeps its message but becomes an invalid-value JSON error.
template <class T>
Result<T> lift(std::expected<T, Error> r) {
  if (!r) return std::unexpected(as_json_error(std::move(r.error())));
  return std::move(*r);
}

// RFC 3629: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      n = 1;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      n = 2;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      n = 3;
      cp = c & 0x07;
    } else {
      // A continuation byte (0x80 to 0xbf) or a byte from 0xf8 up cannot start a sequence.
      return false;
    }
    // i + n is the index of the last byte the sequence needs, so it must be below the size before
    // the loop reads it.
    if (i + n >= s.size()) return false;  // truncated sequence
    for (std::size_t k = 1; k <= n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    static constexpr std::uint32_t min_for_length[] = {0, 0x80, 0x800, 0x10000};
    // The table is indexed by the number of continuation bytes. E2 82 AC gives 0x20ac, which is at
    // least 0x800 and passes; C0 80 gives 0, below 0x80, and is refused as an overlong form.
    if (cp < min_for_length[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AttributeTag

std::string AttributeTag::to_string() const {
  // The tag's number is its index in attribute_names, so reordering that table would change what
  // stored tags mean.
  if (value < attribute_names.size()) return std::string(attribute_names[value]);
  return std::string(unnamed_tag_prefix) + std::to_string(value);
}

// Tries the names first, then the prefix followed by a decimal number. The number may also be that
// of a named tag or have leading zeros, so different texts can give the same tag.
std::expected<AttributeTag, Error> AttributeTag::from_string(std::string_view text) {
  for (std::size_t i = 0; i < attribute_names.size(); ++i)
    if (attribute_names[i] == text) return AttributeTag{static_cast<std::uint8_t>(i)};
  // The strict size comparison leaves at least one character after the prefix.
  if (text.size() > unnamed_tag_prefix.size() && text.starts_with(unnamed_tag_prefix)) {
    auto rest = text.substr(unnamed_tag_prefix.size());
    std::uint8_t n = 0;
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n, 10);
    // from_chars reports a number above 255 as out of range and stops at the first non-digit, so
    // the pointer check refuses trailing text such as "12x".
    if (ec == std::errc{} && ptr == rest.data() + rest.size() && n <= max_readable_attribute_tag)
      return AttributeTag{n};
  }
  return std::unexpected(Error{std::string(attribute_tag_error)});
}

// Takes any byte value; the limit max_readable_attribute_tag applies to the text form only.
std::expected<AttributeTag, Error> AttributeTag::deserial(Source& in) {
  auto v = in.read_uint<std::uint8_t>();
  if (!v) return std::unexpected(std::move(v.error()));
  return AttributeTag{*v};
}

Result<AttributeTag> AttributeTag::from_key(std::string_view text) {
  return lift(from_string(text));
}

Result<AttributeTag> AttributeTag::from_json(const Json& j) {
  if (!j.is_string()) return std::unexpected(json::invalid_type(j, "an attribute tag name"));
  return from_key(j.get_ref<const std::string&>());
}

OrderedJson to_json(const AttributeTag& v) { return v.to_string(); }

// ---------------------------------------------------------------------------------------------
// AttributeKind

std::expected<AttributeKind, Error> AttributeKind::create(std::string value) {
  // The limit counts bytes, not characters: sixteen two-byte characters make 32 bytes, one more
  // than the 31 that to_field_element has room for.
  if (value.size() > attribute_value_max_bytes)
    return std::unexpected(Error{std::string(attribute_value_too_big)});
  if (!is_utf8(value)) return std::unexpected(Error{std::string(attribute_value_not_utf8)});
  return AttributeKind(std::move(value));
}

void AttributeKind::serial(Buffer& out) const { serial_string<std::uint8_t>(out, value_); }

// Goes through create, so binary input meets the same length and UTF-8 rules as JSON.
std::expected<AttributeKind, Error> AttributeKind::deserial(Source& in) {
  auto s = deserial_string<std::uint8_t>(in);
  if (!s) return std::unexpected(std::move(s.error()));
  return create(std::move(*s));
}

Result<AttributeKind> AttributeKind::from_json(const Json& j) {
  if (!j.is_string()) return std::unexpected(json::invalid_type(j, attribute_value_expectation));
  // The JSON parser has already checked the text is UTF-8.
  return lift(create(j.get<std::string>()));
}

OrderedJson to_json(const AttributeKind& v) { return v.value(); }

// Puts the length in the first byte and the text right-aligned at the end, read as one big-endian
// number. "AB" gives buf[0] = 2, buf[30] = 0x41 and buf[31] = 0x42, with zeros between.
Scalar to_field_element(const AttributeKind& v) {
  std::array<std::uint8_t, 32> buf{};
  const auto& s = v.value();
  const std::size_t n = s.size();  // <= 31 by construction
  for (std::size_t i = 0; i < n; ++i) buf[32 - n + i] = static_cast<std::uint8_t>(s[i]);
  // The length keeps values apart that differ only in leading zero bytes. With n at most 31 the
  // text starts at index 1 or later, so this byte is free, and being at most 0x1f it keeps the
  // number below 2^253.
  buf[0] = static_cast<std::uint8_t>(n);
  auto scalar = Scalar::from_bytes_be(buf);
  invariant(scalar.has_value(), "An attribute value below 2^253 is always a scalar.");
  return *scalar;
}

// ---------------------------------------------------------------------------------------------
// YearMonth

std::expected<YearMonth, Error> YearMonth::create(std::uint16_t year, std::uint8_t month) {
  // Four-digit years keep the text form at exactly six characters, which from_string requires.
  if (year < 1000 || year > 9999 || month < 1 || month > 12)
    return std::unexpected(Error{std::string(date_out_of_range)});
  return YearMonth(year, month);
}

std::expected<YearMonth, Error> YearMonth::from_string(std::string_view text) {
  // Digits are checked before the length, so "2024-1" is reported as not digits, while an empty
  // text passes this loop and fails on length.
  for (char c : text)
    if (c < '0' || c > '9') return std::unexpected(Error{std::string(date_not_digits)});
  if (text.size() != 6) return std::unexpected(Error{std::string(date_bad_length)});
  unsigned year = 0;
  unsigned month = 0;
  for (std::size_t i = 0; i < 4; ++i) year = year * 10 + static_cast<unsigned>(text[i] - '0');
  for (std::size_t i = 4; i < 6; ++i) month = month * 10 + static_cast<unsigned>(text[i] - '0');
  // Six digits give at most 9999 and 99, so neither cast can wrap before create checks the ranges.
  // "202403" becomes year 2024 and month 3; "202413" is refused there.
  return create(static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month));
}

std::string YearMonth::to_string() const {
  std::string out = std::to_string(year_);
  // Pads the month to two digits: March 2024 is written "202403", not "20243".
  if (month_ < 10) out += '0';
  out += std::to_string(month_);
  return out;
}

std::expected<YearMonth, Error> YearMonth::deserial(Source& in) {
  auto y = in.read_uint<std::uint16_t>();
  if (!y) return std::unexpected(std::move(y.error()));
  auto m = in.read_uint<std::uint8_t>();
  if (!m) return std::unexpected(std::move(m.error()));
  return create(*y, *m);
}

Result<YearMonth> YearMonth::from_json(const Json& j) {
  if (!j.is_string()) return std::unexpected(json::invalid_type(j, "a date in format YYYYMM"));
  return lift(from_string(j.get_ref<const std::string&>()));
}

OrderedJson to_json(const YearMonth& v) { return v.to_string(); }

// ---------------------------------------------------------------------------------------------
// Attribute maps, AttributeList, Policy

OrderedJson attribute_map_to_json(const AttributeMap& m) {
  OrderedJson j = OrderedJson::object();
  // Keys are the text forms that from_key reads back, not the raw tag numbers.
  for (const auto& [tag, value] : m) j[tag.to_string()] = value.value();
  return j;
}

Result<AttributeMap> attribute_map_from_json(const Json& j) {
  return detail::read_map<AttributeTag, AttributeKind>(j, AttributeTag::from_key,
                                                       AttributeKind::from_json);
}

namespace {
constexpr auto attribute_map_codec = detail::Codec{attribute_map_from_json, attribute_map_to_json};

// Each entry ties a JSON key to a member and to the codec that converts it. The keys are part of
// the file format, so renaming one breaks existing files.
constexpr auto attribute_list_fields = detail::fields(
    detail::field("validTo", &AttributeList::valid_to, detail::record_codec<YearMonth>),
    detail::field("createdAt", &AttributeList::created_at, detail::record_codec<YearMonth>),
    detail::field("maxAccounts", &AttributeList::max_accounts, detail::u8_codec),
    detail::field("chosenAttributes", &AttributeList::chosen_attributes, attribute_map_codec));

constexpr auto policy_fields = detail::fields(
    detail::field("validTo", &Policy::valid_to, detail::record_codec<YearMonth>),
    detail::field("createdAt", &Policy::created_at, detail::record_codec<YearMonth>),
    detail::field("revealedAttributes", &Policy::revealed_attributes, attribute_map_codec));
}  // namespace

UC_ID_JSON_BY_FIELDS(AttributeList, OrderedJson, attribute_list_fields)

void Policy::serial(Buffer& out) const {
  // The order of the two dates and the map, and the 16-bit length type of the map, must match
  // deserial.
  crypto_common::serial(out, valid_to);
  crypto_common::serial(out, created_at);
  serial_map<std::uint16_t>(out, revealed_attributes);
}

// Reads the fields in the order serial writes them and stops at the first error, so no partly
// filled policy is returned.
std::expected<Policy, Error> Policy::deserial(Source& in) {
  auto valid_to = crypto_common::deserial<YearMonth>(in);
  if (!valid_to) return std::unexpected(std::move(valid_to.error()));
  auto created_at = crypto_common::deserial<YearMonth>(in);
  if (!created_at) return std::unexpected(std::move(created_at.error()));
  auto revealed = deserial_map<std::uint16_t, AttributeTag, AttributeKind>(in);
  if (!revealed) return std::unexpected(std::move(revealed.error()));
  return Policy{*valid_to, *created_at, std::move(*revealed)};
}

UC_ID_JSON_BY_FIELDS(Policy, OrderedJson, policy_fields)

}  // namespace uc::id
