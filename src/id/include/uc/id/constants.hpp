// Fixed vocabulary of the identity layer's records: the attribute names, the size limit of an
// attribute value, and the limits of the attribute tags that can be read back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace uc::id {

// Tags 0..13 have names; every other tag is written "UNNAMED#" and its number.
inline constexpr std::array<std::string_view, 14> attribute_names = {
    "firstName",     "lastName",       "sex",          "dob",     "countryOfResidence",
    "nationality",   "idDocType",      "idDocNo",      "idDocIssuer", "idDocIssuedAt",
    "idDocExpiresAt", "nationalIdNo",  "taxIdNo",      "lei",
};
inline constexpr std::string_view unnamed_tag_prefix = "UNNAMED#";
// Tags 254 and 255 can be written but are not accepted back: a credential encodes its tag set
// as the scalar sum of 2^tag, and only with tags 0..253 is that sum (< 2^254) always below r.
inline constexpr std::uint8_t max_readable_attribute_tag = 253;

// An attribute value becomes a scalar as 1 length byte followed by up to 31 value bytes, so
// every value stays below 2^253 < r.
inline constexpr std::size_t attribute_value_max_bytes = 31;

// Every record the tool writes is wrapped as version 0.
inline constexpr std::uint32_t record_version = 0;

inline constexpr std::string_view attribute_tag_error = "Unrecognized attribute tag.";
inline constexpr std::string_view attribute_value_too_big = "Value too big.";
inline constexpr std::string_view attribute_value_not_utf8 = "Attribute value is not valid UTF-8.";
inline constexpr std::string_view attribute_value_expectation =
    "A string less than 31 bytes when decoded.";
inline constexpr std::string_view date_not_digits = "Unsupported date in format YYYYMM";
inline constexpr std::string_view date_bad_length = "Invalid length of YYYYMM.";
inline constexpr std::string_view date_out_of_range = "Year or month out of range.";
inline constexpr std::string_view zero_ar_identity = "Zero is not a valid ArIdentity.";
// The threshold is one byte and every chosen revoker gets a share of it, so a choice of more
// revokers than a byte can count is refused wherever it is made or read.
inline constexpr std::size_t max_chosen_revokers = 255;
inline constexpr std::string_view too_many_revokers =
    "Too many anonymity revokers: at most 255 can be chosen.";
inline constexpr std::string_view too_many_ar_data =
    "Too many anonymity revoker shares: at most 65535 can be given.";

}  // namespace uc::id
