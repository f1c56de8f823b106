/*
 * Zeroes memory through a call the optimizer won't drop.
 */
#include "uc/crypto_common/secret.hpp"

#include <openssl/crypto.h>

namespace uc::crypto_common {

void wipe(void* p, std::size_t n) noexcept {
  // Empty buffers may pass null.
  if (p != nullptr && n != 0) OPENSSL_cleanse(p, n);
}

}  // namespace uc::crypto_common
