// Small helpers shared by the record tests.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "uc/crypto_common/json.hpp"

namespace uc::id::test {

inline crypto_common::json::Json parse(std::string_view text) {
  auto j = crypto_common::json::parse(text);
  EXPECT_TRUE(j.has_value()) << (j ? "" : j.error().message);
  return j ? *j : crypto_common::json::Json();
}

// The full text of a reading error: message, then " at `path`" when there is a path.
template <class R>
std::string error_of(const R& r) {
  if (r.has_value()) return "<no error>";
  return crypto_common::json::describe(r.error());
}

}  // namespace uc::id::test
