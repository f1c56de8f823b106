/*
 * Derives a credential's encryption key pair from the PRF key and the credential number x, so the
 * same inputs give the same hex texts.
 */
#include "uc/id/encryption_keys.hpp"

#include "uc/crypto_common/hashes.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/crypto_common/serialize.hpp"

namespace uc::id {

using curve_arithmetic::G1;

using crypto_common::ByteBuffer, crypto_common::Error, crypto_common::SecretBuffer;
namespace json = crypto_common::json;

std::expected<EncryptionKeysHex, Error> encryption_keys_hex(
    const GlobalContext& global, const dodis_yampolskiy_prf::SecretKey& prf_key, std::uint8_t x) {
  auto s = prf_key.prf_exponent(x);
  if (!s)
    return std::unexpected(Error{"Cannot derive the encryption key of credential number " +
                                 std::to_string(x) + ": " + std::string(s.error().message())});
  // Both keys start with the generator g; the public one then holds g multiplied by the exponent,
  // the secret one the exponent itself, so this order fixes their encoding.
  const G1& g = global.on_chain_commitment_key.g;
  ByteBuffer pk;
  serial(pk, g);
  serial(pk, g.mul(s->expose()));
  SecretBuffer sk;
  serial(sk, g);
  s->serial(sk);
  return EncryptionKeysHex{json::hex_encode(std::move(pk).result()), json::hex_encode(sk.expose())};
}

}  // namespace uc::id
