// The line protocol, used when standard input is not a terminal: each prompt writes its text
// and reads one line (a trailing carriage return is dropped).
//   yes/no           y, yes, n or no in any case; anything else asks again
//   one choice       the item's number counted from 1; empty for the preselected item
//   several choices  item numbers separated by spaces or commas; empty for the preselected
//                    items; "none" for none
//   line, password   the line itself
//   number           the line itself; empty takes the default, when there is one
// The end of the input or a read error at any prompt is a terminal failure.
#pragma once

#include <iosfwd>
#include <memory>

#include "uc/terminal/terminal.hpp"

namespace uc::terminal {

// Where the line protocol reads its answers. A line is returned without its "\n"; a final
// line without one still counts as a line.
class LineSource {
 public:
  virtual ~LineSource() = default;
  [[nodiscard]] virtual std::expected<crypto_common::SecretBuffer, crypto_common::Error> read_line() = 0;
};

// Reads a file descriptor one byte at a time, so nothing beyond the current line is taken
// from it and no copy of a password is left in a buffer.
[[nodiscard]] std::unique_ptr<LineSource> fd_line_source(int fd);
[[nodiscard]] std::unique_ptr<LineSource> stream_line_source(std::istream& in);

class LineTerminal final : public Terminal {
 public:
  // Prompts are written to `prompts`; `flush_first`, when given, is flushed before each one.
  LineTerminal(std::unique_ptr<LineSource> source, std::ostream& prompts,
               std::ostream* flush_first = nullptr);

  UC_TERMINAL_PROMPTS_OVERRIDE;

 private:
  [[nodiscard]] std::expected<crypto_common::SecretBuffer, crypto_common::Error> ask(std::string_view shown);
  void say(std::string_view line);

  std::unique_ptr<LineSource> source_;
  std::ostream& prompts_;
  std::ostream* flush_first_;
};

}  // namespace uc::terminal
