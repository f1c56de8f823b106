// Base58 with the Bitcoin alphabet, and Base58Check: a version byte, the payload and the first
// four bytes of SHA-256(SHA-256(version || payload)), all Base58-encoded together.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace uc::crypto_common {

inline constexpr std::string_view base58_alphabet =
    "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
inline constexpr std::size_t base58check_checksum_bytes = 4;

// Leading zero bytes become leading '1's; the rest is the big-endian number in base 58.
[[nodiscard]] std::string base58_encode(std::span<const std::uint8_t> bytes);
// Nothing when a character is outside the alphabet. The empty text decodes to no bytes.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base58_decode(std::string_view text);

struct Base58CheckPayload {
  std::uint8_t version = 0;
  std::vector<std::uint8_t> payload;
  bool operator==(const Base58CheckPayload&) const = default;
};

[[nodiscard]] std::string base58check_encode(std::uint8_t version,
                                             std::span<const std::uint8_t> payload);
// Nothing for a character outside the alphabet, a text too short to hold a version byte and
// a checksum, or a checksum that does not match.
[[nodiscard]] std::optional<Base58CheckPayload> base58check_decode(std::string_view text);

}  // namespace uc::crypto_common
