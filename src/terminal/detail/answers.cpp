/*
 * Turns lines typed at a text prompt into values and builds the prompt, hint and list strings that
 * go with them. The parsers trim the text first and give nothing for input they can't accept, so a
 * caller can tell a bad answer from a valid one. Item numbers are 1-based in text and 0-based in
 * results, and both choice parsers convert them through parse_decimal. The functions share no
 * state.
 */
#include "detail/answers.hpp"

#include <algorithm>
#include <cctype>

namespace uc::terminal::detail {

// Strips spaces and tabs only, so a trailing carriage return or newline stays and makes "y"
// unrecognised. The result is a view into the caller's buffer.
std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, hence the casts for
           // bytes above 127.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<bool> parse_yes_no(std::string_view text) {
  text = trim(text);
  if (equals_ignoring_case(text, "y") || equals_ignoring_case(text, "yes")) return true;
  if (equals_ignoring_case(text, "n") || equals_ignoring_case(text, "no")) return false;
  return std::nullopt;
}

// Accepts digits only, so a sign or an inner blank gives nothing; leading zeros pass.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Testing before multiplying keeps v from overflowing, and digit > max comes first so that max
    // - digit can't wrap. With max 25 and v = 2, digit 5 passes as (25 - 5) / 10 = 2, but digit 6
    // fails as (25 - 6) / 10 = 1.
    if (digit > max || v > (max - digit) / 10)
      return std::nullopt;  // v * 10 + digit would exceed max
    v = v * 10 + digit;
  }
  return v;
}

std::optional<std::size_t> parse_choice(std::string_view text, std::size_t count,
                                        std::size_t preselected) {
  // A blank answer returns preselected as given, without checking it against count.
  if (trim(text).empty()) return preselected;
  auto n = parse_decimal(text, count);
  if (!n || *n == 0) return std::nullopt;
  return static_cast<std::size_t>(*n - 1);
}

std::vector<std::size_t> flagged(const std::vector<bool>& flags, std::size_t count) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < count && i < flags.size(); ++i)
    if (flags[i]) out.push_back(i);
  return out;
}

std::optional<std::vector<std::size_t>> parse_choices(std::string_view text, std::size_t count,
                                                      const std::vector<bool>& preselected) {
  text = trim(text);
  if (text.empty()) return flagged(preselected, count);
  if (equals_ignoring_case(text, "none")) return std::vector<std::size_t>{};
  // Marking flags instead of collecting numbers drops duplicates and sorts the result: "3, 1 3"
  // with count 3 gives {0, 2}.
  std::vector<bool> chosen(count, false);
  bool any = false;
  std::size_t i = 0;
  while (i < text.size()) {
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    if (separator(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && !separator(text[j])) ++j;
    auto n = parse_decimal(text.substr(i, j - i), count);
    // One bad token rejects the whole answer; ruling out 0 also keeps the index below from
    // wrapping.
    if (!n || *n == 0) return std::nullopt;
    chosen[*n - 1] = true;
    any = true;
    i = j;
  }
  // Separators alone are neither an empty answer nor a list of numbers.
  if (!any) return std::nullopt;
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < count; ++k)
    if (chosen[k]) out.push_back(k);
  return out;
}

std::string decorate_prompt(std::string_view prompt, std::optional<std::string> default_text) {
  std::string out(prompt);
  bool ends_blank = !out.empty() && (out.back() == ' ' || out.back() == '\t');
  if (default_text) {
    // With default "x", "Name: " loses its blank, then its colon, and becomes "Name [x]: ".
    if (ends_blank) out.pop_back();
    if (!out.empty() && out.back() == ':') out.pop_back();
    out += " [" + *default_text + "]: ";
    return out;
  }
  if (!ends_blank) out += ": ";
  return out;
}

std::string numbers_list(std::span<const std::size_t> indices) {
  if (indices.empty()) return "none";
  std::string out;
  for (auto i : indices) {
    if (!out.empty()) out += ", ";
    out += std::to_string(i + 1);
  }
  return out;
}

std::string yes_no_hint() { return "Please answer y or n."; }

std::string choice_hint(std::size_t count) {
  return "Please enter a number from 1 to " + std::to_string(count) +
         ", or nothing for the preselected item.";
}

std::string choices_hint(std::size_t count) {
  return "Please enter numbers from 1 to " + std::to_string(count) +
         " separated by spaces or commas, \"none\" for none, or nothing for the preselected "
         "items.";
}

std::string number_hint(std::uint64_t max) {
  return "Please enter a whole number from 0 to " + std::to_string(max) + ".";
}

// Counts each UTF-8 sequence as one column, taking its length from the lead byte, so a cut never
// splits a character.
std::string fit_columns(std::string_view s, std::size_t columns) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = 1;
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    if (used + 1 > columns) break;
    // The clamp handles a sequence cut short at the end of the input.
    i = std::min(s.size(), i + len);
    ++used;
  }
  return std::string(s.substr(0, i));
}

}  // namespace uc::terminal::detail
