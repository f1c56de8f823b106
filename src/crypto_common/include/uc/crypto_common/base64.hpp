// Base64 with the standard alphabet of RFC 4648 section 4 and "=" padding.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace uc::crypto_common {

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

// Strict decoding: the length is a multiple of four, padding only at the end, and the unused
// bits of the last symbol are zero. Errors: "Invalid symbol <byte>, offset <i>.", "Invalid
// input length.", "Invalid last symbol <byte>, offset <i>.", "Invalid padding."
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace uc::crypto_common
