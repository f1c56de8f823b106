/*
 * Checks the exponent 1/(k + x) of a pseudorandom function with scalar key k and one-byte input x.
 * It covers the case where k + x is zero, the inverse relation for ordinary and boundary keys, and
 * the key encoding.
 */
#include "uc/dodis_yampolskiy_prf/dodis_yampolskiy_prf.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace {

using namespace proofs_test;
using uc::curve_arithmetic::Value;
using uc::dodis_yampolskiy_prf::InternalError;
using uc::dodis_yampolskiy_prf::SecretKey;

TEST(PrfExponent, KeyPlusInputZeroIsDivisionByZero) {
  for (std::uint8_t x : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{255}}) {
    SCOPED_TRACE(int{x});
    // The key is -x modulo r, so k + x is zero and has no inverse; for x = 0 this is the zero key.
    const SecretKey k{Value(Scalar::zero() - Scalar::from_u64(x))};
    auto e = k.prf_exponent(x);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().cause, InternalError::DivisionByZero);
  }
}

TEST(PrfExponent, IsTheInverseOfKeyPlusInput) {
  uc::id_testkit::DeterministicRng rng("prf");
  const SecretKey random_key = SecretKey::generate(rng);
  const SecretKey keys[] = {random_key, SecretKey{Value(Scalar::zero())},
                            SecretKey{Value(minus_one())}};
  for (const auto& k : keys) {
    for (std::uint8_t x : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{255}}) {
      // Skips the pairs without an inverse, such as key 0 with x = 0 and key r - 1 with x = 1.
      if (k.key.expose() + Scalar::from_u64(x) == Scalar::zero()) continue;
      SCOPED_TRACE(int{x});
      auto e = uc::dodis_yampolskiy_prf::prf_exponent(k, x);
      ASSERT_TRUE(e);
      EXPECT_EQ((k.key.expose() + Scalar::from_u64(x)) * e->expose(), Scalar::one());
    }
  }
}

TEST(PrfKey, EncodesAsItsScalar) {
  const SecretKey k{Value(Scalar::one())};
  Bytes expected(32, 0);
  // Scalars are encoded big-endian, so the value one sits in the last byte.
  expected[31] = 1;
  EXPECT_EQ(uc::crypto_common::to_bytes(k), expected);
  auto back = uc::crypto_common::from_bytes<SecretKey>(expected);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->key.expose(), Scalar::one());
}

}  // namespace
