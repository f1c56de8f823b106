// A terminal that answers from a script, for in-process tests of code that asks the user.
// Each entry is one line, read exactly as the line protocol reads it (a refused answer takes
// the next line), or an error that the prompt fails with at that point. The end of the script
// is the end of the input. Every prompt is recorded.
#pragma once

#include <sstream>
#include <variant>

#include "uc/terminal/line_terminal.hpp"
#include "uc/terminal/terminal.hpp"

namespace uc::terminal {

class ScriptedTerminal final : public Terminal {
 public:
  using Entry = std::variant<std::string, crypto_common::Error>;

  enum class Kind { confirm, select, multi_select, input, secret_input, number, password };

  struct Prompt {
    Kind kind;
    std::string text;                     // the question, title or prompt as passed
    std::vector<std::string> items;       // the items of a choice
    std::vector<std::string> rejections;  // the validator's messages, in order
    bool operator==(const Prompt&) const = default;
  };

  explicit ScriptedTerminal(std::vector<Entry> script);

  UC_TERMINAL_PROMPTS_OVERRIDE;

  [[nodiscard]] const std::vector<Prompt>& prompts() const { return prompts_; }
  // Everything the prompts wrote, as the line protocol writes it to standard error.
  [[nodiscard]] std::string transcript() const { return shown_.str(); }
  // Entries not yet consumed.
  [[nodiscard]] std::size_t remaining() const;

 private:
  struct State {
    std::vector<Entry> script;
    std::size_t next = 0;
  };
  std::shared_ptr<State> state_;
  std::ostringstream shown_;
  LineTerminal line_;
  std::vector<Prompt> prompts_;
};

}  // namespace uc::terminal
