/*
 * Turns account addresses into Base58Check text and back, and words the reasons for a refusal.
 * Parsing narrows step by step: the text is decoded, then its version byte is compared, then its
 * length, and the first mismatch is returned as its own variant alternative for to_string to
 * describe.
 */
#include "uc/account_address/account_address.hpp"

#include <algorithm>

#include "uc/crypto_common/base58.hpp"

namespace uc::account_address {

using crypto_common::base58check_decode, crypto_common::base58check_encode;

std::string to_string(const AccountAddressParseError& e) {
  // One overload per alternative: std::visit stops compiling when the variant gains a case that
  // has no text here.
  struct Visitor {
    std::string operator()(const InvalidBase58Check&) const {
      return "Invalid Base58Check encoding.";
    }
    std::string operator()(const InvalidBase58CheckVersion& v) const {
      return "Invalid version byte, expected " + std::to_string(account_address_version) +
             ", but got " + std::to_string(v.version) + ".";
    }
    std::string operator()(const InvalidByteLength& v) const {
      return "Invalid number of bytes, expected " + std::to_string(account_address_bytes) +
             ", but got " + std::to_string(v.length) + ".";
    }
  };
  return std::visit(Visitor{}, e);
}

std::expected<AccountAddress, AccountAddressParseError> AccountAddress::parse(
    std::string_view text) {
  auto decoded = base58check_decode(text);
  if (!decoded) return std::unexpected(InvalidBase58Check{});
  if (decoded->version != account_address_version)
    return std::unexpected(InvalidBase58CheckVersion{decoded->version});
  // This must precede the copy: a longer payload would run past the fixed array.
  if (decoded->payload.size() != account_address_bytes)
    return std::unexpected(InvalidByteLength{decoded->payload.size()});
  AccountAddress a;
  std::copy(decoded->payload.begin(), decoded->payload.end(), a.bytes.begin());
  return a;
}

std::string AccountAddress::to_string() const {
  return base58check_encode(account_address_version, bytes);
}

}  // namespace uc::account_address
