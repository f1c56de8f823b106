#include "uc/random_oracle/random_oracle.hpp"

namespace uc::random_oracle {

using curve_arithmetic::Scalar, curve_arithmetic::scalar_from_bytes_helper;

using crypto_common::Sha3_256;

RandomOracle::RandomOracle() = default;
RandomOracle::RandomOracle(Sha3_256 hash) : hash_(std::move(hash)) {}
RandomOracle::RandomOracle(RandomOracle&&) noexcept = default;
RandomOracle& RandomOracle::operator=(RandomOracle&&) noexcept = default;
RandomOracle::~RandomOracle() = default;

RandomOracle RandomOracle::domain(std::string_view label) {
  RandomOracle ro;
  ro.write_str(label);
  return ro;
}

// What a transcript absorbs is public by construction (the verifier absorbs the same bytes
// from the published values), so from here on it may steer branches: the challenges derived
// from it do.
void RandomOracle::write(std::span<const std::uint8_t> bytes) {
  bls12_381::ct_declassify(bytes.data(), bytes.size());
  hash_.update(bytes);
}

RandomOracle RandomOracle::split() const { return RandomOracle(hash_); }

Challenge RandomOracle::get_challenge() && { return Challenge{std::move(hash_).finish()}; }

Scalar RandomOracle::challenge_scalar(std::string_view label) {
  write_str(label);
  auto c = split().get_challenge();
  return scalar_from_bytes_helper(c.bytes);
}

}  // namespace uc::random_oracle
