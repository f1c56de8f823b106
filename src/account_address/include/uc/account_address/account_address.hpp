// The 32-byte name of an account, and its text form: Base58Check with version byte 1.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/serialize.hpp"

namespace uc::account_address {

inline constexpr std::size_t account_address_bytes = 32;
inline constexpr std::uint8_t account_address_version = 1;

// The three ways in which a text fails to be an address.
struct InvalidBase58Check {
  bool operator==(const InvalidBase58Check&) const = default;
};
struct InvalidBase58CheckVersion {
  std::uint8_t version = 0;  // the version byte found
  bool operator==(const InvalidBase58CheckVersion&) const = default;
};
struct InvalidByteLength {
  std::size_t length = 0;  // the payload length found
  bool operator==(const InvalidByteLength&) const = default;
};
using AccountAddressParseError =
    std::variant<InvalidBase58Check, InvalidBase58CheckVersion, InvalidByteLength>;

// "Invalid Base58Check encoding.", "Invalid version byte, expected 1, but got <v>.",
// "Invalid number of bytes, expected 32, but got <n>.".
[[nodiscard]] std::string to_string(const AccountAddressParseError& e);
[[nodiscard]] inline crypto_common::Error to_error(const AccountAddressParseError& e) {
  return crypto_common::Error{crypto_common::ErrorKind::decoding, to_string(e)};
}

struct AccountAddress {
  std::array<std::uint8_t, account_address_bytes> bytes{};

  auto operator<=>(const AccountAddress&) const = default;

  // The version is checked before the length, so version 0 with 31 bytes reports the version.
  [[nodiscard]] static std::expected<AccountAddress, AccountAddressParseError> parse(
      std::string_view text);
  [[nodiscard]] std::string to_string() const;

  // Binary form: the 32 bytes, no count.
  void serial(crypto_common::Buffer& out) const { out.write(bytes); }
  [[nodiscard]] static std::expected<AccountAddress, crypto_common::Error> deserial(crypto_common::Source& in) {
    auto b = crypto_common::deserial<std::array<std::uint8_t, account_address_bytes>>(in);
    if (!b) return std::unexpected(std::move(b.error()));
    return AccountAddress{*b};
  }
};

// JSON form: the text form as a string (found by nlohmann's argument-dependent lookup, for
// both the sorted and the ordered tree).
template <class BasicJson>
void to_json(BasicJson& j, const AccountAddress& a) {
  j = a.to_string();
}

}  // namespace uc::account_address
