// Shared by the fuzz targets: property checks that stop the run with a message (the engine
// then saves the input), the binary round trip, and a file in memory for the readers.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "uc/crypto_common/serialize.hpp"

namespace uc::fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Decodes T from the front of `data`. A decoded value must encode to exactly the bytes that
// were read; a failure must carry a message.
template <class T>
void binary_round_trip(std::span<const std::uint8_t> data, const char* what) {
  crypto_common::Source in(data);
  auto v = deserial<T>(in);
  if (!v) {
    check(!v.error().message.empty(), what);
    return;
  }
  auto again = crypto_common::to_bytes(*v);
  check(again.size() == in.position(), what);
  check(std::equal(again.begin(), again.end(), data.begin()), what);
}

inline std::string_view as_text(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// One anonymous in-memory file, rewritten for every input and opened by path through
// /proc/self/fd, so the real file readers run without touching the disk.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("uc-fuzz-input", 0)) {
    if (fd_ < 0) fail("memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const std::string& hold(std::string_view text) {
    if (::ftruncate(fd_, 0) != 0) fail("ftruncate");
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (n <= 0) fail("pwrite");
      done += static_cast<std::size_t>(n);
    }
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

// Inputs grown past the readers' bounds, which the engine's short inputs never reach on their
// own: the text nested in 57 to 72 extra levels of arrays (the readers refuse more than 64 in
// all), or padded with blanks to one byte past the size limit. (A file of exactly the limit is
// parsed whole, which takes seconds under the sanitizers: the unit tests cover that one.)
struct Grown {
  enum class Kind { as_is, nested, past_size_limit };
  Kind kind = Kind::as_is;
  std::size_t extra_levels = 0;
  std::string text;
};

// `how` picks the shape: most values leave the text as it is, a few nest it, two pad it (the
// padded files are 16 MiB, so they are kept rare; they are refused by their size alone).
inline Grown grow(std::uint8_t how, std::string_view text, std::size_t size_limit) {
  Grown g;
  if (how < 0xe0) {
    g.text = std::string(text);
    return g;
  }
  if (how >= 0xfe) {
    g.kind = Grown::Kind::past_size_limit;
    g.text = std::string(text.substr(0, std::min(text.size(), size_limit)));
    g.text.resize(size_limit + 1, ' ');
    return g;
  }
  g.kind = Grown::Kind::nested;
  g.extra_levels = 57 + (how & 0x0f);
  g.text.reserve(text.size() + 2 * g.extra_levels);
  g.text.append(g.extra_levels, '[');
  g.text.append(text);
  g.text.append(g.extra_levels, ']');
  return g;
}

// The report of a failure as one text: the message and its causes.
template <class E>
std::string report(const E& e) {
  std::string s = e.message;
  for (const auto& c : e.causes) s += "\n" + c;
  return s;
}

// What every reader must say about a grown input that it refused; nothing is asserted about
// inputs that stay within the bounds.
template <class E>
void check_grown(const Grown& g, const E* error) {
  constexpr std::string_view too_deep = "JSON nested deeper than 64 levels";
  constexpr std::string_view too_large = "The file is larger than 16 MiB (16777216 bytes).";
  switch (g.kind) {
    case Grown::Kind::as_is: return;
    case Grown::Kind::nested:
      if (g.extra_levels > 64) {
        check(error != nullptr, "nesting beyond the limit was read");
        check(report(*error).find(too_deep) != std::string::npos, "nesting beyond the limit not named");
      }
      return;
    case Grown::Kind::past_size_limit:
      check(error != nullptr, "a file past the size limit was read");
      check(report(*error).find(too_large) != std::string::npos, "a file past the size limit not refused for its size");
      return;
  }
}

}  // namespace uc::fuzz
