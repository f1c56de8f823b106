#include "uc/key_derivation/keygen_bls.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "uc/crypto_common/hashes.hpp"
#include "uc/crypto_common/secret.hpp"

namespace uc::key_derivation {

using curve_arithmetic::Scalar;

using crypto_common::Bytes, crypto_common::Digest32, crypto_common::Error, crypto_common::Secret,
    crypto_common::SecretBuffer, crypto_common::as_bytes, crypto_common::hkdf_sha256_expand,
    crypto_common::secret_hkdf_sha256_extract, crypto_common::sha256;

namespace {

constexpr std::string_view keygen_salt_text = "BLS-SIG-KEYGEN-SALT-";
// L = ceil(3 * ceil(log2(r)) / 16) = 48 bytes: 384 bits for a 255-bit order, so that the
// reduction mod r is within 2^-128 of uniform.
constexpr std::size_t okm_bytes = 48;
// RFC 5869 2.3 caps HKDF-Expand at 255 * HashLen bytes; this is the one way KeyGen can fail,
// and L = 48 stays far below it.
static_assert(okm_bytes <= 255 * 32);

}  // namespace

std::expected<Secret<Scalar>, Error> keygen_bls(std::span<const std::uint8_t> ikm,
                                        std::span<const std::uint8_t> key_info) {
  // IKM || I2OSP(0, 1) and key_info || I2OSP(L, 2).
  SecretBuffer ikm_with_zero(ikm.size() + 1);
  std::copy(ikm.begin(), ikm.end(), ikm_with_zero.data());
  Bytes info(key_info.begin(), key_info.end());
  info.push_back(static_cast<std::uint8_t>(okm_bytes >> 8));
  info.push_back(static_cast<std::uint8_t>(okm_bytes & 0xff));

  Digest32 salt = sha256(as_bytes(keygen_salt_text));
  Secret<std::array<std::uint8_t, okm_bytes>> okm;
  Secret<Scalar> sk;
  for (;;) {
    const auto prk = secret_hkdf_sha256_extract(salt, ikm_with_zero.expose());
    hkdf_sha256_expand(prk.expose(), info, okm.expose_mutable());
    // OS2IP(OKM) mod r.
    sk.expose_mutable() = Scalar::from_be_bytes_reduced(okm.expose());
    // A zero key is re-drawn with the next salt rather than returned: it would be a public key
    // of the identity and no secret at all.
    salt = sha256(salt);
    const bool zero = sk.expose().is_zero();
    bls12_381::ct_declassify(&zero, sizeof zero);
    if (!zero) return sk;
  }
}

}  // namespace uc::key_derivation
