// Growing a secret string without leaving copies behind: std::string's own growth frees its
// old buffer unwiped, so growth is done here by copying into a larger secret and wiping the
// old one.
#pragma once

#include <string>

#include "uc/crypto_common/secret_bytes.hpp"

namespace uc::terminal::detail {

inline void append_secret(SecretString& s, char c) {
  auto& str = s.mutable_string();
  if (str.size() == str.capacity()) {
    SecretString bigger;
    bigger.mutable_string().reserve(str.capacity() < 64 ? 128 : str.capacity() * 2);
    bigger.mutable_string().append(str);
    s = std::move(bigger);
  }
  s.mutable_string().push_back(c);
}

}  // namespace uc::terminal::detail
