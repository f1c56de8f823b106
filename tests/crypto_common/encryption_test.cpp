/*
 * Checks the Base64 codec and the password-encrypted container, against recorded vectors and by
 * round trips. A container goes from JSON text through parse and encrypted_data_from_json into a
 * struct, then through decrypt into a secret buffer, and back through encrypt_with, to_json and
 * to_compact. One JSON file in the test data directory supplies the known, failing and
 * reading-rule cases, each from its own section. Where output must be repeatable, the salt, IV and
 * count are passed in or the random source is a counter.
 */
#include "uc/crypto_common/encryption.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "uc/crypto_common/base64.hpp"

namespace {

using uc::crypto_common::json::Json;
using uc::crypto_common::encryption::Password;
using Bytes = std::vector<std::uint8_t>;

// A missing or malformed file makes value() throw, so the calling test fails at once rather than
// looping over nothing.
Json load(const std::string& name) {
  std::ifstream in(std::filesystem::path(UC_TEST_DATA_DIR) / name);
  std::stringstream ss;
  ss << in.rdbuf();
  return uc::crypto_common::json::parse(ss.str()).value();
}

Bytes unhex(const Json& v) { return uc::crypto_common::json::hex_decode(v.get<std::string>()).value(); }
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes plain(const uc::crypto_common::SecretBuffer& s) { return Bytes(s.expose().begin(), s.expose().end()); }

TEST(Base64, KnownTextsOfRfc4648) {
  struct Case {
    std::string_view plain, encoded;
  };
  for (auto c : std::vector<Case>{{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                                  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}}) {
    EXPECT_EQ(uc::crypto_common::base64_encode(bytes_of(c.plain)), c.encoded);
    EXPECT_EQ(uc::crypto_common::base64_decode(c.encoded), bytes_of(c.plain));
  }
  // The bits 11111011 11111111 split into 111110, 111111 and 1111 padded to 111100, that is 62, 63
  // and 60, so this short input reaches both symbols on which the standard and URL-safe alphabets
  // differ.
  EXPECT_EQ(uc::crypto_common::base64_encode(Bytes{0xfb, 0xff}), "+/8=");
  EXPECT_EQ(uc::crypto_common::base64_decode("+/8="), (Bytes{0xfb, 0xff}));
}

TEST(Base64, RejectsMalformedText) {
  struct Case {
    std::string_view text, error;
  };
  // Symbols are reported by their decimal byte value and offsets count from 0: the space in the
  // first text is 32 at offset 3. That text has 11 characters, so a bad symbol is named even when
  // the length is wrong too.
  for (auto c : std::vector<Case>{
           {"not base64!", "Invalid symbol 32, offset 3."},
           {"Zg", "Invalid input length."},     // padding is required
           {"Zm9", "Invalid input length."},
           {"Zg=A", "Invalid symbol 65, offset 3."},  // data after padding
           {"Z===", "Invalid padding."},
           {"Zh==", "Invalid last symbol 104, offset 1."},  // non-zero unused bits
           {"Zm9vYg-_", "Invalid symbol 45, offset 6."},     // the URL-safe alphabet is not accepted
       }) {
    auto r = uc::crypto_common::base64_decode(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(Encryption, KnownContainersDecryptAndReencryptByteForByte) {
  Json v = load("encrypted_container.json");
  for (const auto& c : v["containers"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    Password pw(c["password"].get<std::string>());
    auto d = uc::crypto_common::encryption::encrypted_data_from_json(c["container"]);
    ASSERT_TRUE(d) << uc::crypto_common::json::describe(d.error());
    EXPECT_EQ(d->cipher_text.size(), c["ciphertext_length"].get<std::size_t>());
    auto p = uc::crypto_common::encryption::decrypt(pw, *d);
    ASSERT_TRUE(p);
    EXPECT_EQ(plain(*p), unhex(c["plaintext_hex"]));

    // Encryption is deterministic once salt, IV and count are given, so reusing those of the
    // decoded container must give back the recorded text exactly, key order included.
    auto again = uc::crypto_common::encryption::encrypt_with(pw, unhex(c["plaintext_hex"]), d->metadata.salt,
                                              d->metadata.initialization_vector, d->metadata.iterations);
    EXPECT_EQ(uc::crypto_common::json::to_compact(uc::crypto_common::encryption::to_json(again)), c["container_compact_json"].get<std::string>());
  }
}

TEST(Encryption, DamagedContainersAndWrongPasswordsFail) {
  Json v = load("encrypted_container.json");
  for (const auto& c : v["decryption_failures"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    auto d = uc::crypto_common::encryption::encrypted_data_from_json(c["container"]);
    ASSERT_TRUE(d) << uc::crypto_common::json::describe(d.error());
    auto p = uc::crypto_common::encryption::decrypt(Password(c["password"].get<std::string>()), *d);
    ASSERT_FALSE(p);
    // A wrong password and damaged data give one and the same message, so the text does not tell
    // the caller which of them it was.
    EXPECT_EQ(p.error().message(), "Decryption error.");
  }
}

TEST(Encryption, ContainerReadingRules) {
  Json v = load("encrypted_container.json");
  for (const auto& c : v["json_reading"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    auto d = uc::crypto_common::encryption::encrypted_data_from_json(uc::crypto_common::json::parse(c["text"].get<std::string>()).value());
    // An entry with an expected plaintext must read and decrypt; one without must be refused while
    // reading, before a password is used.
    if (c.contains("expected_plaintext_hex")) {
      ASSERT_TRUE(d) << uc::crypto_common::json::describe(d.error());
      auto p = uc::crypto_common::encryption::decrypt(Password(c["password"].get<std::string>()), *d);
      ASSERT_TRUE(p);
      EXPECT_EQ(plain(*p), unhex(c["expected_plaintext_hex"]));
    } else {
      ASSERT_FALSE(d);
      if (c["error"] == "Data of incorrect length.") {
        EXPECT_EQ(uc::crypto_common::json::describe(d.error()), "Data of incorrect length. at `metadata.initializationVector`");
      }
    }
  }
}

TEST(Encryption, ReadingErrorTexts) {
  // Ends with the brace that closes metadata, so what a case adds after it belongs to the outer
  // object.
  const std::string meta_tail =
      R"("iterations":1,"salt":"","initializationVector":"AAAAAAAAAAAAAAAAAAAAAA=="})";
  struct Case {
    std::string text, error;
  };
  // The path after `at` leads to the faulty value and is left out when the fault is in the
  // outermost value. An object in place of the enum name is read as a variant with content, so the
  // inner 1 is reported, not the map.
  for (const auto& c : std::vector<Case>{
           {R"({"metadata":{"encryptionMethod":"AES-128","keyDerivationMethod":"PBKDF2WithHmacSHA256",)" + meta_tail + R"(,"cipherText":""})",
            "unknown variant `AES-128`, expected `AES-256` at `metadata.encryptionMethod`"},
           {R"({"metadata":{"encryptionMethod":{"AES-256":1},"keyDerivationMethod":"PBKDF2WithHmacSHA256",)" + meta_tail + R"(,"cipherText":""})",
            "invalid type: integer `1`, expected unit variant at `metadata.encryptionMethod`"},
           {R"({"metadata":{"encryptionMethod":"AES-256","keyDerivationMethod":7,)" + meta_tail + R"(,"cipherText":""})",
            "invalid type: integer `7`, expected enum KeyDerivationMethod at `metadata.keyDerivationMethod`"},
           {R"({"metadata":{"encryptionMethod":"AES-256","keyDerivationMethod":"PBKDF2WithHmacSHA256",)" + meta_tail + "}",
            "missing field `cipherText`"},
           {R"({"metadata":{"encryptionMethod":"AES-256","keyDerivationMethod":"PBKDF2WithHmacSHA256",)" + meta_tail + R"(,"cipherText":5})",
            "invalid type: integer `5`, expected a string at `cipherText`"},
           {R"({"metadata":{"encryptionMethod":"AES-256","keyDerivationMethod":"PBKDF2WithHmacSHA256","salt":""}, "cipherText":""})",
            "missing field `iterations` at `metadata`"},
           {R"(["x", ""])", "invalid type: string \"x\", expected struct EncryptionMetadata at `0`"},
           {"7", "invalid type: integer `7`, expected struct EncryptedData"},
       }) {
    auto d = uc::crypto_common::encryption::encrypted_data_from_json(uc::crypto_common::json::parse(c.text).value());
    ASSERT_FALSE(d) << c.text;
    EXPECT_EQ(uc::crypto_common::json::describe(d.error()), c.error);
  }
}

// A deterministic source for tests: a counter.
struct CountingRng {
  std::uint8_t next = 0;
  // The counter runs on between calls, and wraps to 0 after 255, so the values show in which order
  // and in what sizes the bytes were drawn.
  void fill(std::span<std::uint8_t> out) {
    for (auto& b : out) b = next++;
  }
};

TEST(Encryption, ContainerAlsoReadsInArrayForm) {
  // Fields are found by position here: the inner array is method, derivation, iterations, salt and
  // IV, the outer one metadata and cipher text.
  auto d = uc::crypto_common::encryption::encrypted_data_from_json(uc::crypto_common::json::parse(
      R"([["AES-256","PBKDF2WithHmacSHA256",100000,"ekkJyT24vtOFngDSizWpUQ==","GtUrz/oC4bq3Gp8w85yL8A=="],"qsDjtPGUvOCjJjWTVIFHcA=="])").value());
  ASSERT_TRUE(d) << uc::crypto_common::json::describe(d.error());
  EXPECT_EQ(d->metadata.iterations, 100000u);
  EXPECT_EQ(d->cipher_text.size(), 16u);
}

TEST(Encryption, RoundTripsAndPaddingLengths) {
  Password pw("pw");
  struct Case {
    std::size_t plain, cipher;
  };
  // Padding adds 1 to 16 bytes, so the cipher length is (n / 16 + 1) * 16: 15 bytes fill up to 16,
  // while 16 bytes need a whole further block.
  for (auto c : std::vector<Case>{{0, 16}, {15, 16}, {16, 32}, {17, 32}}) {
    Bytes m(c.plain, 0x61);
    // One PBKDF2 iteration keeps the test fast; the default count is checked below.
    auto d = uc::crypto_common::encryption::encrypt_with(pw, m, Bytes(16, 1), {}, 1);
    EXPECT_EQ(d.cipher_text.size(), c.cipher);
    auto p = uc::crypto_common::encryption::decrypt(pw, d);
    ASSERT_TRUE(p);
    EXPECT_EQ(plain(*p), m);
  }
}

TEST(Encryption, FreshContainersUseNewSaltAndIvAndTheDefaultCount) {
  Password pw("same password");
  Bytes m = bytes_of("{\"a\":1}");
  auto a = uc::crypto_common::encryption::encrypt(pw, m);
  auto b = uc::crypto_common::encryption::encrypt(pw, m);
  EXPECT_NE(a.metadata.salt, b.metadata.salt);
  EXPECT_NE(a.metadata.initialization_vector, b.metadata.initialization_vector);
  EXPECT_NE(a.cipher_text, b.cipher_text);
  auto written = uc::crypto_common::encryption::to_json(a);
  EXPECT_EQ(written["metadata"]["iterations"], 100000);
  EXPECT_EQ(uc::crypto_common::base64_decode(written["metadata"]["salt"].get<std::string>())->size(), 16u);
  // Round trip through the written JSON.
  auto back = uc::crypto_common::encryption::encrypted_data_from_json(uc::crypto_common::json::parse(uc::crypto_common::json::to_compact(written)).value());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, a);
  EXPECT_EQ(plain(uc::crypto_common::encryption::decrypt(pw, *back).value()), m);

  CountingRng rng;
  auto c = uc::crypto_common::encryption::encrypt(pw, m, rng);
  Bytes first16(16);
  for (std::size_t i = 0; i < 16; ++i) first16[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(c.metadata.salt, first16);  // salt drawn first, then the IV
  // The first IV byte continues the count at 16, so exactly 16 bytes were drawn before it.
  EXPECT_EQ(c.metadata.initialization_vector[0], 16);
}

TEST(Encryption, AlteredIterationCountDoesNotDecryptToThePlaintext) {
  Password pw("pw");
  Bytes m = bytes_of("secret keys");
  auto d = uc::crypto_common::encryption::encrypt_with(pw, m, Bytes(16, 7), {}, 2);
  d.metadata.iterations = 3;
  auto p = uc::crypto_common::encryption::decrypt(pw, d);
  // A wrong key usually breaks the padding, but can by chance leave one that looks valid, so
  // either a failure or different bytes are accepted.
  EXPECT_TRUE(!p || plain(*p) != m);
  d.metadata.iterations = 0;  // read as one iteration, not as two
  p = uc::crypto_common::encryption::decrypt(pw, d);
  EXPECT_TRUE(!p || plain(*p) != m);
  // Encryption must treat 0 as 1 as well: password, text, salt and IV are the same, so equal
  // cipher texts show that the count made no difference.
  auto zero = uc::crypto_common::encryption::encrypt_with(pw, m, Bytes(16, 7), {}, 0);
  auto one = uc::crypto_common::encryption::encrypt_with(pw, m, Bytes(16, 7), {}, 1);
  EXPECT_EQ(zero.cipher_text, one.cipher_text);
}

TEST(Encryption, KeyDerivationByDefinitionMatchesOpenSsl) {
  // Used for counts above 2^31 - 1, which cannot be run here; checked on small counts.
  for (std::uint32_t c : {1u, 2u, 5u}) {
    uc::crypto_common::Digest32 expected{};
    uc::crypto_common::pbkdf2_hmac_sha256(uc::crypto_common::as_bytes("password"), uc::crypto_common::as_bytes("salt"), c, expected);
    // A 32-byte output is a single PBKDF2 block with SHA-256, so the one-block function must equal
    // the whole output.
    EXPECT_EQ(uc::crypto_common::encryption::detail::pbkdf2_hmac_sha256_block(uc::crypto_common::as_bytes("password"), uc::crypto_common::as_bytes("salt"), c)
                  .expose(),
              expected);
  }
}

}  // namespace
