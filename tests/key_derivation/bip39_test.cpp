/*
 * Checks the BIP-39 word list, the encoding of entropy as a phrase, phrase verification and
 * re-randomization, against recorded vectors and hand-built edge cases. Entropy goes through
 * bytes_to_bip39 with the word list, and valid results go back through verify_bip39 with the
 * word-to-index map, so list and map must agree on positions. Tests fetch the list and map for
 * themselves, so one of them can alter its list without affecting the others.
 */
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "uc/client_server_helpers/bip39.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "vector_file.hpp"

namespace {

using uc::test::from_hex;
using uc::test::load_vectors;
using uc::test::split_words;
using uc::test::to_hex;

// Puts one space between words and none at either end, which is how the vector file writes a
// mnemonic; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

TEST(Bip39WordList, IsThePublishedEnglishList) {
  const auto words = uc::client_server_helpers::bip39_words();
  ASSERT_EQ(words.size(), 2048u);
  std::string text;
  // The digest depends on order and on the final newline, so a changed, missing or swapped word
  // alters it.
  for (const auto& w : words) text += w + "\n";
  EXPECT_EQ(to_hex(uc::crypto_common::sha256(uc::crypto_common::as_bytes(text))),
            "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
  const auto v = load_vectors("bip39.json");
  EXPECT_EQ(v["wordlist"]["sha256_of_words_one_per_line_with_final_newline"],
            "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
  for (const auto& s : v["wordlist"]["samples"])
    EXPECT_EQ(words.at(s["index"].get<std::size_t>()), s["word"].get<std::string>());
}

TEST(Bip39WordList, MapIndexesEveryWordByPosition) {
  const auto words = uc::client_server_helpers::bip39_words();
  const auto map = uc::client_server_helpers::bip39_map();
  ASSERT_EQ(map.size(), 2048u);
  // With 2048 entries and words[i] mapping back to i, the map is the exact inverse of the list and
  // no word can occur twice.
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(map.at(words[i]), i);
  EXPECT_FALSE(map.contains("Abandon"));
  EXPECT_FALSE(map.contains(""));
}

TEST(BytesToBip39, ReproducesTheVectorsAndKnownExamples) {
  const auto v = load_vectors("bip39.json");
  const auto words = uc::client_server_helpers::bip39_words();
  const auto map = uc::client_server_helpers::bip39_map();
  // Both arrays carry the same entropy and mnemonic fields, so they are merged and run through one
  // loop.
  std::vector<nlohmann::json> cases(v["vectors"].begin(), v["vectors"].end());
  cases.insert(cases.end(), v["known_examples"].begin(), v["known_examples"].end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c["entropy"].get<std::string>());
    auto phrase = uc::client_server_helpers::bytes_to_bip39(from_hex(c["entropy"].get<std::string>()), words);
    ASSERT_TRUE(phrase.has_value());
    EXPECT_EQ(joined(*phrase), c["mnemonic"]);
    EXPECT_TRUE(uc::client_server_helpers::verify_bip39(*phrase, map));
  }
}

TEST(BytesToBip39, ZeroEntropyGivesAbandonPhrases) {
  const auto words = uc::client_server_helpers::bip39_words();
  auto p24 = uc::client_server_helpers::bytes_to_bip39(std::vector<std::uint8_t>(32, 0), words).value();
  ASSERT_EQ(p24.size(), 24u);
  // A word encodes 11 bits, so zero bits give index 0, "abandon". The last word is left out of the
  // count because it also holds the checksum: 3 entropy bits plus the first 8 bits of the SHA-256
  // digest, here 0x66, give index 102, "art".
  EXPECT_EQ(std::count(p24.begin(), p24.end() - 1, "abandon"), 23);
  EXPECT_EQ(p24.back(), "art");
  auto p12 = uc::client_server_helpers::bytes_to_bip39(std::vector<std::uint8_t>(16, 0), words).value();
  ASSERT_EQ(p12.size(), 12u);
  // With 16 bytes the last word holds 7 entropy bits and 4 checksum bits; the digest starts with
  // hex digit 3, so the index is 3, "about".
  EXPECT_EQ(std::count(p12.begin(), p12.end() - 1, "abandon"), 11);
  EXPECT_EQ(p12.back(), "about");
}

TEST(BytesToBip39, WordCountFollowsEntropyLength) {
  const auto words = uc::client_server_helpers::bip39_words();
  const auto map = uc::client_server_helpers::bip39_map();
  // n bytes carry 8n entropy bits and n/4 checksum bits, which fill 3n/4 words of 11 bits: 20
  // bytes give 160 + 5 = 165 bits, so 15 words.
  for (auto [bytes, count] :
       {std::pair{16u, 12u}, {20u, 15u}, {24u, 18u}, {28u, 21u}, {32u, 24u}}) {
    std::vector<std::uint8_t> e(bytes);
    std::iota(e.begin(), e.end(), std::uint8_t{0xa0});
    auto p = uc::client_server_helpers::bytes_to_bip39(e, words);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->size(), count);
    EXPECT_TRUE(uc::client_server_helpers::verify_bip39(*p, map));
  }
}

TEST(BytesToBip39, RejectsOtherLengthsWithTheFixedText) {
  const auto v = load_vectors("bip39.json");
  const auto words = uc::client_server_helpers::bip39_words();
  for (const auto& c : v["invalid_entropy_lengths"]) {
    SCOPED_TRACE(c["length"].get<int>());
    auto p = uc::client_server_helpers::bytes_to_bip39(from_hex(c["entropy"].get<std::string>()), words);
    ASSERT_FALSE(p.has_value());
    // The text is compared with the vector file and with a literal, so neither can change alone.
    EXPECT_EQ(p.error().message, c["error"].get<std::string>());
    EXPECT_EQ(p.error().message,
              "The number of bytes to be converted to a BIP39 sentence must be in {16, 20, 24, 28, "
              "32}.");
  }
}

TEST(BytesToBip39, RefusesAWordListOfTheWrongSize) {
  // An index reaches 2047; a short list must not be read past its end.
  auto words = uc::client_server_helpers::bip39_words();
  words.pop_back();
  // All-ones entropy makes the first 23 words need index 2047, the very entry that was removed.
  auto p = uc::client_server_helpers::bytes_to_bip39(std::vector<std::uint8_t>(32, 0xff), words);
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().message, "The BIP39 word list must hold 2048 words.");
}

TEST(VerifyBip39, RejectsEveryInvalidPhrase) {
  const auto v = load_vectors("bip39.json");
  const auto map = uc::client_server_helpers::bip39_map();
  for (const auto& c : v["invalid_phrases"]) {
    SCOPED_TRACE(c["reason"].get<std::string>());
    // split_words keeps the empty words that doubled spaces produce, so bad spacing would reach
    // verify_bip39 instead of being repaired on the way.
    EXPECT_FALSE(uc::client_server_helpers::verify_bip39(split_words(c["mnemonic"].get<std::string>()), map));
  }
}

TEST(VerifyBip39, ChecksCountMembershipAndChecksum) {
  const auto map = uc::client_server_helpers::bip39_map();
  auto p24 = split_words(
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
      "abandon art");
  EXPECT_TRUE(uc::client_server_helpers::verify_bip39(p24, map));
  auto p = p24;
  // "abandon" is in the list, so only the checksum can fail: the low 8 bits become 0 where 0x66 is
  // needed.
  p.back() = "abandon";
  EXPECT_FALSE(uc::client_server_helpers::verify_bip39(p, map));
  p = p24;
  // 23 words is not a valid phrase length.
  p.pop_back();
  EXPECT_FALSE(uc::client_server_helpers::verify_bip39(p, map));
  p = p24;
  // Membership is by exact text: neither capitals nor, below, a trailing space are forgiven.
  p[0] = "ABANDON";
  EXPECT_FALSE(uc::client_server_helpers::verify_bip39(p, map));
  p = p24;
  p[3] = "abandon ";
  EXPECT_FALSE(uc::client_server_helpers::verify_bip39(p, map));
  EXPECT_FALSE(uc::client_server_helpers::verify_bip39({}, map));
  // Each of the n/4 checksum bits (the low bits of the last word) is checked: flipping any one
  // of them, with the entropy unchanged, must fail.
  const auto words = uc::client_server_helpers::bip39_words();
  for (std::size_t n : {16u, 20u, 24u, 28u, 32u}) {
    std::vector<std::uint8_t> e(n, 0x5a);
    auto good = uc::client_server_helpers::bytes_to_bip39(e, words).value();
    const std::size_t last = map.at(good.back());
    for (std::size_t bit = 0; bit < n / 4; ++bit) {
      auto bad = good;
      // Since n/4 is at most 8, the flipped bit lies below the entropy bits of the last word, and
      // the index stays under 2048, so the new word is still in the list.
      bad.back() = words[last ^ (std::size_t{1} << bit)];
      EXPECT_FALSE(uc::client_server_helpers::verify_bip39(bad, map)) << n << " bytes, checksum bit " << bit;
    }
  }
}

TEST(RerandomizeBip39, KnownValuesForGivenRandomness) {
  // HKDF-Extract(SHA-256(domain), words each followed by a space || r) as 32 bytes of entropy;
  // values computed by a separate implementation.
  const auto words = uc::client_server_helpers::bip39_words();
  std::array<std::uint8_t, 256> r{};
  std::iota(r.begin(), r.end(), std::uint8_t{0});
  EXPECT_EQ(joined(uc::client_server_helpers::rerandomize_bip39_with({}, r, words).value()),
            "rotate wish flight other invest advice guitar identify idle claw choose equal wrist "
            "cigar manual message champion pigeon blood nice cat rebel normal rival");
  // The base has 12 words, yet the result has 24, because the output is built from 32 bytes of
  // fresh entropy whatever the length of the input phrase.
  const auto base = split_words(
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
      "about");
  EXPECT_EQ(joined(uc::client_server_helpers::rerandomize_bip39_with(base, r, words).value()),
            "cattle timber silver baby flee rural client glue horn fun garlic erase hill sorry van "
            "prepare inflict salmon case job tilt quote sibling elder");
}

TEST(RerandomizeBip39, FreshPhrasesDifferAndVerify) {
  const auto words = uc::client_server_helpers::bip39_words();
  const auto map = uc::client_server_helpers::bip39_map();
  // No randomness is passed in here, so two calls on the same empty input must still give
  // different phrases.
  auto a = uc::client_server_helpers::rerandomize_bip39({}, words);
  auto b = uc::client_server_helpers::rerandomize_bip39({}, words);
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(a->size(), 24u);
  EXPECT_EQ(b->size(), 24u);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(uc::client_server_helpers::verify_bip39(*a, map));
  EXPECT_TRUE(uc::client_server_helpers::verify_bip39(*b, map));
  // A generated phrase can itself serve as input for another round.
  auto c = uc::client_server_helpers::rerandomize_bip39(*a, words);
  ASSERT_TRUE(c.has_value());
  EXPECT_NE(*c, *a);
  EXPECT_TRUE(uc::client_server_helpers::verify_bip39(*c, map));
}

}  // namespace
