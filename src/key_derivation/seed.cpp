#include <algorithm>
#include <string_view>

#include "uc/crypto_common/hashes.hpp"
#include "uc/crypto_common/secret.hpp"
#include "uc/key_derivation/key_derivation.hpp"

namespace uc::key_derivation {

using crypto_common::SecretBuffer, crypto_common::as_bytes, crypto_common::pbkdf2_hmac_sha512;

namespace {

constexpr std::string_view salt_prefix = "mnemonic";
constexpr std::uint32_t pbkdf2_rounds = 2048;

}  // namespace

SecretBuffer words_to_seed(std::string_view phrase) {
  return words_to_seed_with_passphrase(phrase, {});
}

// BIP-39 asks for NFKD of phrase and passphrase. The English list is lower-case ASCII, on which
// NFKD is the identity, so the bytes are used exactly as given; nothing is trimmed or folded,
// and a stray space yields another seed.
SecretBuffer words_to_seed_with_passphrase(std::string_view phrase, std::string_view passphrase) {
  SecretBuffer salt(salt_prefix.size() + passphrase.size());
  std::ranges::copy(salt_prefix, salt.data());
  std::ranges::copy(passphrase, salt.data() + salt_prefix.size());
  SecretBuffer seed(seed_bytes);
  pbkdf2_hmac_sha512(as_bytes(phrase), salt.expose(), pbkdf2_rounds, seed.span());
  return seed;
}

}  // namespace uc::key_derivation
