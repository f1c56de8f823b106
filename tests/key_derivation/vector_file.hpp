// Reading the standard vector files of tests/data and the hex inside them.
#pragma once

#include <filesystem>
#include <cstdint>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace uc::test {

// The directory comes from a macro set by the build. A file that cannot be opened or is not valid
// JSON throws, so a test cannot go on with empty data.
inline nlohmann::json load_vectors(std::string_view file) {
  std::ifstream in(std::filesystem::path(UC_TEST_DATA_DIR) / file);
  if (!in) throw std::runtime_error("cannot open test data " + std::string(file));
  return nlohmann::json::parse(in);
}

// Accepts both cases of letters and throws on an odd length or any other character; an empty text
// gives an empty vector.
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
  auto nibble = [](char c) -> std::uint8_t {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    throw std::invalid_argument("bad hex digit");
  };
  std::vector<std::uint8_t> out(hex.size() / 2);
  // The first digit of a pair is the high half: "2f" gives 2 << 4 | 15, which is 47.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  return out;
}

// Writes lowercase digits, so expected strings must be lowercase too.
inline std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xf]);
  }
  return out;
}

// Splits at single spaces; an empty text is the empty phrase.
inline std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  if (text.empty()) return words;
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = text.find(' ', pos);
    // Two spaces in a row give an empty word, and so does a space at the end: "a  b" becomes "a",
    // "" and "b".
    words.emplace_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (end == std::string_view::npos) return words;
    pos = end + 1;
  }
}

}  // namespace uc::test
