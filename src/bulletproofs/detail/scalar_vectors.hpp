// Scalar-vector helpers shared by the range proof and the inner-product argument.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::bulletproofs::detail {

// A vector of witness scalars (bits, blinding vectors, the folded a and b) that is overwritten
// with zeros when it goes away, on every return path.
class SecretScalars {
 public:
  explicit SecretScalars(std::size_t n) : v_(n) {}
  explicit SecretScalars(std::span<const Scalar> s) : v_(s.begin(), s.end()) {}
  SecretScalars(const SecretScalars&) = delete;
  SecretScalars& operator=(const SecretScalars&) = delete;
  ~SecretScalars() { wipe_bytes(v_.data(), v_.size() * sizeof(Scalar)); }

  Scalar& operator[](std::size_t i) { return v_[i]; }
  const Scalar& operator[](std::size_t i) const { return v_[i]; }
  [[nodiscard]] std::size_t size() const { return v_.size(); }
  [[nodiscard]] std::span<Scalar> span() { return v_; }
  [[nodiscard]] std::span<const Scalar> span() const { return v_; }

 private:
  std::vector<Scalar> v_;
};

// Replaces every non-zero entry by its inverse with one field inversion (Montgomery's trick);
// zero entries stay zero.
void batch_invert(std::span<Scalar> v);

}  // namespace uc::bulletproofs::detail
