/*
 * Checks Base58 in both directions and the checked form built on it, which puts a version byte
 * before the payload and a checksum after it. The inputs are pairs from a fixed table and address
 * vectors from a JSON file, whose hex texts from_hex turns into bytes. For refused texts only the
 * lack of a result is checked, not an error message.
 */
#include "uc/crypto_common/base58.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes from_hex(std::string_view hex) {
  Bytes out;
  // Takes two digits at a time. A single digit left at the end is dropped without notice, so the
  // test data must hold whole bytes.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Held for the whole run: iterating over a member of a temporary would outlive the temporary.
const nlohmann::json& load_vectors() {
  static const nlohmann::json v = [] {
    std::ifstream in(UC_TEST_DATA_DIR "/base58check.json");
    return nlohmann::json::parse(in);
  }();
  return v;
}

// Published Base58 vectors of the Bitcoin alphabet (including leading zero bytes, which map
// one to one onto leading '1's).
struct KnownCase {
  std::string_view hex, text;
};
// For example, the byte 61 is 97 = 1 * 58 + 39, and the digits 1 and 39 are "2" and "g". In
// 000000ff the zero bytes give "111", and 255 = 4 * 58 + 23 gives "5Q".
constexpr KnownCase known[] = {
    {"", ""},
    {"61", "2g"},
    {"626262", "a3gV"},
    {"636363", "aPEr"},
    {"73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2"},
    {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
    {"516b6fcd0f", "ABnLTmg"},
    {"bf4f89001e670274dd", "3SEo3LWLoPntC"},
    {"572e4794", "3EFU7m"},
    {"ecac89cad93923c02321", "EJDM8drfXA6uyA"},
    {"10c8511e", "Rt5zm"},
    {"00", "1"},
    {"00000000000000000000", "1111111111"},
    {"000000ff", "1115Q"},
};

TEST(Base58, EncodesAndDecodesKnownValues) {
  for (const auto& c : known) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(uc::crypto_common::base58_encode(from_hex(c.hex)), c.text);
    auto back = uc::crypto_common::base58_decode(c.text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, from_hex(c.hex));
  }
}

// The 37 bytes are one version byte, 32 address bytes and 4 checksum bytes; plain Base58 treats
// them all alike.
TEST(Base58, DecodesAddressTextsToTheirThirtySevenBytes) {
  for (const auto& v : load_vectors()["valid"]) {
    const auto text = v["text"].get<std::string>();
    SCOPED_TRACE(text);
    const auto bytes = from_hex(v["base58_decoded_37_bytes"].get<std::string>());
    EXPECT_EQ(uc::crypto_common::base58_encode(bytes), text);
    EXPECT_EQ(uc::crypto_common::base58_decode(text), bytes);
  }
}

TEST(Base58, RejectsCharactersOutsideTheAlphabet) {
  // 0, O, I and l are left out of the alphabet because they are easily confused.
  for (std::string_view text : {"0", "O", "I", "l", "2g ", " 2g", "2+g", "2\xc3\xa9"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(uc::crypto_common::base58_decode(text).has_value());
  }
  // The explicit length keeps the zero byte in the text; without it the view would end at "2g",
  // which is valid.
  EXPECT_FALSE(uc::crypto_common::base58_decode(std::string_view("2g\0", 3)).has_value());
}

TEST(Base58Check, EncodesVersionPayloadAndChecksum) {
  for (const auto& v : load_vectors()["valid"]) {
    const auto address = from_hex(v["address"].get<std::string>());
    EXPECT_EQ(uc::crypto_common::base58check_encode(1, address), v["text"].get<std::string>());
  }
  for (const auto& v : load_vectors()["invalid"]) {
    // Entries with a version are correct Base58Check texts that are listed as invalid for another
    // reason, so decoding must succeed here.
    if (!v.contains("version")) continue;
    const auto payload = from_hex(v["payload"].get<std::string>());
    const auto version = v["version"].get<std::uint8_t>();
    const auto text = v["text"].get<std::string>();
    SCOPED_TRACE(text);
    EXPECT_EQ(uc::crypto_common::base58check_encode(version, payload), text);
    auto back = uc::crypto_common::base58check_decode(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->version, version);
    EXPECT_EQ(back->payload, payload);
  }
}

TEST(Base58Check, RejectsBadChecksumsAndShortTexts) {
  for (const auto& v : load_vectors()["invalid"]) {
    if (v["error"] != "InvalidBase58Check") continue;
    const auto text = v["text"].get<std::string>();
    SCOPED_TRACE(text);
    EXPECT_FALSE(uc::crypto_common::base58check_decode(text).has_value());
  }
  // Exactly a version byte and a correct checksum is the shortest valid text.
  auto empty_payload = uc::crypto_common::base58check_encode(7, {});
  auto back = uc::crypto_common::base58check_decode(empty_payload);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->version, 7);
  EXPECT_TRUE(back->payload.empty());
}

}  // namespace
