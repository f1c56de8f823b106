// Damaged inputs of every decoder here give an error or a value, never a crash or an
// out-of-bounds read (run under AddressSanitizer and UndefinedBehaviorSanitizer as well).
#include <gtest/gtest.h>

#include <random>

#include "uc/crypto_common/account_keys.hpp"
#include "uc/crypto_common/base64.hpp"
#include "uc/crypto_common/encryption.hpp"
#include "uc/crypto_common/json.hpp"

namespace {

using uc::crypto_common::json::Json;
using Bytes = std::vector<std::uint8_t>;

// Applies one to four random edits: overwrite, delete, insert or cut off. The text comes in by
// value, so each call starts from the caller's undamaged original, while rng comes by reference,
// so successive calls give different damage and a fixed seed repeats the run.
std::string mutate(std::string s, std::mt19937& rng) {
  std::uniform_int_distribution<int> op(0, 3);
  std::uniform_int_distribution<int> byte(0, 255);
  int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    // An empty string has no index to draw and a modulo by zero is undefined, so the position
    // becomes 0, the one place where an insert still works.
    std::size_t at = s.empty() ? 0 : rng() % s.size();
    switch (op(rng)) {
      case 0:
        if (!s.empty()) s[at] = static_cast<char>(byte(rng));
        break;
      case 1:
        if (!s.empty()) s.erase(at, 1 + rng() % 8);
        break;
      case 2: s.insert(at, 1, static_cast<char>(byte(rng))); break;
      // Truncation can empty the string (position 0), which is why the edits after it test for
      // emptiness before they overwrite or erase.
      default: s.resize(at); break;
    }
  }
  return s;
}

TEST(DecoderRobustness, MutatedContainerTexts) {
  const std::string good =
      R"({"metadata":{"encryptionMethod":"AES-256","keyDerivationMethod":"PBKDF2WithHmacSHA256","iterations":1,)"
      R"("salt":"ekkJyT24vtOFngDSizWpUQ==","initializationVector":"GtUrz/oC4bq3Gp8w85yL8A=="},"cipherText":"qsDjtPGUvOCjJjWTVIFHcA=="})";
  std::mt19937 rng(1);
  for (int i = 0; i < 3000; ++i) {
    std::string t = mutate(good, rng);
    auto j = uc::crypto_common::json::parse_strict(t);
    if (!j) continue;
    auto d = uc::crypto_common::encryption::encrypted_data_from_json(*j);
    // Damage can add digits to the count, so that 1 becomes 91 for example, and each iteration
    // costs time; counts above 16 are read but not decrypted.
    if (d && d->metadata.iterations <= 16) (void)uc::crypto_common::encryption::decrypt(uc::crypto_common::encryption::Password("p"), *d);
  }
}

TEST(DecoderRobustness, MutatedKeyRecords) {
  const std::string key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
  const std::string good = R"({"keys":{"0":{"schemeId":"Ed25519","verifyKey":")" + key + R"("},"7":")" + key + R"("},"threshold":2})";
  std::mt19937 rng(2);
  for (int i = 0; i < 3000; ++i) {
    auto j = uc::crypto_common::json::parse(mutate(good, rng));
    if (j) (void)uc::crypto_common::CredentialPublicKeys::from_json(*j);
  }
  // The undamaged record must decode, since value() throws otherwise; its binary form seeds the
  // second loop.
  auto keys = uc::crypto_common::CredentialPublicKeys::from_json(Json::parse(good)).value();
  Bytes bin = uc::crypto_common::to_bytes(keys);
  for (int i = 0; i < 3000; ++i) {
    std::string s(bin.begin(), bin.end());
    s = mutate(s, rng);
    Bytes b(s.begin(), s.end());
    (void)uc::crypto_common::from_bytes<uc::crypto_common::CredentialPublicKeys>(b);
    (void)uc::crypto_common::from_bytes<uc::crypto_common::AccountOwnershipProof>(b);
    (void)uc::crypto_common::from_bytes<uc::crypto_common::VerifyKey>(b);
  }
}

TEST(DecoderRobustness, RandomTextsForHexAndBase64) {
  std::mt19937 rng(3);
  for (int i = 0; i < 5000; ++i) {
    // Lengths run from 0 to 23, so empty and odd-length texts are covered.
    std::string s(rng() % 24, '\0');
    for (auto& c : s) c = static_cast<char>(rng() % 256);
    (void)uc::crypto_common::json::hex_decode(s);
    (void)uc::crypto_common::base64_decode(s);
    (void)uc::crypto_common::json::parse(s);
    (void)uc::crypto_common::json::parse_strict(s);
  }
}

}  // namespace
