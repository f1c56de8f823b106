/*
 * Makes a uniquely named directory under the system's temporary path and removes it with its
 * contents when the object dies, and reads and writes whole files byte for byte.
 */
#include "uc/test_support/temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace uc::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "uc_test_XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name; on failure path_ stays
  // empty and the destructor removes nothing.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const { return (path_ / name).string(); }

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Flushing before the check makes a write error that was still buffered count in the result.
  return static_cast<bool>(out.flush());
}

}  // namespace uc::test
