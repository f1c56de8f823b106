// Thin wrappers over OpenSSL's hashes, MACs, key derivations and random source. These cannot
// fail on valid arguments; an OpenSSL failure is an internal fault and stops the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "uc/crypto_common/secret.hpp"

namespace uc::crypto_common {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;
using Digest32 = std::array<std::uint8_t, 32>;
using Digest64 = std::array<std::uint8_t, 64>;

[[nodiscard]] inline ByteSpan as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Fills `out` from the operating system's cryptographically secure random source.
void random_bytes(std::span<std::uint8_t> out);

[[nodiscard]] Digest32 sha256(ByteSpan data);
// SHA-256(SHA-256(data)), the Base58Check checksum primitive.
[[nodiscard]] Digest32 sha256d(ByteSpan data);
[[nodiscard]] Digest64 sha512(ByteSpan data);
[[nodiscard]] Digest32 sha3_256(ByteSpan data);

[[nodiscard]] Digest32 hmac_sha256(ByteSpan key, ByteSpan data);
[[nodiscard]] Digest64 hmac_sha512(ByteSpan key, ByteSpan data);

// PBKDF2 (RFC 8018) writing out.size() bytes.
void pbkdf2_hmac_sha256(ByteSpan password, ByteSpan salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out);
void pbkdf2_hmac_sha512(ByteSpan password, ByteSpan salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out);

// HKDF with SHA-256 (RFC 5869). An empty salt means 32 zero bytes, as the RFC says.
[[nodiscard]] Digest32 hkdf_sha256_extract(ByteSpan salt, ByteSpan ikm);
void hkdf_sha256_expand(ByteSpan prk, ByteSpan info, std::span<std::uint8_t> out);
void hkdf_sha256(ByteSpan salt, ByteSpan ikm, ByteSpan info, std::span<std::uint8_t> out);

// The same, for secret inputs: the result is born inside a holder.
[[nodiscard]] Secret<Digest32> secret_sha256(ByteSpan data);
[[nodiscard]] Secret<Digest32> secret_hmac_sha256(ByteSpan key, ByteSpan data);
[[nodiscard]] Secret<Digest64> secret_hmac_sha512(ByteSpan key, ByteSpan data);
[[nodiscard]] Secret<Digest32> secret_hkdf_sha256_extract(ByteSpan salt, ByteSpan ikm);

// Constant-time comparison of equal-length byte strings.
[[nodiscard]] bool constant_time_equal(ByteSpan a, ByteSpan b);

}  // namespace uc::crypto_common
