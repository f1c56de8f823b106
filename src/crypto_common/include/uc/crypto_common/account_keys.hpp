// Account keys: Ed25519 (RFC 8032) key pairs, public keys and signatures with their binary and
// JSON forms, and the small records built from them that credentials carry: key and
// credential indices, verification keys, signature thresholds, the public keys of a
// credential and the signatures that prove ownership of an account's keys.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/crypto_common/secret.hpp"
#include "uc/crypto_common/serialize.hpp"

namespace uc::crypto_common {

inline constexpr std::size_t ed25519_public_key_bytes = 32;
inline constexpr std::size_t ed25519_secret_key_bytes = 32;
inline constexpr std::size_t ed25519_signature_bytes = 64;

inline constexpr std::string_view signature_error_message = "signature error";
inline constexpr std::string_view need_one_proof_message = "Need at least one proof.";
// The keys of a credential are counted in one byte when encoded; a JSON map naming all 256
// possible indices could not be encoded, so the reader refuses it.
inline constexpr std::string_view too_many_credential_keys_message =
    "Too many credential keys: at most 255 can be given.";
inline constexpr std::string_view ed25519_scheme_name = "Ed25519";
inline constexpr std::uint8_t ed25519_scheme_tag = 0;

// ---------------------------------------------------------------------------------------------
// Ed25519.

// A public key: 32 bytes that decode as an Edwards point under the strict rules of RFC 8032
// section 5.1.3 (y below p; x = 0 with the sign bit set is rejected). The subgroup is not
// checked. The key keeps its input bytes, so encoding it again gives the same bytes.
class Ed25519PublicKey {
 public:
  // "signature error" when the bytes are not a valid point encoding.
  [[nodiscard]] static std::expected<Ed25519PublicKey, Error> from_bytes(
      std::span<const std::uint8_t, ed25519_public_key_bytes> bytes);

  [[nodiscard]] const std::array<std::uint8_t, ed25519_public_key_bytes>& bytes() const { return bytes_; }

  void serial(Buffer& out) const { out.write(bytes_); }
  [[nodiscard]] static std::expected<Ed25519PublicKey, Error> deserial(Source& in);

  auto operator<=>(const Ed25519PublicKey&) const = default;

 private:
  std::array<std::uint8_t, ed25519_public_key_bytes> bytes_{};
};

// R followed by S. Decoding reads 64 bytes and checks nothing else.
struct Ed25519Signature {
  std::array<std::uint8_t, ed25519_signature_bytes> bytes{};

  void serial(Buffer& out) const { out.write(bytes); }
  [[nodiscard]] static std::expected<Ed25519Signature, Error> deserial(Source& in);
  auto operator<=>(const Ed25519Signature&) const = default;
};

// The 32-byte secret key, held in secure memory and wiped when released.
class Ed25519SecretKey {
 public:
  using Bytes = std::array<std::uint8_t, ed25519_secret_key_bytes>;

  Ed25519SecretKey() = default;
  explicit Ed25519SecretKey(std::span<const std::uint8_t, ed25519_secret_key_bytes> b)
      : bytes_(Secret<Bytes>::created([&](Bytes& v) { std::copy(b.begin(), b.end(), v.begin()); })) {}
  explicit Ed25519SecretKey(Secret<Bytes> b) : bytes_(std::move(b)) {}
  // Key pairs are copied whole (a key set and its updated copy); the copy is another holder.
  Ed25519SecretKey(const Ed25519SecretKey& o) : bytes_(o.bytes_.clone()) {}
  Ed25519SecretKey& operator=(const Ed25519SecretKey& o) {
    if (this != &o) bytes_ = o.bytes_.clone();
    return *this;
  }
  Ed25519SecretKey(Ed25519SecretKey&&) noexcept = default;
  Ed25519SecretKey& operator=(Ed25519SecretKey&&) noexcept = default;

  [[nodiscard]] const Bytes& expose() const { return bytes_.expose(); }
  bool operator==(const Ed25519SecretKey& o) const { return constant_time_equal(expose(), o.expose()); }

 private:
  Secret<Bytes> bytes_;
};

// RFC 8032 public key of a secret key.
[[nodiscard]] Ed25519PublicKey ed25519_public_key(const Ed25519SecretKey& secret);
// RFC 8032 signature (the standard expanded-secret-key signing) of `message`.
[[nodiscard]] Ed25519Signature ed25519_sign(const Ed25519SecretKey& secret, const Ed25519PublicKey& public_key,
                                            std::span<const std::uint8_t> message);
// RFC 8032 verification, for the test kit's checks of what the product signs.
[[nodiscard]] bool ed25519_verify(const Ed25519PublicKey& public_key, std::span<const std::uint8_t> message,
                                  const Ed25519Signature& signature);

namespace detail {
// RFC 8032 section 5.1.3 point decompression; the x coordinate as 32 bytes big-endian, or
// nothing when the encoding is invalid.
[[nodiscard]] std::optional<std::array<std::uint8_t, 32>> ed25519_decompress_x(
    std::span<const std::uint8_t, ed25519_public_key_bytes> bytes);
}  // namespace detail

// An account key pair. JSON: {"signKey": hex of the secret, "verifyKey": hex of the public key}.
class KeyPair {
 public:
  // 32 bytes from `rng` (any object with `void fill(std::span<std::uint8_t>)`, a
  // cryptographically secure generator) as the secret key.
  template <class R>
    requires requires(R& r, std::span<std::uint8_t> s) { r.fill(s); }
  [[nodiscard]] static KeyPair generate(R& rng) {
    return from_secret(Ed25519SecretKey(Secret<Ed25519SecretKey::Bytes>::created(
        [&](Ed25519SecretKey::Bytes& b) { rng.fill(b); })));
  }
  // The public key follows from the secret by RFC 8032.
  [[nodiscard]] static KeyPair from_secret(const Ed25519SecretKey& secret);
  // Both parts as given (a pair produced by the Ed25519 library).
  [[nodiscard]] static KeyPair from_parts(Ed25519SecretKey secret, Ed25519PublicKey public_key) {
    return KeyPair(std::move(secret), public_key);
  }

  [[nodiscard]] const Ed25519SecretKey& secret() const { return secret_; }
  [[nodiscard]] const Ed25519PublicKey& public_key() const { return public_; }
  [[nodiscard]] Ed25519Signature sign(std::span<const std::uint8_t> message) const {
    return ed25519_sign(secret_, public_, message);
  }
  [[nodiscard]] json::OrderedJson to_json() const;
  bool operator==(const KeyPair&) const = default;

 private:
  KeyPair(Ed25519SecretKey s, Ed25519PublicKey p) : secret_(std::move(s)), public_(p) {}
  Ed25519SecretKey secret_;
  Ed25519PublicKey public_;
};

// ---------------------------------------------------------------------------------------------
// Indices. Binary: u8. JSON: the decimal number as the text of an object key.

struct KeyIndex {
  std::uint8_t value = 0;
  auto operator<=>(const KeyIndex&) const = default;
  void serial(Buffer& out) const { out.write_u8(value); }
  [[nodiscard]] static std::expected<KeyIndex, Error> deserial(Source& in);
  [[nodiscard]] std::string to_string() const { return std::to_string(value); }
};

struct CredentialIndex {
  std::uint8_t value = 0;
  auto operator<=>(const CredentialIndex&) const = default;
  void serial(Buffer& out) const { out.write_u8(value); }
  [[nodiscard]] static std::expected<CredentialIndex, Error> deserial(Source& in);
  [[nodiscard]] std::string to_string() const { return std::to_string(value); }
};

// A u8 written as the decimal text of an object key (digits only; leading zeros allowed):
// "invalid value: string \"x\", expected u8" otherwise.
[[nodiscard]] json::Result<std::uint8_t> read_u8_key(std::string_view key);

// ---------------------------------------------------------------------------------------------
// Account-key records.

// A verification key of an account (Ed25519 only). JSON written {"schemeId": "Ed25519",
// "verifyKey": hex}; read from that object or from a bare hex string. Binary: scheme byte 0,
// then the 32 key bytes.
struct VerifyKey {
  Ed25519PublicKey key;

  auto operator<=>(const VerifyKey&) const = default;
  void serial(Buffer& out) const {
    out.write_u8(ed25519_scheme_tag);
    key.serial(out);
  }
  [[nodiscard]] static std::expected<VerifyKey, Error> deserial(Source& in);
  [[nodiscard]] json::OrderedJson to_json() const;
  [[nodiscard]] static json::Result<VerifyKey> from_json(const json::Json& v);
};

// How many of a credential's keys must sign: 1 to 255. JSON: a number. Binary: u8.
struct SignatureThreshold {
  std::uint8_t value = 1;

  auto operator<=>(const SignatureThreshold&) const = default;
  void serial(Buffer& out) const { out.write_u8(value); }
  // "Signature threshold out of range 0" for a zero byte.
  [[nodiscard]] static std::expected<SignatureThreshold, Error> deserial(Source& in);
  [[nodiscard]] json::OrderedJson to_json() const { return value; }
  [[nodiscard]] static json::Result<SignatureThreshold> from_json(const json::Json& v);
};

// The keys of one credential. JSON {"keys": {"<index>": VerifyKey, ...}, "threshold": n},
// written with the indices in ascending numeric order (a generic tree re-sorts them as
// texts). Binary: count u8, then index u8 and key per entry in ascending index, then the
// threshold.
struct CredentialPublicKeys {
  std::map<KeyIndex, VerifyKey> keys;
  SignatureThreshold threshold;

  bool operator==(const CredentialPublicKeys&) const = default;
  void serial(Buffer& out) const {
    serial_map<std::uint8_t>(out, keys);
    threshold.serial(out);
  }
  [[nodiscard]] static std::expected<CredentialPublicKeys, Error> deserial(Source& in);
  [[nodiscard]] json::OrderedJson to_json() const;
  [[nodiscard]] static json::Result<CredentialPublicKeys> from_json(const json::Json& v);
};

// Signatures by an account's keys, at least one. Binary: count u8, then index u8 and the
// 64 signature bytes per entry in ascending index. Carried only inside binary records.
struct AccountOwnershipProof {
  std::map<KeyIndex, Ed25519Signature> sigs;

  bool operator==(const AccountOwnershipProof&) const = default;
  void serial(Buffer& out) const { serial_map<std::uint8_t>(out, sigs); }
  // "Need at least one proof." for a count of 0, "Keys not in order." for indices that do not
  // strictly ascend.
  [[nodiscard]] static std::expected<AccountOwnershipProof, Error> deserial(Source& in);
};

}  // namespace uc::crypto_common
