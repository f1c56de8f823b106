// The curve layer's own check of its callers' preconditions; it includes nothing of the
// program's, so that the pairing library stands on its own.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace uc::bls12_381::detail {

// A broken precondition is a bug of the caller, never an input error: stop with the text.
[[noreturn]] inline void precondition_failed(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  std::abort();
}

inline void precondition(bool ok, const char* text) {
  if (!ok) precondition_failed(text);
}

}  // namespace uc::bls12_381::detail
