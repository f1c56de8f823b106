/*
 * Pins down the exact bytes the random oracle hashes. Each test feeds labels and values through
 * the oracle, then compares the challenge with a fixed digest, with SHA3-256 over a transcript
 * written out by hand, or with a second oracle fed differently. Taking the final challenge uses up
 * the oracle, so tests that need a value midway take it from a split or through challenge_scalar.
 */
#include "uc/random_oracle/random_oracle.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uc/crypto_common/hashes.hpp"

namespace {

using uc::random_oracle::Challenge;
using uc::random_oracle::RandomOracle;
using Bytes = std::vector<std::uint8_t>;

// Reads 64 hex digits, two per byte, in printed order: "a7ff..." gives bytes 0xa7, 0xff. A shorter
// string makes substr or stoi throw instead of leaving zero bytes.
Challenge hex32(std::string_view hex) {
  Challenge c;
  for (std::size_t i = 0; i < 32; ++i)
    c.bytes[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return c;
}

// Hashes a whole transcript in one call, giving an expected value that does not pass through
// RandomOracle.
Challenge digest(const Bytes& b) { return Challenge{uc::crypto_common::sha3_256(b)}; }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes str(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(RandomOracleHash, MatchesPublishedSha3Values) {
  struct Case {
    std::string_view name;
    Bytes input;
    std::string_view hex;
  };
  // The values 0 to 255 twice make 512 bytes: three full blocks of 136 and a remainder of 104.
  Bytes two_blocks_and_more;
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 256; ++i) two_blocks_and_more.push_back(static_cast<std::uint8_t>(i));
  const Case cases[] = {
      {"empty (FIPS 202 example)", {},
       "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
      {"abc (FIPS 202 example)", str("abc"),
       "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
      {"512 bytes, several 136-byte blocks", two_blocks_and_more,
       "d4728ea5e9f3819f2b4760151a8f802dbe9f941fd6fb59b3715892436555772a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RandomOracle whole;
    whole.write(c.input);
    EXPECT_EQ(std::move(whole).get_challenge(), hex32(c.hex));
    // Streaming in uneven pieces gives the same digest.
    RandomOracle pieces;
    std::size_t pos = 0;
    // Steps grow 1, 4, 13, 40, 121, so 512 bytes go in as those pieces and a last one of 333. The
    // fifth piece runs from offset 58 to 179 and so crosses the first block boundary. Empty input
    // skips the loop and finishes an oracle that was given nothing.
    for (std::size_t step = 1; pos < c.input.size(); step = step * 3 + 1) {
      const std::size_t n = std::min(step, c.input.size() - pos);
      pieces.write(std::span(c.input).subspan(pos, n));
      pos += n;
    }
    EXPECT_EQ(std::move(pieces).result(), hex32(c.hex));
  }
}

TEST(RandomOracleFraming, LabelsAndValuesAreAbsorbedBackToBack) {
  const std::uint32_t v = 7;
  // The recovery transcript opens with "IdRecoveryProof" then "ctx": 18 label bytes, then
  // the value's own encoding, nothing between.
  auto ro = RandomOracle::domain("IdRecoveryProof");
  ro.append_message("ctx", v);
  EXPECT_EQ(std::move(ro).get_challenge(),
            hex32("d00b94c1398e807aaae63070d3548a6eb7490313980cb3e38ef552bb8bab1559"));

  // Both transcripts are "abc" followed by 0, 0, 0, 7. As no length or separator is absorbed, the
  // choice of labels alone must keep two protocols apart.
  auto a = RandomOracle::domain("ab");
  a.append_message("c", v);
  auto b = RandomOracle::domain("a");
  b.append_message("bc", v);
  EXPECT_EQ(std::move(a).get_challenge(), std::move(b).get_challenge());

  // "ab", x against "a", y where y encodes as "b" followed by the encoding of x.
  const std::array<std::uint8_t, 5> y{'b', 0, 0, 0, 7};
  auto c = RandomOracle::domain("");
  c.append_message("ab", v);
  auto d = RandomOracle::domain("");
  // The array goes in without a length prefix, so "a" and then y is the same byte string as "ab"
  // and then 7.
  d.append_message("a", y);
  EXPECT_EQ(std::move(c).get_challenge(), std::move(d).get_challenge());
}

TEST(RandomOracleSplit, LeavesTheSplitTranscriptUnchanged) {
  auto ro = RandomOracle::domain("dom");
  ro.append_message("x", std::uint64_t{1});
  {
    auto copy = ro.split();
    copy.append_message("only in the copy", std::uint8_t{9});
    // The challenge is taken from a temporary split, which leaves ro free to absorb more below. It
    // also shows that what was added to copy did not reach ro.
    auto taken = ro.split().get_challenge();
    // A 64-bit value is absorbed as eight bytes, most significant first.
    EXPECT_EQ(taken, digest(cat({str("domx"), {0, 0, 0, 0, 0, 0, 0, 1}})));
    EXPECT_NE(std::move(copy).get_challenge(), taken);
  }
  ro.append_message("y", std::uint8_t{2});
  EXPECT_EQ(std::move(ro).get_challenge(),
            digest(cat({str("domx"), {0, 0, 0, 0, 0, 0, 0, 1}, str("y"), {2}})));
}

TEST(RandomOracleChallengeScalar, AbsorbsTheLabelAndContinues) {
  auto ro = RandomOracle::domain("p");
  // Unlike get_challenge, this leaves the oracle usable. Only the label joins the transcript; the
  // scalar handed out does not, so a later challenge does not hash it.
  const uc::curve_arithmetic::Scalar y = ro.challenge_scalar("y");
  const uc::curve_arithmetic::Scalar z = ro.challenge_scalar("z");
  EXPECT_EQ(y, uc::curve_arithmetic::scalar_from_bytes_helper(digest(str("py")).bytes));
  // The second digest hashes "y" as well: everything before, then "y", then "z".
  EXPECT_EQ(z, uc::curve_arithmetic::scalar_from_bytes_helper(digest(str("pyz")).bytes));
  // No label is added here, so this is the same digest that z was made from.
  EXPECT_EQ(std::move(ro).get_challenge(), digest(str("pyz")));
}

TEST(RandomOracleChallengeScalar, NeverReachesTwoToThe254) {
  for (const char* label : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
    SCOPED_TRACE(label);
    auto ro = RandomOracle::domain(label);
    const auto be = ro.challenge_scalar("x").to_bytes_be();
    // A leading byte of at most 0x3f means the top two bits are clear, which keeps the value below
    // 2^254.
    EXPECT_LE(be[0], 0x3f);
  }
  // The digest bytes are read little-endian: byte 31 is the most significant.
  Challenge all_ones;
  all_ones.bytes.fill(0xff);
  auto be = uc::curve_arithmetic::scalar_from_bytes_helper(all_ones.bytes).to_bytes_be();
  // Only the top two bits are lost: 0xff becomes 0x3f and the other 31 bytes stay whole, giving
  // 2^254 - 1.
  EXPECT_EQ(be[0], 0x3f);
  for (std::size_t i = 1; i < 32; ++i) EXPECT_EQ(be[i], 0xff);
}

TEST(RandomOracleChallenge, EncodesAsItsThirtyTwoBytes) {
  Challenge c;
  // Distinct bytes make a change of order show up in the comparison.
  for (std::size_t i = 0; i < 32; ++i) c.bytes[i] = static_cast<std::uint8_t>(i);
  const auto bytes = uc::crypto_common::to_bytes(c);
  EXPECT_EQ(bytes, Bytes(c.bytes.begin(), c.bytes.end()));
  auto back = uc::crypto_common::from_bytes<Challenge>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, c);
  // One byte short must fail to decode, not be padded.
  EXPECT_FALSE(uc::crypto_common::from_bytes<Challenge>(std::span(bytes).first(31)));
}

}  // namespace
