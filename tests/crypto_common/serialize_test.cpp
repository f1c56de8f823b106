#include "uc/crypto_common/serialize.hpp"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Serialize, IntegersAreBigEndian) {
  EXPECT_EQ(uc::to_bytes(std::uint64_t{1}), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(uc::to_bytes(std::uint16_t{2021}), (Bytes{0x07, 0xE5}));
}

TEST(Serialize, MapsAreWrittenInAscendingKeyOrder) {
  std::map<std::uint8_t, std::uint8_t> m{{7, 1}, {2, 3}};
  uc::ByteBuffer b;
  uc::serial_map<std::uint16_t>(b, m);
  EXPECT_EQ(b.bytes(), (Bytes{0, 2, 2, 3, 7, 1}));
}

TEST(Serialize, MapWithRepeatedKeyIsRejected) {
  Bytes in{0, 2, 5, 1, 5, 2};
  uc::Source s(in);
  auto m = uc::deserial_map<std::uint16_t, std::uint8_t, std::uint8_t>(s);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message, "Keys not in order.");
}

TEST(Serialize, ShortInputFailsToFillBuffer) {
  Bytes in{1, 2, 3};
  auto v = uc::from_bytes<std::uint32_t>(in);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message, "failed to fill whole buffer");
}

TEST(Serialize, HugeCountStopsAtFirstMissingElement) {
  Bytes in{0, 0, 1, 0, 0, 0, 0, 0, 9, 9};  // count 2^40, two elements present
  uc::Source s(in);
  auto v = uc::deserial_vector<std::uint64_t, std::uint8_t>(s);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message, "failed to fill whole buffer");
}

}  // namespace
