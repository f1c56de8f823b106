// The password-encrypted container of private files: PBKDF2 with HMAC-SHA256 (RFC 8018) over
// the password gives an AES-256 key; the content is encrypted in CBC mode with PKCS#7 padding.
// The container carries everything needed to decrypt except the password.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/crypto_common/secret.hpp"

namespace uc::crypto_common::encryption {

inline constexpr std::string_view encryption_method_name = "AES-256";
inline constexpr std::string_view key_derivation_method_name = "PBKDF2WithHmacSHA256";
inline constexpr std::string_view decryption_error_message = "Decryption error.";
inline constexpr std::string_view incorrect_length_message = "Data of incorrect length.";
inline constexpr std::uint32_t default_iterations = 100000;
inline constexpr std::size_t salt_bytes = 16;
inline constexpr std::size_t iv_bytes = 16;
inline constexpr std::size_t aes_key_bytes = 32;
inline constexpr std::size_t block_bytes = 16;
// Bounds of what a container may ask for, checked before any key is derived, so a hostile or
// damaged file costs at most a few seconds: a hundred times the count this tool writes, and
// salts far longer than any writer uses.
inline constexpr std::uint32_t max_iterations = 10'000'000;
inline constexpr std::size_t max_salt_bytes = 1024;

// The password as typed; its UTF-8 bytes are the PBKDF2 password, with no normalisation.
class Password {
 public:
  explicit Password(std::string text) : text_(std::move(text)) {}
  explicit Password(SecretBuffer text) : text_(std::move(text)) {}
  [[nodiscard]] std::string_view expose() const { return text_.expose_text(); }

 private:
  SecretBuffer text_;
};

// One method of each kind exists; the types only carry the names.
struct EncryptionMethod {
  bool operator==(const EncryptionMethod&) const = default;
};
struct KeyDerivationMethod {
  bool operator==(const KeyDerivationMethod&) const = default;
};

struct EncryptionMetadata {
  EncryptionMethod encryption_method;
  KeyDerivationMethod key_derivation_method;
  std::uint32_t iterations = default_iterations;
  std::vector<std::uint8_t> salt;
  std::array<std::uint8_t, iv_bytes> initialization_vector{};
  bool operator==(const EncryptionMetadata&) const = default;
};

struct EncryptedData {
  EncryptionMetadata metadata;
  std::vector<std::uint8_t> cipher_text;
  bool operator==(const EncryptedData&) const = default;
};

struct DecryptionError {
  [[nodiscard]] std::string message() const { return std::string(decryption_error_message); }
  [[nodiscard]] Error to_error() const { return Error{message()}; }
};

// Encrypts under a given salt, IV and iteration count (a count of 0 is treated as 1). For
// reproducing known containers; fresh containers come from `encrypt`.
[[nodiscard]] EncryptedData encrypt_with(const Password& password, std::span<const std::uint8_t> plaintext,
                                         std::span<const std::uint8_t> salt,
                                         const std::array<std::uint8_t, iv_bytes>& iv,
                                         std::uint32_t iterations);

// Salt and IV drawn from `rng`, which is any object with `void fill(std::span<std::uint8_t>)`
// (the callers pass the system's cryptographically secure source); 100000 iterations.
template <class R>
  requires requires(R& r, std::span<std::uint8_t> s) { r.fill(s); }
[[nodiscard]] EncryptedData encrypt(const Password& password, std::span<const std::uint8_t> plaintext,
                                    R& rng) {
  std::array<std::uint8_t, salt_bytes> salt{};
  rng.fill(salt);
  std::array<std::uint8_t, iv_bytes> iv{};
  rng.fill(iv);
  return encrypt_with(password, plaintext, salt, iv, default_iterations);
}

// Salt and IV from the operating system's cryptographically secure source.
[[nodiscard]] EncryptedData encrypt(const Password& password, std::span<const std::uint8_t> plaintext);

// Fails without deriving the key when the container breaks one of the bounds below
// (check_container) or its ciphertext is not a positive multiple of the block size.
[[nodiscard]] std::expected<SecretBuffer, DecryptionError> decrypt(const Password& password,
                                                                  const EncryptedData& container);

// The lengths of a container that can be judged without the password: a salt of at most
// max_salt_bytes ("invalid length 2000, expected a salt of at most 1024 bytes" at
// `metadata.salt`) and a ciphertext of whole blocks ("invalid length 17, expected a positive
// multiple of 16 bytes" at `cipherText`). The readers of private files call it before asking
// for the password.
[[nodiscard]] std::optional<json::JsonError> check_container(const EncryptedData& container);

// JSON: keys written in declaration order ("metadata" then "cipherText"; the metadata keys
// "encryptionMethod", "keyDerivationMethod", "iterations", "salt", "initializationVector"),
// byte strings as base64. Reading accepts any key order, skips unknown keys, and accepts the
// method names also in the object form {"AES-256": null}. An iteration count above
// max_iterations is refused when read ("The PBKDF2 iteration count 20000000 is above the
// limit of 10000000." at `metadata.iterations`).
[[nodiscard]] json::OrderedJson to_json(const EncryptionMetadata& m);
[[nodiscard]] json::OrderedJson to_json(const EncryptedData& d);
[[nodiscard]] json::Result<EncryptionMetadata> encryption_metadata_from_json(const json::Json& v);
[[nodiscard]] json::Result<EncryptedData> encrypted_data_from_json(const json::Json& v);

namespace detail {
// The first 32-byte PBKDF2-HMAC-SHA256 block computed by its definition, for iteration counts
// beyond what OpenSSL's int parameter holds.
[[nodiscard]] Secret<Digest32> pbkdf2_hmac_sha256_block(std::span<const std::uint8_t> password,
                                                std::span<const std::uint8_t> salt, std::uint32_t iterations);
}  // namespace detail

}  // namespace uc::crypto_common::encryption
