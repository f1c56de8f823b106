// BIP-39 seed phrases with the English word list: entropy to phrase, the checksum check, and
// fresh phrases. The seed of a phrase is words_to_seed (key_derivation).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "uc/crypto_common/error.hpp"

namespace uc::client_server_helpers {

inline constexpr std::size_t bip39_word_list_size = 2048;
inline constexpr std::size_t bip39_rerandomize_random_bytes = 256;

// Word -> its position in the list, 0..2047.
using Bip39Map = std::unordered_map<std::string, std::size_t>;

// The 2048 words in list order.
[[nodiscard]] std::vector<std::string> bip39_words();
// Built afresh from bip39_words on each call.
[[nodiscard]] Bip39Map bip39_map();

// BIP-39 entropy to mnemonic: 16, 20, 24, 28 or 32 bytes give 12, 15, 18, 21 or 24 words.
[[nodiscard]] std::expected<std::vector<std::string>, crypto_common::Error> bytes_to_bip39(
    std::span<const std::uint8_t> bytes, std::span<const std::string> word_list);

// True when the phrase has 12, 15, 18, 21 or 24 words, each in the map (exact match), and its
// checksum bits match.
[[nodiscard]] bool verify_bip39(std::span<const std::string> phrase, const Bip39Map& map);

// A fresh 24-word phrase: HKDF-Extract over the given words (each followed by one space) and
// 256 bytes of the system's secure random source. Mixing in a phrase never weakens the result.
[[nodiscard]] std::expected<std::vector<std::string>, crypto_common::Error> rerandomize_bip39(
    std::span<const std::string> phrase, std::span<const std::string> word_list);

// rerandomize_bip39 with the 256 random bytes given, so that the construction can be checked
// against known values.
[[nodiscard]] std::expected<std::vector<std::string>, crypto_common::Error> rerandomize_bip39_with(
    std::span<const std::string> phrase,
    std::span<const std::uint8_t, bip39_rerandomize_random_bytes> randomness,
    std::span<const std::string> word_list);

}  // namespace uc::client_server_helpers
