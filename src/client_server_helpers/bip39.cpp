#include "uc/client_server_helpers/bip39.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "detail/bip39_english.hpp"
#include "detail/word_rows.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/bls12_381/bls12_381.hpp"
#include "uc/crypto_common/secret.hpp"

namespace uc::client_server_helpers {

using detail::eq_mask;

using crypto_common::Digest32, crypto_common::Error, crypto_common::Secret,
    crypto_common::SecretBuffer, crypto_common::as_bytes, crypto_common::random_bytes,
    crypto_common::secret_hkdf_sha256_extract, crypto_common::secret_sha256, crypto_common::sha256;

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

// The words of a phrase are secret: they are found in the list and turned into bits by scans
// over the whole list with masks, never by an address or a branch that depends on their
// letters or positions. Only the length of each word is not hidden (the terminal reads and
// holds words by their length).

// Bit `i` of `buf` set to `bit` (0 or 1), into a buffer that starts zeroed.
void or_bit(std::span<std::uint8_t> buf, std::size_t i, std::uint64_t bit) {
  buf[i / 8] = static_cast<std::uint8_t>(buf[i / 8] | ((bit & 1u) << (7 - i % 8)));
}

unsigned char byte_at(const std::string& s, std::size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u;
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
  SecretBuffer buf(n + 1);
  std::ranges::copy(bytes, buf.data());
  buf[n] = secret_sha256(bytes).expose()[0];

  std::size_t longest = 0;
  for (const auto& word : word_list) longest = std::max(longest, word.size());
  const std::size_t total_bits = 8 * n + 8 * n / 32;
  std::vector<std::string> phrase;
  phrase.reserve(total_bits / bits_per_word);
  for (std::size_t start = 0; start < total_bits; start += bits_per_word) {
    std::uint64_t index = 0;
    for (std::size_t b = 0; b < bits_per_word; ++b)
      index = (index << 1) | bit_at(buf.expose(), start + b);
    // Every word of the list is read; the one at `index` is kept through masks.
    std::string word(longest, '\0');
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < word_list.size(); ++i) {
      const std::uint64_t m = eq_mask(i, index);
      for (std::size_t k = 0; k < longest; ++k)
        word[k] = static_cast<char>(static_cast<unsigned char>(word[k]) | (byte_at(word_list[i], k) & m));
      length |= word_list[i].size() & m;
    }
    word.resize(length);
    phrase.push_back(std::move(word));
  }
  return phrase;
}

bool verify_bip39(std::span<const std::string> phrase, const Bip39Map& map) {
  const std::size_t w = phrase.size();
  if (!word_count_ok(w)) return false;  // the number of words is public
  const detail::WordRows rows(map);

  Secret<std::array<std::uint8_t, max_phrase_bytes>> bits;
  auto& buf = bits.expose_mutable();
  std::uint64_t all_found = ~std::uint64_t{0};
  for (std::size_t j = 0; j < w; ++j) {
    // The whole list is compared with each word; no early exit. Entries of the map beyond the
    // list's positions never match.
    const auto [found, index] = rows.find(phrase[j], bip39_word_list_size);
    all_found &= found;
    for (std::size_t b = 0; b < bits_per_word; ++b)
      or_bit(buf, j * bits_per_word + b, index >> (bits_per_word - 1 - b));
  }
  const std::size_t entropy_bits = 32 * bits_per_word * w / 33;
  const std::size_t checksum_bits = bits_per_word * w / 33;
  const auto digest = secret_sha256(std::span<const std::uint8_t>(buf.data(), entropy_bits / 8));
  const auto& h = digest.expose();
  // The checksum is at most 8 bits and starts on a byte boundary, right after the entropy.
  const unsigned shift = static_cast<unsigned>(8 - checksum_bits);
  const std::uint64_t checksum_diff = static_cast<std::uint64_t>((buf[entropy_bits / 8] ^ h[0]) >> shift);
  bool ok = (all_found & eq_mask(checksum_diff, 0) & 1u) != 0;
  // The verdict is what the caller shows the user.
  bls12_381::ct_declassify(&ok, sizeof ok);
  return ok;
}

std::expected<std::vector<std::string>, Error> rerandomize_bip39_with(
    std::span<const std::string> phrase,
    std::span<const std::uint8_t, bip39_rerandomize_random_bytes> randomness,
    std::span<const std::string> word_list) {
  const Digest32 salt = sha256(as_bytes(rerandomize_domain));

  std::size_t ikm_size = randomness.size();
  for (const auto& word : phrase) ikm_size += word.size() + 1;
  SecretBuffer ikm(ikm_size);
  std::uint8_t* out = ikm.data();
  for (const auto& word : phrase) {
    out = std::ranges::copy(word, out).out;
    *out++ = ' ';
  }
  std::ranges::copy(randomness, out);

  return bytes_to_bip39(secret_hkdf_sha256_extract(salt, ikm.expose()).expose(), word_list);
}

std::expected<std::vector<std::string>, Error> rerandomize_bip39(
    std::span<const std::string> phrase, std::span<const std::string> word_list) {
  const auto r = Secret<std::array<std::uint8_t, bip39_rerandomize_random_bytes>>::created(
      [](auto& b) { random_bytes(b); });
  return rerandomize_bip39_with(phrase, r.expose(), word_list);
}

}  // namespace uc::client_server_helpers
