// The prompts as raw-mode widgets on a terminal (termios). Keys:
//   yes/no           y or n, either case
//   one choice       Up/Down or k/j move the marker, Enter confirms
//   several choices  Up/Down or k/j move the marker, Space toggles the item, Enter confirms
//   line, number     typed text with Backspace and Ctrl-U, Enter confirms
//   password         the same, without echo
// After an answer a widget collapses to one line that shows it. Ctrl-D on an empty line is the
// end of the input, except at a yes/no question that has a safe answer (confirm_or), where it
// takes that answer and shows it. Ctrl-C restores the terminal and ends the process with
// status 130; the terminal mode is also restored when a signal ends the process during a
// prompt.
#pragma once

#include <functional>
#include <iosfwd>

#include "uc/terminal/terminal.hpp"

namespace uc::terminal {

struct TtyOptions {
  int in_fd = 0;                        // the terminal the keys come from
  int out_fd = 2;                       // where the widgets are drawn
  std::ostream* flush_first = nullptr;  // flushed before each prompt (standard output)
  // Called, with the terminal mode already restored, when the user presses Ctrl-C. Empty:
  // end the process with interrupted_exit_status. When it returns, the prompt fails with
  // interrupted_text.
  std::function<void()> on_interrupt;
};

class TtyTerminal final : public Terminal {
 public:
  explicit TtyTerminal(TtyOptions options);

  UC_TERMINAL_PROMPTS_OVERRIDE;
  [[nodiscard]] std::expected<bool, crypto_common::Error> confirm_or(std::string_view question,
                                                      bool taken_as) override;

 private:
  TtyOptions options_;
};

}  // namespace uc::terminal
