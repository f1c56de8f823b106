/*
 * Checks how the public parameters are encoded: the global context, the identity provider and the
 * anonymity revokers. Binary layouts are checked by position and length, JSON by key order and by
 * reading back an equal value. The failure tests change a good record and expect the message to
 * name the field at fault. Key order is checked on the tree that to_json returns, because
 * converting it to Json sorts the names.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "test_util.hpp"

namespace {

using namespace uc::id;
using namespace uc::id::test;
using uc::crypto_common::json::Json;
using Bytes = std::vector<std::uint8_t>;

// On y^2 = x^3 + 4 (x = 4) but outside the prime-order subgroup.
constexpr const char* g1_outside_subgroup =
    "800000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000004";

TEST(GlobalContextBinary, KeyThenCountedGeneratorsThenGenesisBytes) {
  auto gc = global_context(2, "caf\xc3\xa9");  // four characters, five bytes of UTF-8
  auto bytes = uc::crypto_common::to_bytes(gc);
  // The key is two 48-byte points; then come a 4-byte count, two generator pairs of 96 bytes, a
  // 4-byte length and 5 text bytes: 301 in all.
  ASSERT_EQ(bytes.size(), 96u + 4 + 2 * 96 + 4 + 5);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 96), uc::crypto_common::to_bytes(gc.on_chain_commitment_key));
  EXPECT_EQ(Bytes(bytes.begin() + 96, bytes.begin() + 100), (Bytes{0, 0, 0, 2}));
  // The length prefix counts bytes, not characters, so "café" is stored with 5.
  EXPECT_EQ(Bytes(bytes.end() - 9, bytes.end()), (Bytes{0, 0, 0, 5, 'c', 'a', 'f', 0xc3, 0xa9}));
  auto back = uc::crypto_common::from_bytes<GlobalContext>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, gc);
}

TEST(GlobalContextJson, RoundTripKeepsGenesisByteForByte) {
  // The text holds a three-byte and a four-byte UTF-8 character, which must come through printing
  // and parsing unchanged.
  auto gc = global_context(3, "genesis \xe2\x9c\x93 \xf0\x9f\x8c\x8d");
  auto j = to_json(gc);
  EXPECT_EQ(j.begin().key(), "onChainCommitmentKey");
  EXPECT_EQ(j["onChainCommitmentKey"].get<std::string>().size(), 192u);
  auto text = uc::crypto_common::json::to_pretty(j);
  auto back = GlobalContext::from_json(parse(text));
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, gc);
  EXPECT_EQ(back->genesis_string, "genesis \xe2\x9c\x93 \xf0\x9f\x8c\x8d");
}

TEST(IpInfoJson, ZeroIdentityExtraKeyAndArrayForm) {
  auto info = ip_info();
  Json j = Json(to_json(info));
  // Zero is a valid identity for a provider, unlike for an anonymity revoker.
  ASSERT_EQ(j["ipIdentity"], 0);
  // An unknown member must not stop the reader or change the result.
  j["note"] = "ignored";
  auto back = IpInfo::from_json(j);
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, info);

  // The array form has no names, so its elements must stand in declaration order.
  Json arr = Json::array({j["ipIdentity"], j["ipDescription"], j["ipVerifyKey"], j["ipCdiVerifyKey"]});
  auto from_array = IpInfo::from_json(arr);
  ASSERT_TRUE(from_array) << error_of(from_array);
  EXPECT_EQ(*from_array, info);

  // Written in declaration order.
  std::vector<std::string> keys;
  // The keys are taken from the written tree and not from j, where ipCdiVerifyKey would sort to
  // the front.
  auto written = to_json(info);
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ipIdentity", "ipDescription", "ipVerifyKey",
                                            "ipCdiVerifyKey"}));
}

TEST(IpInfoJson, EveryBadFieldIsNamed) {
  Json good = Json(to_json(ip_info()));
  struct Case {
    const char* name;
    const char* key;
    Json value;  // null: remove the key
    std::string error;
  };
  // "abc" is also too short for a key, yet the odd digit count is reported, so the hex is checked
  // before the length. The Edwards case has the full 32 bytes and fails only as a point. The last
  // case shows a path ending at the enclosing field when a nested member is missing.
  const Case cases[] = {
      {"missing key", "ipCdiVerifyKey", nullptr, "missing field `ipCdiVerifyKey`"},
      {"number in hex field", "ipVerifyKey", 5,
       "invalid type: integer `5`, expected A base 16 string. at `ipVerifyKey`"},
      {"odd hex", "ipCdiVerifyKey", "abc", "Odd number of digits at `ipCdiVerifyKey`"},
      {"bad hex digit", "ipCdiVerifyKey", "0z", "Invalid character 'z' at position 1 at `ipCdiVerifyKey`"},
      {"short key", "ipVerifyKey", "00", "failed to fill whole buffer at `ipVerifyKey`"},
      {"not an Edwards point", "ipCdiVerifyKey",
       "0200000000000000000000000000000000000000000000000000000000000000",
       "signature error at `ipCdiVerifyKey`"},
      {"negative identity", "ipIdentity", -1,
       "invalid value: integer `-1`, expected u32 at `ipIdentity`"},
      {"description field", "ipDescription", Json{{"name", "a"}, {"url", "b"}},
       "missing field `description` at `ipDescription`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json j = good;
    // Null is free to mean removal because no case needs a null value in the record.
    if (c.value.is_null()) j.erase(c.key);
    else j[c.key] = c.value;
    EXPECT_EQ(error_of(IpInfo::from_json(j)), c.error);
  }
}

TEST(ArInfosJson, ZeroKeyFailsAndKeysAreNumericallyOrdered) {
  Json ars = Json::object();
  ars["10"] = Json(to_json(ar_info(10)));
  ars["9"] = Json(to_json(ar_info(9)));
  auto read = ArInfos::from_json(ars);
  ASSERT_TRUE(read) << error_of(read);
  std::vector<std::uint32_t> order;
  // Revokers are held in numeric order, although "10" comes before "9" in the JSON object that was
  // read.
  for (const auto& [id, info] : read->anonymity_revokers) order.push_back(id.to_u32());
  EXPECT_EQ(order, (std::vector<std::uint32_t>{9, 10}));
  // Field by field the identities come out ascending; as a generic tree they sort as text.
  EXPECT_EQ(to_json(*read).begin().key(), "9");
  EXPECT_EQ(Json(to_json(*read)).begin().key(), "10");

  Json zero = ars;
  // The copied value still has the identity 9, but the message is about zero, so the key is
  // validated before it is compared with the value.
  zero["0"] = ars["9"];
  EXPECT_EQ(error_of(ArInfos::from_json(zero)), "Zero is not a valid ArIdentity. at `0`");

  // A key that differs from the identity inside its value is a broken file: refused, naming
  // both numbers, so the revoker chosen and the one in the request cannot differ.
  Json mismatched = Json::object();
  // The value is a complete record for revoker 5, so the key 4 is the only thing wrong.
  mismatched["4"] = Json(to_json(ar_info(5)));
  EXPECT_EQ(error_of(ArInfos::from_json(mismatched)),
            "The anonymity revoker under the key 4 has the arIdentity 5; the two must be equal. at `4.arIdentity`");
  // A list with no revokers is accepted and gives an empty map.
  EXPECT_TRUE(ArInfos::from_json(Json::object())->anonymity_revokers.empty());
}

TEST(ArInfoJson, PointOutsideSubgroupFailsWhileReading) {
  Json j = Json(to_json(ar_info(3)));
  auto hex = j["arPublicKey"].get<std::string>();
  // The public key is two points of 96 digits each. The first stays valid and the second is
  // replaced, so the length is right and only the subgroup check can fail.
  j["arPublicKey"] = hex.substr(0, 96) + g1_outside_subgroup;
  EXPECT_EQ(error_of(ArInfo::from_json(j)),
            "Invalid point encoding: the point is not in the prime-order subgroup. at `arPublicKey`");
  // The good key is put back first, so the zero identity is the only fault left.
  j["arPublicKey"] = hex;
  j["arIdentity"] = 0;
  EXPECT_EQ(error_of(ArInfo::from_json(j)), "Zero is not a valid ArIdentity. at `arIdentity`");
}

}  // namespace
