// The five command records: one field per option of the subcommand, named after the option's
// value name. Paths are kept as given on the command line; nothing checks that they exist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "uc/account_address/account_address.hpp"

namespace uc::cli {

// `private` and `public` are C++ keywords, hence the trailing underscores of those two fields.

// generate-request
struct StartIp {
  std::string ip_info{};
  std::string initial_keys{};
  std::string anonymity_revokers{};
  std::string private_{};
  std::string public_{};
  std::string cryptographic_parameters{};
  // Both present or both absent; empty `selected_ars` means the option was not given.
  std::optional<std::uint8_t> ar_threshold{};
  std::vector<std::uint32_t> selected_ars{};  // in command-line order, zeros not rejected
  bool operator==(const StartIp&) const = default;
};

// generate-request-v1
struct StartIpV1 {
  bool recover = false;
  std::string ip_info{};
  std::string anonymity_revokers{};
  std::string public_{};
  std::string cryptographic_parameters{};
  std::optional<std::uint8_t> ar_threshold{};
  std::vector<std::uint32_t> selected_ars{};
  bool operator==(const StartIpV1&) const = default;
};

inline constexpr std::uint64_t default_message_expiry_seconds = 900;

// create-credential
struct CreateCredential {
  std::string id_object{};
  std::string id_use_data{};
  // Both present or both absent.
  std::optional<account_address::AccountAddress> account{};
  std::optional<std::uint8_t> key_index{};
  // Seconds from now; always set (900 unless given), used only when `account` is absent.
  std::uint64_t expiry = default_message_expiry_seconds;
  std::string out{};
  std::string keys_out{};
  std::optional<std::uint8_t> index{};
  bool operator==(const CreateCredential&) const = default;
};

// create-credential-v1
struct CreateCredentialV1 {
  std::string id_object{};
  std::string ip_info{};
  std::string anonymity_revokers{};
  std::string cryptographic_parameters{};
  std::optional<account_address::AccountAddress> account{};
  std::optional<std::uint8_t> key_index{};
  std::uint64_t expiry = default_message_expiry_seconds;
  std::string out{};
  std::string keys_out{};
  std::optional<std::uint8_t> index{};
  bool operator==(const CreateCredentialV1&) const = default;
};

// recover-identity
struct RecoverIdentity {
  std::string ip_info{};
  std::string request_file{};
  std::string cryptographic_parameters{};
  bool operator==(const RecoverIdentity&) const = default;
};

using UserClient =
    std::variant<StartIp, StartIpV1, CreateCredential, CreateCredentialV1, RecoverIdentity>;

}  // namespace uc::cli
