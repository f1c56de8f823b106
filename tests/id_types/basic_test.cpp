/*
 * Checks the small identity types, the threshold and the description record in their JSON, binary
 * and map-key forms. The numeric types differ mainly in range and in whether zero is allowed, so
 * the tests concentrate on the edges: zero, the largest value and one past it.
 */
#include <gtest/gtest.h>

#include "test_util.hpp"
#include "uc/id/types_basic.hpp"

namespace {

using uc::id::ArIdentity;
using uc::id::Description;
using uc::id::IpIdentity;
using uc::id::Threshold;
using uc::id::test::error_of;
using uc::id::test::parse;
using Bytes = std::vector<std::uint8_t>;

// Zero is tried through create, bytes, a JSON number and a map key, because a route that skipped
// the check would let in an identity the others refuse.
TEST(ArIdentityValue, ZeroIsRejectedEverywhere) {
  EXPECT_EQ(ArIdentity::create(0).error().message, "Zero is not a valid ArIdentity.");
  EXPECT_EQ(uc::crypto_common::from_bytes<ArIdentity>(Bytes{0, 0, 0, 0}).error().message,
            "Zero is not a valid ArIdentity.");
  EXPECT_EQ(error_of(ArIdentity::from_json(parse("0"))), "Zero is not a valid ArIdentity.");
  EXPECT_EQ(error_of(ArIdentity::from_key("0")), "Zero is not a valid ArIdentity.");
}

TEST(ArIdentityValue, Forms) {
  auto id = *ArIdentity::create(0xfffffffe);
  EXPECT_EQ(id.to_u32(), 0xfffffffeu);
  EXPECT_EQ(id.to_u64(), 0xfffffffeull);
  EXPECT_EQ(id.to_string(), "4294967294");
  EXPECT_EQ(uc::crypto_common::to_bytes(id), (Bytes{0xff, 0xff, 0xff, 0xfe}));
  EXPECT_EQ(*uc::crypto_common::from_bytes<ArIdentity>(Bytes{0, 0, 0, 7}), ArIdentity::from_nonzero_unchecked(7));
  EXPECT_EQ(to_json(id), 4294967294u);
  EXPECT_EQ(*ArIdentity::from_key("10"), ArIdentity::from_nonzero_unchecked(10));
  // The order is numeric. As text, 10 would come before 9.
  EXPECT_LT(ArIdentity::from_nonzero_unchecked(9), ArIdentity::from_nonzero_unchecked(10));

  struct Bad {
    std::string_view text;
    std::string_view error;
  };
  // 4294967296 is 2^32, one more than a u32 holds. The texts +1 and 07 stand for valid numbers but
  // are refused, because a key must be in plain decimal form with no sign, space or leading zero.
  const Bad keys[] = {
      {"-1", "invalid value: string \"-1\", expected u32 as decimal text"},
      {"4294967296", "invalid value: string \"4294967296\", expected u32 as decimal text"},
      {"x", "invalid value: string \"x\", expected u32 as decimal text"},
      {"", "invalid value: string \"\", expected u32 as decimal text"},
      {" 1", "invalid value: string \" 1\", expected u32 as decimal text"},
      {"+1", "invalid value: string \"+1\", expected u32 as decimal text"},
      {"07", "invalid value: string \"07\", expected u32 as decimal text"},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(error_of(ArIdentity::from_key(k.text)), k.error);
  }
  // Decimal text is accepted as a map key, but the JSON value form takes a number and refuses a
  // string.
  EXPECT_EQ(error_of(ArIdentity::from_json(parse("\"1\""))),
            "invalid type: string \"1\", expected u32");
}

TEST(IpIdentityValue, ZeroAndMaxAreValid) {
  EXPECT_EQ(IpIdentity::from_json(parse("0"))->value, 0u);
  EXPECT_EQ(IpIdentity::from_json(parse("4294967295"))->value, 4294967295u);
  // A negative integer has the right type but is out of range, so it is an invalid value. A
  // fraction is reported as an invalid type.
  EXPECT_EQ(error_of(IpIdentity::from_json(parse("-1"))),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(error_of(IpIdentity::from_json(parse("1.5"))),
            "invalid type: floating point `1.5`, expected u32");
  // 258 is 1 * 256 + 2, which shows the four bytes are big-endian.
  EXPECT_EQ(uc::crypto_common::to_bytes(IpIdentity{258}), (Bytes{0, 0, 1, 2}));
}

TEST(ThresholdValue, AnyByte) {
  EXPECT_EQ(Threshold::from_json(parse("0"))->value, 0);
  EXPECT_EQ(Threshold::from_json(parse("255"))->value, 255);
  EXPECT_EQ(error_of(Threshold::from_json(parse("256"))),
            "invalid value: integer `256`, expected u8");
  EXPECT_EQ(uc::crypto_common::to_bytes(Threshold{2}), (Bytes{2}));
}

TEST(DescriptionJson, KeysInTableOrderUnknownSkippedMissingNamed) {
  Description d{"Provider", "https://example.test", "Tests only"};
  EXPECT_EQ(uc::crypto_common::json::to_compact(to_json(d)),
            R"({"name":"Provider","url":"https://example.test","description":"Tests only"})");
  // The keys are in a different order from the written form and note is unknown, so fields must be
  // matched by name here. The array below is matched by position, which makes its second element
  // the url.
  auto back = Description::from_json(
      parse(R"({"description":"Tests only","note":1,"url":"https://example.test","name":"Provider"})"));
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, d);
  EXPECT_EQ(error_of(Description::from_json(parse(R"({"name":"a","description":"c"})"))),
            "missing field `url`");
  EXPECT_EQ(error_of(Description::from_json(parse(R"({"name":"a","url":3,"description":"c"})"))),
            "invalid type: integer `3`, expected a string at `url`");
  auto from_array = Description::from_json(parse(R"(["a","b","c"])"));
  ASSERT_TRUE(from_array);
  EXPECT_EQ(from_array->url, "b");
}

}  // namespace
