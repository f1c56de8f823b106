// A non-zero BLS12-381 secret scalar from key material: KeyGen of the IETF BLS signature draft
// (draft-irtf-cfrg-bls-signature-04 and later) with SHA-256 and L = 48, which is also EIP-2333's
// HKDF_mod_r.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "uc/crypto_common/error.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::key_derivation {

// Fails only when HKDF-Expand would have to produce more than 255 * 32 bytes, which L = 48
// never asks for.
[[nodiscard]] std::expected<crypto_common::Secret<curve_arithmetic::Scalar>, crypto_common::Error> keygen_bls(
    std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> key_info);

}  // namespace uc::key_derivation
