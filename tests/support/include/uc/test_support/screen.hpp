// A small terminal emulator for tests: applies printable text, CR, LF, backspace, cursor up
// and down, erase-line and erase-below to a grid, so tests can read what a user would see.
// Other escape sequences are skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace uc::test {

class Screen {
 public:
  Screen(std::size_t columns, std::size_t rows);
  void feed(std::string_view bytes);

  // The visible lines without trailing blanks; trailing empty lines dropped.
  [[nodiscard]] std::vector<std::string> lines() const;
  // The lines joined with "\n".
  [[nodiscard]] std::string text() const;
  [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }

 private:
  void put(char c);
  void line_feed();
  void csi(std::string_view params, char final);

  std::size_t columns_, rows_;
  std::vector<std::string> grid_;
  std::size_t row_ = 0, col_ = 0;
  bool cursor_visible_ = true;
  std::string pending_;  // an incomplete escape sequence
};

// `s` without escape sequences and carriage returns.
[[nodiscard]] std::string strip_escapes(std::string_view s);

}  // namespace uc::test
