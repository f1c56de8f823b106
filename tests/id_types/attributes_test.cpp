/*
 * Checks how attribute tags, attribute values, year-month dates, policies and attribute lists are
 * read from and written to text, JSON and bytes. The small types come first and the records built
 * from them follow, so a policy's expected bytes combine date and value forms tested above.
 * Rejections are compared by exact message, and those from JSON also by the path to the failing
 * field. The last test covers the field element made from a value. The tests share two builder
 * helpers but no state.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "test_util.hpp"
#include "uc/id/types_attributes.hpp"

namespace {

using uc::id::AttributeKind;
using uc::id::AttributeList;
using uc::id::AttributeTag;
using uc::id::Policy;
using uc::id::YearMonth;
using uc::id::test::error_of;
using uc::id::test::parse;
using Bytes = std::vector<std::uint8_t>;

// Unwraps the result with no check, so pass a year and month that create accepts, such as 2026 and
// 5.
YearMonth ym(std::uint16_t y, std::uint8_t m) { return *YearMonth::create(y, m); }
AttributeKind kind(std::string s) { return *AttributeKind::create(std::move(s)); }

// Tag 3 has a name, so UNNAMED#3 is read but written back as dob, while 14 has none and keeps its
// numbered form. Readable numbers end at 253: 254 and 255 fit a byte yet are refused, and 256 does
// not fit. Case must match exactly, and a sign or trailing character around the number is refused.
TEST(AttributeTagText, NamesAndUnnamedFormsReadAndWrite) {
  struct Case {
    std::string_view text;
    int tag;  // -1: rejected
    std::string_view written;
  };
  const Case cases[] = {
      {"firstName", 0, "firstName"},
      {"lei", 13, "lei"},
      {"UNNAMED#3", 3, "dob"},
      {"UNNAMED#14", 14, "UNNAMED#14"},
      {"UNNAMED#253", 253, "UNNAMED#253"},
      {"UNNAMED#254", -1, ""},
      {"UNNAMED#255", -1, ""},
      {"UNNAMED#256", -1, ""},
      {"UNNAMED#", -1, ""},
      {"UNNAMED#-1", -1, ""},
      {"UNNAMED#+5", -1, ""},
      {"UNNAMED#5x", -1, ""},
      {"unnamed#5", -1, ""},
      {"FirstName", -1, ""},
      {"", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = AttributeTag::from_string(c.text);
    if (c.tag < 0) {
      ASSERT_FALSE(t);
      EXPECT_EQ(t.error().message, "Unrecognized attribute tag.");
    } else {
      ASSERT_TRUE(t);
      EXPECT_EQ(t->value, c.tag);
      EXPECT_EQ(t->to_string(), c.written);
    }
  }
  // Writing covers every byte, including the two forms that do not read back.
  EXPECT_EQ(AttributeTag{254}.to_string(), "UNNAMED#254");
  EXPECT_EQ(AttributeTag{20}.display(), "UNNAMED#20");
}

TEST(AttributeValue, LengthLimitCountsUtf8Bytes) {
  EXPECT_TRUE(AttributeKind::create(std::string(31, 'a')));
  auto too_long = AttributeKind::create(std::string(32, 'a'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message, "Value too big.");
  std::string two_byte_chars;
  for (int i = 0; i < 16; ++i) two_byte_chars += "\xc3\xa9";  // 16 x U+00E9, 32 bytes
  // There are 16 characters here but 32 bytes of UTF-8, one over the limit. The JSON reader
  // applies the same limit as create.
  auto wide = AttributeKind::from_json(uc::crypto_common::json::Json(two_byte_chars));
  EXPECT_EQ(error_of(wide), "Value too big.");
  auto not_string = AttributeKind::from_json(parse("5"));
  EXPECT_EQ(error_of(not_string),
            "invalid type: integer `5`, expected A string less than 31 bytes when decoded.");
}

TEST(AttributeValue, BinaryFormIsLengthByteThenBytes) {
  EXPECT_EQ(uc::crypto_common::to_bytes(kind("M")), (Bytes{1, 'M'}));
  EXPECT_EQ(uc::crypto_common::to_bytes(kind("")), (Bytes{0}));
  // A decoded value keeps the same limits as a created one.
  Bytes long_value(33, 'a');
  // The first of the 33 bytes becomes the length, leaving exactly 32 bytes of text. The input is
  // therefore complete, and the size limit refuses it rather than a short read.
  long_value[0] = 32;
  EXPECT_EQ(uc::crypto_common::from_bytes<AttributeKind>(long_value).error().message, "Value too big.");
  // 0xc3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it.
  EXPECT_EQ(uc::crypto_common::from_bytes<AttributeKind>(Bytes{2, 0xc3, 0x28}).error().message,
            "Attribute value is not valid UTF-8.");
  EXPECT_EQ(uc::crypto_common::from_bytes<AttributeKind>(Bytes{3, 'a'}).error().message,
            "failed to fill whole buffer");
}

// One row breaks two rules and so fixes the order of the checks: 2021 05 has seven characters and
// a space but reports the format, so digits are checked before length. The empty text has no wrong
// digit and falls through to the length check. Once there are six digits the range decides, with
// years from 1000 and months from 1 to 12.
TEST(YearMonthText, ChecksDigitsThenLengthThenRange) {
  struct Case {
    std::string_view text;
    std::string_view error;  // empty: accepted
  };
  const Case cases[] = {
      {"202105", ""},
      {"100001", ""},
      {"999912", ""},
      {"202113", "Year or month out of range."},
      {"202100", "Year or month out of range."},
      {"099912", "Year or month out of range."},
      {"2021-5", "Unsupported date in format YYYYMM"},
      {"2021 05", "Unsupported date in format YYYYMM"},
      {"20215", "Invalid length of YYYYMM."},
      {"2021055", "Invalid length of YYYYMM."},
      {"", "Invalid length of YYYYMM."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = YearMonth::from_string(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(d);
      EXPECT_EQ(d->to_string(), c.text);
    } else {
      ASSERT_FALSE(d);
      EXPECT_EQ(d.error().message, c.error);
    }
  }
}

// The number is the year times 256 plus the month: 2021 * 256 + 5 = 517381. The binary form is
// that value in three bytes, 0x07E5 for the year and 0x05 for the month.
TEST(YearMonthForms, NumberAndBinary) {
  auto may = *YearMonth::from_string("202105");
  EXPECT_EQ(may.to_u32(), 517381u);
  EXPECT_EQ(uc::crypto_common::to_bytes(may), (Bytes{0x07, 0xE5, 0x05}));
  EXPECT_EQ(*uc::crypto_common::from_bytes<YearMonth>(Bytes{0x07, 0xE5, 0x05}), may);
  EXPECT_EQ(uc::crypto_common::from_bytes<YearMonth>(Bytes{0x07, 0xE5, 0x0d}).error().message,
            "Year or month out of range.");
  EXPECT_EQ(to_json(may), "202105");
}

TEST(PolicyBinary, EmptyAttributesAndAscendingTags) {
  Policy empty{ym(2026, 5), ym(2021, 5), {}};
  EXPECT_EQ(uc::crypto_common::to_bytes(empty), (Bytes{0x07, 0xEA, 0x05, 0x07, 0xE5, 0x05, 0x00, 0x00}));

  // Tag 5 is given before tag 1, but the attributes are kept by tag, so the bytes carry 1 first.
  // After the two-byte count, an entry is its tag, its length and its text: 1, 1, 'X', then 5, 2,
  // 'D', 'K'.
  Policy p{ym(2026, 5), ym(2021, 5), {{AttributeTag{5}, kind("DK")}, {AttributeTag{1}, kind("X")}}};
  auto bytes = uc::crypto_common::to_bytes(p);
  EXPECT_EQ(bytes, (Bytes{0x07, 0xEA, 0x05, 0x07, 0xE5, 0x05, 0x00, 0x02, 0x01, 0x01, 'X', 0x05,
                          0x02, 'D', 'K'}));
  EXPECT_EQ(*uc::crypto_common::from_bytes<Policy>(bytes), p);

  // Tags out of order.
  Bytes swapped{0x07, 0xEA, 0x05, 0x07, 0xE5, 0x05, 0x00, 0x02, 0x05, 0x01, 'X', 0x01, 0x01, 'Y'};
  // The decoder refuses tag 5 before tag 1 instead of sorting them, so decoded attributes encode
  // back in the order they were read.
  EXPECT_EQ(uc::crypto_common::from_bytes<Policy>(swapped).error().message, "Keys not in order.");
}

TEST(PolicyJson, RoundTripAndFieldNamedOnError) {
  Policy p{ym(2026, 5), ym(2021, 5), {{AttributeTag{3}, kind("19800229")}, {AttributeTag{20}, kind("x")}}};
  auto j = to_json(p);
  EXPECT_EQ(uc::crypto_common::json::to_compact(j),
            R"({"validTo":"202605","createdAt":"202105","revealedAttributes":{"dob":"19800229","UNNAMED#20":"x"}})");
  // As a generic tree (credentials) the keys sort by their text.
  EXPECT_EQ(uc::crypto_common::json::to_compact(uc::crypto_common::json::Json(j)),
            R"({"createdAt":"202105","revealedAttributes":{"UNNAMED#20":"x","dob":"19800229"},"validTo":"202605"})");
  auto back = Policy::from_json(uc::crypto_common::json::Json(j));
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, p);

  // The path is added after the failing type's own message and runs from the outer field to the
  // inner key.
  auto bad = Policy::from_json(
      parse(R"({"validTo":"202605","createdAt":"202105","revealedAttributes":{"dob":7}})"));
  EXPECT_EQ(error_of(bad),
            "invalid type: integer `7`, expected A string less than 31 bytes when decoded. at "
            "`revealedAttributes.dob`");
  auto bad_tag = Policy::from_json(
      parse(R"({"validTo":"202605","createdAt":"202105","revealedAttributes":{"DOB":"x"}})"));
  EXPECT_EQ(error_of(bad_tag), "Unrecognized attribute tag. at `revealedAttributes.DOB`");
  auto missing = Policy::from_json(parse(R"({"validTo":"202605","revealedAttributes":{}})"));
  EXPECT_EQ(error_of(missing), "missing field `createdAt`");
  auto bad_date = Policy::from_json(
      parse(R"({"validTo":"202613","createdAt":"202105","revealedAttributes":{}})"));
  EXPECT_EQ(error_of(bad_date), "Year or month out of range. at `validTo`");
}

TEST(AttributeListJson, ReadsWithSameTagTwiceAndAnyThreshold) {
  auto list = AttributeList::from_json(parse(R"({
    "validTo": "202612", "createdAt": "202101", "maxAccounts": 255, "extra": [1, 2],
    "chosenAttributes": {"dob": "19700101", "UNNAMED#3": "19991231", "firstName": "Ann"}})"));
  ASSERT_TRUE(list) << error_of(list);
  EXPECT_EQ(list->max_accounts, 255);
  // Three keys give two entries, since dob and UNNAMED#3 are both tag 3.
  ASSERT_EQ(list->chosen_attributes.size(), 2u);
  // The generic tree visits "UNNAMED#3" before "dob", so the later "dob" value stays.
  EXPECT_EQ(list->chosen_attributes.at(AttributeTag{3}).value(), "19700101");
  auto again = AttributeList::from_json(uc::crypto_common::json::Json(to_json(*list)));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *list);

  auto too_many = AttributeList::from_json(parse(
      R"({"validTo":"202612","createdAt":"202101","maxAccounts":256,"chosenAttributes":{}})"));
  EXPECT_EQ(error_of(too_many), "invalid value: integer `256`, expected u8 at `maxAccounts`");
}

// A record may also be given as an array, read by position in the order the fields are written.
// The count must match: too few and too many elements give different messages. The error path then
// holds an index, so 1 means the second element, createdAt.
TEST(RecordArrayForm, FieldsInTableOrderWithExactCount) {
  auto p = Policy::from_json(parse(R"(["202605", "202105", {"lei": "X1"}])"));
  ASSERT_TRUE(p) << error_of(p);
  EXPECT_EQ(p->valid_to, ym(2026, 5));
  EXPECT_EQ(p->revealed_attributes.at(AttributeTag{13}).value(), "X1");

  EXPECT_EQ(error_of(Policy::from_json(parse(R"(["202605", "202105"])"))),
            "invalid length 2, expected struct Policy with 3 elements");
  EXPECT_EQ(error_of(Policy::from_json(parse(R"(["202605", "202105", {}, 1])"))),
            "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(error_of(Policy::from_json(parse(R"(["202605", "2021", {}])"))),
            "Invalid length of YYYYMM. at `1`");
  EXPECT_EQ(error_of(Policy::from_json(parse(R"("202605")"))),
            "invalid type: string \"202605\", expected struct Policy");
}

}  // namespace

namespace {

// A value becomes a 32-byte big-endian number with its length in the top byte, its text at the low
// end and zeros between. Including the length keeps apart texts that differ just in leading zero
// bytes.
TEST(AttributeScalar, LengthByteFirstValueBytesLast) {
  // "M": 2^248 + 77.
  std::array<std::uint8_t, 32> m{};
  m[0] = 1;
  m[31] = 'M';
  EXPECT_EQ(uc::id::to_field_element(kind("M")), *uc::curve_arithmetic::Scalar::from_bytes_be(m));
  EXPECT_EQ(uc::id::to_field_element(kind("")), uc::curve_arithmetic::Scalar::zero());
  // The longest value fills bytes 1..31 and still gives a scalar.
  const std::string longest(31, 'z');
  // The length is at most 31, so the number stays below 32 * 2^248 = 2^253.
  std::array<std::uint8_t, 32> expect{};
  expect[0] = 31;
  for (std::size_t i = 1; i < 32; ++i) expect[i] = 'z';
  EXPECT_EQ(uc::id::to_field_element(kind(longest)), *uc::curve_arithmetic::Scalar::from_bytes_be(expect));
}

}  // namespace
