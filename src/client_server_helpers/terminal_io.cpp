#include "uc/client_server_helpers/terminal_io.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <ostream>

#include "detail/word_rows.hpp"
#include "uc/crypto_common/hashes.hpp"

namespace uc::client_server_helpers {

using crypto_common::Error, crypto_common::SecretBuffer, crypto_common::as_bytes,
    crypto_common::constant_time_equal, crypto_common::wipe;
namespace encryption = crypto_common::encryption;
namespace json = crypto_common::json;

namespace {

constexpr std::string_view re_enter_prompt = "Re-enter password: ";
constexpr std::string_view passwords_differ = "Passwords were not equal. Try again.\n";
constexpr std::string_view invalid_sentence =
    "The input does not constitute a valid BIP39 sentence.";

// BIP39 phrases grow in steps of three words, because each three words carry 32 bits of entropy
// and one checksum bit: 12 words hold 128 + 4 bits, 24 words hold 256 + 8.
bool phrase_length_ok(std::size_t n) { return n == 12 || n == 15 || n == 18 || n == 21 || n == 24; }

// Different lengths end the comparison at once, so timing may show the length; the contents are
// compared only when the sizes agree.
bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && constant_time_equal(as_bytes(a), as_bytes(b));
}

}  // namespace

// Each word is copied and its source string wiped straight after. The reserve matters: if words_
// had to grow, short strings would be moved and leave their letters behind in the freed buffer.
SecretPhrase::SecretPhrase(std::vector<std::string> words) {
  words_.reserve(words.size());
  for (auto& w : words) {
    words_.emplace_back(w);
    // Wiping covers the capacity, not just the size, because a string that was once longer can
    // still hold old letters past its end.
    if (w.capacity() != 0) crypto_common::wipe(w.data(), w.capacity());
  }
}

// The old words are wiped before the vector is replaced, as its storage would otherwise be
// released with the letters still in it. The self-assignment test is needed because wipe() would
// empty the source too. The source ends up empty.
SecretPhrase& SecretPhrase::operator=(SecretPhrase&& o) noexcept {
  if (this != &o) {
    wipe();
    words_ = std::move(o.words_);
    o.words_.clear();
  }
  return *this;
}

void SecretPhrase::wipe() {
  for (auto& w : words_)
    if (w.capacity() != 0) crypto_common::wipe(w.data(), w.capacity());
  words_.clear();
}

// Joins the words with single blanks. The reserved total counts one blank per word, one more than
// is used: "ab" and "cd" reserve 6 and fill 5. An empty phrase gives an empty buffer.
SecretBuffer SecretPhrase::joined() const {
  std::size_t total = 0;
  for (const auto& w : words_) total += w.size() + 1;
  SecretBuffer out;
  out.reserve(total);
  for (std::size_t i = 0; i < words_.size(); ++i) {
    if (i != 0) out.push_back(' ');
    out.append(words_[i]);
  }
  return out;
}

bool SecretPhrase::matches(std::span<const std::string> other) const {
  if (other.size() != words_.size()) return false;
  bool same = true;
  // The &= does not short-circuit, so all words are compared even after a mismatch and the time
  // does not tell which word was the first to differ.
  for (std::size_t i = 0; i < words_.size(); ++i) same &= same_secret(words_[i], other[i]);
  return same;
}

// The message repeats the word as typed, so a caller must first make sure that the entry may be
// shown; read_bip39_word does this with could_be_one_word.
std::string bip39_rejection(std::string_view word) {
  return "The word \"" + std::string(word) + "\" is not in the BIP39 word list. Please try again.";
}

namespace {

// Whether `entry` could be shown back as the one word that was asked for: no longer than the
// longest list word and made of visible ASCII only. A phrase pasted on one line, words with
// blanks between them, or control characters are never printed back.
bool could_be_one_word(std::string_view entry, std::size_t longest) {
  if (entry.size() > longest) return false;
  // An empty entry counts as visible and is left for in_word_list to judge. The loop has no early
  // exit, so its length depends only on the size of the entry.
  bool visible = true;
  for (char c : entry) {
    const auto b = static_cast<unsigned char>(c);
    visible &= b > 0x20 && b < 0x7f;
  }
  return visible;
}

// `rows` is null when the word is not checked against the list.
std::expected<SecretBuffer, Error> read_word(terminal::Terminal& term, std::uint8_t position,
                                             const detail::WordRows* rows) {
  std::string prompt = "Word " + std::to_string(position);
  if (rows == nullptr) return term.secret_input(prompt, {});
  terminal::Validator in_list = [rows](std::string_view entry) -> std::optional<std::string> {
    if (!could_be_one_word(entry, rows->longest())) return std::string(not_one_word_message);
    // Membership is by a scan of the whole list, so that neither a copy of the entry (a hash
    // key) nor a lookup that depends on its letters is made.
    if (rows->find(entry, std::numeric_limits<std::size_t>::max()).found != 0) return std::nullopt;
    return bip39_rejection(entry);
  };
  return term.secret_input(prompt, in_list);
}

}  // namespace

std::expected<SecretBuffer, Error> read_bip39_word(terminal::Terminal& term, std::uint8_t position,
                                                   bool check, const Bip39Map& map) {
  if (!check) return read_word(term, position, nullptr);
  const detail::WordRows rows(map);
  return read_word(term, position, &rows);
}

namespace {

// The words alone, each checked against the list when `check` is set, without the checksum.
std::expected<SecretPhrase, Error> read_words(terminal::Terminal& term, std::uint8_t count,
                                              bool check, const Bip39Map& map) {
  SecretPhrase::Words words;
  // Reserved up front, so the words are never moved to a new buffer.
  words.reserve(count);
  SecretPhrase phrase;
  std::optional<detail::WordRows> rows;
  if (check) rows.emplace(map);
  for (unsigned position = 1; position <= count; ++position) {
    auto word = read_word(term, static_cast<std::uint8_t>(position), rows ? &*rows : nullptr);
    if (!word) {
      phrase = SecretPhrase(std::move(words));
      return std::unexpected(
          Error{"Could not read input from user because " + word.error().message});
    }
    words.emplace_back(word->expose_text());
  }
  phrase = SecretPhrase(std::move(words));
  return phrase;
}

}  // namespace

std::expected<SecretPhrase, Error> read_words_from_terminal(terminal::Terminal& term,
                                                            std::uint8_t count, bool check,
                                                            const Bip39Map& map) {
  // The length is tested before the first prompt, so nobody types a phrase whose length could not
  // be valid. Without `check`, any count is allowed.
  if (check && !phrase_length_ok(count))
    return std::unexpected(Error{"The input length was set to " + std::to_string(count) +
                                 ", but it must be in {12, 15, 18, 21, 24} for a valid BIP39 "
                                 "sentence."});
  auto phrase = read_words(term, count, check, map);
  if (!phrase) return phrase;
  // The checksum spans the whole phrase and can only be tested once all words are in. A mismatch
  // ends with an error here; asking again is left to the caller.
  if (check && !verify_bip39(phrase->words(), map))
    return std::unexpected(Error{std::string(invalid_sentence)});
  return phrase;
}

// Loops until both entries agree, a read fails, or an empty first entry is allowed and given,
// which skips the repeat prompt. After a mismatch both entries are asked for anew, since either
// may hold the typing error.
std::expected<SecretBuffer, Error> ask_for_password_confirm(terminal::Terminal& term,
                                                            std::ostream& out,
                                                            std::string_view prompt,
                                                            bool allow_empty) {
  auto first = term.password(prompt);
  for (;;) {
    if (!first) return first;
    if (allow_empty && first->empty()) return first;
    auto second = term.password(re_enter_prompt);
    if (!second) return second;
    if (same_secret(first->expose_text(), second->expose_text())) return first;
    out << passwords_differ;
    out.flush();
    // A failed read here is caught by the test at the top of the loop.
    first = term.password(prompt);
  }
}

namespace {

std::expected<bool, Error> ask_written_down(terminal::Terminal& term) {
  auto yes = term.confirm(written_down_question);
  if (!yes)
    return std::unexpected(Error{"Could not read input from user because " + yes.error().message});
  return *yes;
}

// An unset probe counts as having no screen, so callers need not test the function object
// themselves.
std::optional<terminal::ScreenSize> probe(const ScreenProbe& screen) {
  return screen ? screen() : std::nullopt;
}

std::expected<void, Error> cleared(std::expected<void, Error> done) {
  if (!done) return std::unexpected(wrap(std::move(done.error()), "Could not clear screen"));
  return {};
}

// "NN. " before the longest word of the list, and the gap to the next column.
constexpr std::size_t longest_list_word = 8;
constexpr std::size_t cell_text = 4 + longest_list_word;
constexpr std::size_t column_gap = 4;
// The header, a blank line, the words, a blank line, write_down_again and the question.
constexpr std::size_t rows_around_columns = 5;
// The header, write_down_again and the question.
constexpr std::size_t rows_around_lines = 3;

// One page of the fresh phrase on a terminal. The cells are padded to the longest word of the
// list, not of this phrase, so the layout says nothing about the words.
void draw_phrase_page(std::ostream& out, const SecretPhrase& fresh, terminal::ScreenSize size,
                      bool again) {
  // A layout with 0 columns stands for the plain list, one "Word n:" line per word; otherwise the
  // words are set in numbered columns.
  const PhraseLayout layout = phrase_layout(size, fresh.size());
  const auto words = fresh.words();
  out << fresh_phrase_header;
  if (layout.columns == 0) {
    for (std::size_t i = 0; i < words.size(); ++i)
      out << "Word " << (i + 1) << ": " << words[i] << "\n";
  } else {
    out << "\n";
    for (std::size_t r = 0; r < layout.rows; ++r) {
      for (std::size_t c = 0; c < layout.columns; ++c) {
        // Numbers run down the columns, not across: 12 words in 3 rows put words 1, 4, 7 and 10 on
        // the first line. The index grows with c, so once it passes the end the rest of the line
        // is empty too.
        const std::size_t i = c * layout.rows + r;
        if (i >= words.size()) break;
        if (c != 0) out << std::string(column_gap, ' ');
        const std::string number = std::to_string(i + 1);
        out << std::string(number.size() < 2 ? 2 - number.size() : 0, ' ') << number << ". "
            << words[i];
        // The last cell of a line gets no padding. With 13 words in 4 rows, the second line ends
        // after its third cell, because the fourth would need index 13.
        const bool last = c + 1 == layout.columns || (c + 1) * layout.rows + r >= words.size();
        // The size test also guards the subtraction below, which is unsigned and would wrap for a
        // word longer than the cell.
        if (!last && words[i].size() < longest_list_word)
          out << std::string(longest_list_word - words[i].size(), ' ');
      }
      out << "\n";
    }
    out << "\n";
  }
  if (!layout.fits)
    out << "The terminal is too small to show all " << words.size()
        << " words at once. Enlarge it and answer n to see them again.\n";
  if (again) out << write_down_again;
  out.flush();
}

}  // namespace

// Prefers the plain list if it fits in height, else the most columns, up to four, that fit in
// width. For 24 words on 80 by 24, the list needs 27 rows, four columns need 4 * 12 + 3 * 4 = 60
// characters, and the page takes 6 + 5 = 11 rows. One column is the fallback even when the screen
// is narrower than a cell.
PhraseLayout phrase_layout(terminal::ScreenSize size, std::size_t words) {
  if (words + rows_around_lines <= size.rows) return PhraseLayout{0, words, true};
  std::size_t columns = 1;
  for (std::size_t c = 4; c > 1; --c) {
    if (c * cell_text + (c - 1) * column_gap <= size.columns) {
      columns = c;
      break;
    }
  }
  // Rounds up, so 13 words in 4 columns take 4 rows.
  const std::size_t rows = (words + columns - 1) / columns;
  return PhraseLayout{columns, rows, rows + rows_around_columns <= size.rows};
}

// Repeats only the note and the question, not the phrase, which suits output that stays readable
// above the prompt.
std::expected<void, Error> ask_until_written_down(terminal::Terminal& term, std::ostream& out) {
  for (;;) {
    auto yes = ask_written_down(term);
    if (!yes) return std::unexpected(std::move(yes.error()));
    if (*yes) return {};
    out << write_down_again;
    out.flush();
  }
}

std::expected<void, Error> show_fresh_phrase(terminal::Terminal& term, std::ostream& out,
                                             const SecretPhrase& fresh,
                                             const ScreenProbe& screen) {
  // This first probe picks the mode for the whole call. Without a screen size the phrase is
  // printed once; with one, each "no" clears the terminal and draws the page again.
  if (!probe(screen)) {
    if (auto done = cleared(terminal::clear_screen(out)); !done) return done;
    out << fresh_phrase_header;
    std::size_t position = 1;
    for (const auto& word : fresh.words()) out << "Word " << position++ << ": " << word << "\n";
    return ask_until_written_down(term, out);
  }
  for (bool again = false;; again = true) {
    // Read for every page: a window made larger after the note gets the better layout.
    const auto size = probe(screen);
    if (auto done = cleared(terminal::clear_terminal(out, false)); !done) return done;
    // The size can be missing here although the first probe had one, so a default ScreenSize
    // stands in.
    draw_phrase_page(out, fresh, size.value_or(terminal::ScreenSize{}), again);
    auto yes = ask_written_down(term);
    if (!yes) return std::unexpected(std::move(yes.error()));
    if (*yes) return {};
  }
}

std::expected<void, Error> confirm_fresh_phrase(terminal::Terminal& term, std::ostream& out,
                                                const SecretPhrase& fresh, const Bip39Map& map,
                                                const ScreenProbe& screen) {
  // Probed once, so all rounds and the final clearing use the same method.
  const bool on_terminal = probe(screen).has_value();
  auto clear = [&] {
    return cleared(on_terminal ? terminal::clear_terminal(out, true) : terminal::clear_screen(out));
  };
  for (bool first = true;; first = false) {
    if (auto done = clear(); !done) return done;
    out << (first ? "Please enter recovery phrase again to confirm.\n"
                  : "Recovery phrases do not match. Try again.\n");
    out.flush();
    // read_words leaves out the checksum, so a phrase of listed but wrong words counts as a
    // mismatch and gets another round instead of ending in an error. The cast needs a phrase of at
    // most 255 words.
    auto typed = read_words(term, static_cast<std::uint8_t>(fresh.size()), true, map);
    if (!typed) return std::unexpected(Error{"Error: " + typed.error().message});
    // On a terminal, success also depends on the last clearing, which removes what the typing left
    // on the screen.
    if (fresh.matches(typed->words())) return on_terminal ? clear() : std::expected<void, Error>{};
  }
}

// Has three outcomes: an Error if reading failed, an empty optional if the user chose no password
// by entering nothing, and otherwise the confirmed password.
std::expected<std::optional<SecretBuffer>, Error> ask_for_encryption_password(
    terminal::Terminal& term, std::ostream& out) {
  auto password = ask_for_password_confirm(term, out, encryption_password_prompt, true);
  if (!password) return std::unexpected(std::move(password.error()));
  if (password->empty()) {
    out << no_password_message;
    out.flush();
    return std::optional<SecretBuffer>{};
  }
  return std::optional<SecretBuffer>(std::move(*password));
}

namespace {

template <class J>
std::expected<PrivateText, Error> prepare_possibly_encrypted_impl(terminal::Terminal& term,
                                                                  std::ostream& out, const J& value) {
  auto password = ask_for_encryption_password(term, out);
  if (!password) return std::unexpected(std::move(password.error()));
  // The key stays empty when no password was chosen, and private_file_text receives it that way.
  // The double dereference goes through the expected and then the optional.
  std::optional<encryption::Password> key;
  if (*password) key.emplace(std::move(**password));
  return private_file_text(value, key);
}

template <class J>
std::expected<bool, Error> output_possibly_encrypted_impl(terminal::Terminal& term,
                                                          std::ostream& out, const Path& path,
                                                          const J& value) {
  auto text = prepare_possibly_encrypted_impl(term, out, value);
  if (!text) return std::unexpected(std::move(text.error()));
  // Writing comes last, so a failed prompt or a failed preparation leaves the path untouched. The
  // returned flag tells the caller whether the text was encrypted.
  auto w = write_text_to_file(path, text->text.expose_text(), FileMode::private_file);
  if (!w) return std::unexpected(std::move(w.error()));
  return text->encrypted;
}

}  // namespace

std::expected<PrivateText, Error> prepare_possibly_encrypted(terminal::Terminal& term,
                                                             std::ostream& out,
                                                             const json::OrderedJson& value) {
  return prepare_possibly_encrypted_impl(term, out, value);
}

std::expected<PrivateText, Error> prepare_possibly_encrypted(terminal::Terminal& term,
                                                             std::ostream& out,
                                                             const json::Json& value) {
  return prepare_possibly_encrypted_impl(term, out, value);
}

std::expected<bool, Error> output_possibly_encrypted(terminal::Terminal& term, std::ostream& out,
                                                     const Path& path,
                                                     const json::OrderedJson& value) {
  return output_possibly_encrypted_impl(term, out, path, value);
}

std::expected<bool, Error> output_possibly_encrypted(terminal::Terminal& term, std::ostream& out,
                                                     const Path& path, const json::Json& value) {
  return output_possibly_encrypted_impl(term, out, path, value);
}

}  // namespace uc::client_server_helpers
