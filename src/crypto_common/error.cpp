/*
 * Writes the failure text to standard error, flushes it and aborts, so invariant_failed never
 * returns to its caller.
 */
#include "uc/crypto_common/error.hpp"

#include <cstdio>

namespace uc::crypto_common {

void invariant_failed(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace uc::crypto_common
