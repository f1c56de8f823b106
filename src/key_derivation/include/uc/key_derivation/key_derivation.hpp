// The 64-byte seed of a BIP-39 phrase, and hierarchical derivation of Ed25519 keys along a path
// of hardened indices (SLIP-0010).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/secret.hpp"

namespace uc::key_derivation {

inline constexpr std::size_t seed_bytes = 64;
inline constexpr std::size_t min_seed_bytes = 16;
inline constexpr std::size_t max_seed_bytes = 64;
inline constexpr std::uint32_t hardened_bit = 0x80000000u;

// BIP-39 seed: PBKDF2-HMAC-SHA512 over the phrase bytes exactly as given (no normalisation, no
// trimming), salt "mnemonic" + passphrase, 2048 iterations, 64 bytes.
[[nodiscard]] crypto_common::SecretBuffer words_to_seed(std::string_view phrase);
[[nodiscard]] crypto_common::SecretBuffer words_to_seed_with_passphrase(std::string_view phrase,
                                                        std::string_view passphrase);

enum class DeriveError : std::uint8_t {
  InvalidPath = 0,
  InvalidSeed = 1,
};

// "Invalid derivation path." / "Seed must be between 128 and 512 bits."
[[nodiscard]] std::string_view derive_error_text(DeriveError e);
// "InvalidPath" / "InvalidSeed"
[[nodiscard]] std::string_view derive_error_debug_name(DeriveError e);
// An error value carrying the display text.
[[nodiscard]] crypto_common::Error to_error(DeriveError e);

// For constant indices only: sets bit 31 whatever it was.
[[nodiscard]] constexpr std::uint32_t harden(std::uint32_t index) { return index | hardened_bit; }

// InvalidPath when bit 31 is already set: an index of 2^31 or more has no hardened form.
[[nodiscard]] std::expected<std::uint32_t, DeriveError> checked_harden(std::uint32_t index);

// The last step of a derivation: `key` is the left half of the HMAC-SHA512 output, `chain_code`
// the right half.
struct DerivedKeys {
  crypto_common::Secret<std::array<std::uint8_t, 32>> key;
  crypto_common::Secret<std::array<std::uint8_t, 32>> chain_code;
};

// SLIP-0010 for Ed25519, which defines hardened derivation only. InvalidSeed for a seed
// outside 16..64 bytes (checked before anything is hashed), InvalidPath for an index without
// bit 31. The empty path gives the master key and chain code.
[[nodiscard]] std::expected<DerivedKeys, DeriveError> derive_from_parsed_path(
    std::span<const std::uint32_t> path, std::span<const std::uint8_t> seed);

}  // namespace uc::key_derivation
