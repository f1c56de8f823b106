/*
 * Encodes bytes as padded Base64 and decodes it strictly. Both directions share one alphabet; the
 * reverse table is built from it at compile time, so the two cannot disagree. Decoding first
 * validates symbols, length and padding, then unpacks six bits at a time, and last refuses
 * non-zero leftover bits. Errors come back as text that the JSON readers in encryption.cpp pass
 * on.
 */
#include "uc/crypto_common/base64.hpp"

#include <array>

namespace uc::crypto_common {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_reverse() {
  std::array<std::int8_t, 256> r{};
  // The padding sign '=' also stays at -1, so the decoder has to handle it before it looks at this
  // table.
  for (auto& x : r) x = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    r[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return r;
}

constexpr auto reverse = make_reverse();

// The symbol is printed as its numeric value, so a space at offset 4 reads "32, offset 4." and
// unprintable bytes stay legible.
std::string symbol_error(std::string_view what, unsigned char c, std::size_t offset) {
  return std::string(what) + " " + std::to_string(c) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups of three: 1 byte gives (1 + 2) / 3 * 4 = 4 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  // Symbols are checked first so that a stray character is named even in a text of the wrong
  // length.
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      ++padding;
      continue;
    }
    // Once a '=' has been seen, a data symbol is an error too, so padding can stand only at the
    // end.
    if (reverse[c] < 0 || padding > 0) return std::unexpected(symbol_error("Invalid symbol", c, i));
  }
  if (text.size() % 4 != 0) return std::unexpected(std::string("Invalid input length."));
  if (padding > 2) return std::unexpected(std::string("Invalid padding."));

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::size_t data_symbols = text.size() - padding;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_symbols; ++i) {
    acc = (acc << 6) | static_cast<std::uint32_t>(reverse[static_cast<unsigned char>(text[i])]);
    bits += 6;
    // At most 6 bits are held over between symbols, so acc never outgrows 12 bits. For "QQ==" two
    // symbols of value 16 give 1040; shifted right by 4 that is byte 65, with four zero bits left.
    // "QR==" leaves 1 and is refused below.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  // Bits left over in the last symbol must be zero, so each byte string has one encoding.
  if (acc != 0) {
    // Cannot wrap: acc is non-zero only after at least one data symbol was read.
    std::size_t last = data_symbols - 1;
    return std::unexpected(
        symbol_error("Invalid last symbol", static_cast<unsigned char>(text[last]), last));
  }
  return out;
}

}  // namespace uc::crypto_common
