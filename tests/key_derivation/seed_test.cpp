/*
 * Checks how a phrase and an optional passphrase become a 64-byte seed through PBKDF2 with
 * HMAC-SHA-512. Recorded vectors cover the results, and direct calls to the PBKDF2 function show
 * how the salt is put together. The text is used byte for byte, so callers must pass the phrase
 * with exactly the spacing and case it was created with.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "uc/crypto_common/hashes.hpp"
#include "uc/key_derivation/key_derivation.hpp"
#include "vector_file.hpp"

namespace {

namespace key_derivation = uc::key_derivation;

using uc::test::from_hex;
using uc::test::load_vectors;
using uc::test::to_hex;

TEST(WordsToSeed, ReproducesTheBip39VectorsWithBothPassphrases) {
  const auto v = load_vectors("bip39.json");
  ASSERT_EQ(v["vectors"].size(), 24u);
  for (const auto& c : v["vectors"]) {
    const std::string phrase = c["mnemonic"];
    SCOPED_TRACE(phrase);
    const auto empty = key_derivation::words_to_seed(phrase);
    ASSERT_EQ(empty.size(), 64u);
    EXPECT_EQ(to_hex(empty.expose()), c["seed_passphrase_empty"]);
    // An explicit empty passphrase must equal the form without one.
    EXPECT_EQ(to_hex(key_derivation::words_to_seed_with_passphrase(phrase, "").expose()),
              c["seed_passphrase_empty"]);
    EXPECT_EQ(to_hex(key_derivation::words_to_seed_with_passphrase(phrase, "TREZOR").expose()),
              c["seed_passphrase_TREZOR"]);
  }
}

TEST(WordsToSeed, UsesThePhraseBytesAsGiven) {
  // Trailing space, doubled space and capitals each give another seed: nothing is normalised.
  const auto v = load_vectors("bip39.json");
  std::vector<std::string> seeds;
  for (const auto& c : v["seed_text_not_normalised"]) {
    const std::string text = c["text"];
    SCOPED_TRACE(text);
    const std::string passphrase = c["passphrase"];
    seeds.push_back(
        to_hex(key_derivation::words_to_seed_with_passphrase(text, passphrase).expose()));
    EXPECT_EQ(seeds.back(), c["seed"]);
  }
  // Fixes the number of seeds, so the six pairwise comparisons below cannot silently shrink to
  // none.
  ASSERT_EQ(seeds.size(), 4u);
  for (std::size_t a = 0; a < seeds.size(); ++a)
    for (std::size_t b = a + 1; b < seeds.size(); ++b) EXPECT_NE(seeds[a], seeds[b]);
}

TEST(WordsToSeed, EmptyPassphraseMeansTheBareSaltMnemonic) {
  // PBKDF2 directly with salt "mnemonic": the passphrase adds no separator of its own.
  const std::string phrase =
      "legal winner thank year wave sausage worth useful legal winner thank yellow";
  std::array<std::uint8_t, 64> expected{};
  // The arguments are password, salt, 2048 iterations and the output buffer, whose size sets the
  // length.
  uc::crypto_common::pbkdf2_hmac_sha512(uc::crypto_common::as_bytes(phrase), uc::crypto_common::as_bytes("mnemonic"), 2048, expected);
  EXPECT_EQ(to_hex(key_derivation::words_to_seed(phrase).expose()), to_hex(expected));
  // A passphrase is appended to the salt as is.
  uc::crypto_common::pbkdf2_hmac_sha512(uc::crypto_common::as_bytes(phrase), uc::crypto_common::as_bytes("mnemonic pass"), 2048, expected);
  // The leading space belongs to the passphrase: "mnemonic" followed by " pass" is the salt used
  // above.
  EXPECT_EQ(to_hex(key_derivation::words_to_seed_with_passphrase(phrase, " pass").expose()),
            to_hex(expected));
}

}  // namespace
