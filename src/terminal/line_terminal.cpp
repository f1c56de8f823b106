/*
 * Asks each prompt by writing text and reading one line, for input that does not come from a
 * terminal. Each prompt method builds its shown text and goes through ask, which flushes pending
 * output, writes the prompt, takes a line from the LineSource and strips a carriage return.
 * Prompts that check their answer loop: a refused line gets a hint through say and the next line
 * is read, until one is accepted or the source fails. The two sources differ in where the bytes
 * come from, but agree on what a line and the end of the input are.
 */
#include "uc/terminal/line_terminal.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <istream>
#include <ostream>

#include "detail/answers.hpp"

namespace uc::terminal {

using crypto_common::Error, crypto_common::ErrorKind, crypto_common::SecretBuffer,
    crypto_common::invariant;

namespace {

// Takes its bytes straight from the descriptor with read, which has no buffer of its own, so bytes
// after the newline stay there for whoever reads next.
class FdLineSource final : public LineSource {
 public:
  explicit FdLineSource(int fd) : fd_(fd) {}

  std::expected<SecretBuffer, Error> read_line() override {
    SecretBuffer line;
    // Tells an empty line from the end of the input. For the bytes "a\n\nb" three calls return
    // "a", "" and "b", and the fourth fails with end_of_input.
    bool got_any = false;
    for (;;) {
      char c = 0;
      ssize_t n = ::read(fd_, &c, 1);
      if (n < 0) {
        // A signal that interrupts the read is no failure; the bytes gathered so far are kept and
        // the read is repeated.
        if (errno == EINTR) continue;
        return std::unexpected(read_failure(errno));
      }
      if (n == 0) {
        if (!got_any) return std::unexpected(end_of_input());
        break;
      }
      got_any = true;
      if (c == '\n') break;
      line.push_back(c);
    }
    return line;
  }

 private:
  int fd_;
};

class StreamLineSource final : public LineSource {
 public:
  // Keeps a reference, so the stream must outlive this source.
  explicit StreamLineSource(std::istream& in) : in_(in) {}

  std::expected<SecretBuffer, Error> read_line() override {
    SecretBuffer line;
    bool got_any = false;
    for (;;) {
      // Kept as an int until it has been compared with eof: narrowed to char first, a 0xFF byte
      // could look like the end of the input.
      int c = in_.get();
      if (c == std::char_traits<char>::eof()) {
        // get() reports eof for a broken stream too, so bad() is asked first; otherwise a read
        // error could pass for a complete last line.
        if (in_.bad()) return std::unexpected(Error{ErrorKind::io, "reading the input failed"});
        if (!got_any) return std::unexpected(end_of_input());
        break;
      }
      got_any = true;
      if (c == '\n') break;
      line.push_back(static_cast<char>(c));
    }
    return line;
  }

 private:
  std::istream& in_;
};

}  // namespace

std::unique_ptr<LineSource> fd_line_source(int fd) { return std::make_unique<FdLineSource>(fd); }

std::unique_ptr<LineSource> stream_line_source(std::istream& in) {
  return std::make_unique<StreamLineSource>(in);
}

// Owns the source but only refers to the two streams, which must outlive the terminal.
LineTerminal::LineTerminal(std::unique_ptr<LineSource> source, std::ostream& prompts,
                           std::ostream* flush_first)
    : source_(std::move(source)), prompts_(prompts), flush_first_(flush_first) {}

void LineTerminal::say(std::string_view line) {
  prompts_ << line << '\n';
  prompts_.flush();
}

std::expected<SecretBuffer, Error> LineTerminal::ask(std::string_view shown) {
  // Output still waiting in the stream or in C stdio must appear before the prompt; stdio has its
  // own buffer, hence the second flush.
  if (flush_first_ != nullptr) flush_first_->flush();
  std::fflush(stdout);
  prompts_ << shown;
  prompts_.flush();
  auto line = source_->read_line();
  if (!line) return line;
  // Drops a single carriage return, so "yes\r\n" is answered as "yes". An empty line is checked
  // first because back() needs a byte.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return line;
}

std::expected<bool, Error> LineTerminal::confirm(std::string_view question) {
  std::string shown = std::string(question) + " [y/n] ";
  for (;;) {
    auto line = ask(shown);
    if (!line) return std::unexpected(std::move(line.error()));
    // The optional is tested, not the answer in it, so "n" returns false rather than asking again.
    if (auto yes = detail::parse_yes_no(line->expose_text())) return *yes;
    say(detail::yes_no_hint());
  }
}

std::expected<std::size_t, Error> LineTerminal::select(std::string_view title,
                                                       std::span<const std::string> items,
                                                       std::size_t preselected) {
  invariant(preselected < items.size(), "The preselected item must be one of the items.");
  prompts_ << title << '\n';
  for (std::size_t i = 0; i < items.size(); ++i)
    prompts_ << "  " << (i + 1) << ". " << items[i] << (i == preselected ? " (preselected)" : "")
             << '\n';
  // The index counts from 0 and the shown numbers from 1: preselected 2 is offered as 3, and
  // parse_choice turns the answer back into an index.
  std::string shown = detail::decorate_prompt("Choice", std::to_string(preselected + 1));
  for (;;) {
    auto line = ask(shown);
    if (!line) return std::unexpected(std::move(line.error()));
    if (auto i = detail::parse_choice(line->expose_text(), items.size(), preselected)) return *i;
    say(detail::choice_hint(items.size()));
  }
}

std::expected<std::vector<std::size_t>, Error> LineTerminal::multi_select(
    std::string_view title, std::span<const std::string> items,
    const std::vector<bool>& preselected) {
  if (items.empty()) return std::vector<std::size_t>{};
  prompts_ << title << '\n';
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Flags beyond the end of preselected count as off, so an empty vector leaves every item
    // unmarked.
    bool on = i < preselected.size() && preselected[i];
    prompts_ << "  " << (i + 1) << ". [" << (on ? 'x' : ' ') << "] " << items[i] << '\n';
  }
  auto defaults = detail::flagged(preselected, items.size());
  std::string shown =
      detail::decorate_prompt("Choices (numbers separated by spaces or commas, \"none\" for none)",
                              detail::numbers_list(defaults));
  for (;;) {
    auto line = ask(shown);
    if (!line) return std::unexpected(std::move(line.error()));
    if (auto chosen = detail::parse_choices(line->expose_text(), items.size(), preselected))
      return *chosen;
    say(detail::choices_hint(items.size()));
  }
}

std::expected<SecretBuffer, Error> LineTerminal::secret_input(std::string_view prompt,
                                                              const Validator& validator) {
  std::string shown = detail::decorate_prompt(prompt);
  for (;;) {
    auto line = ask(shown);
    // A failed read ends the loop with its error; only a refused answer is asked again.
    if (!line) return line;
    // Calling an empty std::function throws, so a missing validator has to be handled before the
    // call.
    if (!validator) return line;
    auto rejection = validator(line->expose_text());
    if (!rejection) return line;
    say(*rejection);
  }
}

std::expected<std::string, Error> LineTerminal::input(std::string_view prompt,
                                                      const Validator& validator) {
  auto line = secret_input(prompt, validator);
  if (!line) return std::unexpected(std::move(line.error()));
  // The accepted line is copied into an ordinary string here; secret_input is the variant that
  // hands back the SecretBuffer itself.
  return std::string(line->expose_text());
}

std::expected<std::uint64_t, Error> LineTerminal::number(
    std::string_view prompt, std::uint64_t max, std::optional<std::uint64_t> default_value) {
  std::optional<std::string> default_text;
  if (default_value) default_text = std::to_string(*default_value);
  std::string shown = detail::decorate_prompt(prompt, default_text);
  for (;;) {
    auto line = ask(shown);
    if (!line) return std::unexpected(std::move(line.error()));
    // A blank line means the default only when there is one; without it the line goes on to
    // parse_decimal like any other.
    if (default_value && detail::trim(line->expose_text()).empty()) return *default_value;
    if (auto n = detail::parse_decimal(line->expose_text(), max)) return *n;
    say(detail::number_hint(max));
  }
}

std::expected<SecretBuffer, Error> LineTerminal::password(std::string_view prompt) {
  // Returns whatever line was read, even an empty one; there is no validator and no second
  // question.
  return ask(detail::decorate_prompt(prompt));
}

}  // namespace uc::terminal
