// The steps that several commands share: reading the public files, choosing the anonymity
// revokers and the threshold, the network question, entering a phrase, the identity index,
// deriving a seed-based identity's secrets, choosing what a credential reveals and its number,
// and the expiry of an account-creation message.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "uc/client_server_helpers/output_set.hpp"
#include "uc/client_server_helpers/terminal_io.hpp"
#include "uc/crypto_common/error.hpp"
#include "uc/id/account_holder.hpp"
#include "uc/id/types.hpp"
#include "uc/key_derivation/hd_wallet.hpp"
#include "uc/terminal/terminal.hpp"

namespace uc::cli {

// Where a command talks to the user: the prompts, and the streams of its own messages.
struct Io {
  terminal::Terminal& term;
  std::ostream& out;
  std::ostream& err;
  // The terminal that `out` shows on, if it is one; empty for none.
  client_server_helpers::ScreenProbe screen = {};
};

struct PublicFiles {
  id::IpInfo ip_info;
  id::ArInfos ars;
  id::GlobalContext global;
};

// The identity-provider file, the revoker list and the cryptographic parameters, in that
// order, each failure naming its file.
[[nodiscard]] std::expected<PublicFiles, crypto_common::Error> read_public_files(const std::string& ip_info,
                                                                  const std::string& ars,
                                                                  const std::string& global);

// The revokers given on the command line (in the given order), or chosen from the list with a
// multiple-choice prompt where all start selected; each looked up in the list.
[[nodiscard]] std::expected<std::map<id::ArIdentity, id::ArInfo>, crypto_common::Error> choose_ars(
    Io& io, const std::vector<std::uint32_t>& selected, const id::ArInfos& ars);

// The threshold given on the command line, or chosen among 1..n with n - 1 preselected.
[[nodiscard]] std::expected<id::Threshold, crypto_common::Error> choose_threshold(
    Io& io, std::optional<std::uint8_t> given, std::size_t chosen);

// Refuses public files and choices that no request can be made from, before any secret is
// asked for or drawn.
[[nodiscard]] std::expected<void, crypto_common::Error> check_request_inputs(
    const PublicFiles& files, const std::map<id::ArIdentity, id::ArInfo>& chosen,
    id::Threshold threshold);

// What both identity requests start from: the public files, the chosen revokers and the
// threshold, read and chosen in that order and checked with check_request_inputs.
struct RequestInputs {
  PublicFiles files;
  std::map<id::ArIdentity, id::ArInfo> chosen;
  id::Threshold threshold;
};
[[nodiscard]] std::expected<RequestInputs, crypto_common::Error> request_inputs(
    Io& io, const std::string& ip_info, const std::string& ars, const std::string& global,
    const std::vector<std::uint32_t>& selected, std::optional<std::uint8_t> threshold);

// The file named by the option that fills `field`, as one the command reads or writes; the
// option's name is the one the record binds to that field.
template <auto field, class Cmd>
[[nodiscard]] client_server_helpers::InputSpec input(const Cmd& cmd) {
  return client_server_helpers::InputSpec{std::string(option_of<field>), cmd.*field};
}
template <auto field, class Cmd>
[[nodiscard]] client_server_helpers::OutputSpec output(const Cmd& cmd, client_server_helpers::FileMode mode, std::string write_failure) {
  return client_server_helpers::OutputSpec{std::string(option_of<field>), cmd.*field, mode, std::move(write_failure)};
}

// Checks a command's outputs against the file system and its inputs (OutputSet::check), then
// asks about each private output that is there already: "<path> exists. Replace it?". A no,
// or a failed prompt, ends the command before anything is written.
[[nodiscard]] std::expected<client_server_helpers::OutputSet, crypto_common::Error> prepare_outputs(Io& io,
                                                              std::vector<client_server_helpers::OutputSpec> outputs,
                                                              const std::vector<client_server_helpers::InputSpec>& inputs);

// "<path> exists. Replace it?"
[[nodiscard]] std::string replace_question(const std::string& path);

// The identity object request as its file holds it: versioned, indented.
[[nodiscard]] crypto_common::SecretBuffer request_text(const crypto_common::json::OrderedJson& request);

// The request output of both identity requests, written with "Could not write the request to
// <path>" (no final period) as the failure.
[[nodiscard]] client_server_helpers::OutputSpec request_output(const std::string& path);

// "Wrote the identity object request to <path>. Send it to the identity provider."
void tell_request_written(Io& io, const std::string& path);

// A yes/no question whose yes means Mainnet; a failed prompt counts as no, and Ctrl-D on a
// terminal shows the "no" it was taken as.
[[nodiscard]] key_derivation::Net ask_network(Io& io, std::string_view question);
[[nodiscard]] constexpr std::string_view net_name(key_derivation::Net net) {
  return net == key_derivation::Net::Mainnet ? "Mainnet" : "Testnet";
}

// "Please enter existing phrase below." and 24 checked words; a failure reads
// "Error: " + the entry's error.
[[nodiscard]] std::expected<client_server_helpers::SecretPhrase, crypto_common::Error> read_existing_phrase(Io& io,
                                                                       const client_server_helpers::Bip39Map& map);

// "Identity index", any u32; a failed prompt gives 0.
[[nodiscard]] std::uint32_t ask_identity_index(Io& io);

// The PRF key, idCredSec and the blinding randomness of identity i at provider p.
[[nodiscard]] std::expected<id::IdObjectUseData, crypto_common::Error> derive_use_data(
    const key_derivation::QuorvaneHdWallet& wallet, std::uint32_t p, std::uint32_t i);

// The sentence over a failed check of the identity object (id::check_identity_object).
[[nodiscard]] inline std::string unusable_identity_object(const std::string& path) {
  return "The identity object in " + path + " cannot be used to create a credential.";
}

// What the credential reveals: "validTo", "createdAt" and the chosen attributes.
[[nodiscard]] std::expected<id::Policy, crypto_common::Error> choose_policy(Io& io,
                                                             const id::AttributeList& list);

// The credential number: --index as given (credential creation judges it), or the prompt,
// which takes 0 to max_accounts and the default 1.
[[nodiscard]] std::expected<std::uint8_t, crypto_common::Error> choose_credential_number(
    Io& io, std::optional<std::uint8_t> given, std::uint8_t max_accounts);

// A new account's expiry (now + seconds), refused when it leaves the range of the time or
// cannot be shown as a local date; or the existing account.
[[nodiscard]] std::expected<id::CredentialType, crypto_common::Error> choose_account(
    const std::optional<account_address::AccountAddress>& account, std::uint64_t expiry_seconds);

// The answers a new credential needs, asked in this order: what it reveals, its number and
// the account it opens or joins; the first failure ends the questions.
struct CredentialChoices {
  id::Policy policy;
  std::uint8_t number;
  id::CredentialType account;
};
[[nodiscard]] std::expected<CredentialChoices, crypto_common::Error> choose_credential(
    Io& io, const id::AttributeList& list, std::optional<std::uint8_t> index,
    const std::optional<account_address::AccountAddress>& account, std::uint64_t expiry_seconds);

// Seconds since 1970-01-01 00:00 UTC as local date and time with the offset from UTC,
// "2024-05-01 13:45:00 +02:00"; nothing when the time has no calendar date here.
[[nodiscard]] std::optional<std::string> format_local_time(std::uint64_t seconds);

[[nodiscard]] std::uint64_t now_seconds();

// "Keys are encrypted." or "Keys are in plaintext."
[[nodiscard]] constexpr std::string_view keys_state(bool encrypted) {
  return encrypted ? "Keys are encrypted." : "Keys are in plaintext.";
}

}  // namespace uc::cli
