// Conversions between limb arrays and OpenSSL BIGNUMs, the independent reference the field
// tests compare against.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <array>
#include <cstdint>
#include <memory>

#include "detail/mont.hpp"

namespace curve_test {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

template <std::size_t N>
BnPtr bn_of(const uc::bls12_381::detail::Limbs<N>& a) {
  std::array<std::uint8_t, 8 * N> be{};
  // Byte i counts from the least significant end; with N = 6, i = 9 takes bits 8 to 15 of a[1]
  // into be[38].
  for (std::size_t i = 0; i < 8 * N; ++i) be[8 * N - 1 - i] = static_cast<std::uint8_t>(a[i / 8] >> (8 * (i % 8)));
  return BnPtr(BN_bin2bn(be.data(), static_cast<int>(be.size()), nullptr), BN_free);
}

template <std::size_t N>
uc::bls12_381::detail::Limbs<N> limbs_of(const BIGNUM* b) {
  std::array<std::uint8_t, 8 * N> be{};
  // Pads with leading zeros to 8N bytes; a wider value returns -1 and fails the test without
  // stopping it. The sign is dropped.
  EXPECT_EQ(BN_bn2binpad(b, be.data(), static_cast<int>(be.size())), static_cast<int>(be.size()));
  uc::bls12_381::detail::Limbs<N> a{};
  // Widened before the shift, since a promoted int cannot be shifted by up to 56.
  for (std::size_t i = 0; i < 8 * N; ++i) a[i / 8] |= static_cast<std::uint64_t>(be[8 * N - 1 - i]) << (8 * (i % 8));
  return a;
}

}  // namespace curve_test
