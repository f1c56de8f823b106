/*
 * Encrypts and decrypts byte strings under a password with PBKDF2-HMAC-SHA256 and AES-256-CBC, and
 * maps the resulting container to and from JSON. The container stores the salt, initialization
 * vector and iteration count next to the cipher text, so decryption can derive the same key from
 * the password alone. Failures of the cipher library end the process through invariant, whereas
 * bad containers and wrong padding are returned as errors. The JSON side is driven by two field
 * tables, each used for both reading and writing, with size limits checked partly there and partly
 * in check_container and decrypt.
 */
#include "uc/crypto_common/encryption.hpp"

#include <climits>
#include <memory>

#include <openssl/evp.h>

#include "uc/crypto_common/base64.hpp"
#include "uc/crypto_common/hashes.hpp"

namespace uc::crypto_common::encryption {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// OpenSSL's EVP calls return 1 on success; anything else is treated as a broken program state and
// not as bad input.
void check(int ok) { invariant(ok == 1, "AES-256-CBC failed."); }

// Turns the password into the AES key. encrypt_with and decrypt both go through here, so a stored
// count of 0 derives the same key on both sides, namely that of one round.
SecretBuffer derive_key(const Password& password, std::span<const std::uint8_t> salt,
                       std::uint32_t iterations) {
  if (iterations == 0) iterations = 1;  // the first round is always computed
  SecretBuffer key(aes_key_bytes);
  auto pw = as_bytes(password.expose());
  if (iterations <= static_cast<std::uint32_t>(INT_MAX)) {
    pbkdf2_hmac_sha256(pw, salt, iterations, key.span());
  } else {
    // OpenSSL takes the count as an int.
    const auto t = detail::pbkdf2_hmac_sha256_block(pw, salt, iterations);
    std::copy(t.expose().begin(), t.expose().end(), key.data());
  }
  return key;
}

// Shared by the salt, initialization vector and cipher text fields. A value that is not a string
// is a type error, while a string that fails to decode is a value error carrying the decoder's
// message.
json::Result<std::vector<std::uint8_t>> read_base64(const json::Json& v) {
  if (!v.is_string()) return std::unexpected(json::invalid_type(v, "a string"));
  auto bytes = base64_decode(v.get_ref<const std::string&>());
  if (!bytes) return std::unexpected(json::invalid_value(std::move(bytes.error())));
  return std::move(*bytes);
}

// A one-name enumeration: the name as a string, or an object whose only key is the name and
// whose value is null.
json::Result<bool> read_method(const json::Json& v, std::string_view name, std::string_view type) {
  auto unknown = [&](const std::string& found) {
    return json::invalid_value("unknown variant `" + found + "`, expected `" + std::string(name) + "`");
  };
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s != name) return std::unexpected(unknown(s));
    return true;
  }
  if (v.is_object() && v.size() == 1) {
    auto entry = v.begin();
    const std::string& key = entry.key();
    if (key != name) return std::unexpected(unknown(key));
    if (!entry.value().is_null()) return std::unexpected(json::invalid_type(entry.value(), "unit variant"));
    return true;
  }
  return std::unexpected(json::invalid_type(v, "enum " + std::string(type)));
}

}  // namespace

// RFC 8018 section 5.2 with one block: U1 = PRF(P, S || INT(1)), Uj = PRF(P, U(j-1)),
// T = U1 xor ... xor Uc.
Secret<Digest32> detail::pbkdf2_hmac_sha256_block(std::span<const std::uint8_t> password,
                                                  std::span<const std::uint8_t> salt,
                                                  std::uint32_t iterations) {
  std::vector<std::uint8_t> first(salt.begin(), salt.end());
  // The block number 1 as four big-endian bytes, appended to the salt as the input of the first
  // round.
  first.insert(first.end(), {0, 0, 0, 1});
  Secret<Digest32> u = secret_hmac_sha256(password, first);
  Secret<Digest32> t = u.clone();
  auto& sum = t.expose_mutable();
  // Starts at 1 because the first round is already in both u and t. Counts 0 and 1 therefore give
  // the same result, in line with derive_key.
  for (std::uint32_t j = 1; j < iterations; ++j) {
    u = secret_hmac_sha256(password, u.expose());
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] ^= u.expose()[i];
  }
  return t;
}

// Takes salt, vector and count from the caller and is deterministic: the same arguments give the
// same container. The vector and salt must be fresh for each message, which is why encrypt is
// given a random source.
EncryptedData encrypt_with(const Password& password, std::span<const std::uint8_t> plaintext,
                           std::span<const std::uint8_t> salt,
                           const std::array<std::uint8_t, iv_bytes>& iv, std::uint32_t iterations) {
  SecretBuffer key = derive_key(password, salt, iterations);
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  invariant(ctx != nullptr, "AES-256-CBC failed.");
  check(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()));
  // OpenSSL pads with PKCS#7: 1 to 16 bytes, a whole block when the length is a multiple of 16.
  std::vector<std::uint8_t> out(plaintext.size() + block_bytes);
  int n1 = 0, n2 = 0;
  check(EVP_EncryptUpdate(ctx.get(), out.data(), &n1, plaintext.data(), static_cast<int>(plaintext.size())));
  check(EVP_EncryptFinal_ex(ctx.get(), out.data() + n1, &n2));
  out.resize(static_cast<std::size_t>(n1 + n2));

  EncryptedData d;
  // Stored as passed in, even when it is 0, because derive_key applies the same adjustment again
  // on decryption.
  d.metadata.iterations = iterations;
  d.metadata.salt.assign(salt.begin(), salt.end());
  d.metadata.initialization_vector = iv;
  d.cipher_text = std::move(out);
  return d;
}

// Adapts random_bytes to the fill interface of the overload that takes a generator. random_bytes
// ends the process on failure, so fill never returns with an unfilled buffer.
EncryptedData encrypt(const Password& password, std::span<const std::uint8_t> plaintext) {
  struct System {
    void fill(std::span<std::uint8_t> s) { random_bytes(s); }
  } rng;
  return encrypt(password, plaintext, rng);
}

// Returns the plain text, or the same empty DecryptionError for a malformed container, an exceeded
// limit and wrong padding, so the caller cannot tell these apart.
std::expected<SecretBuffer, DecryptionError> decrypt(const Password& password, const EncryptedData& container) {
  const auto& ct = container.cipher_text;
  // Everything that can be judged without the key is judged first: a damaged or hostile
  // container must not cost a derivation.
  if (ct.empty() || ct.size() % block_bytes != 0) return std::unexpected(DecryptionError{});
  if (container.metadata.iterations > max_iterations || container.metadata.salt.size() > max_salt_bytes)
    return std::unexpected(DecryptionError{});
  SecretBuffer key = derive_key(password, container.metadata.salt, container.metadata.iterations);

  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  invariant(ctx != nullptr, "AES-256-CBC failed.");
  check(EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(),
                           container.metadata.initialization_vector.data()));
  // The padding is checked here rather than by OpenSSL, so the rule is visible: the last byte
  // v is 1..16 and the last v bytes all equal v.
  check(EVP_CIPHER_CTX_set_padding(ctx.get(), 0));
  SecretBuffer plain(ct.size());
  int n1 = 0, n2 = 0;
  check(EVP_DecryptUpdate(ctx.get(), plain.data(), &n1, ct.data(), static_cast<int>(ct.size())));
  check(EVP_DecryptFinal_ex(ctx.get(), plain.data() + n1, &n2));
  // With padding turned off, the output is exactly as long as the input, since only whole blocks
  // get this far.
  invariant(static_cast<std::size_t>(n1 + n2) == ct.size(), "AES-256-CBC failed.");

  std::uint8_t v = plain[ct.size() - 1];
  // Must precede the loop: the bound of one block keeps ct.size() - v from wrapping, as there is
  // at least one block.
  if (v < 1 || v > block_bytes) return std::unexpected(DecryptionError{});
  std::uint8_t bad = 0;
  // Differences are gathered with OR, so all v bytes are read wherever a mismatch lies.
  for (std::size_t i = ct.size() - v; i < ct.size(); ++i) bad |= static_cast<std::uint8_t>(plain[i] ^ v);
  if (bad != 0) return std::unexpected(DecryptionError{});
  // Drops the padding. A single block ending in 16 is all padding and gives an empty result.
  return SecretBuffer(plain.expose().first(ct.size() - v));
}

// Applies the salt and cipher text limits that decrypt also enforces, but names the offending
// field and its length in the error. Returns nullopt when both pass. The iteration limit is left
// to the codec of the iterations field.
std::optional<json::JsonError> check_container(const EncryptedData& container) {
  if (container.metadata.salt.size() > max_salt_bytes)
    return json::in_field(
        json::in_field(json::invalid_length(container.metadata.salt.size(),
                                            "a salt of at most " + std::to_string(max_salt_bytes) + " bytes"),
                       "salt"),
        "metadata");
  const std::size_t n = container.cipher_text.size();
  if (n == 0 || n % block_bytes != 0)
    return json::in_field(
        json::invalid_length(n, "a positive multiple of " + std::to_string(block_bytes) + " bytes"),
        "cipherText");
  return std::nullopt;
}

namespace {

// Codec for a field that can hold just one name. Reading yields a default Method once the name
// matches, and writing ignores the value and emits the name. The lambdas keep only views, so name
// and type must refer to text that outlives the codec.
template <class Method>
constexpr auto method_codec(std::string_view name, std::string_view type) {
  return json::Codec{[=](const json::Json& v) -> json::Result<Method> {
                       auto r = read_method(v, name, type);
                       if (!r) return std::unexpected(std::move(r.error()));
                       return Method{};
                     },
                     [=](Method) { return name; }};
}

constexpr auto base64_codec = json::Codec{read_base64, [](const std::vector<std::uint8_t>& b) { return base64_encode(b); }};

constexpr auto metadata_fields = json::fields(
    json::field("encryptionMethod", &EncryptionMetadata::encryption_method,
                method_codec<EncryptionMethod>(encryption_method_name, "EncryptionMethod")),
    json::field("keyDerivationMethod", &EncryptionMetadata::key_derivation_method,
                method_codec<KeyDerivationMethod>(key_derivation_method_name, "KeyDerivationMethod")),
    json::field("iterations", &EncryptionMetadata::iterations,
                json::Codec{[](const json::Json& v) -> json::Result<std::uint32_t> {
                              auto r = json::read_u32(v);
                              if (!r) return r;
                              // Refuses an excessive count while reading, with a message that
                              // states the limit; decrypt tests it again for containers that were
                              // not read from JSON.
                              if (*r > max_iterations)
                                return std::unexpected(json::invalid_value(
                                    "The PBKDF2 iteration count " + std::to_string(*r) + " is above the limit of " +
                                    std::to_string(max_iterations) + "."));
                              return r;
                            },
                            [](std::uint32_t n) { return n; }}),
    json::field("salt", &EncryptionMetadata::salt, base64_codec),
    json::field("initializationVector", &EncryptionMetadata::initialization_vector,
                json::Codec{[](const json::Json& v) -> json::Result<std::array<std::uint8_t, iv_bytes>> {
                              auto r = read_base64(v);
                              if (!r) return std::unexpected(std::move(r.error()));
                              // The length must match exactly before the copy below, which writes
                              // into a fixed array of iv_bytes.
                              if (r->size() != iv_bytes)
                                return std::unexpected(json::invalid_value(std::string(incorrect_length_message)));
                              std::array<std::uint8_t, iv_bytes> iv{};
                              std::copy(r->begin(), r->end(), iv.begin());
                              return iv;
                            },
                            [](const std::array<std::uint8_t, iv_bytes>& iv) { return base64_encode(iv); }}));

constexpr auto container_fields = json::fields(
    json::field("metadata", &EncryptedData::metadata,
                json::Codec{encryption_metadata_from_json, [](const EncryptionMetadata& m) { return to_json(m); }}),
    json::field("cipherText", &EncryptedData::cipher_text, base64_codec));

}  // namespace

json::OrderedJson to_json(const EncryptionMetadata& m) { return json::write_fields<json::OrderedJson>(m, metadata_fields); }

json::OrderedJson to_json(const EncryptedData& d) { return json::write_fields<json::OrderedJson>(d, container_fields); }

json::Result<EncryptionMetadata> encryption_metadata_from_json(const json::Json& v) {
  return json::read_fields<EncryptionMetadata>(v, "EncryptionMetadata", metadata_fields);
}

json::Result<EncryptedData> encrypted_data_from_json(const json::Json& v) {
  return json::read_fields<EncryptedData>(v, "EncryptedData", container_fields);
}

}  // namespace uc::crypto_common::encryption
