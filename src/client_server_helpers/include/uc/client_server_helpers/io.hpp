// Reading the tool's JSON input files and writing its JSON outputs.
//
// Inputs are whole JSON documents in the versioned wrapper {"v": 0, "value": ...}; the
// private data may also be an encrypted container, decrypted after asking for the password.
// Outputs replace their file atomically: the text goes to a temporary file in the same
// folder, which is flushed to disk and then renamed over the target, so a failed write leaves
// the old file as it was. Files holding private keys are created with mode 0600. What may be
// written at all (no folders, devices, FIFOs, dangling links) is decided by OutputSet
// (output_set.hpp), which also writes the several outputs of one command together.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "uc/crypto_common/encryption.hpp"
#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/crypto_common/secret.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/id/types_identity.hpp"
#include "uc/id/types_public.hpp"
#include "uc/terminal/terminal.hpp"

namespace uc::client_server_helpers {

using Path = std::filesystem::path;

inline constexpr std::string_view invalid_ip_version_message = "Invalid identity provider version ";
inline constexpr std::string_view invalid_ars_version_message = "Invalid anonymity revokers version ";
inline constexpr std::string_view invalid_id_object_version_message = "Invalid identity object version ";
inline constexpr std::string_view invalid_global_version_message = "Invalid cryptographic parameters version ";
inline constexpr std::string_view cannot_read_input_message = "Cannot read input file.";
inline constexpr std::string_view could_not_decrypt_message = "Could not decrypt data.";
inline constexpr std::string_view could_not_parse_decrypted_message = "Could not parse decrypted data.";
inline constexpr std::string_view decrypt_prompt_prefix = "Enter password to decrypt file ";
inline constexpr std::string_view decrypt_prompt_suffix = " with: ";

// The operating system's error for `errno_value`, as "<description> (os error <n>)".
[[nodiscard]] crypto_common::Error os_error(int errno_value);

// The path as text; bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::string path_display(const Path& path);

// A real parameters file is under 100 KiB and the largest input (private data with many
// revokers) a few hundred KiB; anything larger is refused before it is parsed.
inline constexpr std::size_t max_input_file_bytes = std::size_t{16} << 20;

// The whole content of a file, or the operating system's error. At most
// max_input_file_bytes + 1 bytes are read, so a device or a pipe that never ends (/dev/zero,
// a FIFO) fails with "The file is larger than 16 MiB (16777216 bytes)." instead of filling
// memory.
[[nodiscard]] std::expected<std::string, crypto_common::Error> read_file_text(const Path& path);

// ---------------------------------------------------------------------------------------------
// Versioned readers.

// Reads a versioned file with the payload still as generic JSON. Fails with the JSON reader's
// error (syntax with line and column, or the wrapper's missing or mistyped key), and with
// `version_message` + the version + "." when the version is not 0.
[[nodiscard]] std::expected<crypto_common::json::Json, crypto_common::Error> read_versioned_payload(const Path& path,
                                                                      std::string_view version_message);

// The versioned file decoded with `decode` (a callable taking const json::Json& and returning
// json::Result<T>); decoding errors carry the path of the field below "value".
template <class T, class Decode>
[[nodiscard]] std::expected<T, crypto_common::Error> read_versioned_file(const Path& path, std::string_view version_message,
                                                          Decode&& decode) {
  auto payload = read_versioned_payload(path, version_message);
  if (!payload) return std::unexpected(std::move(payload.error()));
  // Public files and identity objects hold hundreds of points; their checks run on the pool.
  crypto_common::json::Result<T> value = curve_arithmetic::decode_points_in_parallel([&] { return decode(*payload); });
  if (!value) return std::unexpected(crypto_common::json::to_error(crypto_common::json::in_field(std::move(value.error()), "value")));
  return std::move(*value);
}

template <class T>
[[nodiscard]] std::expected<T, crypto_common::Error> read_versioned_file(const Path& path, std::string_view version_message) {
  return read_versioned_file<T>(path, version_message, [](const crypto_common::json::Json& j) { return T::from_json(j); });
}

[[nodiscard]] std::expected<id::IpInfo, crypto_common::Error> read_ip_info(const Path& path);
[[nodiscard]] std::expected<id::ArInfos, crypto_common::Error> read_anonymity_revokers(const Path& path);
// Fails like the other readers ("Invalid cryptographic parameters version N." for a version
// other than 0); the calling command puts its own sentence in front.
[[nodiscard]] std::expected<id::GlobalContext, crypto_common::Error> read_global_context(const Path& path);
[[nodiscard]] std::expected<id::IdentityObject, crypto_common::Error> read_id_object(const Path& path);
[[nodiscard]] std::expected<id::IdentityObjectV1, crypto_common::Error> read_id_object_v1(const Path& path);

// ---------------------------------------------------------------------------------------------
// Possibly encrypted input.

// Asks for a password without echo, showing the prompt; fails with the terminal's error.
using PasswordSource = std::function<std::expected<crypto_common::SecretBuffer, crypto_common::Error>(std::string_view prompt)>;

// The hidden password prompt of a terminal.
[[nodiscard]] PasswordSource password_source(terminal::Terminal& terminal);

namespace detail {
// The steps of decrypt_input that do not depend on the record type.
[[nodiscard]] std::expected<std::string, crypto_common::Error> read_input_for_decryption(const Path& path);
[[nodiscard]] std::expected<crypto_common::encryption::EncryptedData, crypto_common::Error> parse_container(std::string_view text);
// Whether a JSON text that did not read as the record was meant as a container: an object
// with either of the container's keys. Otherwise the record's own error is the one to report.
[[nodiscard]] bool looks_like_container(const crypto_common::json::Json& j);
[[nodiscard]] std::expected<crypto_common::SecretBuffer, crypto_common::Error> ask_and_decrypt(const Path& path,
                                                                const crypto_common::encryption::EncryptedData& container,
                                                                const PasswordSource& ask);
}  // namespace detail

// Reads a record that was written either as plain JSON or as an encrypted container. The text
// is read as a record with `decode` (after a strict parse: a repeated key is an error); when
// that fails and the JSON holds neither "metadata" nor "cipherText", the record's error is
// reported; otherwise it is read as a container (whose error is reported if that fails too,
// as it is for text that is not JSON at all), the
// password is asked with "Enter password to decrypt file <path> with: ", and the decrypted
// text is read as the record. Failures: "Cannot read input file." (cause: the system's
// error), the container's reading error, the terminal's error, "Could not decrypt data."
// (cause "Decryption error."), "Could not parse decrypted data." (cause: the JSON error).
template <class T, class Decode>
[[nodiscard]] std::expected<T, crypto_common::Error> decrypt_input(const Path& path, const PasswordSource& ask, Decode&& decode) {
  auto text = detail::read_input_for_decryption(path);
  if (!text) return std::unexpected(std::move(text.error()));
  // Plain or decrypted, the text is private: its faults are reported without its values.
  auto decode_json = [&](const crypto_common::json::Json& j) -> std::expected<T, crypto_common::Error> {
    crypto_common::json::Result<T> v = curve_arithmetic::decode_points_in_parallel([&] { return decode(j); });
    if (!v) return std::unexpected(crypto_common::json::to_error_without_content(v.error()));
    return std::move(*v);
  };
  auto decode_text = [&](std::string_view t) -> std::expected<T, crypto_common::Error> {
    auto j = crypto_common::json::parse_strict(t);
    if (!j) return std::unexpected(std::move(j.error()));
    return decode_json(*j);
  };
  // Plain JSON that is not a container is reported with the record's own error, which names
  // the bad field; the container's error would only say that "metadata" is missing.
  if (auto plain = crypto_common::json::parse_strict(*text)) {
    auto record = decode_json(*plain);
    if (record || !detail::looks_like_container(*plain)) return record;
  }
  auto container = detail::parse_container(*text);
  if (!container) return std::unexpected(std::move(container.error()));
  auto bytes = detail::ask_and_decrypt(path, *container, ask);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string_view decrypted(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto value = decode_text(decrypted);
  if (!value) return std::unexpected(wrap(std::move(value.error()), std::string(could_not_parse_decrypted_message)));
  return std::move(*value);
}

template <class T>
[[nodiscard]] std::expected<T, crypto_common::Error> decrypt_input(const Path& path, const PasswordSource& ask) {
  return decrypt_input<T>(path, ask, [](const crypto_common::json::Json& j) { return T::from_json(j); });
}

// ---------------------------------------------------------------------------------------------
// Output.

enum class FileMode {
  public_file,   // a new file gets the process defaults (0666 less the umask), a replaced
                 // file keeps its permissions
  private_file,  // always 0600: the file holds private keys
};

// Replaces the file with `text`, atomically: a one-file OutputSet, so a path that is not a
// regular file or a link to one is refused ("Cannot write <path>: it is a folder." and the
// like) and a failed write leaves the old file as it was, with the system's error.
[[nodiscard]] std::expected<void, crypto_common::Error> write_text_to_file(const Path& path, std::string_view text,
                                                            FileMode mode = FileMode::public_file);

// The value as indented JSON (two spaces, one member per line, no trailing newline).
[[nodiscard]] std::expected<void, crypto_common::Error> write_json_to_file(const Path& path, const crypto_common::json::OrderedJson& value,
                                                            FileMode mode = FileMode::public_file);
[[nodiscard]] std::expected<void, crypto_common::Error> write_json_to_file(const Path& path, const crypto_common::json::Json& value,
                                                            FileMode mode = FileMode::public_file);

// The text of a private file: with a non-empty password, the value's compact JSON encrypted
// into a container (fresh salt and IV from the system's source), written as indented JSON;
// otherwise the value itself as indented JSON.
struct PrivateText {
  crypto_common::SecretBuffer text;
  bool encrypted = false;
};
[[nodiscard]] PrivateText private_file_text(const crypto_common::json::OrderedJson& value,
                                            const std::optional<crypto_common::encryption::Password>& password);
[[nodiscard]] PrivateText private_file_text(const crypto_common::json::Json& value,
                                            const std::optional<crypto_common::encryption::Password>& password);

// Writes a private value: with a non-empty password, its compact JSON encrypted into a
// container (fresh salt and IV from the system's source) and the container written as
// indented JSON; without one (or with an empty one), the value itself as indented JSON.
// Returns whether the file was encrypted. Asking for the password and telling the user is the
// caller's part.
[[nodiscard]] std::expected<bool, crypto_common::Error> write_possibly_encrypted(const Path& path, const crypto_common::json::OrderedJson& value,
                                                                  const std::optional<crypto_common::encryption::Password>& password,
                                                                  FileMode mode = FileMode::private_file);
[[nodiscard]] std::expected<bool, crypto_common::Error> write_possibly_encrypted(const Path& path, const crypto_common::json::Json& value,
                                                                  const std::optional<crypto_common::encryption::Password>& password,
                                                                  FileMode mode = FileMode::private_file);

}  // namespace uc::client_server_helpers
