/*
 * Answers prompts from a fixed list of entries while recording what was asked. Each prompt method
 * first appends a Prompt record, then hands the question to an inner LineTerminal, whose source is
 * a ScriptSource and whose output goes to a string stream. The source and the ScriptedTerminal
 * share one State, so each line the inner terminal reads moves the position that remaining()
 * reports. Because a record is made before the question is asked, prompts that fail are listed
 * too.
 */
#include "uc/terminal/scripted_terminal.hpp"

namespace uc::terminal {

using crypto_common::Error, crypto_common::SecretBuffer;

namespace {

// A template because State is a private type of ScriptedTerminal, which code out here cannot name;
// the constructor below supplies it.
template <class State>
class ScriptSource final : public LineSource {
 public:
  explicit ScriptSource(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::expected<SecretBuffer, Error> read_line() override {
    // The position stays put once the script is used up, so every later read fails the same way
    // and next never exceeds the script's size.
    if (state_->next >= state_->script.size()) return std::unexpected(end_of_input());
    // Error entries are used up as well: after {"x", error, "y"} has failed at the error, the next
    // read gets "y".
    const auto& entry = state_->script[state_->next++];
    if (const auto* e = std::get_if<Error>(&entry)) return std::unexpected(*e);
    return SecretBuffer(std::get<std::string>(entry));
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace

// Relies on the declaration order of the members: state_ and shown_ are constructed before line_,
// which uses both.
ScriptedTerminal::ScriptedTerminal(std::vector<Entry> script)
    : state_(std::make_shared<State>(State{std::move(script), 0})),
      line_(std::make_unique<ScriptSource<State>>(state_), shown_) {}

std::size_t ScriptedTerminal::remaining() const { return state_->script.size() - state_->next; }

std::expected<bool, Error> ScriptedTerminal::confirm(std::string_view question) {
  prompts_.push_back({Kind::confirm, std::string(question), {}, {}});
  return line_.confirm(question);
}

std::expected<std::size_t, Error> ScriptedTerminal::select(std::string_view title,
                                                           std::span<const std::string> items,
                                                           std::size_t preselected) {
  prompts_.push_back({Kind::select, std::string(title), {items.begin(), items.end()}, {}});
  return line_.select(title, items, preselected);
}

std::expected<std::vector<std::size_t>, Error> ScriptedTerminal::multi_select(
    std::string_view title, std::span<const std::string> items,
    const std::vector<bool>& preselected) {
  prompts_.push_back({Kind::multi_select, std::string(title), {items.begin(), items.end()}, {}});
  return line_.multi_select(title, items, preselected);
}

std::expected<std::string, Error> ScriptedTerminal::input(std::string_view prompt,
                                                          const Validator& validator) {
  prompts_.push_back({Kind::input, std::string(prompt), {}, {}});
  // An index rather than a reference: should the validator itself prompt on this terminal,
  // prompts_ may grow and move its elements.
  std::size_t at = prompts_.size() - 1;
  // An empty validator is passed on unwrapped, since the wrapper would count as present and then
  // call an empty function.
  if (!validator) return line_.input(prompt, validator);
  Validator recording = [&](std::string_view text) {
    auto r = validator(text);
    if (r) prompts_[at].rejections.push_back(*r);
    return r;
  };
  return line_.input(prompt, recording);
}

std::expected<SecretBuffer, Error> ScriptedTerminal::secret_input(std::string_view prompt,
                                                                  const Validator& validator) {
  prompts_.push_back({Kind::secret_input, std::string(prompt), {}, {}});
  std::size_t at = prompts_.size() - 1;
  if (!validator) return line_.secret_input(prompt, validator);
  // Only the validator's message is recorded, not the refused text.
  Validator recording = [&](std::string_view text) {
    auto r = validator(text);
    if (r) prompts_[at].rejections.push_back(*r);
    return r;
  };
  return line_.secret_input(prompt, recording);
}

std::expected<std::uint64_t, Error> ScriptedTerminal::number(
    std::string_view prompt, std::uint64_t max, std::optional<std::uint64_t> default_value) {
  prompts_.push_back({Kind::number, std::string(prompt), {}, {}});
  return line_.number(prompt, max, default_value);
}

std::expected<SecretBuffer, Error> ScriptedTerminal::password(std::string_view prompt) {
  prompts_.push_back({Kind::password, std::string(prompt), {}, {}});
  return line_.password(prompt);
}

}  // namespace uc::terminal
