// The word list laid out for scans that compare a secret entry with every word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "uc/client_server_helpers/bip39.hpp"

namespace uc::client_server_helpers::detail {

// The same value, opaque to the optimiser, so that masks are not turned back into jumps.
inline std::uint64_t barrier(std::uint64_t v) {
  asm("" : "+r"(v));
  return v;
}
// All ones when a == b.
inline std::uint64_t eq_mask(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t x = a ^ b;
  return barrier(((x | (0 - x)) >> 63) - 1);
}

// The words of a list as rows of equal width, zero-padded, in one block. Finding a secret
// word compares it with every row by a few 64-bit XORs over contiguous memory; walking the
// map's nodes and comparing letter by letter took a few microseconds per word of the list,
// which for a phrase of 24 words read and then checked came to most of a millisecond.
class WordRows {
 public:
  explicit WordRows(const Bip39Map& map);

  // Over every row, with no branch or address that depends on the entry's letters (its length
  // is not hidden): `found` is all ones when a row equals the entry, and `index` is that
  // row's position in the list (0 when none does). Rows whose position is `index_limit` or
  // more are left out (a public property of the list).
  struct Match {
    std::uint64_t found;
    std::uint64_t index;
  };
  [[nodiscard]] Match find(std::string_view entry, std::size_t index_limit) const;

  [[nodiscard]] std::size_t longest() const { return longest_; }

 private:
  std::size_t longest_ = 0;
  std::size_t width_ = 1;  // 64-bit words per row
  std::vector<std::uint64_t> letters_;
  std::vector<std::uint64_t> lengths_;
  std::vector<std::uint64_t> indices_;
};

}  // namespace uc::client_server_helpers::detail
