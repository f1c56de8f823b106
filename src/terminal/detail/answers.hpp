// Reading the answers of the prompts from text, shared by the line protocol, the raw-mode
// widgets and the scripted terminal, so the three accept exactly the same answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace uc::terminal::detail {

// Without leading and trailing spaces and tabs.
[[nodiscard]] std::string_view trim(std::string_view s);

// y, yes, n, no in any case (surrounding blanks ignored).
[[nodiscard]] std::optional<bool> parse_yes_no(std::string_view text);

// Decimal digits only (surrounding blanks ignored), at most `max`.
[[nodiscard]] std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max);

// An item number counted from 1; empty takes `preselected`. Returns the index.
[[nodiscard]] std::optional<std::size_t> parse_choice(std::string_view text, std::size_t count,
                                                      std::size_t preselected);

// Item numbers from 1 separated by spaces or commas, in any order, repeats allowed; empty
// takes the preselected items, "none" (any case) takes none. Returns ascending indices.
[[nodiscard]] std::optional<std::vector<std::size_t>> parse_choices(
    std::string_view text, std::size_t count, const std::vector<bool>& preselected);

// The indices whose flag is set, ascending.
[[nodiscard]] std::vector<std::size_t> flagged(const std::vector<bool>& flags, std::size_t count);

// The prompt as it is shown before the answer: a prompt that ends in a blank is shown as it
// is, any other gets ": " (and the default in brackets before it, when there is one).
[[nodiscard]] std::string decorate_prompt(std::string_view prompt,
                                          std::optional<std::string> default_text = {});

// "1, 3" style list of item numbers from 1, or "none".
[[nodiscard]] std::string numbers_list(std::span<const std::size_t> indices);

// The re-ask messages of the prompts.
[[nodiscard]] std::string yes_no_hint();
[[nodiscard]] std::string choice_hint(std::size_t count);
[[nodiscard]] std::string choices_hint(std::size_t count);
[[nodiscard]] std::string number_hint(std::uint64_t max);

// UTF-8 helpers for the widgets; a code point counts as one column.
[[nodiscard]] std::string fit_columns(std::string_view s, std::size_t columns);
// Removes the last code point; the removed bytes are zeroed first, since the text may be a
// secret whose buffer outlives the edit.
template <class String>
void pop_code_point(String& s) {
  while (!s.empty()) {
    auto c = static_cast<unsigned char>(s.back());
    s.back() = '\0';
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;  // stop after the lead byte (or an ASCII byte)
  }
}

}  // namespace uc::terminal::detail
