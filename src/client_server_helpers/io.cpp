/*
 * Reads input files as text or JSON under a size limit, decrypts password-protected ones, and
 * writes text or JSON output. On the way in, the bytes from read_file_text go either to the
 * version check or to the container steps, which parse first and ask for a password afterwards. On
 * the way out, every write ends in write_text_to_file, which hands a set of one file to OutputSet
 * and so gets its checks and its replacement by rename. Failures come back as Error values, with
 * system errors worded by os_error.
 */
#include "uc/client_server_helpers/io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "detail/fd.hpp"
#include "uc/client_server_helpers/output_set.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/terminal/terminal.hpp"

namespace uc::client_server_helpers {

using crypto_common::Error, crypto_common::SecretBuffer;
namespace encryption = crypto_common::encryption;
namespace json = crypto_common::json;

using detail::Fd;

// Takes the number as an argument instead of reading errno, so a caller can save it before cleanup
// calls change it. On Linux, ENOENT (2) gives "No such file or directory (os error 2)".
Error os_error(int errno_value) {
  return Error{std::string(std::strerror(errno_value)) + " (os error " + std::to_string(errno_value) + ")"};
}

// Makes a path printable as valid UTF-8 by decoding it byte by byte and replacing what does not
// decode. The result is for messages only: two different paths can look the same here, so it must
// not be used to open a file.
std::string path_display(const Path& path) {
  const std::string raw = path.string();
  std::string out;
  out.reserve(raw.size());
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(raw[i]); };
  std::size_t i = 0;
  while (i < raw.size()) {
    unsigned char c = byte(i);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      len = 1;
      cp = c;
    } else if ((c & 0xe0) == 0xc0) {
      len = 2;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      len = 3;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      len = 4;
      cp = c & 0x07;
    }
    // A length of 0 means the byte cannot start a sequence (0x80 to 0xbf, or 0xf8 and above). The
    // bounds test comes before the loop, so a sequence cut off by the end of the path is never
    // read past it.
    bool ok = len != 0 && i + len <= raw.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((byte(i + k) & 0xc0) != 0x80) ok = false;
      else cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
    static constexpr std::uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, the bytes c0 af decode to 0x2f with length 2, which is below 0x80 and therefore
    // refused as overlong.
    if (ok && (cp < min_for_len[len] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)) ok = false;
    if (ok) {
      out.append(raw, i, len);
      i += len;
    } else {
      out += "\xef\xbf\xbd";  // U+FFFD
      // Only one byte is skipped, so a valid character right after a broken sequence survives: e2
      // 82 41 becomes two replacement marks followed by "A".
      ++i;
    }
  }
  return out;
}

std::expected<std::string, Error> read_file_text(const Path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_error(errno));
  const auto too_large = [] {
    return Error{"The file is larger than " + std::to_string(max_input_file_bytes >> 20) + " MiB (" +
                 std::to_string(max_input_file_bytes) + " bytes)."};
  };
  // A regular file says its size up front; devices and pipes are found out by reading.
  if (struct stat st {}; ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
                         static_cast<std::uintmax_t>(st.st_size) > max_input_file_bytes)
    return std::unexpected(too_large());
  std::string out;
  std::array<char, 8192> buf{};
  for (;;) {
    // One byte past the limit tells a file of exactly the limit from a longer one.
    const std::size_t room = max_input_file_bytes + 1 - out.size();
    // The room is at least 1, because a longer text has already returned below. A request for 0
    // bytes would return 0 and be taken for the end of the file.
    ssize_t n = ::read(fd.get(), buf.data(), std::min(buf.size(), room));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
    // Also catches a regular file that grew after its size was looked up.
    if (out.size() > max_input_file_bytes) return std::unexpected(too_large());
  }
  return out;
}

// Accepts version 0 only and returns the value without its version wrapper. For any other version
// the error is version_message followed directly by the version and a full stop, so the message
// has to end where the number belongs.
std::expected<json::Json, Error> read_versioned_payload(const Path& path, std::string_view version_message) {
  auto text = read_file_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto doc = json::parse(*text);
  if (!doc) return std::unexpected(std::move(doc.error()));
  auto versioned = json::read_versioned(*doc);
  if (!versioned) return std::unexpected(json::to_error(versioned.error()));
  if (versioned->version.value != 0)
    return std::unexpected(Error{std::string(version_message) + versioned->version.to_string() + "."});
  return std::move(versioned->value);
}

// Looks at key names only, and one of the two is enough; parse_container does the full check.
bool detail::looks_like_container(const json::Json& j) {
  return j.is_object() && (j.contains("metadata") || j.contains("cipherText"));
}

// The returned function holds a reference, so the terminal must outlive it.
PasswordSource password_source(terminal::Terminal& terminal) {
  return [&terminal](std::string_view prompt) { return terminal.password(prompt); };
}

std::expected<std::string, Error> detail::read_input_for_decryption(const Path& path) {
  auto text = read_file_text(path);
  if (!text) return std::unexpected(wrap(std::move(text.error()), std::string(cannot_read_input_message)));
  return text;
}

std::expected<encryption::EncryptedData, Error> detail::parse_container(std::string_view text) {
  auto j = json::parse_strict(text);
  if (!j) return std::unexpected(std::move(j.error()));
  auto c = encryption::encrypted_data_from_json(*j);
  if (!c) return std::unexpected(json::to_error(c.error()));
  // A container that cannot decrypt whatever the password is refused before the prompt.
  if (auto e = encryption::check_container(*c)) return std::unexpected(json::to_error(*e));
  return std::move(*c);
}

// Asks once; a wrong password is an error, not a new prompt. A failed prompt passes its error on
// unchanged, while a failed decryption is wrapped in could_not_decrypt_message.
std::expected<SecretBuffer, Error> detail::ask_and_decrypt(const Path& path, const encryption::EncryptedData& container,
                                                          const PasswordSource& ask) {
  std::string prompt = std::string(decrypt_prompt_prefix) + path_display(path) + std::string(decrypt_prompt_suffix);
  auto password = ask(prompt);
  if (!password) return std::unexpected(std::move(password.error()));
  auto plain = encryption::decrypt(encryption::Password(std::move(*password)), container);
  if (!plain) return std::unexpected(wrap(plain.error().to_error(), std::string(could_not_decrypt_message)));
  return std::move(*plain);
}

// The empty option is the key by which set_text finds the single entry, so both must stay equal.
// The empty write_failure makes a failed write report the bare system error.
std::expected<void, Error> write_text_to_file(const Path& path, std::string_view text, FileMode mode) {
  auto set = OutputSet::check({OutputSpec{"", path.string(), mode, ""}});
  if (!set) return std::unexpected(std::move(set.error()));
  set->set_text("", SecretBuffer(std::string(text)));
  return set->commit();
}

std::expected<void, Error> write_json_to_file(const Path& path, const json::OrderedJson& value, FileMode mode) {
  return write_text_to_file(path, json::to_pretty(value), mode);
}

std::expected<void, Error> write_json_to_file(const Path& path, const json::Json& value, FileMode mode) {
  return write_text_to_file(path, json::to_pretty(value), mode);
}

namespace {

template <class J>
PrivateText private_file_text_impl(const J& value, const std::optional<encryption::Password>& password) {
  // An absent password and an empty one both mean plain text.
  if (password && !password->expose().empty()) {
    // The value is encrypted in compact form; the indentation below applies to the container
    // around it.
    SecretBuffer compact(json::to_compact(value));
    auto container = encryption::encrypt(*password, compact.expose());
    return PrivateText{SecretBuffer(json::to_pretty(encryption::to_json(container))), true};
  }
  return PrivateText{SecretBuffer(json::to_pretty(value)), false};
}

template <class J>
std::expected<bool, Error> write_possibly_encrypted_impl(const Path& path, const J& value,
                                                         const std::optional<encryption::Password>& password,
                                                         FileMode mode) {
  // The text is complete before the target is checked or touched, and the flag is returned only
  // once the write has succeeded.
  PrivateText t = private_file_text_impl(value, password);
  auto w = write_text_to_file(path, t.text.expose_text(), mode);
  if (!w) return std::unexpected(std::move(w.error()));
  return t.encrypted;
}

}  // namespace

PrivateText private_file_text(const json::OrderedJson& value, const std::optional<encryption::Password>& password) {
  return private_file_text_impl(value, password);
}

PrivateText private_file_text(const json::Json& value, const std::optional<encryption::Password>& password) {
  return private_file_text_impl(value, password);
}

std::expected<bool, Error> write_possibly_encrypted(const Path& path, const json::OrderedJson& value,
                                                    const std::optional<encryption::Password>& password,
                                                    FileMode mode) {
  return write_possibly_encrypted_impl(path, value, password, mode);
}

std::expected<bool, Error> write_possibly_encrypted(const Path& path, const json::Json& value,
                                                    const std::optional<encryption::Password>& password,
                                                    FileMode mode) {
  return write_possibly_encrypted_impl(path, value, password, mode);
}

}  // namespace uc::client_server_helpers
