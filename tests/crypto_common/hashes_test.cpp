/*
 * Checks the hash, MAC and key derivation functions against known results, some read from one JSON
 * file and others written here as hex. A test driven by the file loads it again, turns hex fields
 * into bytes, calls the library and compares the result as hex text. The hex helpers are local, so
 * the library's own hex code has no part in the outcome. The last two tests cover random bytes,
 * wiping and comparison, which have no recorded vectors.
 */
#include "uc/crypto_common/hashes.hpp"
#include "uc/crypto_common/sha3.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// An ASSERT cannot be used in a function that returns a value, so a missing file is only recorded
// here; parse then throws on the unreadable stream and ends the test.
nlohmann::json load_vectors() {
  std::ifstream in(UC_TEST_DATA_DIR "/hashes_kdf.json");
  EXPECT_TRUE(in.good());
  return nlohmann::json::parse(in);
}

// Expects an even number of hex digits; the halved length would drop an odd last one.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return out;
}

// Digits come out in lower case, high nibble first (0xa5 gives "a5"), because the recorded values
// are compared as plain strings.
std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xf]);
  }
  return out;
}

std::vector<std::uint8_t> hex_field(const nlohmann::json& j, const char* key) {
  return from_hex(j[key].get<std::string>());
}

TEST(Sha3_256, MatchesFips202AndRateBoundaryVectors) {
  const auto v = load_vectors();
  for (const auto& c : v["sha3_256"]) {
    SCOPED_TRACE(c["source"].get<std::string>());
    std::vector<std::uint8_t> msg;
    // Some messages are recorded as one byte and a repeat count, the others as full hex.
    if (c.contains("message_repeat"))
      msg.assign(c["message_repeat"]["count"].get<std::size_t>(),
                 from_hex(c["message_repeat"]["byte_hex"].get<std::string>())[0]);
    else
      msg = hex_field(c, "message_hex");
    EXPECT_EQ(to_hex(uc::crypto_common::sha3_256(msg)), c["digest"]);
  }
  // The FIPS 202 padding, not the pre-standard Keccak one.
  EXPECT_EQ(to_hex(uc::crypto_common::sha3_256({})), v["sha3_vs_keccak"]["sha3_256"]);
  EXPECT_NE(to_hex(uc::crypto_common::sha3_256({})), v["sha3_vs_keccak"]["keccak256_NOT_this"]);
}

// A transcript forks: the copy and the original must each go on as if alone, and pieces must
// hash as the whole.
TEST(Sha3_256, StreamedInPiecesAndForkedMatchesOneShot) {
  const auto v = load_vectors();
  for (const auto& c : v["sha3_256"]) {
    if (!c.contains("message_hex")) continue;
    SCOPED_TRACE(c["source"].get<std::string>());
    const auto msg = hex_field(c, "message_hex");
    const std::span<const std::uint8_t> all(msg);
    // Halves are rounded down, so a message of one byte gives an empty head and an empty message
    // gives two empty pieces.
    const auto head = all.first(msg.size() / 2);
    const auto tail = all.subspan(msg.size() / 2);
    uc::crypto_common::Sha3_256 h;
    h.update(head);
    uc::crypto_common::Sha3_256 fork = h;
    // The original goes on before the fork is finished: if the copy shared state with it, the
    // fork's digest would take in the tail.
    h.update(tail);
    EXPECT_EQ(to_hex(std::move(fork).finish()), to_hex(uc::crypto_common::sha3_256(head)));
    EXPECT_EQ(to_hex(std::move(h).finish()), c["digest"]);
  }
}

TEST(Sha2, MatchesFips180AndPaddingBoundaryVectors) {
  const auto v = load_vectors();
  for (const auto& c : v["sha2"]) {
    SCOPED_TRACE(c["source"].get<std::string>());
    const auto msg = hex_field(c, "message_hex");
    EXPECT_EQ(to_hex(uc::crypto_common::sha256(msg)), c["sha256"]);
    EXPECT_EQ(to_hex(uc::crypto_common::sha512(msg)), c["sha512"]);
  }
  for (const auto& c : v["double_sha256"])
    EXPECT_EQ(to_hex(uc::crypto_common::sha256d(hex_field(c, "message_hex"))), c["sha256_sha256"]);
}

TEST(Hmac, MatchesRfc4231AndKeyLengthBoundaries) {
  // Keys of 0, 128 (one SHA-512 block) and 129 bytes (hashed first) are among the cases.
  const auto v = load_vectors();
  for (const auto& c : v["hmac_sha512"]) {
    SCOPED_TRACE(c["source"].get<std::string>());
    EXPECT_EQ(to_hex(uc::crypto_common::hmac_sha512(hex_field(c, "key"), hex_field(c, "data"))), c["mac"]);
  }
  for (const auto& c : v["hmac_sha256"]) {
    SCOPED_TRACE(c["source"].get<std::string>());
    EXPECT_EQ(to_hex(uc::crypto_common::hmac_sha256(hex_field(c, "key"), hex_field(c, "data"))), c["mac"]);
  }
}

TEST(Pbkdf2, HmacSha256MatchesRfc7914AndEdgeCases) {
  // Empty password, empty salt, non-ASCII bytes, 1 and 2 iterations, 64-byte output.
  const auto v = load_vectors();
  for (const auto& c : v["pbkdf2_hmac_sha256"]) {
    SCOPED_TRACE(c["source"].get<std::string>());
    // The size of the buffer is the only place where the wanted key length is given, so it must be
    // set before the call.
    std::vector<std::uint8_t> out(c["length"].get<std::size_t>());
    uc::crypto_common::pbkdf2_hmac_sha256(hex_field(c, "password_hex"), hex_field(c, "salt"),
                           c["iterations"].get<std::uint32_t>(), out);
    EXPECT_EQ(to_hex(out), c["key"]);
  }
}

TEST(Pbkdf2, HmacSha512EmptyInputsAndMultiBlockOutput) {
  // Computed with Python's hashlib: empty password and salt; 100 bytes span two SHA-512 blocks.
  std::array<std::uint8_t, 64> one{};
  uc::crypto_common::pbkdf2_hmac_sha512({}, {}, 1, one);
  EXPECT_EQ(to_hex(one),
            "6d2ecbbbfb2e6dcd7056faf9af6aa06eae594391db983279a6bf27e0eb2286143ab0c996f33ca4b667e945"
            "829ea693340f2831797324e5f31df18ed171d18c97");
  // 100 bytes are one full block of 64 and the first 36 bytes of a second, so cutting the last
  // block is covered too.
  std::array<std::uint8_t, 100> two{};
  uc::crypto_common::pbkdf2_hmac_sha512(uc::crypto_common::as_bytes("password"), uc::crypto_common::as_bytes("salt"), 2, two);
  EXPECT_EQ(to_hex(two),
            "e1d9c16aa681708a45f5c7c4e215ceb66e011a2e9f0040713f18aefdb866d53cf76cab2868a39b9f7840ed"
            "ce4fef5a82be67335c77a6068e04112754f27ccf4e473e311ad827b68945f4e2dddb204c78e40e249514"
            "1e411cd272d020640d673cd34aa29f");
}

TEST(Hkdf, Sha256MatchesRfc5869AndComputedCases) {
  const auto v = load_vectors();
  for (const auto& c : v["hkdf_sha256"]) {
    SCOPED_TRACE(c["source"].get<std::string>());
    const auto ikm = hex_field(c, "ikm"), salt = hex_field(c, "salt"), info = hex_field(c, "info");
    const auto prk = uc::crypto_common::hkdf_sha256_extract(salt, ikm);
    EXPECT_EQ(to_hex(prk), c["prk"]);
    std::vector<std::uint8_t> okm(c["length"].get<std::size_t>());
    uc::crypto_common::hkdf_sha256_expand(prk, info, okm);
    EXPECT_EQ(to_hex(okm), c["okm"]);
    // Cleared so that the one-shot call below cannot pass on bytes left by the two-step one.
    std::fill(okm.begin(), okm.end(), 0);
    uc::crypto_common::hkdf_sha256(salt, ikm, info, okm);
    EXPECT_EQ(to_hex(okm), c["okm"]);
  }
}

TEST(Hkdf, EmptyInputKeyMaterialIsValid) {
  // RFC 5869 allows a zero-length IKM: PRK = HMAC-SHA256(salt, ""). Values from Python's hmac.
  const auto salt = from_hex("19e2c7fa333318321eecc3728022c5e7b0fb3e3a11d6b5ce92b3c84f99dbe7a4");
  const auto prk = uc::crypto_common::hkdf_sha256_extract(salt, {});
  EXPECT_EQ(to_hex(prk), "cc16d0dc1a0bb693b3c8058dbee3c2bb18840b1f22e4d5eae8006d7910472d8e");
  // Extraction is HMAC keyed with the salt, so both calls must agree on the empty message.
  EXPECT_EQ(to_hex(uc::crypto_common::hmac_sha256(salt, {})), to_hex(prk));
  std::array<std::uint8_t, 32> okm{};
  uc::crypto_common::hkdf_sha256_expand(prk, {}, okm);
  EXPECT_EQ(to_hex(okm), "635c22504c88659421993090beb5ef83387b1914b5af4294ca875fec3d82cb92");
  // Empty salt and empty IKM together: the salt becomes 32 zero bytes.
  std::array<std::uint8_t, 42> both{};
  // 42 bytes need two 32-byte HMAC blocks, the second cut to 10.
  uc::crypto_common::hkdf_sha256({}, {}, {}, both);
  EXPECT_EQ(to_hex(both),
            "eb70f01dede9afafa449eee1b1286504e1f62388b3f7dd4f956697b0e828fe181e59c2ec0fe6e7e7ac26");
  EXPECT_EQ(to_hex(uc::crypto_common::hkdf_sha256_extract({}, {})),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(RandomBytes, FillsTheWholeBuffer) {
  // Two 64-byte draws are equal, or a draw is all zero, with probability 2^-512.
  std::array<std::uint8_t, 64> a{}, b{};
  uc::crypto_common::random_bytes(a);
  uc::crypto_common::random_bytes(b);
  EXPECT_NE(a, b);
  EXPECT_NE(a, (std::array<std::uint8_t, 64>{}));
  // An empty buffer must be accepted as a request for nothing.
  uc::crypto_common::random_bytes({});
}

TEST(SecureWipe, ZeroesAndComparesInConstantTime) {
  std::array<std::uint8_t, 16> s{};
  s.fill(0xab);
  uc::crypto_common::wipe(s.data(), s.size());
  EXPECT_EQ(s, (std::array<std::uint8_t, 16>{}));
  // A null pointer is allowed as long as the length is 0, which is what an empty vector's data()
  // may give.
  uc::crypto_common::wipe(nullptr, 0);
  // x and y differ in their last byte alone, so a comparison that stopped early would be caught.
  const std::array<std::uint8_t, 3> x{1, 2, 3}, y{1, 2, 4};
  EXPECT_TRUE(uc::crypto_common::constant_time_equal(x, x));
  EXPECT_FALSE(uc::crypto_common::constant_time_equal(x, y));
  // A shorter span is unequal even though it matches the start of x.
  EXPECT_FALSE(uc::crypto_common::constant_time_equal(x, std::span<const std::uint8_t>(x).first(2)));
  EXPECT_TRUE(uc::crypto_common::constant_time_equal({}, {}));
}

}  // namespace
