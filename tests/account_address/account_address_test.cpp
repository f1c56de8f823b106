/*
 * Checks the text, binary and JSON forms of an account address against known pairs read from
 * base58check.json. The valid entries pair a hex address with its text; the invalid ones give a
 * text with the error kind and message that parsing must report. Hex strings pass through the two
 * helpers to become addresses, which are then formatted, parsed back and compared. Some tests pick
 * valid entries by index, so that list must stay long enough.
 */
#include "uc/account_address/account_address.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two digits per step, so a lone last digit is dropped: "abc" gives the single byte 0xab,
// and an empty string gives no bytes.
Bytes from_hex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

uc::account_address::AccountAddress address_from_hex(std::string_view hex) {
  const auto b = from_hex(hex);
  uc::account_address::AccountAddress a;
  EXPECT_EQ(b.size(), a.bytes.size());
  std::copy(b.begin(), b.end(), a.bytes.begin());
  return a;
}

// The file is parsed on the first call and the result shared afterwards. If it can't be read,
// parse throws and the calling test fails. The returned object is const, so indexing can't add a
// missing key: the keys used below must exist in the file.
const nlohmann::json& vectors() {
  static const nlohmann::json v = [] {
    std::ifstream in(UC_TEST_DATA_DIR "/base58check.json");
    return nlohmann::json::parse(in);
  }();
  return v;
}

TEST(AccountAddressText, FormatsAndParsesTheVectors) {
  for (const auto& v : vectors()["valid"]) {
    const auto text = v["text"].get<std::string>();
    SCOPED_TRACE(text);
    const auto address = address_from_hex(v["address"].get<std::string>());
    EXPECT_EQ(address.to_string(), text);
    auto parsed = uc::account_address::AccountAddress::parse(text);
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(parsed.has_value()) << uc::account_address::to_string(parsed.error());
    EXPECT_EQ(*parsed, address);
  }
}

TEST(AccountAddressText, ZeroAddressRoundTrips) {
  const uc::account_address::AccountAddress zero{};
  auto back = uc::account_address::AccountAddress::parse(zero.to_string());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, zero);
}

TEST(AccountAddressText, ChangingAnyOneCharacterBreaksTheChecksum) {
  const std::string text = vectors()["valid"][5]["text"].get<std::string>();
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string changed = text;
    // A 'z' becomes 'y' and any other character becomes 'z', so the text differs at every
    // position. Both letters belong to the Base58 alphabet, so the rejection can't come from an
    // illegal character.
    changed[i] = changed[i] == 'z' ? 'y' : 'z';
    SCOPED_TRACE(changed);
    auto parsed = uc::account_address::AccountAddress::parse(changed);
    ASSERT_FALSE(parsed.has_value());
    // Changing a leading character disturbs the version byte too, yet the same message is
    // expected: a bad checksum must be reported ahead of a wrong version.
    EXPECT_EQ(uc::account_address::to_string(parsed.error()), "Invalid Base58Check encoding.");
  }
}

TEST(AccountAddressText, EachRejectedTextHasItsVariantAndMessage) {
  for (const auto& v : vectors()["invalid"]) {
    const auto text = v["text"].get<std::string>();
    SCOPED_TRACE(v["note"].get<std::string>());
    auto parsed = uc::account_address::AccountAddress::parse(text);
    ASSERT_FALSE(parsed.has_value());
    const auto& e = parsed.error();
    EXPECT_EQ(uc::account_address::to_string(e), v["message"].get<std::string>());
    EXPECT_EQ(uc::account_address::to_error(e).message, v["message"].get<std::string>());
    const auto kind = v["error"].get<std::string>();
    if (kind == "InvalidBase58Check") {
      EXPECT_TRUE(std::holds_alternative<uc::account_address::InvalidBase58Check>(e));
    } else if (kind == "InvalidBase58CheckVersion") {
      ASSERT_TRUE(std::holds_alternative<uc::account_address::InvalidBase58CheckVersion>(e));
      EXPECT_EQ(std::get<uc::account_address::InvalidBase58CheckVersion>(e).version,
                v["found"].get<int>());
    } else {
      // Fails on a kind the branches don't know, so a new or misspelt one in the data isn't taken
      // for a length error.
      ASSERT_EQ(kind, "InvalidByteLength");
      ASSERT_TRUE(std::holds_alternative<uc::account_address::InvalidByteLength>(e));
      EXPECT_EQ(std::get<uc::account_address::InvalidByteLength>(e).length,
                v["found"].get<std::size_t>());
    }
  }
}

TEST(AccountAddressText, MessagesNameTheFoundValue) {
  EXPECT_EQ(uc::account_address::to_string(uc::account_address::InvalidBase58CheckVersion{0}),
            "Invalid version byte, expected 1, but got 0.");
  EXPECT_EQ(uc::account_address::to_string(uc::account_address::InvalidBase58CheckVersion{255}),
            "Invalid version byte, expected 1, but got 255.");
  EXPECT_EQ(uc::account_address::to_string(uc::account_address::InvalidByteLength{31}),
            "Invalid number of bytes, expected 32, but got 31.");
}

TEST(AccountAddressBinary, IsTheThirtyTwoBytesWithoutCount) {
  const auto address =
      address_from_hex("710247b6d0f159cde0632350ca7842011f3b2bf09445bb8c34f54487b771f19e");
  const auto bytes = uc::crypto_common::to_bytes(address);
  EXPECT_EQ(bytes, Bytes(address.bytes.begin(), address.bytes.end()));

  Bytes longer = bytes;
  longer.push_back(0xAA);  // trailing bytes are not read
  auto back = uc::crypto_common::from_bytes<uc::account_address::AccountAddress>(longer);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, address);

  // One byte short of the 32 an address needs.
  auto short_input =
      uc::crypto_common::from_bytes<uc::account_address::AccountAddress>(std::span(bytes).first(31));
  ASSERT_FALSE(short_input.has_value());
  EXPECT_EQ(short_input.error().message, "failed to fill whole buffer");
}

TEST(AccountAddressJson, IsTheTextAsAString) {
  const auto& v = vectors()["valid"][4];
  const auto address = address_from_hex(v["address"].get<std::string>());
  const nlohmann::json sorted = address;
  // The two JSON types are distinct, so the conversion has to work for both. The double braces
  // make an object with one member, not an array.
  const nlohmann::ordered_json ordered = {{"address", address}};
  EXPECT_EQ(sorted, v["text"]);
  EXPECT_EQ(ordered.dump(), R"({"address":")" + v["text"].get<std::string>() + R"("})");
}

}  // namespace
