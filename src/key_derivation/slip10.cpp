/*
 * Walks a path of hardened indices from a seed to an Ed25519 node, and holds the error texts and
 * the checked hardening that path builders use. One HMAC-SHA512 over the seed makes the master
 * node, and each index then replaces the node with its child, keyed by the parent's chain code.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "uc/crypto_common/hashes.hpp"
#include "uc/key_derivation/key_derivation.hpp"

namespace uc::key_derivation {

using crypto_common::Digest64, crypto_common::Error, crypto_common::Secret, crypto_common::as_bytes,
    crypto_common::secret_hmac_sha512;

namespace {

// SLIP-0010: the HMAC key of the Ed25519 master node.
constexpr std::string_view ed25519_curve_key = "ed25519 seed";

void split(const Secret<Digest64>& i, DerivedKeys& out) {
  std::copy_n(i.expose().begin(), 32, out.key.expose_mutable().begin());
  std::copy_n(i.expose().begin() + 32, 32, out.chain_code.expose_mutable().begin());
}

}  // namespace

std::string_view derive_error_text(DeriveError e) {
  switch (e) {
    case DeriveError::InvalidPath:
      return "Invalid derivation path.";
    case DeriveError::InvalidSeed:
      return "Seed must be between 128 and 512 bits.";
  }
  // Reached only by a value outside the enumerators, which a cast can produce; without it the
  // function would end with no return value.
  return "Invalid derivation path.";
}

std::string_view derive_error_debug_name(DeriveError e) {
  switch (e) {
    case DeriveError::InvalidPath:
      return "InvalidPath";
    case DeriveError::InvalidSeed:
      return "InvalidSeed";
  }
  return "InvalidPath";
}

Error to_error(DeriveError e) { return Error{std::string(derive_error_text(e))}; }

// 5 becomes 0x80000005, while 0x80000005 itself is refused.
std::expected<std::uint32_t, DeriveError> checked_harden(std::uint32_t index) {
  if ((index & hardened_bit) != 0) return std::unexpected(DeriveError::InvalidPath);
  return index | hardened_bit;
}

std::expected<DerivedKeys, DeriveError> derive_from_parsed_path(
    std::span<const std::uint32_t> path, std::span<const std::uint8_t> seed) {
  if (seed.size() < min_seed_bytes || seed.size() > max_seed_bytes)
    return std::unexpected(DeriveError::InvalidSeed);

  DerivedKeys node;
  split(secret_hmac_sha512(as_bytes(ed25519_curve_key), seed), node);

  // Hardened child: HMAC-SHA512(chain code, 0x00 || key || index big-endian). Ed25519 has no
  // public derivation, so a path with a clear bit 31 is refused rather than hardened silently.
  Secret<std::array<std::uint8_t, 37>> data_holder;
  // The 37 bytes are 1 zero byte, 32 key bytes and 4 index bytes; each step overwrites them all.
  auto& data = data_holder.expose_mutable();
  for (std::uint32_t index : path) {
    if ((index & hardened_bit) == 0) return std::unexpected(DeriveError::InvalidPath);
    data[0] = 0x00;
    std::copy(node.key.expose().begin(), node.key.expose().end(), data.begin() + 1);
    // Index 0x80000002 is laid down as 80 00 00 02.
    data[33] = static_cast<std::uint8_t>(index >> 24);
    data[34] = static_cast<std::uint8_t>(index >> 16);
    data[35] = static_cast<std::uint8_t>(index >> 8);
    data[36] = static_cast<std::uint8_t>(index);
    // The HMAC is complete before split writes to `node`, so the parent's chain code can serve as
    // the key while the child takes its place.
    split(secret_hmac_sha512(node.chain_code.expose(), data), node);
  }
  return node;
}

}  // namespace uc::key_derivation
