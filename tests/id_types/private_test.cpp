/*
 * Checks the records that hold secrets: identity use data, account keys, commitment randomness,
 * recovery requests and generated credentials. Secrets are built from small known scalars, written
 * as JSON and read back, then compared through expose() or through the text. Use data goes through
 * read_private, which parses strictly before converting, so a repeated key is refused there
 * although the generic parser accepts it. Key generation is tested with a counting generator, so
 * its draws can be repeated.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "test_util.hpp"

namespace {

using namespace uc::id;
using namespace uc::id::test;
using uc::crypto_common::json::Json;
using Bytes = std::vector<std::uint8_t>;
using uc::crypto_common::CredentialIndex, uc::crypto_common::KeyIndex,
    uc::crypto_common::SignatureThreshold, uc::crypto_common::VerifyKey;

// The value has 64 digits, the width of one scalar, so the case that uses it fails for its size as
// a number and not for its length.
constexpr const char* group_order_hex =
    "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001";

// The scalar decoder's own message for these bytes.
std::string scalar_error(std::string_view hex) {
  // The hex must be valid, because the decoded bytes are used without a check.
  auto bytes = uc::crypto_common::json::hex_decode(hex);
  auto s = uc::crypto_common::from_bytes<uc::curve_arithmetic::Scalar>(*bytes);
  // If the decoder accepted the bytes, this marker would enter the expected message and the
  // comparison would fail, so the case cannot pass by accident.
  return s ? "<decoded>" : s.error().message;
}

std::string scalar_hex(std::uint64_t k) { return uc::crypto_common::json::base16_encode(sc(k)); }

// The layout has to match to_pretty exactly, with two-space indents and no final newline, because
// a test compares the whole text. The prfKey member must stay on the sixth line, which the
// duplicate-key test expects.
std::string use_data_text() {
  return std::string(R"({
  "aci": {
    "credentialHolderInformation": {
      "idCredSecret": ")") + scalar_hex(1) + R"("
    },
    "prfKey": ")" + scalar_hex(2) + R"("
  },
  "randomness": ")" + scalar_hex(3) + R"("
})";
}

// Private data is read straight from its text: a repeated key is an error there.
uc::crypto_common::json::Result<IdObjectUseData> read_private(std::string_view text) {
  auto j = uc::crypto_common::json::parse_strict(text);
  // A parse failure is turned into the same error type as a conversion failure, so callers handle
  // one kind of result.
  if (!j) return std::unexpected(uc::crypto_common::json::invalid_value(j.error().message));
  return IdObjectUseData::from_json(*j);
}

TEST(IdObjectUseDataText, ReadAndWrittenAgainGivesTheSameText) {
  auto text = use_data_text();
  auto data = read_private(text);
  ASSERT_TRUE(data) << error_of(data);
  // Three different scalars show that each secret lands in its own field.
  EXPECT_EQ(data->aci.cred_holder_info.id_cred.id_cred_sec.expose(), sc(1));
  EXPECT_EQ(data->aci.prf_key.key.expose(), sc(2));
  EXPECT_EQ(data->randomness.randomness.expose(), sc(3));
  EXPECT_EQ(uc::crypto_common::json::to_pretty(to_json(*data)), text);
  EXPECT_EQ(uc::crypto_common::json::to_compact(to_json(*data)).substr(0, 8), R"({"aci":{)");
}

TEST(IdObjectUseDataText, BadPrivateDataNamesTheField) {
  const std::string two = scalar_hex(2);
  // Replaces the first occurrence of from in a fresh copy of the text. It must occur: otherwise
  // find returns npos and replace throws.
  auto with = [&](std::string from, std::string to) {
    auto text = use_data_text();
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // A misspelled "randomness" is reported as missing, not as unknown. The wrong-type case replaces
  // the quotes too, so that [] stands as a bare array.
  const Case cases[] = {
      {"scalar equal to the group order", with(two, group_order_hex),
       scalar_error(group_order_hex) + " at `aci.prfKey`"},
      {"short scalar", with(two, "0102"), "failed to fill whole buffer at `aci.prfKey`"},
      {"missing key", with(R"("randomness")", R"("randomnes")"), "missing field `randomness`"},
      {"wrong type", with("\"" + two + "\"", "[]"),
       "invalid type: sequence, expected A base 16 string. at `aci.prfKey`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(read_private(c.text)), c.error);
  }

  // The first prfKey name becomes a full member followed by the name again, so both members stay
  // on one line and the old value serves the second.
  auto repeated = with(R"("prfKey")", R"("prfKey": ")" + two + R"(", "prfKey")");
  auto strict = read_private(repeated);
  ASSERT_FALSE(strict);
  EXPECT_TRUE(strict.error().message.starts_with("duplicate field `prfKey` at line 6 column"))
      << strict.error().message;
  // The generic path keeps the last value instead.
  EXPECT_TRUE(IdObjectUseData::from_json(parse(repeated)));
}

TEST(AccountKeysJson, ThreeConstructionsAndSortedKeys) {
  // Indices 2 and 10 are in numeric order here but come out as "10", "2" in the JSON, where names
  // sort as text.
  CredentialData cred{{{KeyIndex{2}, key_pair(2)}, {KeyIndex{10}, key_pair(10)}}, SignatureThreshold{2}};
  EXPECT_EQ(cred.get_public_keys().keys.at(KeyIndex{10}), VerifyKey{key_pair(10).public_key()});
  EXPECT_EQ(cred.get_public_keys().threshold, SignatureThreshold{2});

  // The credential keeps its own threshold of 2, while the account around it, holding one
  // credential, gets threshold 1.
  auto at3 = to_json(AccountKeys::from_credential(CredentialIndex{3}, cred));
  auto text = uc::crypto_common::json::to_compact(at3);
  const std::string k2 = uc::crypto_common::json::to_compact(Json(key_pair(2).to_json()));
  const std::string k10 = uc::crypto_common::json::to_compact(Json(key_pair(10).to_json()));
  EXPECT_EQ(text, R"({"keys":{"3":{"keys":{"10":)" + k10 + R"(,"2":)" + k2 + R"(},"threshold":2}},"threshold":1})");
  EXPECT_TRUE(k2.starts_with(R"({"signKey":")"));

  // Without an index the credential is stored under index 0.
  auto at0 = AccountKeys::from_credential(cred);
  ASSERT_EQ(at0.keys.size(), 1u);
  EXPECT_EQ(at0.keys.begin()->first, CredentialIndex{0});
  EXPECT_EQ(at0.threshold, 1);

  InitialAccountData initial{cred.keys, SignatureThreshold{1}};
  // Initial account data takes the same place, index 0, and brings its own threshold of 1.
  auto from_initial = AccountKeys::from_initial(initial);
  EXPECT_EQ(from_initial.keys.at(CredentialIndex{0}).keys, cred.keys);
  EXPECT_EQ(from_initial.keys.at(CredentialIndex{0}).threshold, SignatureThreshold{1});
  EXPECT_EQ(initial.get_public_keys().keys.size(), 2u);
}

TEST(CommitmentsRandomnessJson, SortedKeysAndAttributesByName) {
  CommitmentsRandomness r{uc::curve_arithmetic::Value(sc(1)), uc::curve_arithmetic::Value(sc(2)), uc::curve_arithmetic::Value(sc(3)), uc::curve_arithmetic::Value(sc(4)), {}};
  r.attributes_rand.emplace(AttributeTag{0}, uc::curve_arithmetic::Value(sc(5)));
  r.attributes_rand.emplace(AttributeTag{20}, uc::curve_arithmetic::Value(sc(6)));
  Json j = to_json(r);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"attributesRand", "credCounterRand", "idCredSecRand",
                                            "maxAccountsRand", "prfRand"}));
  // Uppercase letters sort before lowercase ones as bytes, and tag 20 is written by number, so it
  // precedes tag 0 although its tag is higher.
  EXPECT_EQ(j["attributesRand"].begin().key(), "UNNAMED#20");
  EXPECT_EQ(j["idCredSecRand"], scalar_hex(1));
  auto back = CommitmentsRandomness::from_json(j);
  ASSERT_TRUE(back) << error_of(back);
  // The two values are compared by their compact text, which covers all the scalars at once.
  EXPECT_EQ(uc::crypto_common::json::to_compact(to_json(*back)), uc::crypto_common::json::to_compact(j));
}

TEST(IdRecoveryRequestJson, ProofIsAlways128HexDigits) {
  IdRecoveryRequest req{g1(4), 1700000000, {challenge(0), {uc::curve_arithmetic::Scalar::zero()}}};
  auto j = to_json(req);
  // A 32-byte challenge and a 32-byte scalar make 64 bytes, or 128 digits. With both zero, the
  // test shows that leading zeros are kept.
  EXPECT_EQ(j["proof"].get<std::string>(), std::string(128, '0'));
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"idCredPub", "timestamp", "proof"}));
  req.proof = {challenge(0xff), {sc(12345)}};
  EXPECT_EQ(to_json(req)["proof"].get<std::string>().size(), 128u);
  auto back = IdRecoveryRequest::from_json(Json(to_json(req)));
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, req);
}

// Gives the bytes 1, 2, 3 and so on, wrapping from 255 to 0. The position carries over between
// calls, so two new instances agree while a second draw from one instance continues where the
// first stopped.
class CountingRng final : public uc::curve_arithmetic::Rng {
 public:
  void fill(std::span<std::uint8_t> out) override {
    for (auto& b : out) b = next_++;
  }

 private:
  std::uint8_t next_ = 1;
};

TEST(IdCredentialsGenerate, DrawsFromTheGivenGenerator) {
  CountingRng a;
  CountingRng b;
  // x and y are first draws from equal generators and must match; z is the second draw from a and
  // must differ. A hidden source of randomness would break the first check, and a restart on each
  // call the second.
  auto x = IdCredentials::generate(a);
  auto y = IdCredentials::generate(b);
  auto z = IdCredentials::generate(a);
  EXPECT_EQ(x.id_cred_sec.expose(), y.id_cred_sec.expose());
  EXPECT_FALSE(x.id_cred_sec.expose() == z.id_cred_sec.expose());
  auto holder = CredentialHolderInfo::from_json(Json(to_json(CredentialHolderInfo{x})));
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->id_cred.id_cred_sec.expose(), x.id_cred_sec.expose());
}

}  // namespace
