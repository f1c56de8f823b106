// Reading seed phrases word by word and passwords with confirmation from the terminal, and
// the password prompt of the private files that may be written encrypted.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uc/client_server_helpers/bip39.hpp"
#include "uc/client_server_helpers/io.hpp"
#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/secret.hpp"
#include "uc/terminal/terminal.hpp"

namespace uc::client_server_helpers {

// The words of a seed phrase, first word first; every word is wiped when the phrase is
// released. Move-only, so no stray copy of the phrase is left behind.
class SecretPhrase {
 public:
  // The word strings live in secure memory (a list word is short enough to sit inside its
  // string object).
  using Words = std::vector<std::string, crypto_common::SecureAllocator<std::string>>;

  SecretPhrase() = default;
  explicit SecretPhrase(Words words) : words_(std::move(words)) {}
  // Copies the words and wipes the given ones.
  explicit SecretPhrase(std::vector<std::string> words);
  SecretPhrase(const SecretPhrase&) = delete;
  SecretPhrase& operator=(const SecretPhrase&) = delete;
  SecretPhrase(SecretPhrase&& o) noexcept : words_(std::move(o.words_)) { o.words_.clear(); }
  SecretPhrase& operator=(SecretPhrase&& o) noexcept;
  ~SecretPhrase() { wipe(); }

  [[nodiscard]] std::span<const std::string> words() const { return words_; }
  [[nodiscard]] std::size_t size() const { return words_.size(); }
  [[nodiscard]] bool empty() const { return words_.empty(); }
  // The words joined with single spaces, the form the seed derivation takes.
  [[nodiscard]] crypto_common::SecretBuffer joined() const;
  // Word for word equality, without an early exit on the first differing byte.
  [[nodiscard]] bool matches(std::span<const std::string> other) const;

 private:
  void wipe();
  Words words_;
};

// "The word \"" + word + "\" is not in the BIP39 word list. Please try again."
[[nodiscard]] std::string bip39_rejection(std::string_view word);

// The refusal of an entry that cannot be one list word (longer than any word, or holding
// blanks or control characters); such an entry is never shown back, as it may be the whole
// phrase.
inline constexpr std::string_view not_one_word_message =
    "The entry is not a word of the BIP39 word list. Enter one word at a time.";

// Asks for the word at `position` with the prompt "Word <position>". With `check` set, an
// entry that is not a key of `map` is asked for again after bip39_rejection, or after
// not_one_word_message when it cannot be a single word.
[[nodiscard]] std::expected<crypto_common::SecretBuffer, crypto_common::Error> read_bip39_word(terminal::Terminal& term,
                                                                 std::uint8_t position, bool check,
                                                                 const Bip39Map& map);

// Reads `count` words. Fails with
//   "The input length was set to <count>, but it must be in {12, 15, 18, 21, 24} for a valid
//    BIP39 sentence." (check set and a count that no phrase has),
//   "Could not read input from user because <terminal error>",
//   "The input does not constitute a valid BIP39 sentence." (check set, checksum wrong).
// A count of 0 with `check` clear returns the empty phrase without a prompt.
[[nodiscard]] std::expected<SecretPhrase, crypto_common::Error> read_words_from_terminal(terminal::Terminal& term,
                                                                          std::uint8_t count,
                                                                          bool check,
                                                                          const Bip39Map& map);

// A password with the prompt `prompt`, then again with "Re-enter password: " until the two
// agree ("Passwords were not equal. Try again.\n" on `out` between rounds). With
// `allow_empty`, an empty first answer is returned at once. A terminal failure ends it with
// that error, so a closed input never makes it ask forever.
[[nodiscard]] std::expected<crypto_common::SecretBuffer, crypto_common::Error> ask_for_password_confirm(terminal::Terminal& term,
                                                                          std::ostream& out,
                                                                          std::string_view prompt,
                                                                          bool allow_empty);

inline constexpr std::string_view written_down_question = "Have you written down all words?";
inline constexpr std::string_view fresh_phrase_header =
    "Please write down your recovery phrase on paper.\n";
inline constexpr std::string_view write_down_again = "Please write down all words.\n";

// The size of the terminal that a command's messages go to, read afresh at each call (the
// window may have been resized); nothing when they go to a pipe or a file. An empty probe
// means no terminal.
using ScreenProbe = std::function<std::optional<terminal::ScreenSize>()>;

// How a fresh phrase of `words` words is laid out on a terminal of `size`. With `columns` 0,
// one "Word N: w" line each, for terminals tall enough for the header, every word, a message
// and the question (27 rows for 24 words); otherwise `columns` columns of "NN. word" cells,
// `rows` rows, numbered down each column. `fits` is false when even that is taller than the
// terminal.
struct PhraseLayout {
  std::size_t columns = 0;
  std::size_t rows = 0;
  bool fits = true;
  bool operator==(const PhraseLayout&) const = default;
};
[[nodiscard]] PhraseLayout phrase_layout(terminal::ScreenSize size, std::size_t words);

// Shows a fresh phrase and asks written_down_question until the answer is yes (errors as
// ask_until_written_down; "Could not clear screen" with the output error as cause). On a
// terminal the page starts at the top (clear_terminal) and is laid out with phrase_layout so
// that the header, all words and the question are on the screen together; after a no the page
// is drawn again with write_down_again above the question, so nothing scrolls away. Elsewhere
// the output is what scripts read: ESC "[2J", the header, one "Word N: w" line each, and
// write_down_again after each no.
[[nodiscard]] std::expected<void, crypto_common::Error> show_fresh_phrase(terminal::Terminal& term,
                                                           std::ostream& out,
                                                           const SecretPhrase& fresh,
                                                           const ScreenProbe& screen = {});

// Asks written_down_question until the answer is yes, printing "Please write down all
// words.\n" on `out` after each no. A terminal failure, which asking again could only repeat,
// ends it with "Could not read input from user because " + the terminal error.
[[nodiscard]] std::expected<void, crypto_common::Error> ask_until_written_down(terminal::Terminal& term,
                                                                std::ostream& out);

// Has the user type a fresh phrase back until it matches, word for word. Each round clears the
// screen (ESC "[2J" on `out`), then prints "Please enter recovery phrase again to confirm.\n"
// on the first round and "Recovery phrases do not match. Try again.\n" after, and reads
// fresh.size() words with the list check. Typed words whose checksum is wrong cannot be the
// fresh phrase, so they are a mismatch like any other: ending the command there would throw
// away the phrase that was just written down. On a terminal (`screen` gives a size) every
// clear also drops the scrollback, and the screen is cleared once more after the match, so
// neither the phrase shown nor the words typed stay in the terminal's history. The errors are
// final sentences: "Could not clear screen" with the output error as cause, or "Error: " +
// the error text of reading the words (so the end of the input ends the rounds).
[[nodiscard]] std::expected<void, crypto_common::Error> confirm_fresh_phrase(terminal::Terminal& term,
                                                              std::ostream& out,
                                                              const SecretPhrase& fresh,
                                                              const Bip39Map& map,
                                                              const ScreenProbe& screen = {});

inline constexpr std::string_view encryption_password_prompt =
    "Enter password to encrypt (leave empty for no encryption): ";
inline constexpr std::string_view no_password_message =
    "No password supplied, so output will not be encrypted.\n";

// The prompting half of writing a private file: the password to encrypt it with, or nothing
// for plain text (after no_password_message on `out`).
[[nodiscard]] std::expected<std::optional<crypto_common::SecretBuffer>, crypto_common::Error> ask_for_encryption_password(
    terminal::Terminal& term, std::ostream& out);

// The prompting and encrypting half of writing a private file, for a command that writes its
// outputs together at the end (OutputSet): the password asked with
// ask_for_encryption_password, and the file's text made with private_file_text.
[[nodiscard]] std::expected<PrivateText, crypto_common::Error> prepare_possibly_encrypted(
    terminal::Terminal& term, std::ostream& out, const crypto_common::json::OrderedJson& value);
[[nodiscard]] std::expected<PrivateText, crypto_common::Error> prepare_possibly_encrypted(
    terminal::Terminal& term, std::ostream& out, const crypto_common::json::Json& value);

// Writes a file that holds private keys: asks for a password with ask_for_encryption_password,
// then writes the value's compact JSON encrypted under it, or, when the password is left
// empty, the value itself as indented JSON. Returns true when the file was written encrypted.
// Fails with the terminal's error (nothing is written then) or the writer's.
[[nodiscard]] std::expected<bool, crypto_common::Error> output_possibly_encrypted(terminal::Terminal& term,
                                                                   std::ostream& out,
                                                                   const Path& path,
                                                                   const crypto_common::json::OrderedJson& value);
[[nodiscard]] std::expected<bool, crypto_common::Error> output_possibly_encrypted(terminal::Terminal& term,
                                                                   std::ostream& out,
                                                                   const Path& path,
                                                                   const crypto_common::json::Json& value);

}  // namespace uc::client_server_helpers
