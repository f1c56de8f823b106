// The failure value that travels through every fallible call of the program.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace uc::crypto_common {

// What went wrong, for the callers that act differently on it; the message is for people and
// may be reworded without changing any decision.
enum class ErrorKind : std::uint8_t {
  other,
  end_of_input,  // the input closed before an answer came
  interrupted,   // the user stopped a prompt
  usage,         // the command line or an answer cannot be used
  decoding,      // bytes or text not in the expected form
  io,            // reading or writing a stream or file failed
  crypto,        // a key, signature or ciphertext did not check out
};

// A message with the chain of its causes, outermost first. `main` prints the message after
// "Error: " and, when there are causes, each one under "Caused by:".
struct Error {
  std::string message;
  std::vector<std::string> causes;
  ErrorKind kind = ErrorKind::other;

  Error() = default;
  explicit Error(std::string msg) : message(std::move(msg)) {}
  Error(std::string msg, std::vector<std::string> chain)
      : message(std::move(msg)), causes(std::move(chain)) {}
  Error(ErrorKind k, std::string msg) : message(std::move(msg)), kind(k) {}

  bool operator==(const Error&) const = default;
};

// Puts `outer` in front of `inner`: the inner message becomes the first cause and the inner
// causes follow it. The outer text only adds context, so the kind stays the inner one.
[[nodiscard]] inline Error wrap(Error inner, std::string outer) {
  Error e{inner.kind, std::move(outer)};
  e.causes.reserve(inner.causes.size() + 1);
  e.causes.push_back(std::move(inner.message));
  for (auto& c : inner.causes) e.causes.push_back(std::move(c));
  return e;
}

// Internal invariants that no input can break; a broken one is a bug, so stop with the text.
[[noreturn]] void invariant_failed(std::string_view text);

inline void invariant(bool ok, std::string_view text) {
  if (!ok) invariant_failed(text);
}

}  // namespace uc::crypto_common
