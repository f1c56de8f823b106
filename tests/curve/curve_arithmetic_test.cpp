// The curve interface: binary encodings, scalars from bytes and from a generator,
// multi-exponentiation with its assertions, and the zeroing holders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "detail/groups.hpp"
#include "test_util.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

// Watches the frees of the program: while armed, the contents of each block are copied just
// before it is released, so a test can see what a holder left behind in its memory.
namespace {
bool watch_frees = false;
std::vector<std::vector<std::uint8_t>>* freed_blocks = nullptr;

void record_free(void* p, std::size_t n) {
  if (!watch_frees || !p || !freed_blocks) return;
  watch_frees = false;  // the recording itself allocates
  const auto* b = static_cast<const std::uint8_t*>(p);
  freed_blocks->emplace_back(b, b + n);
  watch_frees = true;
}
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p, std::size_t n) noexcept {
  record_free(p, n);
  std::free(p);
}
void operator delete(void* p) noexcept { std::free(p); }
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

namespace {

using namespace curve_test;
using ::testing::HasSubstr;

// Replays a fixed byte string, then zeros.
class ScriptedRng final : public uc::curve_arithmetic::Rng {
 public:
  explicit ScriptedRng(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void fill(std::span<std::uint8_t> out) override {
    for (auto& b : out) b = pos_ < bytes_.size() ? bytes_[pos_++] : 0;
  }
  std::size_t used() const { return pos_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

template <class T>
std::vector<std::uint8_t> encode(const T& v) {
  uc::crypto_common::ByteBuffer b;
  uc::crypto_common::serial(b, v);
  return std::move(b).result();
}

template <class T>
std::expected<T, uc::crypto_common::Error> decode(const std::vector<std::uint8_t>& bytes) {
  uc::crypto_common::Source s(bytes);
  return uc::crypto_common::deserial<T>(s);
}

TEST(CurveEncoding, KnownBytesAndRoundTrips) {
  const auto& v = vectors();
  EXPECT_EQ(to_hex(encode(uc::curve_arithmetic::G1::generator())), v["g1_generator"]);
  EXPECT_EQ(to_hex(encode(uc::curve_arithmetic::G2::generator())), v["g2_generator"]);
  EXPECT_EQ(to_hex(encode(uc::curve_arithmetic::Scalar::one())), std::string(62, '0') + "01");
  EXPECT_EQ(to_hex(encode(uc::curve_arithmetic::Gt::one())), v["gt_unit"]);
  EXPECT_EQ(to_hex(encode(uc::curve_arithmetic::Pairing::pair(uc::curve_arithmetic::G1::generator(), uc::curve_arithmetic::G2::generator()))),
            v["pairings"][0]["gt"]);
  TestRandom rnd(31);
  uc::curve_arithmetic::G1 p = rnd.g1();
  EXPECT_EQ(*decode<uc::curve_arithmetic::G1>(encode(p)), p);
  uc::curve_arithmetic::G2 q = rnd.g2();
  EXPECT_EQ(*decode<uc::curve_arithmetic::G2>(encode(q)), q);
  uc::curve_arithmetic::Scalar k = rnd.scalar();
  EXPECT_EQ(*decode<uc::curve_arithmetic::Scalar>(encode(k)), k);
  EXPECT_EQ(to_hex(encode(uc::curve_arithmetic::Value(k))), to_hex(encode(k)));
  EXPECT_EQ(decode<uc::curve_arithmetic::Value>(encode(k))->expose(), k);
}

TEST(CurveEncoding, ShortInputFailsToFillTheBuffer) {
  std::vector<std::uint8_t> short_bytes(20, 0);
  EXPECT_EQ(decode<uc::curve_arithmetic::Scalar>(short_bytes).error().message, "failed to fill whole buffer");
  EXPECT_EQ(decode<uc::curve_arithmetic::G1>(short_bytes).error().message, "failed to fill whole buffer");
  std::vector<std::uint8_t> g1_bytes(48, 0);
  g1_bytes[0] = 0xc0;
  EXPECT_EQ(decode<uc::curve_arithmetic::G2>(g1_bytes).error().message, "failed to fill whole buffer");
  EXPECT_EQ(decode<uc::curve_arithmetic::Value>(short_bytes).error().message, "failed to fill whole buffer");
}

TEST(CurveEncoding, InvalidEncodingsCarryAClearMessage) {
  for (const auto& c : vectors()["g1_invalid"]) {
    SCOPED_TRACE(c["reason"].get<std::string>());
    auto p = decode<uc::curve_arithmetic::G1>(from_hex(c["hex"]));
    ASSERT_FALSE(p.has_value());
    EXPECT_THAT(p.error().message, HasSubstr("Invalid"));
  }
  for (const auto& c : vectors()["g2_invalid"]) {
    auto p = decode<uc::curve_arithmetic::G2>(from_hex(c["hex"]));
    ASSERT_FALSE(p.has_value());
  }
  for (const auto& c : vectors()["scalars_invalid"]) {
    auto s = decode<uc::curve_arithmetic::Scalar>(from_hex(c["hex"]));
    ASSERT_FALSE(s.has_value());
    EXPECT_THAT(s.error().message, HasSubstr("scalar"));
  }
  using uc::bls12_381::DecodeError;
  for (auto e : {DecodeError::not_compressed, DecodeError::bad_identity, DecodeError::not_in_field,
                 DecodeError::not_on_curve, DecodeError::not_in_subgroup}) {
    EXPECT_FALSE(uc::curve_arithmetic::decode_error_text(e).empty());
  }
  EXPECT_THAT(uc::curve_arithmetic::decode_error_text(DecodeError::not_in_subgroup), HasSubstr("subgroup"));
}

TEST(ScalarFromBytesHelper, MatchesTheVectors) {
  for (const auto& c : vectors()["scalar_from_bytes_helper"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    uc::curve_arithmetic::Scalar s = uc::curve_arithmetic::scalar_from_bytes_helper(from_hex(c["input_hex"]));
    EXPECT_EQ(to_hex(s.to_bytes_be()), c["scalar_hex32"]);
  }
}

TEST(RandomScalars, RejectionSamplingIsUniformOverTheField) {
  // First draw: 32 x FF, top bit cleared gives 2^255 - 1 >= r and is rejected; the second draw
  // (r - 1 big-endian) is accepted as it stands.
  std::vector<std::uint8_t> script(32, 0xff);
  auto r_minus_1 = from_hex("73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000000");
  script.insert(script.end(), r_minus_1.begin(), r_minus_1.end());
  ScriptedRng rng(script);
  EXPECT_EQ(uc::curve_arithmetic::generate_scalar(rng), -uc::curve_arithmetic::Scalar::one());
  EXPECT_EQ(rng.used(), 64u);
  // Zero is a valid uniform draw; generate_non_zero draws again.
  std::vector<std::uint8_t> zero_then_two(64, 0);
  zero_then_two[63] = 2;
  ScriptedRng rng2(zero_then_two);
  EXPECT_EQ(uc::curve_arithmetic::generate_non_zero_scalar(rng2), uc::curve_arithmetic::Scalar::from_u64(2));
  ScriptedRng rng3(std::vector<std::uint8_t>(32, 0));
  EXPECT_TRUE(uc::curve_arithmetic::Value::generate(rng3).expose().is_zero());
  ScriptedRng rng4(zero_then_two);
  EXPECT_EQ(uc::curve_arithmetic::Value::generate_non_zero(rng4).expose(), uc::curve_arithmetic::Scalar::from_u64(2));
  uc::curve_arithmetic::SystemRng sys;
  EXPECT_NE(uc::curve_arithmetic::generate_scalar(sys), uc::curve_arithmetic::generate_scalar(sys));
}

// The system source serves short requests from blocks drawn ahead: requests of every length,
// across block ends and longer than a block, get fresh bytes each (no byte handed out twice,
// none left zero by the wiping of handed-out bytes).
TEST(SystemRng, RequestsAcrossBlockEndsGetFreshBytes) {
  uc::curve_arithmetic::SystemRng sys;
  std::vector<std::uint8_t> all;
  for (const std::size_t n : {1, 7, 32, 4000, 95, 4096, 1, 5000, 33, 4095}) {
    std::vector<std::uint8_t> part(n, 0);
    sys.fill(part);
    all.insert(all.end(), part.begin(), part.end());
  }
  // Every 16-byte piece differs from every other, and none is zero: with fresh bytes the chance
  // of either is far below 2^-100.
  std::set<std::vector<std::uint8_t>> pieces;
  for (std::size_t i = 0; i + 16 <= all.size(); i += 16) {
    const std::vector<std::uint8_t> piece(all.begin() + static_cast<std::ptrdiff_t>(i),
                                          all.begin() + static_cast<std::ptrdiff_t>(i + 16));
    EXPECT_NE(piece, std::vector<std::uint8_t>(16, 0)) << "at byte " << i;
    EXPECT_TRUE(pieces.insert(piece).second) << "repeated at byte " << i;
  }
}

TEST(Multiexp, EqualsTheSumOfProducts) {
  for (const auto& c : vectors()["multiexp_g1"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    std::vector<uc::curve_arithmetic::G1> pts;
    std::vector<uc::curve_arithmetic::Scalar> ks;
    for (const auto& p : c["points"]) pts.push_back(g1_hex(p));
    for (const auto& s : c["scalars"]) ks.push_back(scalar_hex(s));
    for (std::size_t w : {1, 4, 61}) {
      EXPECT_EQ(to_hex(uc::curve_arithmetic::multiexp_worker(pts, ks, w).to_compressed()), c["result"]);
    }
    auto table = uc::curve_arithmetic::multiexp_table(pts, 4);
    EXPECT_EQ(to_hex(uc::curve_arithmetic::multiexp_worker_given_table(ks, table, 4).to_compressed()), c["result"]);
    EXPECT_EQ(to_hex(uc::curve_arithmetic::multiexp(pts, ks).to_compressed()), c["result"]);
  }
}

// The last table is kept and given again for the same points: sums over it stay right when
// other points come between, and a table over other points is never taken for it.
TEST(Multiexp, KeptTableServesOnlyItsOwnPoints) {
  TestRandom rnd(34);
  std::vector<uc::curve_arithmetic::G1> a, b;
  std::vector<uc::curve_arithmetic::Scalar> ks;
  for (int i = 0; i < 70; ++i) {  // long enough to be cut into pieces
    a.push_back(rnd.g1());
    b.push_back(rnd.g1());
    ks.push_back(rnd.scalar());
  }
  b[3] = uc::curve_arithmetic::G1::identity();
  for (const auto* pts : {&a, &b, &a, &a}) {
    const auto table = uc::curve_arithmetic::multiexp_table(*pts, 4);
    EXPECT_EQ(uc::curve_arithmetic::multiexp_worker_given_table(ks, table, 4), naive_sum(*pts, ks));
  }
}

// Short sums over points seen again and again are taken over fixed-base tables once the
// points are known: every round, in either order and beside the identity, gives the plain sum.
TEST(Multiexp, RepeatedShortSumsStayTheSum) {
  TestRandom rnd(35);
  const uc::curve_arithmetic::G1 a = rnd.g1(), b = rnd.g1(), c = rnd.g1();
  for (int round = 0; round < 5; ++round) {
    for (const std::vector<uc::curve_arithmetic::G1>& pts : {std::vector<uc::curve_arithmetic::G1>{a, b}, std::vector<uc::curve_arithmetic::G1>{b, a},
                                            std::vector<uc::curve_arithmetic::G1>{a, uc::curve_arithmetic::G1::identity()},
                                            std::vector<uc::curve_arithmetic::G1>{a, b, c, a}}) {
      std::vector<uc::curve_arithmetic::Scalar> ks;
      for (std::size_t i = 0; i < pts.size(); ++i) ks.push_back(rnd.scalar());
      if (round == 4) ks[0] = -uc::curve_arithmetic::Scalar::one();
      EXPECT_EQ(uc::curve_arithmetic::multiexp_worker(pts, ks, 4), naive_sum(pts, ks));
    }
  }
}

TEST(Multiexp, OnePointEqualsMulByScalar) {
  TestRandom rnd(32);
  uc::curve_arithmetic::G1 p = rnd.g1();
  for (auto k : {uc::curve_arithmetic::Scalar::zero(), uc::curve_arithmetic::Scalar::one(), uc::curve_arithmetic::Scalar::from_u64(16),
                 uc::curve_arithmetic::Scalar::from_u64(31), -uc::curve_arithmetic::Scalar::one(), rnd.scalar()}) {
    std::vector<uc::curve_arithmetic::G1> pts{p};
    std::vector<uc::curve_arithmetic::Scalar> ks{k};
    EXPECT_EQ(uc::curve_arithmetic::multiexp(pts, ks), uc::curve_arithmetic::Curve<uc::curve_arithmetic::G1>::mul_by_scalar(p, k));
  }
  uc::curve_arithmetic::G2 q = rnd.g2();
  uc::curve_arithmetic::Scalar k = rnd.scalar();
  std::vector<uc::curve_arithmetic::G2> qs{q, q};
  std::vector<uc::curve_arithmetic::Scalar> ks{k, uc::curve_arithmetic::Scalar::one()};
  EXPECT_EQ(uc::curve_arithmetic::multiexp(qs, ks), q.mul(k) + q);
}

TEST(MultiexpDeathTest, WindowAndLengthAssertions) {
  std::vector<uc::curve_arithmetic::G1> pts{uc::curve_arithmetic::G1::generator()};
  std::vector<uc::curve_arithmetic::Scalar> ks{uc::curve_arithmetic::Scalar::one()};
  std::vector<uc::curve_arithmetic::Scalar> two{uc::curve_arithmetic::Scalar::one(), uc::curve_arithmetic::Scalar::one()};
  EXPECT_DEATH((void)uc::curve_arithmetic::multiexp_worker(pts, ks, 0), "assertion failed: window_size >= 1");
  EXPECT_DEATH((void)uc::curve_arithmetic::multiexp_worker(pts, ks, 62), "assertion failed: window_size < 62");
  EXPECT_DEATH((void)uc::curve_arithmetic::multiexp_table(pts, 0), "assertion failed: window_size >= 1");
  EXPECT_DEATH((void)uc::curve_arithmetic::multiexp_worker(pts, two, 4), "assertion failed");
}

TEST(CurveInterface, OperationsOfTheTable) {
  using C = uc::curve_arithmetic::Curve<uc::curve_arithmetic::G1>;
  TestRandom rnd(33);
  uc::curve_arithmetic::G1 p = rnd.g1(), q = rnd.g1();
  EXPECT_TRUE(C::is_zero_point(C::zero_point()));
  EXPECT_EQ(C::double_point(p), p + p);
  EXPECT_EQ(C::minus_point(C::plus_point(p, q), q), p);
  EXPECT_EQ(C::mul_by_scalar(p, C::scalar_from_u64(3)), p + p + p);
  EXPECT_TRUE(C::mul_by_scalar(p, uc::curve_arithmetic::Scalar::zero()).is_identity());
  EXPECT_EQ(C::one_point(), uc::curve_arithmetic::G1::generator());
}

TEST(SecretValue, HoldersShareOneScalar) {
  uc::curve_arithmetic::Scalar k = uc::curve_arithmetic::Scalar::from_u64(77);
  uc::curve_arithmetic::Value a(k);
  EXPECT_EQ(a.holders(), 1u);
  {
    uc::curve_arithmetic::Value b = a;
    EXPECT_EQ(a.holders(), 2u);
    EXPECT_EQ(&b.expose(), &a.expose());
    uc::curve_arithmetic::Value c = std::move(b);
    EXPECT_EQ(a.holders(), 2u);
    EXPECT_EQ(b.holders(), 0u);
    c = a;  // self-sharing assignment keeps the count
    EXPECT_EQ(a.holders(), 2u);
  }
  EXPECT_EQ(a.holders(), 1u);
  EXPECT_EQ(a.expose(), k);
}

TEST(SecretValue, LastReleaseZeroesTheScalar) {
  std::vector<std::vector<std::uint8_t>> blocks;
  blocks.reserve(8);
  const auto pattern = uc::bls12_381::detail::Access::limbs(uc::curve_arithmetic::Scalar::from_u64(0x1122334455667788));
  auto* v = new uc::curve_arithmetic::Value(uc::curve_arithmetic::Scalar::from_u64(0x1122334455667788));
  auto* w = new uc::curve_arithmetic::Value(*v);
  // The shared node lives in secure memory, which stays mapped when a node is released: its
  // bytes can be looked at after the release.
  const auto* scalar_bytes = reinterpret_cast<const volatile std::uint8_t*>(&w->expose());
  const auto bytes_now = [&] {
    std::vector<std::uint8_t> b(sizeof pattern);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = scalar_bytes[i];
    return b;
  };
  delete v;  // one holder left: nothing is wiped yet
  EXPECT_EQ(std::memcmp(bytes_now().data(), pattern.data(), sizeof pattern), 0);
  freed_blocks = &blocks;
  watch_frees = true;
  delete w;
  watch_frees = false;
  freed_blocks = nullptr;
  // On the last release the node is wiped.
  EXPECT_EQ(bytes_now(), std::vector<std::uint8_t>(sizeof pattern, 0));
  // Whatever went back to the ordinary heap (the Value object itself) holds no copy of it.
  EXPECT_FALSE(blocks.empty());
  for (const auto& b : blocks)
    for (std::size_t at = 0; at + sizeof pattern <= b.size(); ++at)
      EXPECT_NE(std::memcmp(b.data() + at, pattern.data(), sizeof pattern), 0);
}

TEST(SecretValue, SecretWipesOnMoveAndRelease) {
  uc::crypto_common::Secret<uc::curve_arithmetic::Scalar> s(uc::curve_arithmetic::Scalar::from_u64(5));
  uc::crypto_common::Secret<uc::curve_arithmetic::Scalar> t(std::move(s));
  EXPECT_TRUE(s.expose().is_zero());
  EXPECT_EQ(t.expose(), uc::curve_arithmetic::Scalar::from_u64(5));
  EXPECT_EQ(to_hex(encode(t)), std::string(62, '0') + "05");
}

}  // namespace
