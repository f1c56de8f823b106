#include "uc/client_server_helpers/terminal_io.hpp"

#include <ostream>

#include "uc/crypto_common/hashes.hpp"

namespace uc {

namespace {

constexpr std::string_view re_enter_prompt = "Re-enter password: ";
constexpr std::string_view passwords_differ = "Passwords were not equal. Try again.\n";
constexpr std::string_view invalid_sentence =
    "The input does not constitute a valid BIP39 sentence.";

bool phrase_length_ok(std::size_t n) { return n == 12 || n == 15 || n == 18 || n == 21 || n == 24; }

bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && constant_time_equal(as_bytes(a), as_bytes(b));
}

}  // namespace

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
    if (w.capacity() != 0) secure_wipe(w.data(), w.capacity());
  words_.clear();
}

SecretString SecretPhrase::joined() const {
  std::size_t total = 0;
  for (const auto& w : words_) total += w.size() + 1;
  SecretString out;
  // Reserved once: growing would free a buffer holding part of the phrase without wiping it.
  out.mutable_string().reserve(total);
  for (std::size_t i = 0; i < words_.size(); ++i) {
    if (i != 0) out.mutable_string().push_back(' ');
    out.mutable_string().append(words_[i]);
  }
  return out;
}

bool SecretPhrase::matches(std::span<const std::string> other) const {
  if (other.size() != words_.size()) return false;
  bool same = true;
  for (std::size_t i = 0; i < words_.size(); ++i) same &= same_secret(words_[i], other[i]);
  return same;
}

std::string bip39_rejection(std::string_view word) {
  return "The word \"" + std::string(word) + "\" is not in the BIP39 word list. Please try again.";
}

std::expected<SecretString, Error> read_bip39_word(terminal::Terminal& term, std::uint8_t position,
                                                   bool check, const Bip39Map& map) {
  std::string prompt = "Word " + std::to_string(position);
  if (!check) return term.secret_input(prompt, {});
  terminal::Validator in_list = [&map](std::string_view word) -> std::optional<std::string> {
    if (map.contains(std::string(word))) return std::nullopt;
    return bip39_rejection(word);
  };
  return term.secret_input(prompt, in_list);
}

std::expected<SecretPhrase, Error> read_words_from_terminal(terminal::Terminal& term,
                                                            std::uint8_t count, bool check,
                                                            const Bip39Map& map) {
  if (check && !phrase_length_ok(count))
    return std::unexpected(Error{"The input length was set to " + std::to_string(count) +
                                 ", but it must be in {12, 15, 18, 21, 24} for a valid BIP39 "
                                 "sentence."});
  std::vector<std::string> words;
  // Reserved up front: moving short strings into a grown vector would leave their bytes in
  // the freed old storage.
  words.reserve(count);
  SecretPhrase phrase;
  for (unsigned position = 1; position <= count; ++position) {
    auto word = read_bip39_word(term, static_cast<std::uint8_t>(position), check, map);
    if (!word) {
      phrase = SecretPhrase(std::move(words));
      return std::unexpected(
          Error{"Could not read input from user because " + word.error().message});
    }
    words.emplace_back(word->expose());
  }
  phrase = SecretPhrase(std::move(words));
  if (check && !verify_bip39(phrase.words(), map))
    return std::unexpected(Error{std::string(invalid_sentence)});
  return phrase;
}

std::expected<SecretString, Error> ask_for_password_confirm(terminal::Terminal& term,
                                                            std::ostream& out,
                                                            std::string_view prompt,
                                                            bool allow_empty) {
  auto first = term.password(prompt);
  for (;;) {
    if (!first) return first;
    if (allow_empty && first->empty()) return first;
    auto second = term.password(re_enter_prompt);
    if (!second) return second;
    if (same_secret(first->expose(), second->expose())) return first;
    out << passwords_differ;
    out.flush();
    first = term.password(prompt);
  }
}

std::expected<void, Error> ask_until_written_down(terminal::Terminal& term, std::ostream& out) {
  for (;;) {
    auto yes = term.confirm(written_down_question);
    if (!yes)
      return std::unexpected(
          Error{"Could not read input from user because " + yes.error().message});
    if (*yes) return {};
    out << "Please write down all words.\n";
    out.flush();
  }
}

std::expected<void, Error> confirm_fresh_phrase(terminal::Terminal& term, std::ostream& out,
                                                const SecretPhrase& fresh, const Bip39Map& map) {
  for (bool first = true;; first = false) {
    auto cleared = terminal::clear_screen(out);
    if (!cleared)
      return std::unexpected(wrap(std::move(cleared.error()), "Could not clear screen"));
    out << (first ? "Please enter recovery phrase again to confirm.\n"
                  : "Recovery phrases do not match. Try again.\n");
    out.flush();
    auto typed = read_words_from_terminal(term, static_cast<std::uint8_t>(fresh.size()), true, map);
    if (!typed) return std::unexpected(Error{"Error: " + typed.error().message});
    if (fresh.matches(typed->words())) return {};
  }
}

std::expected<std::optional<SecretString>, Error> ask_for_encryption_password(
    terminal::Terminal& term, std::ostream& out) {
  auto password = ask_for_password_confirm(term, out, encryption_password_prompt, true);
  if (!password) return std::unexpected(std::move(password.error()));
  if (password->empty()) {
    out << no_password_message;
    out.flush();
    return std::optional<SecretString>{};
  }
  return std::optional<SecretString>(std::move(*password));
}

namespace {

template <class J>
std::expected<bool, Error> output_possibly_encrypted_impl(terminal::Terminal& term,
                                                          std::ostream& out, const Path& path,
                                                          const J& value) {
  auto password = ask_for_encryption_password(term, out);
  if (!password) return std::unexpected(std::move(password.error()));
  std::optional<encryption::Password> key;
  if (*password) key.emplace(std::move(**password));
  return write_possibly_encrypted(path, value, key);
}

}  // namespace

std::expected<bool, Error> output_possibly_encrypted(terminal::Terminal& term, std::ostream& out,
                                                     const Path& path,
                                                     const json::OrderedJson& value) {
  return output_possibly_encrypted_impl(term, out, path, value);
}

std::expected<bool, Error> output_possibly_encrypted(terminal::Terminal& term, std::ostream& out,
                                                     const Path& path, const json::Json& value) {
  return output_possibly_encrypted_impl(term, out, path, value);
}

}  // namespace uc
