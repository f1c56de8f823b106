// The attribute vocabulary: tags, values, year-month dates, the attribute list that an
// identity provider certifies and the policy that a credential reveals.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/id/constants.hpp"

namespace uc::id {

// The name of an attribute, one byte. Text form: the name for tags 0..13, "UNNAMED#<n>"
// otherwise; JSON always uses the text form, also as an object key.
struct AttributeTag {
  std::uint8_t value = 0;

  auto operator<=>(const AttributeTag&) const = default;

  // The text form (never fails).
  [[nodiscard]] std::string to_string() const;
  // The form used in messages: the same as the text form.
  [[nodiscard]] std::string display() const { return to_string(); }
  // One of the fourteen names (case-sensitive) or "UNNAMED#<n>" with n a decimal u8 below
  // 254; anything else fails with "Unrecognized attribute tag.".
  [[nodiscard]] static std::expected<AttributeTag, crypto_common::Error> from_string(std::string_view text);

  void serial(crypto_common::Buffer& out) const { out.write_u8(value); }
  [[nodiscard]] static std::expected<AttributeTag, crypto_common::Error> deserial(crypto_common::Source& in);
  [[nodiscard]] static crypto_common::json::Result<AttributeTag> from_json(const crypto_common::json::Json& j);
  [[nodiscard]] static crypto_common::json::Result<AttributeTag> from_key(std::string_view text);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const AttributeTag& v);

// The value of an attribute: UTF-8 text of at most 31 bytes.
class AttributeKind {
 public:
  AttributeKind() = default;  // the empty value
  // "Value too big." above 31 bytes, "Attribute value is not valid UTF-8." for bad text.
  [[nodiscard]] static std::expected<AttributeKind, crypto_common::Error> create(std::string value);

  [[nodiscard]] const std::string& value() const { return value_; }
  bool operator==(const AttributeKind&) const = default;

  // Byte length as u8, then the bytes.
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<AttributeKind, crypto_common::Error> deserial(crypto_common::Source& in);
  [[nodiscard]] static crypto_common::json::Result<AttributeKind> from_json(const crypto_common::json::Json& j);

 private:
  explicit AttributeKind(std::string v) : value_(std::move(v)) {}
  std::string value_;
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const AttributeKind& v);

// The scalar of an attribute value: a 32-byte big-endian integer whose first byte is the
// value's length n and whose last n bytes are the value. Below 2^253, so always a scalar.
[[nodiscard]] curve_arithmetic::Scalar to_field_element(const AttributeKind& v);

// A month of a year, 1000-01 to 9999-12. Text and JSON: "YYYYMM".
class YearMonth {
 public:
  YearMonth() = default;  // 1000-01, the earliest valid month
  // "Year or month out of range." outside 1000..9999 / 1..12.
  [[nodiscard]] static std::expected<YearMonth, crypto_common::Error> create(std::uint16_t year,
                                                              std::uint8_t month);
  // Checks in order: digits only ("Unsupported date in format YYYYMM"), six characters
  // ("Invalid length of YYYYMM."), range ("Year or month out of range.").
  [[nodiscard]] static std::expected<YearMonth, crypto_common::Error> from_string(std::string_view text);

  [[nodiscard]] std::uint16_t year() const { return year_; }
  [[nodiscard]] std::uint8_t month() const { return month_; }
  [[nodiscard]] std::string to_string() const;
  // year * 256 + month.
  [[nodiscard]] std::uint32_t to_u32() const { return std::uint32_t{year_} * 256 + month_; }
  auto operator<=>(const YearMonth&) const = default;

  // year as u16, then month as u8.
  void serial(crypto_common::Buffer& out) const {
    out.write_u16(year_);
    out.write_u8(month_);
  }
  [[nodiscard]] static std::expected<YearMonth, crypto_common::Error> deserial(crypto_common::Source& in);
  [[nodiscard]] static crypto_common::json::Result<YearMonth> from_json(const crypto_common::json::Json& j);

 private:
  YearMonth(std::uint16_t y, std::uint8_t m) : year_(y), month_(m) {}
  std::uint16_t year_ = 1000;
  std::uint8_t month_ = 1;
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const YearMonth& v);

using AttributeMap = std::map<AttributeTag, AttributeKind>;

// The attributes an identity provider certified. JSON only (it is never hashed by the tool).
struct AttributeList {
  YearMonth valid_to;
  YearMonth created_at;
  std::uint8_t max_accounts = 0;
  AttributeMap chosen_attributes;

  bool operator==(const AttributeList&) const = default;
  [[nodiscard]] static crypto_common::json::Result<AttributeList> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const AttributeList& v);

// The dates and the attributes a credential reveals.
struct Policy {
  YearMonth valid_to;
  YearMonth created_at;
  AttributeMap revealed_attributes;

  bool operator==(const Policy&) const = default;
  // valid_to, created_at, then the attributes: count u16, tag u8 and value per entry.
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<Policy, crypto_common::Error> deserial(crypto_common::Source& in);
  [[nodiscard]] static crypto_common::json::Result<Policy> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const Policy& v);

// Attribute maps as JSON objects keyed by tag text.
[[nodiscard]] crypto_common::json::OrderedJson attribute_map_to_json(const AttributeMap& m);
[[nodiscard]] crypto_common::json::Result<AttributeMap> attribute_map_from_json(const crypto_common::json::Json& j);

}  // namespace uc::id
