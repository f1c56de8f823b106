/*
 * Checks how identity data is packed into scalars and bytes, mostly against values worked out by
 * hand. The packing tests write the expected scalar as a constant or as a sum of shifted fields,
 * built from powers of two, and compare it with what the encoder returns. The remaining tests tie
 * an account address to the hash of a compressed point and a signature to the hash of the encoded
 * message. No state is shared, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "uc/crypto_common/hashes.hpp"
#include "uc/id/account_holder.hpp"
#include "uc/id_testkit/deterministic_rng.hpp"

namespace {

using uc::curve_arithmetic::Scalar;
using uc::id::ArIdentity;
using uc::id::AttributeTag;

// 2^k as a scalar.
Scalar pow2(unsigned k) {
  // The words run from least to most significant, so k = 253 sets bit 61 of word 3. k must stay
  // below 256, or the index runs past the array.
  std::array<std::uint64_t, 4> w{};
  w[k / 64] = std::uint64_t{1} << (k % 64);
  return Scalar::from_u256_reduced(w);
}

std::set<ArIdentity> ids(std::initializer_list<std::uint32_t> v) {
  std::set<ArIdentity> out;
  for (auto x : v) out.insert(ArIdentity::from_nonzero_unchecked(x));
  return out;
}

TEST(EncodeArs, TwoRevokersGiveOneOddScalar) {
  auto s = uc::id::encode_ars(ids({1, 2}));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 1u);
  const Scalar two = Scalar::from_u64(2);
  // Identity 1 sits in the low 32 bits and identity 2 in the next 32. Doubling makes room for a
  // flag in the lowest bit, which is 1 on the last scalar: 2 * (1 + 2 * 2^32) + 1 = 17179869187.
  EXPECT_EQ((*s)[0], two * (Scalar::one() + two * pow2(32)) + Scalar::one());
}

TEST(EncodeArs, EightRevokersGiveAnEvenThenAnOddScalar) {
  auto s = uc::id::encode_ars(ids({1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 2u);
  // Seven identities in the first scalar, doubled; the eighth alone, doubled, plus one.
  Scalar first = Scalar::zero();
  for (unsigned j = 0; j < 7; ++j) first = first + Scalar::from_u64(j + 1) * pow2(32 * j);
  EXPECT_EQ((*s)[0], first * Scalar::from_u64(2));
  // Identity 8 starts again at the low position of the second scalar: 2 * 8 + 1 = 17.
  EXPECT_EQ((*s)[1], Scalar::from_u64(17));
  // The bytes are big-endian, so byte 31 holds the flag bit: 0 means another scalar follows and 1
  // marks the last.
  EXPECT_EQ((*s)[0].to_bytes_be()[31] & 1, 0);
  EXPECT_EQ((*s)[1].to_bytes_be()[31] & 1, 1);
}

TEST(EncodeTags, SetsOneBitPerTagAndRejectsHighTags) {
  std::vector<AttributeTag> tags{{0}, {5}};
  auto s = uc::id::encode_tags(tags);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, Scalar::from_u64(33));

  // 254 is the first tag refused and 253, tried next, the last accepted, so the two together fix
  // the limit from both sides.
  std::vector<AttributeTag> high{{254}};
  auto bad = uc::id::encode_tags(high);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "Tag out of range: 254");

  std::vector<AttributeTag> top{{253}};
  auto ok = uc::id::encode_tags(top);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, pow2(253));
}

TEST(EncodePublicCredentialValues, PacksDatesAndThreshold) {
  auto created = uc::id::YearMonth::create(2021, 5);
  auto valid = uc::id::YearMonth::create(2026, 5);
  ASSERT_TRUE(created && valid);
  const Scalar got =
      uc::id::encode_public_credential_values(*created, *valid, uc::id::Threshold{2});
  // The threshold starts at bit 64, the expiry at bit 32 and the creation date at bit 0, each date
  // being year * 256 + month: 518661 and 517381. The two years differ, so swapped dates would be
  // noticed.
  const Scalar want = Scalar::from_u64(2) * pow2(64) +
                      Scalar::from_u64(2026 * 256 + 5) * pow2(32) +
                      Scalar::from_u64(2021 * 256 + 5);
  EXPECT_EQ(got, want);
}

TEST(AccountAddress, IsSha256OfTheCompressedRegistrationId) {
  const uc::curve_arithmetic::G1 reg_id = uc::curve_arithmetic::G1::generator().mul(Scalar::from_u64(12345));
  const auto address = uc::id::account_address_from_registration_id(reg_id);
  const auto compressed = reg_id.to_compressed();
  EXPECT_EQ(address.bytes, uc::crypto_common::sha256(compressed));
}

TEST(PublicInformationSignature, SignsTheDigestOfThe132ByteMessage) {
  uc::id_testkit::DeterministicRng rng("pub-info");
  uc::id::InitialAccountData initial;
  initial.keys.emplace(uc::crypto_common::KeyIndex{0}, uc::crypto_common::KeyPair::generate(rng));
  initial.threshold = uc::crypto_common::SignatureThreshold{1};
  const uc::curve_arithmetic::G1 g = uc::curve_arithmetic::G1::generator();
  uc::id::PublicInformationForIp info{g.mul(Scalar::from_u64(7)), g.mul(Scalar::from_u64(9)),
                                      initial.get_public_keys()};
  const auto message = uc::crypto_common::to_bytes(info);
  ASSERT_EQ(message.size(), 132u);

  const auto proof = uc::id::sign_public_information_for_ip(initial, info);
  ASSERT_EQ(proof.sigs.size(), 1u);
  const auto& sig = proof.sigs.at(uc::crypto_common::KeyIndex{0});
  const auto& pk = initial.keys.at(uc::crypto_common::KeyIndex{0}).public_key();
  const auto digest = uc::crypto_common::sha256(message);
  EXPECT_TRUE(uc::crypto_common::ed25519_verify(pk, digest, sig));
  // A signature over the raw message would pass here, so this check tells the two schemes apart.
  EXPECT_FALSE(uc::crypto_common::ed25519_verify(pk, message, sig));
}

}  // namespace
