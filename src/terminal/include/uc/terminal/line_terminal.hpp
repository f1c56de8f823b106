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
  [[nodiscard]] virtual std::expected<SecretBuffer, Error> read_line() = 0;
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

  [[nodiscard]] std::expected<bool, Error> confirm(std::string_view question) override;
  [[nodiscard]] std::expected<std::size_t, Error> select(std::string_view title,
                                                         std::span<const std::string> items,
                                                         std::size_t preselected) override;
  [[nodiscard]] std::expected<std::vector<std::size_t>, Error> multi_select(
      std::string_view title, std::span<const std::string> items,
      const std::vector<bool>& preselected) override;
  [[nodiscard]] std::expected<std::string, Error> input(std::string_view prompt,
                                                        const Validator& validator) override;
  [[nodiscard]] std::expected<SecretBuffer, Error> secret_input(
      std::string_view prompt, const Validator& validator) override;
  [[nodiscard]] std::expected<std::uint64_t, Error> number(
      std::string_view prompt, std::uint64_t max,
      std::optional<std::uint64_t> default_value) override;
  [[nodiscard]] std::expected<SecretBuffer, Error> password(std::string_view prompt) override;

 private:
  [[nodiscard]] std::expected<SecretBuffer, Error> ask(std::string_view shown);
  void say(std::string_view line);

  std::unique_ptr<LineSource> source_;
  std::ostream& prompts_;
  std::ostream* flush_first_;
};

}  // namespace uc::terminal
