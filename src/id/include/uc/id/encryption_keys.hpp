// The ElGamal key pair that goes with a credential in the account's key file.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "uc/crypto_common/error.hpp"
#include "uc/dodis_yampolskiy_prf/dodis_yampolskiy_prf.hpp"
#include "uc/id/types.hpp"

namespace uc::id {

// The key pair of credential number x: generator g of the on-chain key with g^s, and g with
// s, s = 1/(k + x), as hex of their binary forms.
struct EncryptionKeysHex {
  std::string public_key;
  std::string secret_key;
};

[[nodiscard]] std::expected<EncryptionKeysHex, crypto_common::Error> encryption_keys_hex(
    const GlobalContext& global, const dodis_yampolskiy_prf::SecretKey& prf_key, std::uint8_t x);

}  // namespace uc::id
