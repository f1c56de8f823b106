// Wipes a stack buffer of key material on every path out of a scope.
#pragma once

#include <cstddef>

#include "uc/crypto_common/hashes.hpp"

namespace uc::key_derivation::detail {

template <class T>
class WipeOnExit {
 public:
  explicit WipeOnExit(T& v) : v_(v) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { secure_wipe(&v_, sizeof v_); }

 private:
  T& v_;
};

}  // namespace uc::key_derivation::detail
