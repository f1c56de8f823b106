// Identity numbers of providers and revokers, the revocation threshold and the free-text
// description of a party: the small values every other record is built from.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/crypto_common/serialize.hpp"

namespace uc::id {

// Identity number of an identity provider; every u32 is valid, 0 included.
struct IpIdentity {
  std::uint32_t value = 0;

  auto operator<=>(const IpIdentity&) const = default;
  [[nodiscard]] std::string to_string() const { return std::to_string(value); }

  void serial(crypto_common::Buffer& out) const { out.write_u32(value); }
  [[nodiscard]] static std::expected<IpIdentity, crypto_common::Error> deserial(crypto_common::Source& in);
  [[nodiscard]] static crypto_common::json::Result<IpIdentity> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const IpIdentity& v);

// Identity number of an anonymity revoker. Never 0: revokers are the evaluation points of a
// secret sharing (Shamir), and the polynomial at 0 is the secret itself.
class ArIdentity {
 public:
  // "Zero is not a valid ArIdentity." for 0.
  [[nodiscard]] static std::expected<ArIdentity, crypto_common::Error> create(std::uint32_t v);
  // Precondition: v != 0 (for constants in code and tests).
  [[nodiscard]] static ArIdentity from_nonzero_unchecked(std::uint32_t v) { return ArIdentity(v); }

  [[nodiscard]] std::uint32_t to_u32() const { return value_; }
  [[nodiscard]] std::uint64_t to_u64() const { return value_; }
  [[nodiscard]] std::string to_string() const { return std::to_string(value_); }
  auto operator<=>(const ArIdentity&) const = default;

  void serial(crypto_common::Buffer& out) const { out.write_u32(value_); }
  [[nodiscard]] static std::expected<ArIdentity, crypto_common::Error> deserial(crypto_common::Source& in);
  // A JSON number.
  [[nodiscard]] static crypto_common::json::Result<ArIdentity> from_json(const crypto_common::json::Json& j);
  // The decimal text of an object key.
  [[nodiscard]] static crypto_common::json::Result<ArIdentity> from_key(std::string_view text);

 private:
  explicit ArIdentity(std::uint32_t v) : value_(v) {}
  std::uint32_t value_;
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const ArIdentity& v);

// How many of the chosen anonymity revokers are needed to recover a shared secret.
struct Threshold {
  std::uint8_t value = 0;

  auto operator<=>(const Threshold&) const = default;
  void serial(crypto_common::Buffer& out) const { out.write_u8(value); }
  [[nodiscard]] static std::expected<Threshold, crypto_common::Error> deserial(crypto_common::Source& in);
  // Any number from 0 to 255.
  [[nodiscard]] static crypto_common::json::Result<Threshold> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const Threshold& v);

// Free text about a party, shown to users.
struct Description {
  std::string name;
  std::string url;
  std::string description;

  bool operator==(const Description&) const = default;
  [[nodiscard]] static crypto_common::json::Result<Description> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const Description& v);

}  // namespace uc::id
