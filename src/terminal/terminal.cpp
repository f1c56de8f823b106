/*
 * Holds what the prompt implementations have in common: the errors for ended and failed input, the
 * choice between widgets and line protocol, screen clearing and size, and the default confirm_or.
 * make_terminal looks at standard input alone, so prompts are still written to standard error when
 * that is redirected.
 */
#include "uc/terminal/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "uc/terminal/line_terminal.hpp"
#include "uc/terminal/tty_terminal.hpp"

namespace uc::terminal {

using crypto_common::Error, crypto_common::ErrorKind;

Error end_of_input() { return Error{ErrorKind::end_of_input, std::string(end_of_input_text)}; }

Error read_failure(int errno_value) {
  return Error{ErrorKind::io,
               std::string("reading the input failed: ") + std::strerror(errno_value)};
}

bool is_end_of_input(const Error& e) { return e.kind == ErrorKind::end_of_input; }

std::unique_ptr<Terminal> make_terminal(std::ostream& flush_first) {
  if (::isatty(STDIN_FILENO) == 1)
    return std::make_unique<TtyTerminal>(TtyOptions{STDIN_FILENO, STDERR_FILENO, &flush_first, {}});
  return std::make_unique<LineTerminal>(fd_line_source(STDIN_FILENO), std::cerr, &flush_first);
}

std::expected<void, Error> clear_screen(std::ostream& out) {
  out << "\x1b[2J";
  out.flush();
  // Checked after the flush, since a buffered write may fail only then.
  if (!out) return std::unexpected(Error{ErrorKind::io, "writing to the output failed"});
  return {};
}

std::expected<void, Error> clear_terminal(std::ostream& out, bool history) {
  out << "\x1b[H\x1b[2J";
  if (history) out << "\x1b[3J";
  out.flush();
  if (!out) return std::unexpected(Error{ErrorKind::io, "writing to the output failed"});
  return {};
}

std::optional<ScreenSize> terminal_size(int fd) {
  if (::isatty(fd) != 1) return std::nullopt;
  ScreenSize s;
  // Zeroed first; a dimension the system reports as 0 keeps its default of 80 or 24.
  struct winsize w {};
  if (::ioctl(fd, TIOCGWINSZ, &w) == 0) {
    if (w.ws_col > 0) s.columns = w.ws_col;
    if (w.ws_row > 0) s.rows = w.ws_row;
  }
  return s;
}

std::expected<bool, Error> Terminal::confirm_or(std::string_view question, bool taken_as) {
  auto yes = confirm(question);
  // Replaces only the end of the input by taken_as; an interrupt or read error is passed on.
  // Implementations that define just confirm get this behaviour.
  if (!yes && is_end_of_input(yes.error())) return taken_as;
  return yes;
}

}  // namespace uc::terminal
