// The source of the randomness behind a credential's attribute commitments. A credential made
// from random secrets draws it afresh; a credential made from a seed phrase derives it, so that
// the holder can open the commitments again from the phrase alone.
#pragma once

#include <cstdint>
#include <expected>

#include "uc/crypto_common/error.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::key_derivation {

class HasAttributeRandomness {
 public:
  virtual ~HasAttributeRandomness() = default;

  // The Pedersen commitment randomness for the attribute with the one-byte tag `tag`. A source
  // that derives it fails with the display text of its derivation error.
  [[nodiscard]] virtual std::expected<curve_arithmetic::Value, crypto_common::Error> get_attribute_commitment_randomness(
      std::uint8_t tag) = 0;

 protected:
  HasAttributeRandomness() = default;
  HasAttributeRandomness(const HasAttributeRandomness&) = default;
  HasAttributeRandomness& operator=(const HasAttributeRandomness&) = default;
};

}  // namespace uc::key_derivation
