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
  Source in(data);
  auto v = deserial<T>(in);
  if (!v) {
    check(!v.error().message.empty(), what);
    return;
  }
  auto again = to_bytes(*v);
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

}  // namespace uc::fuzz
