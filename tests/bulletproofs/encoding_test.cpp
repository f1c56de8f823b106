/*
 * Pins down the byte layout of range proofs, inner-product proofs and generator lists, and how cut
 * or malformed input is refused. The expected offsets are sums of three sizes: 48 bytes for a
 * point, 32 for a scalar and 4 for a big-endian count. One proof, built on first use, is shared by
 * the round-trip and truncation tests. The other tests build their input from generators alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"
#include "uc/bulletproofs/range_proof.hpp"
#include "uc/crypto_common/serialize.hpp"
#include "uc/random_oracle/random_oracle.hpp"

namespace uc::bulletproofs {

using curve_arithmetic::G1;

using crypto_common::from_bytes, crypto_common::invariant, crypto_common::to_bytes;

namespace {

using testing::DeterministicRng;

// Proves two values of 8 bits each. That makes 8 * 2 = 16 = 2^4 bit positions, and since each
// halving step adds one pair, the inner-product part holds four pairs.
const RangeProof& proof_8x2() {
  static const RangeProof proof = [] {
    DeterministicRng rng("encoding");
    const std::vector<std::uint64_t> values{1, 2};
    // The statement draws from rng before the proof does; swapping the two would give a different
    // proof from the same seed.
    const auto st = testing::make_statement(values, rng);
    auto transcript = random_oracle::RandomOracle::domain("encoding");
    auto p = prove(transcript, rng, 8, 2, st.values, testing::generators_256(),
                   testing::value_key(), st.randomness);
    invariant(p.has_value(), "test proof");
    return *p;
  }();
  return proof;
}

TEST(RangeProofEncoding, RoundTripsInItsLayout) {
  const RangeProof& p = proof_8x2();
  const auto bytes = to_bytes(p);
  // Four points and three scalars take 4 * 48 + 3 * 32 = 288 bytes; the inner-product part adds 4
  // + 4 * 96 + 2 * 32 = 452.
  ASSERT_EQ(bytes.size(), 740u);
  // A, S, T1, T2, tx, tx_tilde, e_tilde, then the inner-product proof.
  const auto at = [&](std::size_t from, std::size_t len) {
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(from + len));
  };
  EXPECT_EQ(at(0, 48), to_bytes(p.A));
  EXPECT_EQ(at(144, 48), to_bytes(p.T_2));
  EXPECT_EQ(at(192, 32), to_bytes(p.tx));
  EXPECT_EQ(at(256, 32), to_bytes(p.e_tilde));
  EXPECT_EQ(at(288, 452), to_bytes(p.ip_proof));
  EXPECT_EQ(at(288, 4), (std::vector<std::uint8_t>{0, 0, 0, 4}));
  // Skips the count, which ends at 292, and the first point of pair 0 to reach its second point.
  EXPECT_EQ(at(292 + 48, 48), to_bytes(p.ip_proof.lr_vec[0].second));
  // The pairs end at 292 + 4 * 96 = 676; a takes the next 32 bytes, so b starts at 708.
  EXPECT_EQ(at(708, 32), to_bytes(p.ip_proof.b));

  const auto decoded = from_bytes<RangeProof>(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, p);
  EXPECT_EQ(to_bytes(*decoded), bytes);
}

TEST(RangeProofEncoding, TruncatedInputFailsToFillTheBuffer) {
  const auto bytes = to_bytes(proof_8x2());
  struct Case {
    std::string name;
    std::size_t length;
  };
  // The lengths cut within a field or exactly between two. For example, tx_tilde spans bytes 224
  // to 255, so 230 ends inside it, while 676 ends right after the last pair.
  const Case cases[] = {
      {"empty", 0},
      {"inside A", 47},
      {"inside tx_tilde", 230},
      {"inside the pair count", 290},
      {"count says 4, three pairs follow", 292 + 3 * 96},
      {"inside the last R", 292 + 4 * 96 - 1},
      {"a missing", 292 + 4 * 96},
      {"last byte of b missing", 739},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = from_bytes<RangeProof>(std::span(bytes).first(c.length));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message, "failed to fill whole buffer");
  }
}

TEST(RangeProofEncoding, EightPairsEndingAfterSevenFail) {
  // A 256-bit proof's inner-product part: count 8, but only seven pairs.
  InnerProductProof ip;
  // Doubling makes the two points of a pair differ. Eight pairs match 256 = 2^8 bit positions.
  for (int i = 0; i < 8; ++i) ip.lr_vec.emplace_back(G1::generator(), G1::generator().dbl());
  auto bytes = to_bytes(ip);
  ASSERT_EQ(bytes.size(), 4u + 8 * 96 + 64);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4),
            (std::vector<std::uint8_t>{0, 0, 0, 8}));
  // Drops the last pair together with the two scalars behind it, while the count still says 8.
  bytes.resize(4 + 7 * 96);
  const auto decoded = from_bytes<InnerProductProof>(bytes);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message, "failed to fill whole buffer");
}

TEST(RangeProofEncoding, HugeCountsDoNotReserveMemory) {
  // A count of 2^32 - 1 pairs with two pairs present fails on the third.
  std::vector<std::uint8_t> bytes{0xff, 0xff, 0xff, 0xff};
  for (int i = 0; i < 2; ++i) {
    // Each pass appends the generator twice, which makes one pair of 96 bytes.
    const auto g = to_bytes(G1::generator());
    bytes.insert(bytes.end(), g.begin(), g.end());
    bytes.insert(bytes.end(), g.begin(), g.end());
  }
  const auto ip = from_bytes<InnerProductProof>(bytes);
  ASSERT_FALSE(ip.has_value());
  EXPECT_EQ(ip.error().message, "failed to fill whole buffer");
  // The same bytes serve here because a generator list is also a count followed by pairs of
  // points. Even at 96 bytes a pair, room for the claimed count would come to about 412 GB, so the
  // missing data has to be noticed first.
  const auto gens = from_bytes<Generators>(bytes);
  ASSERT_FALSE(gens.has_value());
  EXPECT_EQ(gens.error().message, "failed to fill whole buffer");
}

TEST(GeneratorsEncoding, CountThenPairs) {
  const Generators gens = testing::make_generators(3, "encoding");
  const auto bytes = to_bytes(gens);
  ASSERT_EQ(bytes.size(), 4u + 3 * 96);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4),
            (std::vector<std::uint8_t>{0, 0, 0, 3}));
  // Looks at the second pair, at bytes 100 to 195, so the distance between pairs is checked as
  // well as the order within one.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4 + 96, bytes.begin() + 4 + 96 + 48),
            to_bytes(gens.G_H[1].first));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4 + 96 + 48, bytes.begin() + 4 + 2 * 96),
            to_bytes(gens.G_H[1].second));
  const auto decoded = from_bytes<Generators>(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, gens);

  EXPECT_EQ(to_bytes(Generators{}), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  const auto short_input = from_bytes<Generators>(std::span(bytes).first(bytes.size() - 1));
  ASSERT_FALSE(short_input.has_value());
  EXPECT_EQ(short_input.error().message, "failed to fill whole buffer");
}

TEST(GeneratorsEncoding, RejectsAnInvalidPoint) {
  auto bytes = to_bytes(testing::make_generators(2, "invalid"));
  // Byte 52 follows the 4-byte count and the 48 bytes of G_0. The length stays right, so only the
  // point check can refuse this input.
  bytes[4 + 48] &= 0x7f;  // H_0 no longer marked compressed
  EXPECT_FALSE(from_bytes<Generators>(bytes).has_value());
}

}  // namespace
}  // namespace uc::bulletproofs
