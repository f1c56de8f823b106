/*
 * Checks SLIP-0010 derivation for Ed25519: a seed and a list of already hardened indices give a
 * key and a chain code. Published chains and recorded edge cases come from a vector file, while
 * the order of checks, the rejection of unhardened indices and the error texts are tested with
 * literals. The seed is checked before the path, so a call with both wrong reports the seed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "uc/key_derivation/key_derivation.hpp"
#include "vector_file.hpp"

namespace {

namespace key_derivation = uc::key_derivation;

using uc::key_derivation::DeriveError;
using uc::test::from_hex;
using uc::test::load_vectors;
using uc::test::to_hex;

// The numbers are used as stored; nothing is hardened here, so the file must list indices with bit
// 31 already set where a valid path is meant.
std::vector<std::uint32_t> indices_of(const nlohmann::json& j) {
  return j.get<std::vector<std::uint32_t>>();
}

TEST(Slip10Ed25519, ReproducesEveryPublishedChain) {
  const auto v = load_vectors("slip10_ed25519.json");
  ASSERT_EQ(v["vectors"].size(), 2u);
  for (const auto& vec : v["vectors"]) {
    const auto seed = from_hex(vec["seed"].get<std::string>());
    for (const auto& chain : vec["chains"]) {
      SCOPED_TRACE(vec["name"].get<std::string>() + " " + chain["path"].get<std::string>());
      auto keys = key_derivation::derive_from_parsed_path(indices_of(chain["indices"]), seed);
      ASSERT_TRUE(keys.has_value());
      EXPECT_EQ(to_hex(keys->key.expose()), chain["key"]);
      EXPECT_EQ(to_hex(keys->chain_code.expose()), chain["chain_code"]);
    }
  }
}

TEST(Slip10Ed25519, EdgeCasesOfSeedLengthAndPath) {
  const auto v = load_vectors("slip10_ed25519.json");
  for (const auto& c : v["edge_cases"]) {
    const auto seed = from_hex(c["seed"].get<std::string>());
    const auto path = indices_of(c["path"]);
    SCOPED_TRACE(c.dump());
    auto keys = key_derivation::derive_from_parsed_path(path, seed);
    // The presence of "error" decides the expected outcome; cases without it must carry both a key
    // and a chain code.
    if (c.contains("error")) {
      ASSERT_FALSE(keys.has_value());
      // The file names the error by its enumerator, so renaming one in the debug text breaks this
      // match.
      EXPECT_EQ(key_derivation::derive_error_debug_name(keys.error()),
                c["error"].get<std::string>());
    } else {
      ASSERT_TRUE(keys.has_value());
      EXPECT_EQ(to_hex(keys->key.expose()), c["key"]);
      EXPECT_EQ(to_hex(keys->chain_code.expose()), c["chain_code"]);
    }
  }
}

TEST(Slip10Ed25519, SeedLengthIsCheckedBeforeThePath) {
  // A bad seed wins over a bad path: the seed check comes before anything is hashed.
  const std::vector<std::uint8_t> short_seed(15, 1), long_seed(65, 1);
  const std::vector<std::uint32_t> bad_path{5};
  EXPECT_EQ(key_derivation::derive_from_parsed_path(bad_path, short_seed).error(),
            DeriveError::InvalidSeed);
  EXPECT_EQ(key_derivation::derive_from_parsed_path(bad_path, long_seed).error(),
            DeriveError::InvalidSeed);
  // An empty path is no error in itself, so the empty seed is what fails here.
  EXPECT_EQ(key_derivation::derive_from_parsed_path({}, std::vector<std::uint8_t>{}).error(),
            DeriveError::InvalidSeed);
}

TEST(Slip10Ed25519, NonHardenedIndexAnywhereIsRejected) {
  // 16 bytes, the shortest seed allowed, so a failure below can come only from the path.
  const auto seed = from_hex("000102030405060708090a0b0c0d0e0f");
  const std::uint32_t h = key_derivation::harden(0);
  // The unhardened index stands alone, last, first and in the middle, and 0x7fffffff is the
  // largest value without bit 31, so the whole path has to be checked.
  const std::vector<std::vector<std::uint32_t>> paths{
      {5}, {h, 5}, {5, h}, {h, h, 0x7fffffff, h}, {h, h, h, h, h, 0}};
  for (const auto& p : paths) {
    auto keys = key_derivation::derive_from_parsed_path(p, seed);
    ASSERT_FALSE(keys.has_value());
    EXPECT_EQ(keys.error(), DeriveError::InvalidPath);
  }
}

TEST(Harden, SetsBitThirtyOne) {
  EXPECT_EQ(key_derivation::harden(0), 0x80000000u);
  EXPECT_EQ(key_derivation::harden(44), 0x8000002cu);
  EXPECT_EQ(key_derivation::checked_harden(0).value(), 0x80000000u);
  EXPECT_EQ(key_derivation::checked_harden(919).value(), 0x80000397u);
  EXPECT_EQ(key_derivation::checked_harden(0x7fffffff).value(), 0xffffffffu);
  // These already have bit 31 set. Accepting 0x80000005 would give the same result as 5, so two
  // different inputs would name one key.
  for (std::uint32_t bad : {0x80000000u, 0x80000005u, 0xffffffffu}) {
    auto r = key_derivation::checked_harden(bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), DeriveError::InvalidPath);
  }
}

TEST(DeriveError, ValuesNamesAndDisplayTexts) {
  // Numbers, names and texts are all fixed here; the numbers depend on the order of the
  // enumerators.
  EXPECT_EQ(static_cast<int>(DeriveError::InvalidPath), 0);
  EXPECT_EQ(static_cast<int>(DeriveError::InvalidSeed), 1);
  EXPECT_EQ(key_derivation::derive_error_debug_name(DeriveError::InvalidPath), "InvalidPath");
  EXPECT_EQ(key_derivation::derive_error_debug_name(DeriveError::InvalidSeed), "InvalidSeed");
  EXPECT_EQ(key_derivation::derive_error_text(DeriveError::InvalidPath),
            "Invalid derivation path.");
  EXPECT_EQ(key_derivation::derive_error_text(DeriveError::InvalidSeed),
            "Seed must be between 128 and 512 bits.");
  const uc::crypto_common::Error e = key_derivation::to_error(DeriveError::InvalidSeed);
  EXPECT_EQ(e.message, "Seed must be between 128 and 512 bits.");
  // The converted error stands alone, with no chain of causes beneath it.
  EXPECT_TRUE(e.causes.empty());
}

}  // namespace
