// The holders of secrets: the value lives in the holder's own memory, a move hands that memory
// over (no copy left at the source), release and clear wipe it, and no copy is made except on
// request.
#include "uc/crypto_common/secret.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "uc/crypto_common/hashes.hpp"

namespace uc {

using crypto_common::Error, crypto_common::Secret, crypto_common::SecretBuffer,
    crypto_common::SecretVector, crypto_common::as_bytes, crypto_common::hkdf_sha256_extract,
    crypto_common::hmac_sha256, crypto_common::hmac_sha512,
    crypto_common::secret_hkdf_sha256_extract, crypto_common::secret_hmac_sha256,
    crypto_common::secret_hmac_sha512, crypto_common::secret_sha256, crypto_common::sha256;

namespace {

using Key = std::array<std::uint8_t, 32>;

Key pattern() {
  Key k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(0xA0 + i);
  return k;
}

bool all_zero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

static_assert(!std::is_copy_constructible_v<Secret<Key>> && !std::is_copy_assignable_v<Secret<Key>>);
static_assert(!std::is_copy_constructible_v<SecretBuffer> && !std::is_copy_assignable_v<SecretBuffer>);
static_assert(!std::is_copy_constructible_v<SecretVector<std::uint64_t>>);
static_assert(std::is_nothrow_move_constructible_v<Secret<Key>> &&
              std::is_nothrow_move_constructible_v<SecretBuffer>);

TEST(Secret, MoveHandsTheMemoryOverAndReleaseWipesIt) {
  // Small holders sit in secure slots that stay mapped, so the bytes can be read after release.
  auto* s = new Secret<Key>(pattern());
  const std::uint8_t* at = s->expose().data();
  Secret<Key> moved(std::move(*s));
  EXPECT_EQ(moved.expose().data(), at);  // the same memory: nothing was copied
  EXPECT_EQ(moved.expose(), pattern());
  EXPECT_EQ(s->expose(), Key{});  // the moved-from holder reads as zero and holds nothing
  delete s;
  EXPECT_EQ(std::memcmp(at, pattern().data(), 32), 0);  // still held by `moved`

  Secret<Key> assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.expose().data(), at);
  {
    Secret<Key> last(std::move(assigned));
  }
  EXPECT_TRUE(all_zero(at, 32));
}

TEST(Secret, CreatedInPlaceAndClonedOnlyOnRequest) {
  const auto s = Secret<Key>::created([](Key& k) { k = pattern(); });
  EXPECT_EQ(s.expose(), pattern());
  const auto c = s.clone();
  EXPECT_EQ(c.expose(), pattern());
  EXPECT_NE(c.expose().data(), s.expose().data());

  const auto failed = Secret<Key>::created_or_error([](Key& k) -> std::expected<void, Error> {
    k = pattern();
    return std::unexpected(Error{"no"});
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "no");
}

TEST(SecretBuffer, ClearPopAndMoveLeaveNoCopyBehind) {
  SecretBuffer b(std::string("correct horse"));
  const std::uint8_t* at = b.data();
  b.pop_back();
  EXPECT_EQ(at[12], 0);  // the removed byte is zeroed
  EXPECT_EQ(b.expose_text(), "correct hors");

  SecretBuffer moved(std::move(b));
  EXPECT_EQ(moved.data(), at);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(moved.expose_text(), "correct hors");

  moved.clear();
  EXPECT_TRUE(all_zero(at, 13));

  // Growing copies into a larger buffer; the old one is wiped as it is released.
  SecretBuffer grown;
  grown.append("0123456789");
  const std::uint8_t* old = grown.data();
  for (int i = 0; i < 100; ++i) grown.push_back('x');
  EXPECT_NE(grown.data(), old);
  EXPECT_TRUE(all_zero(old, 10));
  EXPECT_EQ(grown.expose_text().substr(0, 12), "0123456789xx");
}

TEST(SecretBuffer, TakesEncodingsAndReleaseWipes) {
  auto* b = new SecretBuffer;
  b->write_u32(0x01020304);
  b->write_str("pw");
  const std::uint8_t* at = b->data();
  ASSERT_EQ(b->size(), 6u);
  EXPECT_EQ(b->expose()[0], 1);
  EXPECT_EQ(b->expose_text().substr(4), "pw");
  delete b;
  EXPECT_TRUE(all_zero(at, 6));
}

// The holders' digests and keys are those of the plain functions.
TEST(SecretHashes, EqualThePlainFunctions) {
  const auto key = as_bytes("key");
  const auto data = as_bytes("The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(secret_sha256(data).expose(), sha256(data));
  EXPECT_EQ(secret_hmac_sha256(key, data).expose(), hmac_sha256(key, data));
  EXPECT_EQ(secret_hmac_sha512(key, data).expose(), hmac_sha512(key, data));
  EXPECT_EQ(secret_hkdf_sha256_extract(key, data).expose(), hkdf_sha256_extract(key, data));
  EXPECT_EQ(secret_hkdf_sha256_extract({}, data).expose(), hkdf_sha256_extract({}, data));
  // HMAC-SHA256 of this message under "key", a published value.
  EXPECT_EQ(secret_hmac_sha256(key, data).expose()[0], 0xf7);
}

}  // namespace
}  // namespace uc
