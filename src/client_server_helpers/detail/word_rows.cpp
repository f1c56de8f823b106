#include "detail/word_rows.hpp"

#include <algorithm>
#include <span>

#include "uc/crypto_common/secret.hpp"

namespace uc::client_server_helpers::detail {

namespace {

// The letters of `s` (at most `width` 64-bit words of them), eight to a word, zero-padded.
template <class Out>
void pack(std::string_view s, std::size_t width, Out& out) {
  const std::size_t n = std::min(s.size(), 8 * width);
  for (std::size_t i = 0; i < n; ++i)
    out[i / 8] |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * (i % 8));
}

}  // namespace

WordRows::WordRows(const Bip39Map& map) {
  for (const auto& [word, index] : map) longest_ = std::max(longest_, word.size());
  width_ = std::max<std::size_t>(1, (longest_ + 7) / 8);
  letters_.assign(map.size() * width_, 0);
  lengths_.reserve(map.size());
  indices_.reserve(map.size());
  std::size_t row = 0;
  for (const auto& [word, index] : map) {
    std::span<std::uint64_t> out(letters_.data() + row * width_, width_);
    pack(word, width_, out);
    lengths_.push_back(word.size());
    indices_.push_back(index);
    ++row;
  }
}

WordRows::Match WordRows::find(std::string_view entry, std::size_t index_limit) const {
  crypto_common::SecretVector<std::uint64_t> e(width_);
  pack(entry, width_, e);
  std::uint64_t found = 0, index = 0;
  for (std::size_t row = 0; row < lengths_.size(); ++row) {
    if (indices_[row] >= index_limit) continue;  // public
    const std::uint64_t* letters = letters_.data() + row * width_;
    std::uint64_t diff = lengths_[row] ^ entry.size();
    for (std::size_t k = 0; k < width_; ++k) diff |= letters[k] ^ e[k];
    const std::uint64_t m = eq_mask(diff, 0);
    found |= m;
    index |= indices_[row] & m;
  }
  return {found, index};
}

}  // namespace uc::client_server_helpers::detail
