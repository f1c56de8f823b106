/*
 * Checks the byte encoding in both directions: values go out through a Buffer sink and come back
 * through a Source that tracks its position. Many expectations are literal byte lists, so a change
 * of format fails here even if encoder and decoder change together. Pair brings its own serial and
 * deserial members, which the library's generic functions have to pick up for single records,
 * arrays and collections. ChunkSink stands beside ByteBuffer to show that the sink has no
 * influence on the bytes. Refused input is recognised by the exact message text, so rewording a
 * library error breaks these tests.
 */
#include "uc/crypto_common/serialize.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A two-field record with a decoder that refuses one value, to see where errors come from.
struct Pair {
  // One byte and then two make a three-byte record, which gives the tests easy offsets: the second
  // Pair after a two-byte count starts at offset 5.
  std::uint8_t tag = 0;
  std::uint16_t value = 0;
  bool operator==(const Pair&) const = default;
  // The order of these two calls is the wire order and has to match the reads in deserial.
  void serial(uc::crypto_common::Buffer& out) const {
    uc::crypto_common::serial(out, tag);
    uc::crypto_common::serial(out, value);
  }
  static std::expected<Pair, uc::crypto_common::Error> deserial(uc::crypto_common::Source& in) {
    auto t = uc::crypto_common::deserial<std::uint8_t>(in);
    if (!t) return std::unexpected(std::move(t.error()));
    // The tag is refused before the value is read, so a bad record consumes one byte only.
    // ElementErrorsAreReturnedUnchanged depends on that position.
    if (*t == 0xFF) return std::unexpected(uc::crypto_common::Error{"bad tag"});
    auto v = uc::crypto_common::deserial<std::uint16_t>(in);
    if (!v) return std::unexpected(std::move(v.error()));
    return Pair{*t, *v};
  }
};

// A sink that receives the encoding in many small pieces, as the transcript hasher does.
class ChunkSink final : public uc::crypto_common::Buffer {
 public:
  void write(std::span<const std::uint8_t> b) override {
    // Counts calls, not bytes, so that a test can prove the encoding really arrived in pieces.
    ++writes;
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  int writes = 0;
  Bytes bytes;
};

TEST(Serialize, IntegersAreBigEndian) {
  EXPECT_EQ(uc::crypto_common::to_bytes(std::uint64_t{1}), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
  // 2021 is 7 * 256 + 229, hence 07 and then E5; a little-endian writer would swap them.
  EXPECT_EQ(uc::crypto_common::to_bytes(std::uint16_t{2021}), (Bytes{0x07, 0xE5}));
  EXPECT_EQ(uc::crypto_common::to_bytes(std::uint8_t{0xAB}), (Bytes{0xAB}));
  EXPECT_EQ(uc::crypto_common::to_bytes(std::uint32_t{0x01020304}), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(uc::crypto_common::to_bytes(std::numeric_limits<std::uint64_t>::max()), Bytes(8, 0xFF));
}

TEST(Serialize, IntegersRoundTripAtTheirLimits) {
  // The result is compared while still wrapped: a failed decode holds no value and therefore
  // compares unequal to the number.
  EXPECT_EQ(uc::crypto_common::from_bytes<std::uint16_t>(Bytes{0x07, 0xE5}), 2021);
  EXPECT_EQ(uc::crypto_common::from_bytes<std::uint32_t>(uc::crypto_common::to_bytes(std::uint32_t{0xFFFFFFFF})), 0xFFFFFFFFu);
  // Both the highest and the lowest bit are set, so a byte lost at either end shows up.
  EXPECT_EQ(uc::crypto_common::from_bytes<std::uint64_t>(uc::crypto_common::to_bytes(std::uint64_t{0x8000000000000001})),
            0x8000000000000001u);
  EXPECT_EQ(uc::crypto_common::from_bytes<std::uint64_t>(Bytes(8, 0)), 0u);
}

TEST(Serialize, EmptyCollectionsAreTheirCountAlone) {
  uc::crypto_common::ByteBuffer map_out;
  // The first template argument sets the width of the count: a 16-bit type gives the two zero
  // bytes expected below.
  uc::crypto_common::serial_map<std::uint16_t>(map_out, std::map<std::uint32_t, std::uint8_t>{});
  EXPECT_EQ(map_out.bytes(), (Bytes{0, 0}));

  // A sequence without a declared width carries an eight-byte count.
  uc::crypto_common::ByteBuffer seq_out;
  uc::crypto_common::serial_vector<std::uint64_t>(seq_out, std::vector<Pair>{});
  EXPECT_EQ(seq_out.bytes(), Bytes(8, 0));
}

TEST(Serialize, MapsAreWrittenInAscendingKeyOrder) {
  std::map<std::uint8_t, std::uint8_t> m;
  for (std::uint8_t k : {7, 2, 200, 0}) m.emplace(k, static_cast<std::uint8_t>(k + 1));
  uc::crypto_common::ByteBuffer b;
  uc::crypto_common::serial_map<std::uint16_t>(b, m);
  // Count 4 in two bytes, then each key directly followed by its value: 0 1, 2 3, 7 8, 200 201,
  // although 7 was inserted first.
  EXPECT_EQ(b.bytes(), (Bytes{0, 4, 0, 1, 2, 3, 7, 8, 200, 201}));

  uc::crypto_common::Source s(b.bytes());
  auto back = uc::crypto_common::deserial_map<std::uint16_t, std::uint8_t, std::uint8_t>(s);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, m);
}

TEST(Serialize, MapsAndSetsRejectKeysThatDoNotStrictlyAscend) {
  struct Case {
    const char* name;
    Bytes in;
  };
  // A two-byte count precedes key and value bytes. The last row has keys 1, 3, 2: comparing 2 with
  // the first key alone would accept it, so the decoder has to compare each key with the one just
  // before.
  const Case cases[] = {
      {"second key equals the first", {0, 2, 5, 1, 5, 2}},
      {"keys descend", {0, 2, 5, 1, 4, 2}},
      {"third key falls back", {0, 3, 1, 0, 3, 0, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uc::crypto_common::Source s(c.in);
    auto m = uc::crypto_common::deserial_map<std::uint16_t, std::uint8_t, std::uint8_t>(s);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message, "Keys not in order.");
  }
  // A one-byte count of 2 and then 9 twice: for a set, a duplicate is an order error too and is
  // not silently merged.
  Bytes set_in{2, 9, 9};
  uc::crypto_common::Source s(set_in);
  auto set = uc::crypto_common::deserial_set<std::uint8_t, std::uint8_t>(s);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message, "Keys not in order.");
}

TEST(Serialize, SetsAreWrittenInAscendingOrder) {
  uc::crypto_common::ByteBuffer b;
  uc::crypto_common::serial_set<std::uint8_t>(b, std::set<std::uint32_t>{3, 1});
  // The count takes one byte but each element keeps the four bytes of its own type.
  EXPECT_EQ(b.bytes(), (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 3}));
}

TEST(Serialize, InputThatEndsInsideAValueFailsToFillBuffer) {
  struct Case {
    const char* name;
    Bytes in;
    std::function<std::optional<uc::crypto_common::Error>(uc::crypto_common::Source&)> read;
  };
  // Brings results of different types to one: nullopt means that decoding succeeded, which the
  // loop below counts as a failure. The rows hold this lambda by reference, so they must not
  // outlive the test.
  const auto error_of = [](auto r) -> std::optional<uc::crypto_common::Error> {
    if (r) return std::nullopt;
    return r.error();
  };
  const Case cases[] = {
      {"u32 from three bytes", {1, 2, 3},
       [&](uc::crypto_common::Source& s) { return error_of(uc::crypto_common::deserial<std::uint32_t>(s)); }},
      {"u64 from nothing", {},
       [&](uc::crypto_common::Source& s) { return error_of(uc::crypto_common::deserial<std::uint64_t>(s)); }},
      {"fixed array one byte short", Bytes(31, 0),
       [&](uc::crypto_common::Source& s) { return error_of(uc::crypto_common::deserial<std::array<std::uint8_t, 32>>(s)); }},
      {"count without elements", {0, 1},
       [&](uc::crypto_common::Source& s) { return error_of(uc::crypto_common::deserial_vector<std::uint16_t, Pair>(s)); }},
      {"map value missing", {0, 1, 7},
       [&](uc::crypto_common::Source& s) {
         // The count says one entry and key 7 is present, but the input ends before its value, so
         // the map as a whole has to fail.
         return error_of(uc::crypto_common::deserial_map<std::uint16_t, std::uint8_t, std::uint8_t>(s));
       }},
      {"text shorter than its length", {0, 0, 0, 5, 'a', 'b'},
       [&](uc::crypto_common::Source& s) { return error_of(uc::crypto_common::deserial_string<std::uint32_t>(s)); }},
      {"text length of 2^32 - 1", {0xFF, 0xFF, 0xFF, 0xFF},
       [&](uc::crypto_common::Source& s) { return error_of(uc::crypto_common::deserial_string<std::uint32_t>(s)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uc::crypto_common::Source s(c.in);
    auto e = c.read(s);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->message, "failed to fill whole buffer");
  }
}

TEST(Serialize, HugeCountStopsAtFirstMissingElement) {
  Bytes in{0, 0, 1, 0, 0, 0, 0, 0, 9, 9};  // count 2^40, two elements present
  uc::crypto_common::Source s(in);
  auto v = uc::crypto_common::deserial_vector<std::uint64_t, std::uint8_t>(s);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message, "failed to fill whole buffer");
}

TEST(Serialize, CountIsNeverTrustedForMemory) {
  // Reserving what the largest count says would throw (length_error) or exhaust memory;
  // the decoder must instead fail on the first missing element.
  Bytes in(8, 0xFF);
  // Four bytes are only half of a 64-bit element, so already the first of the announced 2^64 - 1
  // elements cannot be read.
  in.insert(in.end(), {0, 0, 0, 1});
  uc::crypto_common::Source s(in);
  auto v = uc::crypto_common::deserial_vector<std::uint64_t, std::uint64_t>(s);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message, "failed to fill whole buffer");

  // Beyond the reservation the sequence still grows as elements arrive.
  const std::size_t n = uc::crypto_common::max_reserved_elements + 3;
  uc::crypto_common::ByteBuffer b;
  // The two bytes of 0xBEEF differ, so a swapped or shifted element would not compare equal.
  uc::crypto_common::serial_vector<std::uint32_t>(b, std::vector<std::uint16_t>(n, 0xBEEF));
  // Reads the leading four bytes only, which checks the written count separately from the
  // elements.
  auto back = uc::crypto_common::from_bytes<std::uint32_t>(b.bytes());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, n);
  uc::crypto_common::Source s2(b.bytes());
  auto decoded = uc::crypto_common::deserial_vector<std::uint32_t, std::uint16_t>(s2);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, std::vector<std::uint16_t>(n, 0xBEEF));
}

TEST(Serialize, ElementErrorsAreReturnedUnchanged) {
  // Count 3, a good Pair in bytes 2 to 4, the refused tag at offset 5, then a complete third
  // record. Consumed are 2 + 3 + 1 = 6 bytes.
  Bytes in{0, 3, 1, 0, 1, 0xFF, 0, 0, 2, 0, 2};
  uc::crypto_common::Source s(in);
  auto v = uc::crypto_common::deserial_vector<std::uint16_t, Pair>(s);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message, "bad tag");
  EXPECT_EQ(s.position(), 6u);  // stopped at the failing element, the third was not read
}

TEST(Serialize, BytesAfterACompleteValueAreNotRead) {
  Bytes in{1, 2, 3};
  // The trailing 3 is no error, so a caller that needs the input used up has to look at
  // remaining() itself.
  EXPECT_EQ(uc::crypto_common::from_bytes<std::uint16_t>(in), 0x0102);
  uc::crypto_common::Source s(in);
  ASSERT_TRUE(uc::crypto_common::deserial<std::uint16_t>(s).has_value());
  EXPECT_EQ(s.position(), 2u);
  EXPECT_EQ(s.remaining(), 1u);
}

TEST(Serialize, RecordsArraysAndPointersHaveNoFraming) {
  const Pair p{0x11, 0x2233};
  EXPECT_EQ(uc::crypto_common::to_bytes(p), (Bytes{0x11, 0x22, 0x33}));
  EXPECT_EQ(uc::crypto_common::to_bytes(std::array<Pair, 2>{p, Pair{1, 2}}),
            (Bytes{0x11, 0x22, 0x33, 1, 0, 2}));
  EXPECT_EQ(uc::crypto_common::to_bytes(std::array<std::uint8_t, 3>{9, 8, 7}), (Bytes{9, 8, 7}));
  // The pointer leaves no trace in the output: no null marker and no count, just the record it
  // points to.
  EXPECT_EQ(uc::crypto_common::to_bytes(std::make_shared<Pair>(p)), uc::crypto_common::to_bytes(p));
  EXPECT_EQ(uc::crypto_common::from_bytes<Pair>(Bytes{0x11, 0x22, 0x33}), p);
}

TEST(Serialize, TextCarriesItsUtf8ByteLength) {
  uc::crypto_common::ByteBuffer b;
  // The escape \xa9 ends at the t because t is no hex digit; a following digit or a letter from a
  // to f would be taken into it.
  uc::crypto_common::serial_string<std::uint32_t>(b, "\xc3\xa9t\xc3\xa9");  // "été": 3 characters, 5 bytes
  EXPECT_EQ(b.bytes(), (Bytes{0, 0, 0, 5, 0xc3, 0xa9, 't', 0xc3, 0xa9}));
  uc::crypto_common::Source s(b.bytes());
  EXPECT_EQ(uc::crypto_common::deserial_string<std::uint32_t>(s), "\xc3\xa9t\xc3\xa9");
}

TEST(Serialize, LengthPrefixedSubRecordCarriesItsByteLength) {
  uc::crypto_common::ByteBuffer b;
  // The prefix counts bytes, not elements: two records of three bytes give 6, in four bytes.
  uc::crypto_common::serial_length_prefixed(b, std::array<Pair, 2>{Pair{1, 2}, Pair{3, 4}});
  EXPECT_EQ(b.bytes(), (Bytes{0, 0, 0, 6, 1, 0, 2, 3, 0, 4}));
}

TEST(Serialize, EncodingIsTheSameWhateverTheSink) {
  std::map<std::uint32_t, Pair> m{{5, {1, 2}}, {1, {3, 4}}};
  ChunkSink chunks;
  uc::crypto_common::serial_map<std::uint16_t>(chunks, m);
  uc::crypto_common::ByteBuffer whole;
  uc::crypto_common::serial_map<std::uint16_t>(whole, m);
  // Without this check the comparison below would prove little, as a single write would make both
  // sinks work alike.
  EXPECT_GT(chunks.writes, 1);
  EXPECT_EQ(chunks.bytes, whole.bytes());
}

TEST(SerializeDeathTest, ACountTooWideForItsFieldIsNeverWritten) {
  // 256 entries cannot be counted in one byte; a wrapped count of 0 would be read back as an
  // empty collection followed by garbage.
  const std::vector<std::uint8_t> too_many(256, 1);
  // GoogleTest runs the block in a child process and passes only if that process dies with this
  // text on stderr, so the abort does not end the test program.
  EXPECT_DEATH(
      {
        uc::crypto_common::ByteBuffer b;
        uc::crypto_common::serial_vector<std::uint8_t>(b, too_many);
      },
      "more entries than its count width");
  // 255 is the largest count one byte holds; it has to pass, which shows that the limit is not one
  // too low.
  uc::crypto_common::ByteBuffer ok;
  uc::crypto_common::serial_vector<std::uint8_t>(ok, std::vector<std::uint8_t>(255, 1));
  EXPECT_EQ(ok.bytes().front(), 255);
}

}  // namespace
