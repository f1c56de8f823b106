/*
 * Checks how Ed25519 keys, signatures and the account key records built from them are turned into
 * bytes and JSON and read back, and which inputs are refused with which message. The test data
 * starts as hex text: unhex decodes it, arr fixes its length and pk makes a checked public key
 * from it, while load reads the vector file for the signature tests. Binary tests look at single
 * bytes at computed offsets, and some then change those bytes to provoke a refusal. Error texts
 * are compared exactly, so a new wording in the library shows up here.
 */
#include "uc/crypto_common/account_keys.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using uc::crypto_common::json::Json;
using Bytes = std::vector<std::uint8_t>;

// Reads the whole file and unwraps the parse result at once. A file that cannot be opened leaves
// the text empty, so the trouble appears at the parse and not at the opening.
Json load(const std::string& name) {
  std::ifstream in(std::filesystem::path(UC_TEST_DATA_DIR) / name);
  std::stringstream ss;
  ss << in.rdbuf();
  return uc::crypto_common::json::parse(ss.str()).value();
}

Bytes unhex(std::string_view s) { return uc::crypto_common::json::hex_decode(s).value(); }

// Decodes hex text that must give exactly N bytes. A wrong length is reported with EXPECT_EQ
// because ASSERT_EQ cannot be used in a function that returns a value. The copy therefore stops at
// the shorter length, and bytes that were not filled stay zero.
template <std::size_t N>
std::array<std::uint8_t, N> arr(std::string_view hex) {
  auto b = unhex(hex);
  std::array<std::uint8_t, N> a{};
  EXPECT_EQ(b.size(), N);
  std::copy_n(b.begin(), std::min(N, b.size()), a.begin());
  return a;
}

// 64 hex digits for a 32-byte key. It must stay a valid point encoding, since pk unwraps the
// result of the strict check directly.
const std::string key_hex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

uc::crypto_common::Ed25519PublicKey pk(std::string_view hex) { return uc::crypto_common::Ed25519PublicKey::from_bytes(arr<32>(hex)).value(); }

// Ed25519 signatures are deterministic, so the same secret and message must give exactly the
// listed bytes, not just some signature that verifies.
TEST(Ed25519, SignVectorsOfRfc8032) {
  Json v = load("ed25519.json");
  for (const auto& c : v["sign_vectors"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    auto kp = uc::crypto_common::KeyPair::from_secret(uc::crypto_common::Ed25519SecretKey(arr<32>(c["secret_key"].get<std::string>())));
    EXPECT_EQ(uc::crypto_common::json::hex_encode(kp.public_key().bytes()), c["public_key"].get<std::string>());
    Bytes msg = unhex(c["message"].get<std::string>());
    auto sig = kp.sign(msg);
    EXPECT_EQ(uc::crypto_common::json::hex_encode(sig.bytes), c["signature"].get<std::string>());
    EXPECT_TRUE(uc::crypto_common::ed25519_verify(kp.public_key(), msg, sig));
    // One more byte makes it a different message, even if the original was empty, so the same
    // signature must no longer verify.
    msg.push_back(0);
    EXPECT_FALSE(uc::crypto_common::ed25519_verify(kp.public_key(), msg, sig));
  }
}

// Each encoding takes two routes, the recovery of x in detail and the public from_bytes, and both
// must accept or refuse it together.
TEST(Ed25519, StrictDecompressionVectors) {
  Json v = load("ed25519.json");
  for (const auto& c : v["decompression"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    auto bytes = arr<32>(c["hex"].get<std::string>());
    auto x = uc::crypto_common::detail::ed25519_decompress_x(bytes);
    auto key = uc::crypto_common::from_bytes<uc::crypto_common::Ed25519PublicKey>(bytes);
    if (c["rfc8032_valid"].get<bool>()) {
      ASSERT_TRUE(x);
      EXPECT_EQ(uc::crypto_common::json::hex_encode(*x), c["x_hex"].get<std::string>());
      ASSERT_TRUE(key);
      EXPECT_EQ(uc::crypto_common::to_bytes(*key), Bytes(bytes.begin(), bytes.end()));  // input bytes kept
    } else {
      EXPECT_FALSE(x);
      ASSERT_FALSE(key);
      EXPECT_EQ(key.error().message, "signature error");
    }
  }
}

// 31 and 63 bytes are each one short of the fixed sizes of 32 and 64, so reading fails on the
// length alone.
TEST(Ed25519, ShortInputFailsToFillBuffer) {
  Bytes b(31, 0);
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::Ed25519PublicKey>(b).error().message, "failed to fill whole buffer");
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::Ed25519Signature>(Bytes(63, 0)).error().message, "failed to fill whole buffer");
  Bytes sig(64, 0xff);
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::Ed25519Signature>(sig)->bytes[63], 0xff);  // no other check
}

// Gives 1, 2, 3 and so on, continuing from one call to the next, so a test can predict each byte.
// After 255 the counter wraps to 0.
struct CountingRng {
  std::uint8_t next = 1;
  void fill(std::span<std::uint8_t> out) {
    for (auto& b : out) b = next++;
  }
};

TEST(KeyPair, GeneratedPairsDifferAndTheirJsonMatchesTheDerivedKey) {
  // Adapts random_bytes to the fill member that KeyPair::generate expects of its generator.
  struct System {
    void fill(std::span<std::uint8_t> out) { uc::crypto_common::random_bytes(out); }
  } rng;
  auto a = uc::crypto_common::KeyPair::generate(rng);
  auto b = uc::crypto_common::KeyPair::generate(rng);
  EXPECT_NE(a.public_key(), b.public_key());
  EXPECT_FALSE(a.secret() == b.secret());

  Json j = a.to_json();  // the generic tree, as the account-key files are written
  // Position 0 means that the text begins with this key. The generic tree sorts its keys, and
  // "signKey" comes before "verifyKey".
  EXPECT_EQ(uc::crypto_common::json::to_compact(j).find("{\"signKey\""), 0u);
  auto secret = arr<32>(j["signKey"].get<std::string>());
  // The public key is derived again from the written secret, so the two fields must belong
  // together and not merely be well formed.
  EXPECT_EQ(j["verifyKey"], uc::crypto_common::json::hex_encode(uc::crypto_common::ed25519_public_key(uc::crypto_common::Ed25519SecretKey(secret)).bytes()));

  CountingRng counting;
  auto c = uc::crypto_common::KeyPair::generate(counting);
  // A fresh counter fills the 32 secret bytes with 1 to 32, so the secret is the generator's
  // output, in order and unchanged.
  EXPECT_EQ(c.secret().expose()[0], 1);
  EXPECT_EQ(c.secret().expose()[31], 32);
}

// Reading takes either the object with the scheme or the bare hex string; writing gives the object
// form.
TEST(VerifyKey, BothJsonFormsReadTheSameKey) {
  auto from_object = uc::crypto_common::VerifyKey::from_json(Json::parse(R"({"schemeId": "Ed25519", "verifyKey": ")" + key_hex + "\"}"));
  auto from_string = uc::crypto_common::VerifyKey::from_json(Json(key_hex));
  ASSERT_TRUE(from_object);
  ASSERT_TRUE(from_string);
  EXPECT_EQ(*from_object, *from_string);
  EXPECT_EQ(uc::crypto_common::json::to_compact(from_object->to_json()),
            R"({"schemeId":"Ed25519","verifyKey":")" + key_hex + "\"}");
  // Keys that sort before "verifyKey" are skipped.
  EXPECT_TRUE(uc::crypto_common::VerifyKey::from_json(
      Json::parse(R"({"other": "x", "schemeId": "Ed25519", "verifyKey": ")" + key_hex + "\"}")));
}

TEST(VerifyKey, JsonReadingErrors) {
  struct Case {
    std::string text, error;
  };
  const std::string k = "\"" + key_hex + "\"";
  // Members are visited in sorted order, which decides the error. "a" comes before "schemeId" and
  // fails because its value is not a string, while "z" comes after both expected keys and is
  // refused as a third member. A bare string is decoded as hex first: "abc" has an odd number of
  // digits, and "00" gives one byte instead of 32.
  for (const auto& c : std::vector<Case>{
           {R"({"schemeId": "ed25519", "verifyKey": )" + k + "}", "Unknown signature scheme type ed25519 at `schemeId`"},
           {R"({"verifyKey": )" + k + "}", "At least the two keys 'schemeId' and 'verifyKey' are expected."},
           {R"({"schemeId": "Ed25519"})", "At least the two keys 'schemeId' and 'verifyKey' are expected."},
           {R"({"schemeId": 0, "verifyKey": )" + k + "}", "invalid type: integer `0`, expected a string at `schemeId`"},
           {R"({"a": 1, "schemeId": "Ed25519", "verifyKey": )" + k + "}", "invalid type: integer `1`, expected a string at `a`"},
           {R"({"schemeId": "Ed25519", "verifyKey": )" + k + R"(, "z": 1})", "invalid length 3, expected fewer elements in map"},
           {R"({"schemeId": "Ed25519", "verifyKey": "0200000000000000000000000000000000000000000000000000000000000000"})",
            "signature error at `verifyKey`"},
           {R"("abc")", "Odd number of digits"},
           {R"("00")", "failed to fill whole buffer"},
           {"5", "invalid type: integer `5`, expected Either a string or a map with verification key."},
           {"[]", "invalid type: sequence, expected Either a string or a map with verification key."},
       }) {
    auto r = uc::crypto_common::VerifyKey::from_json(Json::parse(c.text));
    ASSERT_FALSE(r) << c.text;
    // describe adds the path, as in "at `schemeId`", when the error belongs to a field; errors
    // about the whole value have none.
    EXPECT_EQ(uc::crypto_common::json::describe(r.error()), c.error);
  }
}

// One scheme byte, 0 for Ed25519, and the 32 key bytes make 33.
TEST(VerifyKey, BinaryFormHasTheSchemeByte) {
  uc::crypto_common::VerifyKey vk{pk(key_hex)};
  Bytes b = uc::crypto_common::to_bytes(vk);
  ASSERT_EQ(b.size(), 33u);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::VerifyKey>(b), vk);
  // The key bytes stay valid, so the refusal can only come from the scheme byte.
  b[0] = 1;
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::VerifyKey>(b).error().message, "Unknown signature scheme type 1");
}

// Whole numbers outside 1 to 255 are range errors. A fraction or a string is a type error, even
// "1", whose number would be in range. The binary form refuses 0 with the same message as JSON.
TEST(SignatureThreshold, JsonRange) {
  struct Case {
    std::string text, error;
  };
  for (const auto& c : std::vector<Case>{
           {"0", "Signature threshold out of range 0"},
           {"256", "Signature threshold out of range 256"},
           {"-1", "Signature threshold out of range -1"},
           {"1.5", "invalid type: floating point `1.5`, expected A non-zero u8."},
           {"\"1\"", "invalid type: string \"1\", expected A non-zero u8."},
       }) {
    auto r = uc::crypto_common::SignatureThreshold::from_json(Json::parse(c.text));
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error);
  }
  EXPECT_EQ(uc::crypto_common::SignatureThreshold::from_json(Json(1))->value, 1);
  EXPECT_EQ(uc::crypto_common::SignatureThreshold::from_json(Json(255))->value, 255);
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::SignatureThreshold>(Bytes{0}).error().message, "Signature threshold out of range 0");
}

TEST(CredentialPublicKeys, BinaryFormOfOneKey) {
  uc::crypto_common::CredentialPublicKeys keys{{{uc::crypto_common::KeyIndex{0}, uc::crypto_common::VerifyKey{pk(key_hex)}}}, uc::crypto_common::SignatureThreshold{1}};
  // The count 1, the index 0 and the scheme 0 come first; the 32 key bytes and the threshold 1
  // follow, 36 bytes in all.
  Bytes expected{0x01, 0x00, 0x00};
  auto kb = unhex(key_hex);
  expected.insert(expected.end(), kb.begin(), kb.end());
  expected.push_back(0x01);
  EXPECT_EQ(uc::crypto_common::to_bytes(keys), expected);
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::CredentialPublicKeys>(expected), keys);
}

TEST(CredentialPublicKeys, IndicesAreNumericInBinaryAndTextualInGenericJson) {
  uc::crypto_common::VerifyKey vk{pk(key_hex)};
  // Index 10 is given before 2, so the numeric order found below comes from the record and not
  // from the order of input.
  uc::crypto_common::CredentialPublicKeys keys{{{uc::crypto_common::KeyIndex{10}, vk}, {uc::crypto_common::KeyIndex{2}, vk}}, uc::crypto_common::SignatureThreshold{2}};
  Bytes b = uc::crypto_common::to_bytes(keys);
  EXPECT_EQ(b[1], 2);
  // An entry takes 34 bytes, one for the index and 33 for the key with its scheme, so after the
  // count byte the second index stands at 1 + 34 = 35.
  EXPECT_EQ(b[1 + 34], 10);
  auto ordered = uc::crypto_common::json::to_compact(keys.to_json());
  EXPECT_LT(ordered.find("\"2\""), ordered.find("\"10\""));  // record writer: numeric order
  auto generic = uc::crypto_common::json::to_compact(Json(keys.to_json()));
  EXPECT_LT(generic.find("\"10\""), generic.find("\"2\""));  // generic tree: text order
  // The order of the texts does not matter for reading: the indices become numbers again and the
  // record is the same.
  auto back = uc::crypto_common::CredentialPublicKeys::from_json(Json::parse(generic));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, keys);
}

TEST(CredentialPublicKeys, JsonReadingErrors) {
  const std::string k = "\"" + key_hex + "\"";
  struct Case {
    std::string text, error;
  };
  // The path names the entry as well as the field, as in `keys.256`, where the index is one above
  // the largest u8. A missing field is reported without a path. The array form needs both
  // elements, the keys and then the threshold, so an array of one is too short.
  for (const auto& c : std::vector<Case>{
           {R"({"keys": {"x": )" + k + R"(}, "threshold": 1})",
            "invalid value: string \"x\", expected u8 at `keys.x`"},
           {R"({"keys": {"256": )" + k + R"(}, "threshold": 1})",
            "invalid value: string \"256\", expected u8 at `keys.256`"},
           {R"([{"0": )" + k + "}]", "invalid length 1, expected struct CredentialPublicKeys with 2 elements"},
           {R"({"keys": {"0": 7}, "threshold": 1})",
            "invalid type: integer `7`, expected Either a string or a map with verification key. at `keys.0`"},
           {R"({"keys": {"0": )" + k + R"(}, "threshold": 0})", "Signature threshold out of range 0 at `threshold`"},
           {R"({"keys": {"0": )" + k + "}}", "missing field `threshold`"},
           {R"({"threshold": 1})", "missing field `keys`"},
       }) {
    auto r = uc::crypto_common::CredentialPublicKeys::from_json(Json::parse(c.text));
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(uc::crypto_common::json::describe(r.error()), c.error);
  }
  // The array form of the record.
  auto arr_form = uc::crypto_common::CredentialPublicKeys::from_json(Json::parse(R"([{"0": )" + k + R"(}, 1])"));
  ASSERT_TRUE(arr_form);
  EXPECT_EQ(arr_form->keys.size(), 1u);
  // The threshold is not compared with the number of keys here.
  EXPECT_TRUE(uc::crypto_common::CredentialPublicKeys::from_json(Json::parse(R"({"keys": {"0": )" + k + R"(}, "threshold": 3})")));
}

// The keys are counted in one byte when encoded: 255 keys read and encode, 256 (every
// possible index) are refused while reading, naming the field, instead of failing the
// count-width check once the credential is encoded.
TEST(CredentialPublicKeys, JsonKeyCountFitsTheBinaryCountWidth) {
  const Json vk = key_hex;
  // Uses the indices 0 to n - 1. Even with n = 256 each index is a valid u8, so only their number
  // can be the reason for a refusal.
  auto keys_json = [&](unsigned n) {
    Json ks = Json::object();
    for (unsigned i = 0; i < n; ++i) ks[std::to_string(i)] = vk;
    return Json{{"keys", ks}, {"threshold", 1}};
  };
  auto most = uc::crypto_common::CredentialPublicKeys::from_json(keys_json(255));
  ASSERT_TRUE(most) << uc::crypto_common::json::describe(most.error());
  EXPECT_EQ(most->keys.size(), 255u);
  Bytes b = uc::crypto_common::to_bytes(*most);
  // The count byte is at its maximum; 256 would wrap to 0 in one byte.
  EXPECT_EQ(b[0], 255);
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::CredentialPublicKeys>(b), *most);

  auto all = uc::crypto_common::CredentialPublicKeys::from_json(keys_json(256));
  ASSERT_FALSE(all);
  EXPECT_EQ(uc::crypto_common::json::describe(all.error()), "Too many credential keys: at most 255 can be given. at `keys`");

  // Texts naming the same index count once.
  Json same = keys_json(255);
  // "0254" reads as 254, which is already there as "254". The object has 256 members but only 255
  // different indices, so it is accepted.
  same["keys"]["0254"] = vk;
  EXPECT_TRUE(uc::crypto_common::CredentialPublicKeys::from_json(same));
}

TEST(AccountOwnershipProof, BinaryRules) {
  uc::crypto_common::Ed25519Signature s1, s2;
  s1.bytes.fill(1);
  s2.bytes.fill(2);
  uc::crypto_common::AccountOwnershipProof p{{{uc::crypto_common::KeyIndex{3}, s2}, {uc::crypto_common::KeyIndex{1}, s1}}};
  Bytes b = uc::crypto_common::to_bytes(p);
  // An entry is an index byte and a 64-byte signature, 65 bytes together, so after the count byte
  // the indices stand at 1 and 1 + 65 = 66. Index 3 was given first but is written second.
  ASSERT_EQ(b.size(), 1u + 2 * 65);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[66], 3);
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::AccountOwnershipProof>(b), p);

  // A count of zero is refused by itself, so a proof without signatures cannot be read.
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::AccountOwnershipProof>(Bytes{0}).error().message, "Need at least one proof.");
  Bytes swapped = b;
  // Only the index bytes change places, giving 3 before 1; the reader refuses this instead of
  // sorting the entries.
  std::swap(swapped[1], swapped[66]);
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::AccountOwnershipProof>(swapped).error().message, "Keys not in order.");
  Bytes repeated = b;
  // The indices are now 1 and 1. They must rise strictly, so a duplicate gets the same message as
  // a wrong order.
  repeated[66] = 1;
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::AccountOwnershipProof>(repeated).error().message, "Keys not in order.");
  // The second signature is left with 63 of its 64 bytes.
  b.pop_back();
  EXPECT_EQ(uc::crypto_common::from_bytes<uc::crypto_common::AccountOwnershipProof>(b).error().message, "failed to fill whole buffer");
}

TEST(Indices, DecimalKeyTexts) {
  EXPECT_EQ(uc::crypto_common::read_u8_key("0"), std::uint8_t{0});
  EXPECT_EQ(uc::crypto_common::read_u8_key("255"), std::uint8_t{255});
  EXPECT_EQ(uc::crypto_common::read_u8_key("007"), std::uint8_t{7});
  // Only digits are taken, at least one of them, with no sign, space or letter, and the value must
  // not exceed 255. Leading zeros are allowed, which is why several texts can name one index.
  for (auto bad : {"", "-1", "+1", "1a", " 1", "256", "1000"}) EXPECT_FALSE(uc::crypto_common::read_u8_key(bad)) << bad;
  EXPECT_EQ(uc::crypto_common::KeyIndex{7}.to_string(), "7");
  EXPECT_EQ(uc::crypto_common::to_bytes(uc::crypto_common::CredentialIndex{9}), Bytes{9});
}

}  // namespace
