/*
 * Checks the JSON layer: hex decoding, typed readers whose errors carry a path, the two parsers,
 * versioned envelopes and records described by field tables. Text goes through parse or
 * parse_strict to a Json value, then through readers that return either a value or an error, and
 * describe joins an error's message and path into the text that is compared. For wrong input the
 * exact wording and position are largely part of the check. The small record types defined here
 * serve as subjects for the generic codecs.
 */
#include "uc/crypto_common/json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <type_traits>

namespace {

using uc::crypto_common::json::Json;
using uc::crypto_common::json::OrderedJson;
using Bytes = std::vector<std::uint8_t>;

// A two-byte record whose decoder needs exactly two bytes, to see decoder errors through hex.
struct Pair {
  std::uint8_t a = 0, b = 0;
  void serial(uc::crypto_common::Buffer& out) const {
    out.write_u8(a);
    out.write_u8(b);
  }
  // Reads in the order serial wrote, and hands on the source's error when a byte is missing. Bytes
  // left over are not checked, so whether they matter is up to the caller.
  static std::expected<Pair, uc::crypto_common::Error> deserial(uc::crypto_common::Source& in) {
    auto a = in.read_uint<std::uint8_t>();
    if (!a) return std::unexpected(a.error());
    auto b = in.read_uint<std::uint8_t>();
    if (!b) return std::unexpected(b.error());
    return Pair{*a, *b};
  }
};

TEST(Hex, EncodesLowerCaseHighNibbleFirst) {
  EXPECT_EQ(uc::crypto_common::json::hex_encode(Bytes{0x00, 0x0f, 0xa0}), "000fa0");
  EXPECT_EQ(uc::crypto_common::json::hex_encode(Bytes{}), "");
}

TEST(Hex, DecodesEitherCase) {
  EXPECT_EQ(uc::crypto_common::json::hex_decode("000FA0"), (Bytes{0x00, 0x0f, 0xa0}));
  EXPECT_EQ(uc::crypto_common::json::hex_decode("000fa0"), (Bytes{0x00, 0x0f, 0xa0}));
  EXPECT_EQ(uc::crypto_common::json::hex_decode(""), Bytes{});
}

// The digits are formed by arithmetic rather than looked up: every byte value and every
// character against the plain definitions.
TEST(Hex, EveryByteAndEveryCharacter) {
  for (int b = 0; b < 256; ++b) {
    const char* digits = "0123456789abcdef";
    const std::string expected{digits[b >> 4], digits[b & 15]};
    const Bytes one{static_cast<std::uint8_t>(b)};
    EXPECT_EQ(uc::crypto_common::json::hex_encode(one), expected) << b;
    std::string upper = expected;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(uc::crypto_common::json::hex_decode(expected), one) << b;
    EXPECT_EQ(uc::crypto_common::json::hex_decode(upper), one) << b;
  }
  // The first digit is a valid 0, so the result depends on the second character alone; all 256
  // values are tried, the zero byte included.
  for (int c = 0; c < 256; ++c) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    const std::string text{'0', static_cast<char>(c)};
    EXPECT_EQ(uc::crypto_common::json::hex_decode(text).has_value(), digit) << c;
  }
}

TEST(Hex, DecodingErrors) {
  struct Case {
    std::string_view in, error;
  };
  // Byte 0xc3 is shown as U+00C3, which UTF-8 writes as c3 83; a line feed is shown escaped.
  for (auto c : std::array<Case, 9>{{
           {"abc", "Odd number of digits"},
           {"0g0z", "Invalid character 'g' at position 1"},  // the first of several
           {"zzz", "Odd number of digits"},  // length is checked before any character
           {"zz", "Invalid character 'z' at position 0"},
           {"0z", "Invalid character 'z' at position 1"},
           {"00 1", "Invalid character ' ' at position 2"},
           {"0g00", "Invalid character 'g' at position 1"},
           // Positions count bytes; a byte of a multi-byte character shows as its Latin-1 form.
           {"\xc3\xa9", "Invalid character '\xc3\x83' at position 0"},
           {"0\n", "Invalid character '\\n' at position 1"},
       }}) {
    auto r = uc::crypto_common::json::hex_decode(c.in);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error(), c.error) << c.in;
    auto secret = uc::crypto_common::json::hex_decode_secret(c.in);
    ASSERT_FALSE(secret) << c.in;
    EXPECT_EQ(secret.error(), c.error) << c.in;
  }
}

// The decoder of secrets' hex: a failure part-way leaves no decoded byte behind in the
// output (the front of a secret scalar), and the secret form holds the same bytes as the
// public one.
TEST(Hex, DecodingIntoWipesTheOutputOnFailure) {
  std::array<std::uint8_t, 4> out{};
  EXPECT_EQ(uc::crypto_common::json::hex_decode_into("a1b2c3d4", out), std::nullopt);
  EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0xa1, 0xb2, 0xc3, 0xd4}));
  // Each text has the right length of 8 digits and fails late or midway, at position 7, 6 or 4,
  // after at least two bytes could already be decoded.
  for (std::string_view bad : {"a1b2c3dz", "a1b2c3z4", "a1b2 3d4"}) {
    // A non-zero fill makes the wipe visible: bytes that decoding never reached must also end as
    // zero.
    out.fill(0x5a);
    auto e = uc::crypto_common::json::hex_decode_into(bad, out);
    ASSERT_TRUE(e) << bad;
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{})) << bad << ": " << *e;
  }
  auto s = uc::crypto_common::json::hex_decode_secret("000FA0");
  ASSERT_TRUE(s);
  EXPECT_EQ(Bytes(s->expose().begin(), s->expose().end()), (Bytes{0x00, 0x0f, 0xa0}));
  static_assert(std::is_same_v<decltype(s)::value_type, uc::crypto_common::SecretBuffer>);
}

TEST(Base16, FieldDecodesValueAndIgnoresTrailingBytes) {
  // Pair takes two of the three decoded bytes; the leftover ff is no error.
  auto p = uc::crypto_common::json::base16_decode<Pair>(Json("0102ff"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->a, 1);
  EXPECT_EQ(p->b, 2);
  EXPECT_EQ(uc::crypto_common::json::base16_encode(Pair{0xab, 0x0c}), "ab0c");
}

TEST(Base16, FieldErrors) {
  struct Case {
    Json in;
    std::string error;
  };
  // The errors come from three stages: the JSON value is not a string, the hex is faulty, or the
  // record runs out of bytes. "01" is valid hex for one byte, so only the second read of Pair
  // fails.
  for (const auto& c : std::vector<Case>{
           {Json(12), "invalid type: integer `12`, expected A base 16 string."},
           {Json(nullptr), "invalid type: null, expected A base 16 string."},
           {Json::object(), "invalid type: map, expected A base 16 string."},
           {Json("01"), "failed to fill whole buffer"},
           {Json("0x01"), "Invalid character 'x' at position 1"},
       }) {
    auto r = uc::crypto_common::json::base16_decode<Pair>(c.in);
    ASSERT_FALSE(r) << c.in.dump();
    EXPECT_EQ(r.error().message, c.error);
    auto secret = uc::crypto_common::json::base16_decode_secret<Pair>(c.in);
    ASSERT_FALSE(secret) << c.in.dump();
    EXPECT_EQ(secret.error().message, c.error);
  }
  auto p = uc::crypto_common::json::base16_decode_secret<Pair>(Json("0102ff"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->a, 1);
  EXPECT_EQ(p->b, 2);
}

TEST(Base16, IgnoreLengthDropsThePrefix) {
  EXPECT_EQ(uc::crypto_common::json::base16_ignore_length_encode(Pair{1, 2}), "0102");
}

TEST(Json, InvalidTypeDescribesTheFoundValue) {
  struct Case {
    Json in;
    std::string found;
  };
  // 2.0 keeps its fraction in the message, so a whole floating point number is not mistaken for an
  // integer.
  for (const auto& c : std::vector<Case>{
           {Json("x"), "string \"x\""},
           {Json(5), "integer `5`"},
           {Json(-5), "integer `-5`"},
           {Json(1.5), "floating point `1.5`"},
           {Json(2.0), "floating point `2.0`"},
           {Json(true), "boolean `true`"},
           {Json(nullptr), "null"},
           {Json::array(), "sequence"},
           {Json::object(), "map"},
       }) {
    EXPECT_EQ(uc::crypto_common::json::invalid_type(c.in, "u32").message, "invalid type: " + c.found + ", expected u32");
  }
}

TEST(Json, UnsignedReadersCheckTypeAndRange) {
  EXPECT_EQ(uc::crypto_common::json::read_u8(Json(255)), std::uint8_t{255});
  // The largest 64-bit value would be lost in a signed integer or a double, so it shows that the
  // reader stays unsigned.
  EXPECT_EQ(uc::crypto_common::json::read_u64(Json(std::uint64_t{18446744073709551615u})), 18446744073709551615u);
  // The wording separates two faults: an integer that does not fit is an invalid value, while
  // something that is not an integer is an invalid type. Even 1.0 counts as the wrong type.
  EXPECT_EQ(uc::crypto_common::json::read_u8(Json(300)).error().message, "invalid value: integer `300`, expected u8");
  EXPECT_EQ(uc::crypto_common::json::read_u16(Json(-1)).error().message, "invalid value: integer `-1`, expected u16");
  EXPECT_EQ(uc::crypto_common::json::read_u32(Json("x")).error().message, "invalid type: string \"x\", expected u32");
  EXPECT_EQ(uc::crypto_common::json::read_u32(Json(4294967296u)).error().message,
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(uc::crypto_common::json::read_u32(Json(1.0)).error().message, "invalid type: floating point `1.0`, expected u32");
  EXPECT_FALSE(uc::crypto_common::json::read_bool(Json(1)));
  EXPECT_EQ(uc::crypto_common::json::read_string(Json("a")), std::string("a"));
}

TEST(Json, FieldPathsNameWhereTheErrorIs) {
  Json doc = uc::crypto_common::json::parse(R"({"ipInfo": {"arsInfos": [{"arPublicKey": 7}]}})").value();
  auto inner = [](const Json& v) { return uc::crypto_common::json::read_field(v, "arPublicKey", uc::crypto_common::json::read_string); };
  // The path grows from the inside outwards as the error returns: read_field adds arPublicKey,
  // in_index the 0, in_field arsInfos, and the outer read_field ipInfo.
  auto r = uc::crypto_common::json::read_field(doc, "ipInfo", [&](const Json& ip) -> uc::crypto_common::json::Result<std::string> {
    auto a = uc::crypto_common::json::field(ip, "arsInfos");
    if (!a) return std::unexpected(a.error());
    auto e = inner((**a)[0]);
    if (!e) return std::unexpected(uc::crypto_common::json::in_field(uc::crypto_common::json::in_index(e.error(), 0), "arsInfos"));
    return e;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(uc::crypto_common::json::describe(r.error()),
            "invalid type: integer `7`, expected a string at `ipInfo.arsInfos.0.arPublicKey`");
  EXPECT_EQ(uc::crypto_common::json::describe(uc::crypto_common::json::missing_field("v")), "missing field `v`");
  // The third argument names the type for the message used when the value is not an object at all.
  EXPECT_EQ(uc::crypto_common::json::field(Json(1), "v", "struct X").error().message,
            "invalid type: integer `1`, expected struct X");
}

TEST(Json, SyntaxErrorsNameLineAndColumn) {
  auto r = uc::crypto_common::json::parse("{\n  \"a\": tru\n}");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.ends_with(" at line 2 column 11")) << r.error().message;
  auto trailing = uc::crypto_common::json::parse("{} x");
  ASSERT_FALSE(trailing);
  EXPECT_TRUE(trailing.error().message.ends_with(" at line 1 column 4")) << trailing.error().message;
  EXPECT_TRUE(uc::crypto_common::json::parse("  {}  \n"));
  EXPECT_FALSE(uc::crypto_common::json::parse(""));
  EXPECT_FALSE(uc::crypto_common::json::parse("{} {}"));
  // The text being read is not quoted back: it may be a secret.
  auto secret = uc::crypto_common::json::parse("{\"signKey\": \"00112233\" \"x\"}");
  ASSERT_FALSE(secret);
  EXPECT_EQ(secret.error().message.find("00112233"), std::string::npos) << secret.error().message;
  auto bad_literal = uc::crypto_common::json::parse("[tru]");
  ASSERT_FALSE(bad_literal);
  EXPECT_EQ(bad_literal.error().message, "syntax error: unexpected ']' at line 1 column 5");
}

// The reasons are our own texts, chosen from the kind of the parser's error and the byte it
// stopped at, so they stay when the parser's wording changes; no byte but a structural
// character is quoted back.
TEST(Json, SyntaxErrorReasonsAreOwnTexts) {
  struct Case {
    std::string text, error;
  };
  // A token in the wrong place is located by its last byte: in the case with "k" and "v" the
  // second string covers columns 6 to 8, and 8 is reported. A number out of range is located at
  // its first character instead, the minus sign in column 15 for -1e400.
  const std::vector<Case> cases = {
      {"", "syntax error: unexpected end of input at line 1 column 1"},
      {"{\n  \"a\": [1,", "syntax error: unexpected end of input at line 2 column 11"},
      {"{} x", "syntax error: unexpected text after the value at line 1 column 4"},
      {"{\"a\": 1}\n{}", "syntax error: unexpected text after the value at line 2 column 1"},
      {"5 5", "syntax error: unexpected text after the value at line 1 column 3"},
      {"[1,]", "syntax error: unexpected ']' at line 1 column 4"},
      {"{\"a\":1,}", "syntax error: unexpected '}' at line 1 column 8"},
      {"{\"k\" \"v\"}", "syntax error: unexpected string at line 1 column 8"},
      {"{\"k\" 12}", "syntax error: unexpected character at line 1 column 7"},
      {"[01]", "syntax error: unexpected character at line 1 column 3"},
      {"[\"ab\x01\"]", "syntax error: invalid character at line 1 column 5"},
      {"[\"ab\xff\"]", "syntax error: invalid character at line 1 column 5"},
      {"[\"a\nb\"]", "syntax error: invalid character at line 1 column 4"},
      {"[1e999]", "number out of range at line 1 column 2"},
      {"{\n\"iterations\": -1e400}", "number out of range at line 2 column 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both parsers have the same signature, so one loop over function pointers holds them to the
    // same texts.
    for (auto parse : {&uc::crypto_common::json::parse, &uc::crypto_common::json::parse_strict}) {
      auto r = parse(c.text);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

TEST(Json, NestingBeyondTheLimitIsRefusedByBothParsers) {
  auto deep = [](std::size_t n, bool objects) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += objects ? "{\"a\":" : "[";
    s += "0";
    for (std::size_t i = 0; i < n; ++i) s += objects ? "}" : "]";
    return s;
  };
  struct Case {
    std::string text;
    std::string error;  // empty: parses
  };
  const std::vector<Case> cases = {
      {deep(64, false), ""},
      {deep(64, true), ""},
      {deep(65, false), "JSON nested deeper than 64 levels at line 1 column 65"},
      {deep(65, true), "JSON nested deeper than 64 levels at line 1 column 321"},
      {deep(60000, false), "JSON nested deeper than 64 levels at line 1 column 65"},
      {deep(60000, true), "JSON nested deeper than 64 levels at line 1 column 321"},
      // Mixed, on a later line; closing brackets give the depth back.
      {"[\n" + deep(63, false) + ",\n" + deep(64, false) + "]",
       "JSON nested deeper than 64 levels at line 3 column 64"},
      {"[" + deep(63, false) + "," + deep(63, false) + "]", ""},
      // Brackets in strings, also after an escaped quote, are text.
      {"[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]", ""},
      // Unbalanced text is left to the parser.
      {std::string(10, ']') + "[", "syntax error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    for (auto parse : {&uc::crypto_common::json::parse, &uc::crypto_common::json::parse_strict}) {
      auto r = parse(c.text);
      if (c.error.empty()) {
        EXPECT_TRUE(r) << r.error().message;
      } else {
        ASSERT_FALSE(r);
        // Only the start is compared, so a case can name the kind of error without its position.
        EXPECT_EQ(r.error().message.substr(0, c.error.size()), c.error) << r.error().message;
      }
    }
  }
}

TEST(Json, GenericParseKeepsLastRepeatedKeyStrictParseRejectsIt) {
  auto loose = uc::crypto_common::json::parse(R"({"a": 1, "a": 2})");
  ASSERT_TRUE(loose);
  EXPECT_EQ((*loose)["a"], 2);
  auto strict = uc::crypto_common::json::parse_strict("{\"b\": {\"x\": 1},\n \"a\": 1, \"a\": 2}");
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().message, "duplicate field `a` at line 2 column 12");
  // The same key in different objects is not a repetition.
  EXPECT_TRUE(uc::crypto_common::json::parse_strict(R"({"a": {"a": 1}, "b": [{"a": 1}, {"a": 2}]})"));
}

TEST(Json, PrettyFormIsTwoSpacesWithoutTrailingNewline) {
  // OrderedJson keeps the keys as they were inserted, z before a; the plain Json further down
  // sorts them as strings, which puts "10" before "2". An empty object stays {} in the pretty
  // form.
  OrderedJson v = OrderedJson::object();
  v["z"] = 1;
  v["a"] = OrderedJson::array({"é", true});
  v["e"] = OrderedJson::object();
  EXPECT_EQ(uc::crypto_common::json::to_pretty(v), "{\n  \"z\": 1,\n  \"a\": [\n    \"é\",\n    true\n  ],\n  \"e\": {}\n}");
  EXPECT_EQ(uc::crypto_common::json::to_compact(v), "{\"z\":1,\"a\":[\"é\",true],\"e\":{}}");
  Json sorted = Json::object();
  sorted["2"] = 0;
  sorted["10"] = 0;
  EXPECT_EQ(uc::crypto_common::json::to_compact(sorted), "{\"10\":0,\"2\":0}");
}

TEST(Versioned, WritesVersionFirst) {
  OrderedJson payload = OrderedJson::object();
  payload["b"] = 1;
  EXPECT_EQ(uc::crypto_common::json::to_compact(uc::crypto_common::json::versioned_to_json(uc::crypto_common::json::Version{0}, payload)),
            R"({"v":0,"value":{"b":1}})");
  EXPECT_EQ(uc::crypto_common::json::to_compact(uc::crypto_common::json::versioned_to_json(uc::crypto_common::json::Version{7}, Json::object())),
            R"({"v":7,"value":{}})");
}

TEST(Versioned, ReadsEitherOrderAndIgnoresOtherKeys) {
  // An object may hold its two keys in either order and with extras; the array form goes by
  // position, version first.
  for (auto text : {R"({"v": 0, "value": {"x": 1}})", R"({"value": {"x": 1}, "v": 0})",
                    R"({"extra": [], "value": {"x": 1}, "v": 0})", R"([0, {"x": 1}])"}) {
    auto r = uc::crypto_common::json::read_versioned(uc::crypto_common::json::parse(text).value());
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(r->version, uc::crypto_common::json::Version{0});
    EXPECT_EQ(r->value, Json::parse(R"({"x": 1})"));
  }
}

TEST(Versioned, ReadingErrors) {
  struct Case {
    std::string_view text, error;
  };
  // 4294967296 is 2^32, one more than a u32 holds. The path ends in `v` for a bad version, while a
  // missing key is reported without a path, as it belongs to the envelope itself.
  for (auto c : std::array<Case, 5>{{
           {R"({"value": {}})", "missing field `v`"},
           {R"({"v": 0})", "missing field `value`"},
           {R"({"v": "0", "value": {}})", "invalid type: string \"0\", expected u32 at `v`"},
           {R"({"v": 4294967296, "value": {}})", "invalid value: integer `4294967296`, expected u32 at `v`"},
           {R"([0])", "invalid length 1, expected struct Versioned with 2 elements"},
       }}) {
    auto r = uc::crypto_common::json::read_versioned(uc::crypto_common::json::parse(c.text).value());
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(uc::crypto_common::json::describe(r.error()), c.error);
  }
  EXPECT_EQ(uc::crypto_common::json::parse_strict(R"({"v": 0, "v": 0, "value": {}})").error().message,
            "duplicate field `v` at line 1 column 12");
}

// A record declared once: one table gives the keys read, the keys written and their order,
// whether the record can be built empty or only from all its values, and with fields of a
// member at its own level.
struct Inner {
  std::string name;
  std::uint32_t count = 0;
};
// inner is a level in memory only: the table below lifts its fields to the level of flag, so the
// JSON has no key for it.
struct Outer {
  Inner inner;
  std::uint8_t flag = 0;
};
// No empty value: built once every field is read.
struct Pinned {
  // With this constructor there is no default one, so a reader cannot create the object first and
  // fill it in afterwards.
  explicit Pinned(std::string s) : text(std::move(s)) {}
  std::string text;
};
// Two members without a default make the pair itself impossible to build empty, so read_fields
// must hold both values before it creates one.
struct PinnedPair {
  Pinned a;
  Pinned b;
};

// Each entry ties a key to a member pointer and a codec; the order of entries is both the order of
// keys written and the position in the array form.
constexpr auto inner_fields = uc::crypto_common::json::fields(uc::crypto_common::json::field("name", &Inner::name, uc::crypto_common::json::string_codec),
                                               uc::crypto_common::json::field("count", &Inner::count, uc::crypto_common::json::u32_codec));
// Joins the tables flat, which gives three entries: name, count, flag.
constexpr auto outer_fields =
    std::tuple_cat(uc::crypto_common::json::nested_fields(&Outer::inner, inner_fields),
                   uc::crypto_common::json::fields(uc::crypto_common::json::field("flag", &Outer::flag, uc::crypto_common::json::u8_codec)));
// A codec is a pair of functions, reader first and writer second; the reader builds Pinned
// straight from the string, with no empty state in between.
constexpr auto pinned = uc::crypto_common::json::Codec{[](const Json& v) -> uc::crypto_common::json::Result<Pinned> {
                                          auto s = uc::crypto_common::json::read_string(v);
                                          if (!s) return std::unexpected(std::move(s.error()));
                                          return Pinned{std::move(*s)};
                                        },
                                        [](const Pinned& p) { return p.text; }};
constexpr auto pinned_fields =
    uc::crypto_common::json::fields(uc::crypto_common::json::field("a", &PinnedPair::a, pinned), uc::crypto_common::json::field("b", &PinnedPair::b, pinned));

TEST(JsonRecord, OneTableReadsAndWritesInItsOrder) {
  // The input has its keys in a different order and an unknown x; the output follows the table and
  // x is gone.
  auto r = uc::crypto_common::json::read_fields<Outer>(Json::parse(R"({"flag": 1, "count": 7, "name": "n", "x": 0})"), "Outer",
                                        outer_fields);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(uc::crypto_common::json::to_compact(uc::crypto_common::json::write_fields<OrderedJson>(*r, outer_fields)),
            R"({"name":"n","count":7,"flag":1})");
  struct Case {
    std::string text, error;
  };
  // Errors in inner's fields carry no `inner` part: the path for count is just `count`. In array
  // form the path is the index, so 256, one too many for a u8, is reported at `2`, and an array of
  // two is refused for its length.
  for (const auto& c : std::vector<Case>{
           {R"({"flag": 1, "count": 7})", "missing field `name`"},
           {R"({"name": "n", "count": 7})", "missing field `flag`"},
           {R"({"name": "n", "count": -1, "flag": 1})", "invalid value: integer `-1`, expected u32 at `count`"},
           {R"(["n", 7])", "invalid length 2, expected struct Outer with 3 elements"},
           {R"(["n", 7, 256])", "invalid value: integer `256`, expected u8 at `2`"},
           {R"(5)", "invalid type: integer `5`, expected struct Outer"},
       }) {
    auto bad = uc::crypto_common::json::read_fields<Outer>(Json::parse(c.text), "Outer", outer_fields);
    ASSERT_FALSE(bad) << c.text;
    EXPECT_EQ(uc::crypto_common::json::describe(bad.error()), c.error);
  }
  // PinnedPair goes through the same call as Outer, though it cannot be filled field by field;
  // keys in reverse order still reach the right members.
  auto p = uc::crypto_common::json::read_fields<PinnedPair>(Json::parse(R"({"b": "y", "a": "x"})"), "PinnedPair", pinned_fields);
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->a.text, "x");
  EXPECT_EQ(p->b.text, "y");
  EXPECT_EQ(uc::crypto_common::json::read_fields<PinnedPair>(Json::parse(R"({"a": "x"})"), "PinnedPair", pinned_fields)
                .error()
                .message,
            "missing field `b`");
  EXPECT_EQ(uc::crypto_common::json::to_compact(uc::crypto_common::json::write_fields<Json>(*p, pinned_fields)), R"({"a":"x","b":"y"})");
}

}  // namespace
