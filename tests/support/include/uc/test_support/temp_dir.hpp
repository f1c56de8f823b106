// A fresh folder for the files one test writes, removed with everything in it afterwards, and
// whole-file helpers for checking what a program wrote.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace uc::test {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder, as text for a command line.
  [[nodiscard]] std::string file(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// The whole content, or nothing when the file cannot be read.
[[nodiscard]] std::optional<std::string> read_file(const std::filesystem::path& path);
// Creates or replaces the file; false when that fails.
bool write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace uc::test
