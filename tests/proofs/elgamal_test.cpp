/*
 * Checks ElGamal in the exponent over G1, where a scalar a is encrypted as the pair (g^rho, y^rho
 * h^a). Values are first cut into chunks with the lowest chunk first, the chunks are encrypted one
 * by one, and multicombine joins the ciphers again with powers of the chunk base as weights. The
 * fixture supplies a key, a message generator h and a deterministic random stream that the tests
 * go on drawing from, so the order of draws decides the values seen.
 */
#include "uc/elgamal/elgamal.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace {

using namespace proofs_test;
using uc::curve_arithmetic::Value;
using uc::elgamal::ChunkSize;
using uc::elgamal::Cipher;

// Narrows scalar chunks to integers for comparison. The upper three limbs must be zero, so this
// fits chunk sizes up to 64 bits; a larger chunk fails the expectation, but its low limb is still
// pushed.
std::vector<std::uint64_t> as_u64(const std::vector<Value>& chunks) {
  std::vector<std::uint64_t> out;
  for (const auto& c : chunks) {
    const auto w = c.expose().to_u256();
    EXPECT_EQ(w[1] | w[2] | w[3], 0u);
    out.push_back(w[0]);
  }
  return out;
}

TEST(ElgamalChunks, U64IsCutLeastSignificantFirst) {
  struct Case {
    const char* name;
    ChunkSize size;
    std::uint64_t x;
    std::vector<std::uint64_t> chunks;
  };
  // 5 is binary 101, so chunks 0 and 2 are one and the other 62 stay zero but present.
  std::vector<std::uint64_t> bits_of_5(64, 0);
  bits_of_5[0] = bits_of_5[2] = 1;
  const Case cases[] = {
      {"bytes", ChunkSize::Eight, 0x0102030405060708,
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"one chunk of 64 bits", ChunkSize::SixtyFour, 0xfedcba9876543210, {0xfedcba9876543210}},
      {"32-bit halves", ChunkSize::ThirtyTwo, 0xffffffff00000001, {1, 0xffffffff}},
      {"16-bit quarters", ChunkSize::Sixteen, 0x0004000300020001, {1, 2, 3, 4}},
      {"single bits", ChunkSize::One, 5, bits_of_5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(uc::elgamal::u64_to_chunks(c.size, c.x), c.chunks);
  }
}

TEST(ElgamalChunks, ScalarIsCutIntoWordsLeastSignificantFirst) {
  EXPECT_EQ(as_u64(uc::elgamal::value_to_chunks(Scalar::one(), ChunkSize::ThirtyTwo)),
            (std::vector<std::uint64_t>{1, 0, 0, 0, 0, 0, 0, 0}));
  // The same number r - 1 is checked at two widths: the lowest 32-bit words 0x00000000 and
  // 0xffffffff join to the first 64-bit word 0xffffffff00000000.
  EXPECT_EQ(as_u64(uc::elgamal::value_to_chunks(minus_one(), ChunkSize::ThirtyTwo)),
            (std::vector<std::uint64_t>{0x00000000, 0xffffffff, 0xfffe5bfe, 0x53bda402,
                                        0x09a1d805, 0x3339d808, 0x299d7d48, 0x73eda753}));
  // The top word 0x73eda753 starts with a zero bit, so r - 1 needs 255 bits; the leading zero
  // chunk is kept and the count stays 256.
  EXPECT_EQ(uc::elgamal::value_to_chunks(minus_one(), ChunkSize::One).size(), 256u);
  EXPECT_EQ(as_u64(uc::elgamal::value_to_chunks(minus_one(), ChunkSize::SixtyFour)),
            (std::vector<std::uint64_t>{0xffffffff00000000, 0x53bda402fffe5bfe,
                                        0x3339d80809a1d805, 0x73eda753299d7d48}));
}

// Members are initialised in declaration order, so rng must stay first: sk and h draw from it, and
// pk is derived from sk.
struct ElgamalTest : ::testing::Test {
  uc::id_testkit::DeterministicRng rng{"elgamal"};
  uc::elgamal::SecretKey sk = uc::elgamal::SecretKey::generate(rand_g1(rng), rng);
  uc::elgamal::PublicKey pk = sk.public_key();
  G1 h = rand_g1(rng);
};

TEST_F(ElgamalTest, CipherIsGRhoAndYRhoHA) {
  const Scalar a = rand_scalar(rng);
  auto [cipher, rho] = uc::elgamal::encrypt_exponent_rand_given_generator(pk, a, h, rng);
  EXPECT_EQ(cipher.c1, pk.generator.mul(rho.expose()));
  EXPECT_EQ(cipher.c2, pk.key.mul(rho.expose()) + h.mul(a));
  // Decryption gives back the point h^a and not a itself, since c2 is divided by y^rho alone.
  EXPECT_EQ(sk.decrypt_exponent_point(cipher), h.mul(a));

  auto [zero_cipher, rho0] =
      uc::elgamal::encrypt_exponent_rand_given_generator(pk, Scalar::zero(), h, rng);
  // With a = 0 the factor h^a is the identity, which leaves y^rho.
  EXPECT_EQ(zero_cipher.c2, pk.key.mul(rho0.expose()));
}

TEST_F(ElgamalTest, VectorEncryptionUsesFreshRandomnessPerValue) {
  // The two values are equal, so a difference between the ciphers can come from the randomness
  // alone.
  const std::vector<Value> values{Value(Scalar::from_u64(3)), Value(Scalar::from_u64(3))};
  auto out = uc::elgamal::encrypt_exponent_vec_given_generator(pk, values, h, rng);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NE(out[0].first, out[1].first);
  for (const auto& [c, r] : out) {
    EXPECT_EQ(c.c1, pk.generator.mul(r.expose()));
    EXPECT_EQ(sk.decrypt_exponent_point(c), h.mul(Scalar::from_u64(3)));
  }
}

// Rests on value = sum of chunk_i * 2^(32 i): raising cipher i to 2^(32 i) and multiplying
// encrypts the whole value. Chunks 5 and 1, for example, recombine to 5 + 2^32.
TEST_F(ElgamalTest, MulticombineOfChunkCiphersEncryptsTheWholeValue) {
  const Scalar value = rand_scalar(rng);
  const auto chunks = uc::elgamal::value_to_chunks(value, ChunkSize::ThirtyTwo);
  auto encs = uc::elgamal::encrypt_exponent_vec_given_generator(pk, chunks, h, rng);
  std::vector<Cipher> ciphers;
  std::vector<Scalar> weights;
  Scalar w = Scalar::one(), rho = Scalar::zero();
  const Scalar two_32 = Scalar::from_u64(std::uint64_t{1} << 32);
  for (const auto& [c, r] : encs) {
    ciphers.push_back(c);
    weights.push_back(w);
    // The randomness combines with the same weights as the chunks, so w must be used here before
    // it is advanced to the next power of 2^32.
    rho += r.expose() * w;
    w *= two_32;
  }
  const Cipher combined = uc::elgamal::multicombine(ciphers, weights);
  EXPECT_EQ(combined.c1, pk.generator.mul(rho));
  EXPECT_EQ(combined.c2, pk.key.mul(rho) + h.mul(value));

  const std::array<Scalar, 1> one{Scalar::one()};
  EXPECT_EQ(uc::elgamal::multicombine(std::span(ciphers).first(1), one), ciphers[0]);
}

TEST_F(ElgamalTest, EncodingIsTwoPointsAndRoundTrips) {
  auto [cipher, rho] = uc::elgamal::encrypt_exponent_rand_given_generator(pk, Scalar::one(), h, rng);
  const auto bytes = uc::crypto_common::to_bytes(cipher);
  // Two compressed G1 points of 48 bytes; the public key below has the same size, for its
  // generator and key.
  ASSERT_EQ(bytes.size(), 96u);
  auto back = uc::crypto_common::from_bytes<Cipher>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, cipher);
  const auto pk_bytes = uc::crypto_common::to_bytes(pk);
  ASSERT_EQ(pk_bytes.size(), 96u);
  auto pk_back = uc::crypto_common::from_bytes<uc::elgamal::PublicKey>(pk_bytes);
  ASSERT_TRUE(pk_back);
  EXPECT_EQ(*pk_back, pk);
}

TEST_F(ElgamalTest, MulticombineWithMismatchedListsStops) {
  // Two ciphers against one scalar; the contents do not matter, as the length check is what stops
  // the process.
  std::vector<Cipher> ciphers(2);
  std::vector<Scalar> scalars(1, Scalar::one());
  EXPECT_DEATH((void)uc::elgamal::multicombine(ciphers, scalars),
               "multicombine precondition violation: input slices have different length.");
}

}  // namespace
