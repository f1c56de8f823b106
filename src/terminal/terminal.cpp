#include "uc/terminal/terminal.hpp"

#include <unistd.h>

#include <cstring>
#include <iostream>

#include "uc/terminal/line_terminal.hpp"
#include "uc/terminal/tty_terminal.hpp"

namespace uc::terminal {

Error end_of_input() { return Error{std::string(end_of_input_text)}; }

Error read_failure(int errno_value) {
  return Error{std::string("reading the input failed: ") + std::strerror(errno_value)};
}

bool is_end_of_input(const Error& e) { return e.message == end_of_input_text; }

std::unique_ptr<Terminal> make_terminal(std::ostream& flush_first) {
  if (::isatty(STDIN_FILENO) == 1)
    return std::make_unique<TtyTerminal>(TtyOptions{STDIN_FILENO, STDERR_FILENO, &flush_first, {}});
  return std::make_unique<LineTerminal>(fd_line_source(STDIN_FILENO), std::cerr, &flush_first);
}

std::expected<void, Error> clear_screen(std::ostream& out) {
  out << "\x1b[2J";
  out.flush();
  if (!out) return std::unexpected(Error{"writing to the output failed"});
  return {};
}

}  // namespace uc::terminal
