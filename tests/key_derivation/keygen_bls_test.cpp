/*
 * Checks keygen_bls, which turns input keying material and optional key info into a BLS secret
 * key, against recorded cases and a second computation. The second computation runs HKDF-SHA-256
 * step by step and reduces its 48-byte output with OpenSSL's BIGNUM, so an error in the library's
 * own field arithmetic cannot hide in both results.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <array>
#include <memory>
#include <string>

#include "uc/crypto_common/hashes.hpp"
#include "uc/key_derivation/keygen_bls.hpp"
#include "vector_file.hpp"

namespace {

namespace key_derivation = uc::key_derivation;

using uc::test::from_hex;
using uc::test::load_vectors;
using uc::test::to_hex;

// The prime order r of the BLS12-381 groups; secret keys are scalars modulo this number.
constexpr std::string_view group_order_hex =
    "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001";

// OS2IP(okm) mod r with OpenSSL's BIGNUM, independently of the field arithmetic.
std::string reduce_with_bignum(std::span<const std::uint8_t> okm) {
  using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
  // Reads the bytes as a big-endian number. Passing nullptr makes OpenSSL allocate the result,
  // which the unique_ptr then frees.
  Bn x(BN_bin2bn(okm.data(), static_cast<int>(okm.size()), nullptr), &BN_free);
  BIGNUM* r_raw = nullptr;
  // A null target makes BN_hex2bn allocate as well, so the raw pointer is handed to an owner right
  // after the call. The string copy supplies the terminating zero that a string_view does not
  // promise.
  EXPECT_GT(BN_hex2bn(&r_raw, std::string(group_order_hex).c_str()), 0);
  Bn r(r_raw, &BN_free);
  Bn rem(BN_new(), &BN_free);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  EXPECT_EQ(BN_mod(rem.get(), x.get(), r.get(), ctx.get()), 1);
  std::array<std::uint8_t, 32> out{};
  // Pads on the left to 32 bytes, so a remainder with leading zero bytes still compares equal to
  // the fixed-width hex of the key.
  EXPECT_EQ(BN_bn2binpad(rem.get(), out.data(), 32), 32);
  return to_hex(out);
}

TEST(KeygenBls, ReproducesEveryCase) {
  const auto v = load_vectors("keygen_bls.json");
  ASSERT_GE(v["cases"].size(), 10u);
  for (const auto& c : v["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto ikm = from_hex(c["ikm"].get<std::string>());
    const auto info = from_hex(c["key_info"].get<std::string>());
    auto sk = key_derivation::keygen_bls(ikm, info);
    ASSERT_TRUE(sk.has_value());
    // Zero is not a valid secret key.
    EXPECT_FALSE(sk->expose().is_zero());
    EXPECT_EQ(to_hex(sk->expose().to_bytes_be()), c["sk_hex32"]);
  }
}

TEST(KeygenBls, IntermediatesFollowTheKeyGenSteps) {
  // The recorded rounds fix each input of HKDF: IKM || 00, key_info || 00 30, the first salt
  // SHA-256("BLS-SIG-KEYGEN-SALT-"), then OS2IP(OKM) mod r as the key.
  const auto v = load_vectors("keygen_bls.json");
  EXPECT_EQ(to_hex(uc::crypto_common::sha256(uc::crypto_common::as_bytes("BLS-SIG-KEYGEN-SALT-"))), v["salt_round1"]);
  int checked = 0;
  for (const auto& c : v["cases"]) {
    // Cases without recorded intermediates are skipped; the counter at the end makes sure that at
    // least two were really checked.
    if (!c.contains("intermediate")) continue;
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto& in = c["intermediate"];
    EXPECT_EQ(in["ikm_with_zero_byte"], c["ikm"].get<std::string>() + "00");
    // 0030 is the output length 48 as two big-endian bytes, matching the size of okm below.
    EXPECT_EQ(in["info_with_length"], c["key_info"].get<std::string>() + "0030");
    // KeyGen repeats with a re-hashed salt only when the key comes out as zero, so one round is
    // expected.
    ASSERT_EQ(in["rounds"].size(), 1u);
    const auto& round = in["rounds"][0];
    EXPECT_EQ(round["salt"], v["salt_round1"]);
    const auto prk = uc::crypto_common::hkdf_sha256_extract(from_hex(round["salt"].get<std::string>()),
                                             from_hex(in["ikm_with_zero_byte"].get<std::string>()));
    EXPECT_EQ(to_hex(prk), round["prk"]);
    std::array<std::uint8_t, 48> okm{};
    uc::crypto_common::hkdf_sha256_expand(prk, from_hex(in["info_with_length"].get<std::string>()), okm);
    EXPECT_EQ(to_hex(okm), round["okm"]);
    EXPECT_EQ(reduce_with_bignum(okm), c["sk_hex32"]);
    auto sk = key_derivation::keygen_bls(from_hex(c["ikm"].get<std::string>()),
                             from_hex(c["key_info"].get<std::string>()));
    ASSERT_TRUE(sk.has_value());
    EXPECT_EQ(to_hex(sk->expose().to_bytes_be()), reduce_with_bignum(okm));
    ++checked;
  }
  EXPECT_GE(checked, 2);
}

TEST(KeygenBls, ReductionCoversOutputsAboveTheOrder) {
  // 48 bytes exceed r by far; the key is the remainder, also for IKMs whose OKM has its top
  // bits set. Compare against BIGNUM for a spread of IKMs of different lengths.
  for (std::size_t len : {0u, 1u, 31u, 32u, 33u, 64u, 100u}) {
    std::vector<std::uint8_t> ikm(len);
    // Mixing the length into the bytes gives inputs that differ from their first byte on, not just
    // in size.
    for (std::size_t i = 0; i < len; ++i) ikm[i] = static_cast<std::uint8_t>(7 * i + len);
    SCOPED_TRACE(len);
    std::vector<std::uint8_t> ikm0 = ikm;
    // KeyGen appends this zero byte itself, so the copy is used for HKDF while keygen_bls gets the
    // original ikm.
    ikm0.push_back(0);
    const auto salt = uc::crypto_common::sha256(uc::crypto_common::as_bytes("BLS-SIG-KEYGEN-SALT-"));
    const auto prk = uc::crypto_common::hkdf_sha256_extract(salt, ikm0);
    std::array<std::uint8_t, 48> okm{};
    // Empty key info leaves just the two length bytes.
    const std::array<std::uint8_t, 2> info{0x00, 0x30};
    uc::crypto_common::hkdf_sha256_expand(prk, info, okm);
    auto sk = key_derivation::keygen_bls(ikm, {});
    ASSERT_TRUE(sk.has_value());
    EXPECT_FALSE(sk->expose().is_zero());
    EXPECT_EQ(to_hex(sk->expose().to_bytes_be()), reduce_with_bignum(okm));
  }
}

}  // namespace
