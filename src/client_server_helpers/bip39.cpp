#include "uc/client_server_helpers/bip39.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "detail/bip39_english.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/crypto_common/secret_bytes.hpp"

namespace uc {
namespace {

constexpr std::string_view bad_entropy_length =
    "The number of bytes to be converted to a BIP39 sentence must be in {16, 20, 24, 28, 32}.";
constexpr std::string_view bad_word_list = "The BIP39 word list must hold 2048 words.";
// Domain separation of fresh phrases: HKDF-Extract salt = SHA-256 of this text.
constexpr std::string_view rerandomize_domain = "amber-lattice-window-harbor-quiet-ferns7";

constexpr std::size_t bits_per_word = 11;
// 32 bytes of entropy and one checksum byte: 264 bits, 24 words.
constexpr std::size_t max_phrase_bytes = 33;

bool entropy_length_ok(std::size_t n) {
  return n == 16 || n == 20 || n == 24 || n == 28 || n == 32;
}

bool word_count_ok(std::size_t w) { return w == 12 || w == 15 || w == 18 || w == 21 || w == 24; }

// Bit `i` of `buf`, the most significant bit of buf[0] being bit 0.
unsigned bit_at(std::span<const std::uint8_t> buf, std::size_t i) {
  return (buf[i / 8] >> (7 - i % 8)) & 1u;
}

void set_bit(std::span<std::uint8_t> buf, std::size_t i) {
  buf[i / 8] = static_cast<std::uint8_t>(buf[i / 8] | (0x80u >> (i % 8)));
}

}  // namespace

std::vector<std::string> bip39_words() {
  std::vector<std::string> words;
  words.reserve(bip39_word_list_size);
  std::string_view text = client_server_helpers::detail::bip39_english_text();
  constexpr std::string_view whitespace = " \t\r\n";
  std::size_t pos = text.find_first_not_of(whitespace);
  while (pos != std::string_view::npos) {
    std::size_t end = text.find_first_of(whitespace, pos);
    words.emplace_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
    pos = text.find_first_not_of(whitespace, end);
  }
  return words;
}

Bip39Map bip39_map() {
  auto words = bip39_words();
  Bip39Map map;
  map.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) map.emplace(std::move(words[i]), i);
  return map;
}

std::expected<std::vector<std::string>, Error> bytes_to_bip39(
    std::span<const std::uint8_t> bytes, std::span<const std::string> word_list) {
  const std::size_t n = bytes.size();
  if (!entropy_length_ok(n)) return std::unexpected(Error{std::string(bad_entropy_length)});
  // An 11-bit index reaches 2047; a shorter list would be read out of bounds.
  if (word_list.size() != bip39_word_list_size)
    return std::unexpected(Error{std::string(bad_word_list)});

  // Entropy followed by the first 8n/32 bits of its SHA-256 (at most one byte's worth).
  SecretBytes buf(n + 1);
  std::ranges::copy(bytes, buf.data());
  Digest32 h = sha256(bytes);
  buf[n] = h[0];
  secure_wipe(h.data(), h.size());

  const std::size_t total_bits = 8 * n + 8 * n / 32;
  std::vector<std::string> phrase;
  phrase.reserve(total_bits / bits_per_word);
  for (std::size_t start = 0; start < total_bits; start += bits_per_word) {
    std::size_t index = 0;
    for (std::size_t b = 0; b < bits_per_word; ++b)
      index = (index << 1) | bit_at(buf.expose(), start + b);
    phrase.push_back(word_list[index]);
  }
  return phrase;
}

bool verify_bip39(std::span<const std::string> phrase, const Bip39Map& map) {
  const std::size_t w = phrase.size();
  if (!word_count_ok(w)) return false;

  std::array<std::uint8_t, max_phrase_bytes> buf{};
  for (std::size_t j = 0; j < w; ++j) {
    auto it = map.find(phrase[j]);
    if (it == map.end() || it->second >= bip39_word_list_size) {
      secure_wipe(buf.data(), buf.size());
      return false;
    }
    for (std::size_t b = 0; b < bits_per_word; ++b)
      if ((it->second >> (bits_per_word - 1 - b)) & 1u) set_bit(buf, j * bits_per_word + b);
  }
  const std::size_t entropy_bits = 32 * bits_per_word * w / 33;
  const std::size_t checksum_bits = bits_per_word * w / 33;
  Digest32 h = sha256(std::span<const std::uint8_t>(buf.data(), entropy_bits / 8));
  // The checksum is at most 8 bits and starts on a byte boundary, right after the entropy.
  const unsigned shift = static_cast<unsigned>(8 - checksum_bits);
  const bool ok = (buf[entropy_bits / 8] >> shift) == (h[0] >> shift);
  secure_wipe(buf.data(), buf.size());
  secure_wipe(h.data(), h.size());
  return ok;
}

std::expected<std::vector<std::string>, Error> rerandomize_bip39_with(
    std::span<const std::string> phrase,
    std::span<const std::uint8_t, bip39_rerandomize_random_bytes> randomness,
    std::span<const std::string> word_list) {
  const Digest32 salt = sha256(as_bytes(rerandomize_domain));

  std::size_t ikm_size = randomness.size();
  for (const auto& word : phrase) ikm_size += word.size() + 1;
  SecretBytes ikm(ikm_size);
  std::uint8_t* out = ikm.data();
  for (const auto& word : phrase) {
    out = std::ranges::copy(word, out).out;
    *out++ = ' ';
  }
  std::ranges::copy(randomness, out);

  Digest32 prk = hkdf_sha256_extract(salt, ikm.expose());
  auto result = bytes_to_bip39(prk, word_list);
  secure_wipe(prk.data(), prk.size());
  return result;
}

std::expected<std::vector<std::string>, Error> rerandomize_bip39(
    std::span<const std::string> phrase, std::span<const std::string> word_list) {
  std::array<std::uint8_t, bip39_rerandomize_random_bytes> r{};
  random_bytes(r);
  auto result = rerandomize_bip39_with(phrase, r, word_list);
  secure_wipe(r.data(), r.size());
  return result;
}

}  // namespace uc
