/*
 * Pins the JSON and binary forms of identity requests and identity objects. A typical test builds
 * a fixture value, encodes it, checks sizes, key order or exact bytes, and decodes it again to an
 * equal value. The failure tests start from a good encoding, damage one part and compare the
 * reader's message, which for JSON fields includes the dotted path to the bad one. Tests share no
 * mutable state, so they can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "test_util.hpp"

namespace {

using namespace uc::id;
using namespace uc::id::test;
namespace ps_sig = uc::ps_sig;
using uc::crypto_common::json::Json;
using Bytes = std::vector<std::uint8_t>;

// Names come out in the order the tree iterates. The parameter is OrderedJson because that type
// keeps the order of writing, while a generic Json would sort the names and hide a misplaced
// field.
std::vector<std::string> keys_of(const uc::crypto_common::json::OrderedJson& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(ChoiceArParametersForms, SetSemanticsAndTranscriptBytes) {
  // The input is unsorted and repeats 2, yet must give the same value as choice({1, 2}, 2).
  auto c = ChoiceArParameters::from_json(parse(R"({"arIdentities": [2, 1, 2], "threshold": 2})"));
  ASSERT_TRUE(c) << error_of(c);
  EXPECT_EQ(*c, choice({1, 2}, 2));
  // Big-endian throughout: a two-byte count (0, 2), the identities 1 and 2 in four bytes each,
  // then the threshold in one byte, 11 bytes in all.
  EXPECT_EQ(uc::crypto_common::to_bytes(*c), (Bytes{0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 2}));
  EXPECT_EQ(*uc::crypto_common::from_bytes<ChoiceArParameters>(uc::crypto_common::to_bytes(*c)), *c);
  EXPECT_EQ(uc::crypto_common::json::to_compact(to_json(*c)), R"({"arIdentities":[1,2],"threshold":2})");

  // The path gives the position in the input array, not in the resulting set: the zero stands
  // second in [3, 0], so it is reported as index 1.
  EXPECT_EQ(error_of(ChoiceArParameters::from_json(parse(R"({"arIdentities": [3, 0], "threshold": 1})"))),
            "Zero is not a valid ArIdentity. at `arIdentities.1`");
  // A threshold that the chosen revokers cannot meet is refused when read, naming the field.
  for (const char* text : {R"({"arIdentities": [], "threshold": 0})", R"({"arIdentities": [1, 2], "threshold": 0})",
                           R"({"threshold": 3, "arIdentities": [1, 2]})", R"({"arIdentities": [], "threshold": 1})"}) {
    // The four texts cover an empty choice with thresholds 0 and 1, and two revokers with
    // thresholds 0 and 3. In the third text the threshold comes before the identities, so the
    // check cannot depend on the order of the fields.
    auto t = ChoiceArParameters::from_json(parse(text));
    ASSERT_FALSE(t) << text;
    // MatchesRegex has to match the whole message, so the parentheses and full stops are escaped.
    // Each number is a single digit in these cases.
    EXPECT_THAT(error_of(t), ::testing::MatchesRegex("The revocation threshold [0-9] is not between 1 and the number "
                                                     "of chosen anonymity revokers \\([0-9]\\)\\. at `threshold`"));
  }
  // The pattern above accepts any digits; this exact text pins which number is the threshold (0)
  // and which the count (2).
  EXPECT_EQ(error_of(ChoiceArParameters::from_json(parse(R"({"arIdentities": [1, 2], "threshold": 0})"))),
            "The revocation threshold 0 is not between 1 and the number of chosen anonymity revokers (2). at `threshold`");
  EXPECT_EQ(error_of(ChoiceArParameters::from_json(parse(R"({"arIdentities": 1, "threshold": 1})"))),
            "invalid type: integer `1`, expected a sequence at `arIdentities`");
}

TEST(IpArDataJson, HexFieldSizesAndRoundTrip) {
  auto d = ip_ar_data(5);
  auto j = to_json(d);
  EXPECT_EQ(keys_of(j), (std::vector<std::string>{"encPrfKeyShare", "proofComEncEq"}));
  // Eight ciphertexts of two 48-byte points are 768 bytes, or 1536 hex digits. The three proof
  // scalars of 32 bytes give 96 bytes, or 192 digits.
  EXPECT_EQ(j["encPrfKeyShare"].get<std::string>().size(), 1536u);
  EXPECT_EQ(j["proofComEncEq"].get<std::string>().size(), 192u);
  auto back = IpArData::from_json(Json(j));
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, d);

  Json short_share = Json(j);
  // One ciphertext takes 192 digits, so 1344 digits are exactly seven. The hex stays valid and
  // each ciphertext present is complete; only the eighth is missing.
  short_share["encPrfKeyShare"] = short_share["encPrfKeyShare"].get<std::string>().substr(0, 1344);
  EXPECT_EQ(error_of(IpArData::from_json(short_share)),
            "failed to fill whole buffer at `encPrfKeyShare`");
}

TEST(PublicInformationForIpBinary, PointsThenKeys) {
  PublicInformationForIp info{g1(1), g1(2), public_keys({0})};
  auto bytes = uc::crypto_common::to_bytes(info);
  // The expected bytes are joined from the separately encoded parts, which proves that nothing is
  // written between them.
  Bytes expected = uc::crypto_common::to_bytes(g1(1));
  for (auto b : uc::crypto_common::to_bytes(g1(2))) expected.push_back(b);
  for (auto b : uc::crypto_common::to_bytes(info.public_keys)) expected.push_back(b);
  EXPECT_EQ(bytes, expected);
  // Two 48-byte points, then 36 bytes for a key set with one key: three single bytes, the 32-byte
  // key and one closing byte.
  EXPECT_EQ(bytes.size(), 48u + 48 + 1 + 1 + 1 + 32 + 1);
  EXPECT_EQ(*uc::crypto_common::from_bytes<PublicInformationForIp>(bytes), info);
  auto back = PublicInformationForIp::from_json(Json(to_json(info)));
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, info);
}

TEST(PreIdentityProofBinary, ComponentOrderAndOwnershipChecks) {
  auto p = pio().proofs_of_knowledge;
  auto bytes = uc::crypto_common::to_bytes(p);
  // challenge, 1 + 2 + 3 scalars, 2 scalars, then the ownership proof.
  const std::size_t ownership_at = 32 + 8 * 32;
  // The fixture's challenge is filled with 0xab, so its 32 bytes are easy to recognise at the
  // front.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 32), Bytes(32, 0xab));
  EXPECT_EQ(bytes[ownership_at], 2);  // two signatures
  EXPECT_EQ(bytes[ownership_at + 1], 0);
  // Each ownership entry is an index byte and a 64-byte signature. With two entries after the
  // count byte, the range proofs start at 288 + 1 + 130 = 419.
  const std::size_t range_at = ownership_at + 1 + 2 * 65;
  EXPECT_EQ(Bytes(bytes.begin() + range_at, bytes.begin() + range_at + 8), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
  // A range proof of 8 rounds has 20 points (960 bytes) and 5 scalars (160 bytes), plus 4 further
  // bytes, which makes 1124.
  EXPECT_EQ(bytes.size(), range_at + 8 + 1124);
  auto back = uc::crypto_common::from_bytes<PreIdentityProof>(bytes);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, p);

  // Everything after the ownership count is cut off as well. The message is still about the empty
  // proof, so that rule is applied before the decoder asks for more bytes.
  Bytes no_signatures(bytes.begin(), bytes.begin() + ownership_at);
  no_signatures.push_back(0);
  EXPECT_EQ(uc::crypto_common::from_bytes<PreIdentityProof>(no_signatures).error().message, "Need at least one proof.");
  Bytes unordered = bytes;
  // The first index changes from 0 to 1 and meets the second, also 1. Equal neighbours are
  // refused, so the indices must be strictly ascending.
  unordered[ownership_at + 1] = 1;  // indices 1, 1
  EXPECT_EQ(uc::crypto_common::from_bytes<PreIdentityProof>(unordered).error().message, "Keys not in order.");

  // The version-1 proof is the same without components 5 and 6.
  auto common = uc::crypto_common::to_bytes(p.common);
  // The full proof has 1551 bytes; without two scalars (64) and the ownership proof (131) 1356
  // remain. The range proofs follow the ownership part in the full form, so the shorter encoding
  // is not simply its beginning.
  EXPECT_EQ(common.size(), 32 + 6 * 32 + 8 + 1124u);
  EXPECT_EQ(*uc::crypto_common::from_bytes<CommonPioProofFields>(common), p.common);
}

TEST(PreIdentityObjectJson, WrittenInTableOrderAndReadBack) {
  auto v0 = pio();
  auto j0 = to_json(v0);
  EXPECT_EQ(keys_of(j0), (std::vector<std::string>{"pubInfoForIp", "ipArData", "choiceArData",
                                                   "idCredSecCommitment", "prfKeyCommitmentWithIP",
                                                   "prfKeySharingCoeffCommitments",
                                                   "proofsOfKnowledge"}));
  EXPECT_EQ(keys_of(j0["pubInfoForIp"]), (std::vector<std::string>{"idCredPub", "regId", "publicKeys"}));
  // Reading goes through real text, so the check covers printing and parsing as well as the
  // conversion to and from the tree.
  auto back0 = PreIdentityObject::from_json(parse(uc::crypto_common::json::to_pretty(j0)));
  ASSERT_TRUE(back0) << error_of(back0);
  EXPECT_EQ(*back0, v0);

  auto v1 = pio_v1();
  auto j1 = to_json(v1);
  // Version 1 has no pubInfoForIp wrapper: idCredPub stands directly in the object and comes
  // first.
  EXPECT_EQ(keys_of(j1).front(), "idCredPub");
  // Revokers 9 and 10 are written in ascending identity.
  EXPECT_EQ(keys_of(j1["ipArData"]), (std::vector<std::string>{"9", "10"}));
  auto back1 = PreIdentityObjectV1::from_json(parse(uc::crypto_common::json::to_pretty(j1)));
  ASSERT_TRUE(back1) << error_of(back1);
  EXPECT_EQ(*back1, v1);
}

TEST(IdentityObjectJson, RoundTripAndNestedErrorPaths) {
  IdentityObjectV1 obj{pio_v1(), attribute_list(), ps_sig::Signature{g1(3), g1(4)}};
  Json j = Json(to_json(obj));
  auto back = IdentityObjectV1::from_json(j);
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, obj);

  IdentityObject obj0{pio(), attribute_list(), ps_sig::Signature{g1(3), g1(4)}};
  auto back0 = IdentityObject::from_json(Json(to_json(obj0)));
  ASSERT_TRUE(back0) << error_of(back0);
  EXPECT_EQ(*back0, obj0);

  // One way to break a good object: the value is written at the JSON pointer, and error is the
  // complete message expected. Pointers use slashes, while the messages use dots.
  struct Case {
    const char* name;
    Json::json_pointer where;
    Json value;
    std::string error;
  };
  // A well-formed coefficient from the good object. Dropping two digits removes exactly one byte,
  // so the shortened text is still valid hex and fails for its length.
  const std::string coeff = j["preIdentityObject"]["prfKeySharingCoeffCommitments"][0];
  // The 300 does not fit in a u8, so it is refused as an integer before the rule about the number
  // of revokers applies. The key "x" is not among the fixture's revokers and is added by the
  // assignment.
  const Case cases[] = {
      {"truncated proof", Json::json_pointer("/preIdentityObject/proofsOfKnowledge"), "ab",
       "failed to fill whole buffer at `preIdentityObject.proofsOfKnowledge`"},
      {"bad coefficient", Json::json_pointer("/preIdentityObject/prfKeySharingCoeffCommitments/1"),
       coeff.substr(2), "failed to fill whole buffer at `preIdentityObject.prfKeySharingCoeffCommitments.1`"},
      {"bad revoker key", Json::json_pointer("/preIdentityObject/ipArData/x"), Json::object(),
       "invalid value: string \"x\", expected u32 as decimal text at `preIdentityObject.ipArData.x`"},
      {"bad threshold", Json::json_pointer("/preIdentityObject/choiceArData/threshold"), 300,
       "invalid value: integer `300`, expected u8 at `preIdentityObject.choiceArData.threshold`"},
      {"bad attribute", Json::json_pointer("/attributeList/chosenAttributes/lei"), std::string(32, 'x'),
       "Value too big. at `attributeList.chosenAttributes.lei`"},
      {"bad signature", Json::json_pointer("/signature"), true,
       "invalid type: boolean `true`, expected A base 16 string. at `signature`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so an earlier fault cannot hide a later one.
    Json bad = j;
    bad[c.where] = c.value;
    EXPECT_EQ(error_of(IdentityObjectV1::from_json(bad)), c.error);
  }
  Json missing = j;
  missing.erase("attributeList");
  // The field is missing from the outermost object, so the message has no path after it.
  EXPECT_EQ(error_of(IdentityObjectV1::from_json(missing)), "missing field `attributeList`");
}

TEST(IdentityObjectJson, RepeatedKeyInTheFileKeepsTheLastValue) {
  IdentityObjectV1 obj{pio_v1(), attribute_list(), ps_sig::Signature{g1(3), g1(4)}};
  // The compact form ends with the closing brace and no newline, so inserting before the last
  // character adds a member to the outer object.
  auto text = uc::crypto_common::json::to_compact(to_json(obj));
  // A second "signature" at the end of the object.
  text.insert(text.size() - 1, R"(,"signature":")" + uc::crypto_common::json::base16_encode(ps_sig::Signature{g1(5), g1(6)}) + "\"");
  auto back = IdentityObjectV1::from_json(parse(text));
  ASSERT_TRUE(back) << error_of(back);
  // The object was written with g1(3) and g1(4), so these points can only come from the second
  // member.
  EXPECT_EQ(back->signature, (ps_sig::Signature{g1(5), g1(6)}));
}

}  // namespace

namespace {

TEST(PreIdentityProofBinary, HugeCountFailsAtTheFirstMissingElement) {
  auto p = uc::id::test::common_proof(1);
  auto bytes = uc::crypto_common::to_bytes(p);
  // The range-proof count sits after the challenge and six scalars. Two proofs where one is
  // given: the decoder stops at the first missing one.
  const std::size_t count_at = 32 + 6 * 32;
  // The count is an 8-byte big-endian number, so offset 7 is its lowest byte; the bytes of the one
  // real proof stay as they are.
  bytes[count_at + 7] = 2;
  auto back = uc::crypto_common::from_bytes<uc::id::CommonPioProofFields>(bytes);
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().message, "failed to fill whole buffer");

  // The same bytes as hex give the same message without a path, since no field name is known at
  // this level.
  Json hex_field = uc::crypto_common::json::hex_encode(bytes);
  EXPECT_EQ(error_of(uc::crypto_common::json::base16_decode<uc::id::CommonPioProofFields>(hex_field)),
            "failed to fill whole buffer");

  // 2^32 + 1 proofs: more than one per revoker that can be chosen, refused before decoding any.
  bytes[count_at + 7] = 1;
  // Offset 3 of the big-endian count stands for 2^32, and offset 7 adds 1. A decoder that kept
  // only the low 32 bits would see 1, the true number, and wrongly succeed.
  bytes[count_at + 3] = 1;
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::id::CommonPioProofFields>(bytes).error().message,
            "The proofs count 4294967297 range proofs; at most one per chosen anonymity revoker (255) is possible.");
}

}  // namespace

namespace {

TEST(RequestFile, VersionWrittenFirstThenTheRequest) {
  auto file = uc::crypto_common::json::versioned_to_json(uc::crypto_common::json::Version{0}, to_json(uc::id::test::pio_v1()));
  auto text = uc::crypto_common::json::to_pretty(file);
  // The prefix fixes the indentation and the order of "v" and "value", and stops at the opening
  // quote so that no point encoding is spelled out.
  EXPECT_TRUE(text.starts_with("{\n  \"v\": 0,\n  \"value\": {\n    \"idCredPub\": \"")) << text.substr(0, 60);
  auto read = uc::crypto_common::json::read_versioned(parse(text));
  ASSERT_TRUE(read);
  auto back = uc::id::PreIdentityObjectV1::from_json(read->value);
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, uc::id::test::pio_v1());
}

}  // namespace

namespace {

// Every chosen revoker shares a one-byte threshold: 255 is the most that can be chosen.
TEST(ChoiceArParametersForms, MoreRevokersThanTheThresholdCanCountAreRefused) {
  Json ids = Json::array();
  // Identities start at 1 because zero is refused. With threshold 1 the only fault in the 256
  // entries is their number.
  for (std::uint32_t i = 1; i <= 256; ++i) ids.push_back(i);
  Json j = {{"arIdentities", ids}, {"threshold", 1}};
  EXPECT_EQ(error_of(uc::id::ChoiceArParameters::from_json(j)),
            "Too many anonymity revokers: at most 255 can be chosen. at `arIdentities`");
  // Removing the last entry leaves 255 revokers, and a threshold of 255 tests both limits at their
  // highest accepted value.
  j["arIdentities"].erase(j["arIdentities"].size() - 1);
  j["threshold"] = 255;
  EXPECT_TRUE(uc::id::ChoiceArParameters::from_json(j));
}

}  // namespace
