// Scalar-vector helpers shared by the range proof and the inner-product argument.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::bulletproofs::detail {

// A vector of witness values (bits, blinding vectors, the folded a and b) that is overwritten
// with zeros when it goes away, on every return path.
template <class T>
class SecretVector {
 public:
  explicit SecretVector(std::size_t n) : v_(n) {}
  explicit SecretVector(std::span<const T> s) : v_(s.begin(), s.end()) {}
  SecretVector(const SecretVector&) = delete;
  SecretVector& operator=(const SecretVector&) = delete;
  ~SecretVector() { wipe_bytes(v_.data(), v_.size() * sizeof(T)); }

  T& operator[](std::size_t i) { return v_[i]; }
  const T& operator[](std::size_t i) const { return v_[i]; }
  [[nodiscard]] std::size_t size() const { return v_.size(); }
  [[nodiscard]] std::span<T> span() { return v_; }
  [[nodiscard]] std::span<const T> span() const { return v_; }

 private:
  std::vector<T> v_;
};
using SecretScalars = SecretVector<Scalar>;

// Replaces every non-zero entry by its inverse with one field inversion (Montgomery's trick);
// zero entries stay zero.
void batch_invert(std::span<Scalar> v);

}  // namespace uc::bulletproofs::detail
