// The prompts through which the commands ask the user: yes/no, one choice, several choices,
// a line of text, a number and a hidden password. On a terminal they are drawn as raw-mode
// widgets; when standard input is not a terminal they follow a one-line-per-answer protocol
// so that the tool can be scripted. Prompts are drawn on standard error, and standard output
// is flushed before each one, so a script sees every message before the program waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/secret.hpp"

namespace uc::terminal {

// Decides whether an entered line is acceptable: nothing when it is, otherwise the message
// shown before the prompt is asked again.
using Validator = std::function<std::optional<std::string>(std::string_view)>;

// The exit status of a command that the user stopped with Ctrl-C (128 + SIGINT, what a shell
// reports for a process ended by that signal).
inline constexpr int interrupted_exit_status = 130;

// Texts of terminal failures. They read as the end of a sentence, so that a caller can write
// "Could not read input from user because " + message.
inline constexpr std::string_view end_of_input_text = "the end of the input was reached";
inline constexpr std::string_view interrupted_text = "the prompt was interrupted";

[[nodiscard]] crypto_common::Error end_of_input();
// "reading the input failed: " + the system's description of errno_value.
[[nodiscard]] crypto_common::Error read_failure(int errno_value);
[[nodiscard]] bool is_end_of_input(const crypto_common::Error& e);

class Terminal {
 public:
  virtual ~Terminal() = default;

  // A yes/no question without a preset answer.
  [[nodiscard]] virtual std::expected<bool, crypto_common::Error> confirm(std::string_view question) = 0;

  // A yes/no question where the end of the input (Ctrl-D, a closed input) counts as
  // `taken_as`, for questions that have a safe answer; other failures are returned. A terminal
  // shows the answer it took, so the user sees what Ctrl-D chose.
  [[nodiscard]] virtual std::expected<bool, crypto_common::Error> confirm_or(std::string_view question,
                                                              bool taken_as);

  // One item of a non-empty list; returns its index. Precondition: preselected < items.size().
  [[nodiscard]] virtual std::expected<std::size_t, crypto_common::Error> select(std::string_view title,
                                                                 std::span<const std::string> items,
                                                                 std::size_t preselected) = 0;

  // Any number of items; returns their indices in ascending order. `preselected` holds one
  // flag per item, or is empty for nothing preselected. An empty list returns at once.
  [[nodiscard]] virtual std::expected<std::vector<std::size_t>, crypto_common::Error> multi_select(
      std::string_view title, std::span<const std::string> items,
      const std::vector<bool>& preselected) = 0;

  // A line of text, asked again until `validator` accepts it (an empty validator accepts
  // everything).
  [[nodiscard]] virtual std::expected<std::string, crypto_common::Error> input(std::string_view prompt,
                                                                const Validator& validator) = 0;

  // A line of text that is a secret, such as a word of a seed phrase: shown as it is typed,
  // like `input`, but held only in wiping memory.
  [[nodiscard]] virtual std::expected<crypto_common::SecretBuffer, crypto_common::Error> secret_input(
      std::string_view prompt, const Validator& validator) = 0;

  // A decimal number from 0 to `max`, asked again until it is one. An empty answer takes
  // `default_value` when there is one; the prompt shows it in brackets.
  [[nodiscard]] virtual std::expected<std::uint64_t, crypto_common::Error> number(
      std::string_view prompt, std::uint64_t max, std::optional<std::uint64_t> default_value) = 0;

  // A password, read without echo.
  [[nodiscard]] virtual std::expected<crypto_common::SecretBuffer, crypto_common::Error> password(std::string_view prompt) = 0;
};

// The prompts that every implementation overrides, declared once for all of them (in the
// public part of the class).
#define UC_TERMINAL_PROMPTS_OVERRIDE                                                            \
  [[nodiscard]] std::expected<bool, crypto_common::Error> confirm(std::string_view question) override;        \
  [[nodiscard]] std::expected<std::size_t, crypto_common::Error> select(                                      \
      std::string_view title, std::span<const std::string> items, std::size_t preselected)     \
      override;                                                                                \
  [[nodiscard]] std::expected<std::vector<std::size_t>, crypto_common::Error> multi_select(                   \
      std::string_view title, std::span<const std::string> items,                              \
      const std::vector<bool>& preselected) override;                                          \
  [[nodiscard]] std::expected<std::string, crypto_common::Error> input(std::string_view prompt,               \
                                                        const Validator& validator) override;  \
  [[nodiscard]] std::expected<crypto_common::SecretBuffer, crypto_common::Error> secret_input(                               \
      std::string_view prompt, const Validator& validator) override;                           \
  [[nodiscard]] std::expected<std::uint64_t, crypto_common::Error> number(                                    \
      std::string_view prompt, std::uint64_t max,                                              \
      std::optional<std::uint64_t> default_value) override;                                    \
  [[nodiscard]] std::expected<crypto_common::SecretBuffer, crypto_common::Error> password(std::string_view prompt) override

// The terminal of this process: raw-mode widgets when standard input is a terminal, the line
// protocol otherwise. Prompts go to standard error; `flush_first` (standard output) is flushed
// before each prompt.
[[nodiscard]] std::unique_ptr<Terminal> make_terminal(std::ostream& flush_first);

// Clears the screen by writing ESC "[2J" to `out` and flushing it: the bytes that scripts
// reading the output through a pipe have always seen.
[[nodiscard]] std::expected<void, crypto_common::Error> clear_screen(std::ostream& out);

// Clears a terminal for a fresh page: ESC "[H" ESC "[2J" puts the cursor home as well, so what
// follows starts on the top row; with `history`, ESC "[3J" also drops the scrollback, so what
// was shown before cannot be scrolled back to.
[[nodiscard]] std::expected<void, crypto_common::Error> clear_terminal(std::ostream& out, bool history);

struct ScreenSize {
  std::size_t columns = 80;
  std::size_t rows = 24;
  bool operator==(const ScreenSize&) const = default;
};

// The size of the terminal behind `fd` (TIOCGWINSZ), 80x24 when it does not tell; nothing when
// `fd` is not a terminal.
[[nodiscard]] std::optional<ScreenSize> terminal_size(int fd);

}  // namespace uc::terminal
