// Deterministic randomness and fixed public parameters for the range-proof tests.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "uc/bulletproofs/range_proof.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/pedersen_scheme/pedersen_scheme.hpp"

namespace uc::bulletproofs::testing {

// SHA-256 in counter mode over a seed text: the same seed gives the same stream.
class DeterministicRng final : public curve_arithmetic::Rng {
 public:
  explicit DeterministicRng(std::string_view seed) : seed_(seed) {}
  // Bytes left in a block are kept for the next call, so two fills of 16 bytes give the same
  // stream as one of 32.
  void fill(std::span<std::uint8_t> out) override {
    for (auto& byte : out) {
      if (pos_ == block_.size()) refill();
      byte = block_[pos_++];
    }
  }

 private:
  void refill() {
    std::vector<std::uint8_t> in(seed_.begin(), seed_.end());
    // The counter follows the seed as eight bytes, lowest first, so block 1 hashes the seed and
    // then 1, 0, 0, 0, 0, 0, 0, 0.
    for (int i = 0; i < 8; ++i) in.push_back(static_cast<std::uint8_t>(counter_ >> (8 * i)));
    ++counter_;
    block_ = crypto_common::sha256(in);
    pos_ = 0;
  }
  std::string seed_;
  std::uint64_t counter_ = 0;
  crypto_common::Digest32 block_{};
  // Starts at the end of the block, so the first byte asked for triggers a refill and the initial
  // zeros are never handed out.
  std::size_t pos_ = 32;
};

inline curve_arithmetic::G1 random_point(curve_arithmetic::Rng& rng) { return curve_arithmetic::G1::generator().mul(curve_arithmetic::generate_scalar(rng)); }

inline Generators make_generators(std::size_t count, std::string_view seed = "generators") {
  DeterministicRng rng(seed);
  Generators gens;
  for (std::size_t i = 0; i < count; ++i) {
    // Drawn in two statements because C++ leaves the evaluation order of function arguments open;
    // drawing both inside the call could swap G and H between compilers.
    curve_arithmetic::G1 G = random_point(rng);
    curve_arithmetic::G1 H = random_point(rng);
    gens.G_H.emplace_back(G, H);
  }
  return gens;
}

// 256 pairs, enough for every proof of the tests; built once.
inline const Generators& generators_256() {
  // Built on first use, and later calls return the same object.
  static const Generators gens = make_generators(256);
  return gens;
}

inline const pedersen_scheme::CommitmentKey& value_key() {
  static const pedersen_scheme::CommitmentKey key = [] {
    DeterministicRng rng("value key");
    curve_arithmetic::G1 g = random_point(rng);
    curve_arithmetic::G1 h = random_point(rng);
    return pedersen_scheme::CommitmentKey{g, h};
  }();
  return key;
}

// Values with their commitment randomness and commitments under value_key().
struct Statement {
  // The three lists run in parallel: entry i of each belongs to the same value.
  std::vector<std::uint64_t> values;
  std::vector<pedersen_scheme::Randomness> randomness;
  std::vector<pedersen_scheme::Commitment> commitments;
};

inline Statement make_statement(std::span<const std::uint64_t> values, curve_arithmetic::Rng& rng) {
  Statement st;
  for (std::uint64_t v : values) {
    // Each commitment draws from rng in the order of the values, so reordering them changes the
    // randomness too.
    auto [c, r] = value_key().commit(curve_arithmetic::Scalar::from_u64(v), rng);
    st.values.push_back(v);
    st.randomness.push_back(r);
    st.commitments.push_back(c);
  }
  return st;
}

}  // namespace uc::bulletproofs::testing
