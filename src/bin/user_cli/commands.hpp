// The five command records: one field per option of the subcommand, named after the option's
// value name. Paths are kept as given on the command line; nothing checks that they exist.
//
// Each record lists its options once, in the order that help shows them, each bound to the
// field it fills. The grammar adds and reads the options through that list, and a handler
// names an option by its field (`option_of<&StartIp::ip_info>`), so no flag is spelled twice
// and no path can be reported under another option's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "uc/account_address/account_address.hpp"

namespace uc::cli {

// What help shows of an option: the flag, the name of its value (shown as <value_name>; empty
// for a flag that takes none) and its text.
struct OptionText {
  std::string_view flag;
  std::string_view value_name;
  std::string_view help;

  [[nodiscard]] constexpr OptionText with_value_name(std::string_view v) const {
    return {flag, v, help};
  }
  [[nodiscard]] constexpr OptionText with_help(std::string_view h) const {
    return {flag, value_name, h};
  }
};

// An option and the field of `Cmd` that it fills.
template <class Cmd, class Field>
struct Option {
  OptionText text;
  Field Cmd::*field;
};

template <class Cmd, class Field>
[[nodiscard]] constexpr Option<Cmd, Field> bind(OptionText text, Field Cmd::*field) {
  return {text, field};
}

// The options of more than one command.
inline constexpr OptionText ip_info_option{
    "--ip-info", "ip-info", "File with information about the identity provider."};
inline constexpr OptionText ars_option{"--ars", "anonymity-revokers",
                                       "File with a list of anonymity revokers."};
inline constexpr OptionText request_out_option{
    "--request-out", "public",
    "File to write the request to that is to be sent to the identity provider."};
inline constexpr OptionText cryptographic_parameters_option{
    "--cryptographic-parameters", "cryptographic-parameters",
    "File with cryptographic parameters."};
inline constexpr OptionText selected_ars_option{
    "--selected-ars", "selected-ars",
    "Indices of selected ars. If none are provided an interactive choice will be presented."};
inline constexpr OptionText ar_threshold_option{"--ar-threshold", "ar-threshold",
                                                "Anonymity revocation threshold."};
inline constexpr OptionText id_object_option{"--id-object", "id-object",
                                             "File with the JSON encoded identity object."};
inline constexpr OptionText account_option{
    "--account", "account", "Account address onto which the credential should be deployed."};
inline constexpr OptionText message_expiry_option{
    "--message-expiry", "expiry",
    "Expiry time of the credential message. In seconds from __now__."};
inline constexpr OptionText key_index_option{"--key-index", "key-index", ""};
inline constexpr OptionText credential_out_option{"--credential-out", "out",
                                                  "File to output the credential to."};
inline constexpr OptionText keys_out_option{"--keys-out", "keys-out",
                                            "File to output account keys to."};
inline constexpr OptionText index_option{"--index", "index", ""};

// The account and output options of both credential commands, after their input files; each
// command words the help of --key-index and --index its own way.
template <class Cmd>
[[nodiscard]] constexpr auto credential_options(std::string_view key_index_help,
                                                std::string_view index_help) {
  return std::tuple{
      bind(account_option, &Cmd::account),
      bind(message_expiry_option, &Cmd::expiry),
      bind(key_index_option.with_help(key_index_help), &Cmd::key_index),
      bind(credential_out_option, &Cmd::out),
      bind(keys_out_option, &Cmd::keys_out),
      bind(index_option.with_help(index_help), &Cmd::index),
  };
}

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

  static constexpr auto options = std::tuple{
      bind(ip_info_option, &StartIp::ip_info),
      bind({"--initial-keys-out", "initial-keys",
            "File to write the private keys of the user's initial account."},
           &StartIp::initial_keys),
      bind(ars_option, &StartIp::anonymity_revokers),
      bind({"--id-use-data-out", "private",
            "File to write the identity object use data to. This contains some private keys."},
           &StartIp::private_),
      bind(request_out_option, &StartIp::public_),
      bind(cryptographic_parameters_option, &StartIp::cryptographic_parameters),
      bind(selected_ars_option, &StartIp::selected_ars),
      bind(ar_threshold_option, &StartIp::ar_threshold),
  };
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

  static constexpr auto options = std::tuple{
      bind({"--use-existing-phrase", "",
            "Use existing seed phrase. Otherwise, fresh keys are generated."},
           &StartIpV1::recover),
      bind(ip_info_option, &StartIpV1::ip_info),
      bind(ars_option, &StartIpV1::anonymity_revokers),
      bind(request_out_option, &StartIpV1::public_),
      bind(cryptographic_parameters_option, &StartIpV1::cryptographic_parameters),
      bind(selected_ars_option, &StartIpV1::selected_ars),
      bind(ar_threshold_option, &StartIpV1::ar_threshold),
  };
};

inline constexpr std::uint64_t default_message_expiry_seconds = 900;

// The fields both credential commands end with, in this order (their options are
// credential_options). Written once here and spliced in, so the records stay flat aggregates
// that callers and tests build with designated initialisers.
#define UC_CLI_CREDENTIAL_FIELDS                                                               \
  /* Both present or both absent. */                                                          \
  std::optional<account_address::AccountAddress> account{};                                   \
  std::optional<std::uint8_t> key_index{};                                                    \
  /* Seconds from now; always set (900 unless given), used only when `account` is absent. */ \
  std::uint64_t expiry = default_message_expiry_seconds;                                      \
  std::string out{};                                                                          \
  std::string keys_out{};                                                                     \
  std::optional<std::uint8_t> index{}

// create-credential
struct CreateCredential {
  std::string id_object{};
  std::string id_use_data{};
  UC_CLI_CREDENTIAL_FIELDS;
  bool operator==(const CreateCredential&) const = default;

  static constexpr auto options = std::tuple_cat(
      std::tuple{
          bind(id_object_option, &CreateCredential::id_object),
          bind({"--id-use-data", "id-use-data", "File with private identity object data."},
               &CreateCredential::id_use_data),
      },
      credential_options<CreateCredential>("Credential index of the new credential.",
                                           "Index of the account to be created."));
};

// create-credential-v1
struct CreateCredentialV1 {
  std::string id_object{};
  std::string ip_info{};
  std::string anonymity_revokers{};
  std::string cryptographic_parameters{};
  UC_CLI_CREDENTIAL_FIELDS;
  bool operator==(const CreateCredentialV1&) const = default;

  static constexpr auto options = std::tuple_cat(
      std::tuple{
          bind(id_object_option, &CreateCredentialV1::id_object),
          bind(ip_info_option, &CreateCredentialV1::ip_info),
          bind(ars_option, &CreateCredentialV1::anonymity_revokers),
          bind(cryptographic_parameters_option, &CreateCredentialV1::cryptographic_parameters),
      },
      credential_options<CreateCredentialV1>("Credential key index of the new credential.",
                                             "Index of the account/credential to be created."));
};

#undef UC_CLI_CREDENTIAL_FIELDS

// recover-identity
struct RecoverIdentity {
  std::string ip_info{};
  std::string request_file{};
  std::string cryptographic_parameters{};
  bool operator==(const RecoverIdentity&) const = default;

  static constexpr auto options = std::tuple{
      bind(ip_info_option, &RecoverIdentity::ip_info),
      bind(request_out_option.with_value_name("request-file"), &RecoverIdentity::request_file),
      bind(cryptographic_parameters_option, &RecoverIdentity::cryptographic_parameters),
  };
};

using UserClient =
    std::variant<StartIp, StartIpV1, CreateCredential, CreateCredentialV1, RecoverIdentity>;

namespace detail {
template <class Cmd, class Field>
constexpr std::string_view flag_of(Field Cmd::*field) {
  std::string_view flag;
  std::apply(
      [&](const auto&... option) {
        const auto match = [&]<class F>(const Option<Cmd, F>& o) {
          if constexpr (std::is_same_v<F, Field>)
            if (o.field == field) flag = o.text.flag;
        };
        (match(option), ...);
      },
      Cmd::options);
  return flag;
}
}  // namespace detail

// The flag of the option that fills `field`; naming a field that no option fills does not
// compile.
template <auto field>
  requires(!detail::flag_of(field).empty())
inline constexpr std::string_view option_of = detail::flag_of(field);

}  // namespace uc::cli
