/*
 * Yields a repeatable byte stream by hashing a seed and a block counter with SHA-256, and wraps
 * another generator so that its first calls give zeros.
 */
#include "uc/id_testkit/deterministic_rng.hpp"

#include <algorithm>

#include "uc/crypto_common/hashes.hpp"

namespace uc::id_testkit {

using crypto_common::sha256;

DeterministicRng::DeterministicRng(std::string_view seed) : seed_(seed.begin(), seed.end()) {}

void DeterministicRng::fill(std::span<std::uint8_t> out) {
  std::size_t pos = 0;
  while (pos < out.size()) {
    if (used_ == block_.size()) {
      std::vector<std::uint8_t> input = seed_;
      for (int i = 7; i >= 0; --i) input.push_back(static_cast<std::uint8_t>(counter_ >> (8 * i)));
      ++counter_;
      block_ = sha256(input);
      used_ = 0;
    }
    // Leftover bytes carry over to the next call: from a fresh block, two fills of 20 bytes take
    // 20, then the last 12 and 8 of the next block.
    const std::size_t n = std::min(out.size() - pos, block_.size() - used_);
    std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(used_), n,
                out.begin() + static_cast<std::ptrdiff_t>(pos));
    used_ += n;
    pos += n;
  }
}

void ZerosFirstRng::fill(std::span<std::uint8_t> out) {
  if (left_ > 0) {
    --left_;
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    return;
  }
  inner_.fill(out);
}

}  // namespace uc::id_testkit
