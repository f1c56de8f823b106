/*
 * Converts bytes to Base58 text and back, and adds a versioned form guarded by a checksum. The
 * plain pair works on a little-endian digit buffer that grows with the number, while leading zero
 * bytes are carried separately as leading first-alphabet characters. The check pair wraps it:
 * version byte, payload and the first bytes of a double SHA-256 are encoded together, and decoding
 * refuses text whose checksum does not match. Bad text gives nullopt, not an abort.
 */
#include "uc/crypto_common/base58.hpp"

#include <algorithm>
#include <array>

#include "uc/crypto_common/hashes.hpp"

namespace uc::crypto_common {
namespace {

// Digit value of each ASCII character, -1 outside the alphabet.
constexpr std::array<std::int8_t, 128> base58_digits = [] {
  std::array<std::int8_t, 128> t{};
  t.fill(-1);
  for (std::size_t i = 0; i < base58_alphabet.size(); ++i)
    t[static_cast<unsigned char>(base58_alphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}();

}  // namespace

// Schoolbook base conversion, quadratic in the length: the texts handled here are a few dozen
// characters, and this runs on public data only.
std::string base58_encode(std::span<const std::uint8_t> bytes) {
  // Leading zero bytes add nothing to the number, so they are counted here and written back as one
  // character each; otherwise {0, 1} and {1} would encode alike.
  std::size_t zeros = 0;
  while (zeros < bytes.size() && bytes[zeros] == 0) ++zeros;

  // log(256)/log(58) < 1.37, so 138/100 digits per byte always suffice.
  std::vector<std::uint8_t> digits((bytes.size() - zeros) * 138 / 100 + 1, 0);
  std::size_t used = 0;  // significant digits, least significant first
  for (std::size_t i = zeros; i < bytes.size(); ++i) {
    unsigned carry = bytes[i];
    std::size_t j = 0;
    // Multiplies the number so far by 256 and adds the next byte. Running on while carry is
    // non-zero lets the number grow: byte 255 leaves digits 23 and 4, since 4 * 58 + 23 = 255.
    for (; j < used || carry != 0; ++j) {
      carry += 256u * digits[j];
      digits[j] = static_cast<std::uint8_t>(carry % 58);
      carry /= 58;
    }
    used = j;
  }

  std::string out(zeros, base58_alphabet[0]);
  out.reserve(zeros + used);
  for (std::size_t j = used; j-- > 0;) out.push_back(base58_alphabet[digits[j]]);
  return out;
}

std::optional<std::vector<std::uint8_t>> base58_decode(std::string_view text) {
  std::size_t ones = 0;
  while (ones < text.size() && text[ones] == base58_alphabet[0]) ++ones;

  // log(58)/log(256) < 0.733.
  std::vector<std::uint8_t> bytes((text.size() - ones) * 733 / 1000 + 1, 0);
  std::size_t used = 0;  // significant bytes, least significant first
  for (std::size_t i = ones; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The range test must come first, because the table has only 128 entries and c can be up to
    // 255.
    if (c >= base58_digits.size() || base58_digits[c] < 0) return std::nullopt;
    unsigned carry = static_cast<unsigned>(base58_digits[c]);
    std::size_t j = 0;
    // The mirror of the encoder's loop: number times 58 plus the new digit, kept in base 256.
    for (; j < used || carry != 0; ++j) {
      carry += 58u * bytes[j];
      bytes[j] = static_cast<std::uint8_t>(carry & 0xff);
      carry >>= 8;
    }
    used = j;
  }

  std::vector<std::uint8_t> out(ones, 0);
  out.reserve(ones + used);
  for (std::size_t j = used; j-- > 0;) out.push_back(bytes[j]);
  return out;
}

std::string base58check_encode(std::uint8_t version, std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> data;
  data.reserve(1 + payload.size() + base58check_checksum_bytes);
  data.push_back(version);
  data.insert(data.end(), payload.begin(), payload.end());
  const auto check = sha256d(data);
  data.insert(data.end(), check.begin(), check.begin() + base58check_checksum_bytes);
  return base58_encode(data);
}

std::optional<Base58CheckPayload> base58check_decode(std::string_view text) {
  auto data = base58_decode(text);
  // Ensures that at least the version byte remains once the checksum is cut off, so body[0] below
  // exists.
  if (!data || data->size() < 1 + base58check_checksum_bytes) return std::nullopt;
  const auto body = std::span<const std::uint8_t>(*data).first(data->size() -
                                                               base58check_checksum_bytes);
  const auto check = sha256d(body);
  // body is a view into data, so body.end() is where the stored checksum starts.
  if (!std::equal(check.begin(), check.begin() + base58check_checksum_bytes, body.end()))
    return std::nullopt;
  return Base58CheckPayload{body[0], std::vector<std::uint8_t>(body.begin() + 1, body.end())};
}

}  // namespace uc::crypto_common
