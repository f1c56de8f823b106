/*
 * Gathers and checks what an identity request or a credential needs, from files, given values and
 * terminal prompts. request_inputs reads the public files, settles the revokers, then the
 * threshold, and tests the combination; choose_credential settles the policy, the credential
 * number and the account in the same manner. Each of these stops at its first error and passes it
 * up, so later prompts are not shown. The remaining steps guard existing output files, read a seed
 * phrase and derive the identity's secrets from a wallet.
 */
#include "command_steps.hpp"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <limits>
#include <ostream>
#include <set>

#include "uc/client_server_helpers/io.hpp"
#include "uc/crypto_common/serialize.hpp"

namespace uc::cli {

using client_server_helpers::Bip39Map, client_server_helpers::FileMode,
    client_server_helpers::InputSpec, client_server_helpers::OutputSet,
    client_server_helpers::OutputSpec, client_server_helpers::SecretPhrase,
    client_server_helpers::path_display, client_server_helpers::read_anonymity_revokers,
    client_server_helpers::read_global_context, client_server_helpers::read_ip_info,
    client_server_helpers::read_words_from_terminal;

using crypto_common::Error, crypto_common::SecretBuffer;
namespace json = crypto_common::json;

// The files are read in a fixed order and the first failure ends the reading, so one bad file is
// reported at a time. The reader's own error is kept and wrapped with the path concerned.
std::expected<PublicFiles, Error> read_public_files(const std::string& ip_info,
                                                    const std::string& ars,
                                                    const std::string& global) {
  auto ip = read_ip_info(ip_info);
  if (!ip)
    return std::unexpected(wrap(std::move(ip.error()),
                                "Could not read the identity provider information from " +
                                    ip_info + "."));
  auto ar_list = read_anonymity_revokers(ars);
  if (!ar_list)
    return std::unexpected(
        wrap(std::move(ar_list.error()), "Could not read anonymity revokers from " + ars + "."));
  auto ctx = read_global_context(global);
  if (!ctx)
    return std::unexpected(
        wrap(std::move(ctx.error()), "Could not read cryptographic parameters from " + global + "."));
  return PublicFiles{std::move(*ip), std::move(*ar_list), std::move(*ctx)};
}

// Yields the chosen revokers with their records, from the given numbers or, when none are given,
// from a prompt. Either way the result is not empty, which choose_threshold relies on for having
// an item to offer.
std::expected<std::map<id::ArIdentity, id::ArInfo>, Error> choose_ars(
    Io& io, const std::vector<std::uint32_t>& selected, const id::ArInfos& ars) {
  const auto& list = ars.anonymity_revokers;
  std::vector<id::ArIdentity> identities;
  if (!selected.empty()) {
    for (std::uint32_t v : selected) {
      auto ar = id::ArIdentity::create(v);
      if (!ar)
        return std::unexpected(
            Error{"Incorrect anonymity revoker identities: " + ar.error().message});
      identities.push_back(*ar);
    }
  } else {
    // The two vectors run in parallel because the prompt answers with positions, not identities.
    // If the list holds 1, 3 and 7, the answer 0 and 2 means identities 1 and 7.
    std::vector<std::string> names;
    std::vector<id::ArIdentity> in_order;
    for (const auto& [identity, info] : list) {
      names.push_back(info.ar_description.name);
      in_order.push_back(identity);
    }
    auto chosen = io.term.multi_select("Choose anonymity revokers", names,
                                       std::vector<bool>(names.size(), true));
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    for (std::size_t index : *chosen) identities.push_back(in_order.at(index));
    if (identities.empty())
      return std::unexpected(Error{"You need to select at least one anonymity revoker."});
  }
  // Every chosen revoker's share is counted against a one-byte threshold.
  if (std::set<id::ArIdentity>(identities.begin(), identities.end()).size() > id::max_chosen_revokers)
    return std::unexpected(Error{std::string(id::too_many_revokers)});
  // Repeated numbers collapse here: 1, 1, 3 gives two entries. That is why the bound above counts
  // a set and not the vector, and why the threshold is later chosen against the size of this map.
  std::map<id::ArIdentity, id::ArInfo> out;
  for (const auto& identity : identities) {
    // Given numbers may name a revoker that the file does not hold; prompted ones come from the
    // list itself.
    auto it = list.find(identity);
    if (it == list.end())
      return std::unexpected(Error{"Chosen anonymity revoker " + identity.to_string() +
                                   " does not exist in the given list."});
    out.emplace(identity, it->second);
  }
  return out;
}

// A given threshold is passed on without being compared with `chosen`; request_inputs hands it to
// check_request_inputs afterwards. Otherwise the user picks from 1 to `chosen`, with one below the
// maximum preselected. For three revokers the items are 1, 2, 3 and position 1, the item 2, is
// preselected.
std::expected<id::Threshold, Error> choose_threshold(Io& io, std::optional<std::uint8_t> given,
                                                     std::size_t chosen) {
  if (given) return id::Threshold{*given};
  std::vector<std::string> items;
  for (std::size_t i = 1; i <= chosen; ++i) items.push_back(std::to_string(i));
  // Item n - 1 sits at position n - 2; with a single revoker the only item is 1.
  const std::size_t preselected = chosen >= 2 ? chosen - 2 : 0;
  auto index = io.term.select("Revocation threshold", items, preselected);
  if (!index) return std::unexpected(std::move(index.error()));
  // The threshold is one byte: a larger choice must not be stored modulo 256.
  if (*index + 1 > std::numeric_limits<std::uint8_t>::max())
    return std::unexpected(Error{"The revocation threshold " + std::to_string(*index + 1) +
                                 " does not fit in one byte: at most 255 is possible."});
  // Positions count from 0 and thresholds from 1, so position 1 is stored as threshold 2.
  return id::Threshold{static_cast<std::uint8_t>(*index + 1)};
}

// Runs the request's own context check ahead of time and keeps only its verdict. The failure is
// worded as a failed request, since that is what the user asked for.
std::expected<void, Error> check_request_inputs(const PublicFiles& files,
                                                const std::map<id::ArIdentity, id::ArInfo>& chosen,
                                                id::Threshold threshold) {
  id::IpContext context{files.ip_info, chosen, files.global};
  auto ok = id::check_pio_context(context, threshold);
  if (!ok)
    return std::unexpected(
        wrap(std::move(ok.error()), "Failed to generate the identity object request."));
  return {};
}

std::expected<RequestInputs, Error> request_inputs(Io& io, const std::string& ip_info,
                                                   const std::string& ars,
                                                   const std::string& global,
                                                   const std::vector<std::uint32_t>& selected,
                                                   std::optional<std::uint8_t> threshold) {
  auto files = read_public_files(ip_info, ars, global);
  if (!files) return std::unexpected(std::move(files.error()));
  auto chosen = choose_ars(io, selected, files->ars);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // The revokers must be settled first, because their number limits the thresholds on offer.
  auto t = choose_threshold(io, threshold, chosen->size());
  if (!t) return std::unexpected(std::move(t.error()));
  // Unusable files or choices are reported now, before any secret is drawn or asked for.
  if (auto ok = check_request_inputs(*files, *chosen, *t); !ok)
    return std::unexpected(std::move(ok.error()));
  return RequestInputs{std::move(*files), std::move(*chosen), *t};
}

std::string replace_question(const std::string& path) {
  return path_display(path) + " exists. Replace it?";
}

// Checks the outputs against each other and the inputs, then asks before replacing a private file.
// Call it before any output is written: a refusal tells the user that nothing was.
std::expected<OutputSet, Error> prepare_outputs(Io& io, std::vector<OutputSpec> outputs,
                                                const std::vector<InputSpec>& inputs) {
  auto set = OutputSet::check(std::move(outputs), inputs);
  if (!set) return std::unexpected(std::move(set.error()));
  // Asked before anything else, so that nobody types a phrase or passwords only to learn that
  // the keys would overwrite others. Public files are replaced without asking.
  for (std::size_t i = 0; i < set->size(); ++i) {
    const OutputSpec& output = set->output(i);
    if (output.mode != FileMode::private_file || !set->existed(i)) continue;
    auto yes = io.term.confirm(replace_question(output.path));
    // A prompt that fails counts as a no, so a private file is replaced only after an explicit
    // yes.
    if (!yes.value_or(false))
      return std::unexpected(Error{"Did not replace " + output.path + " (" + output.option +
                                   "); nothing was written."});
  }
  return set;
}

SecretBuffer request_text(const json::OrderedJson& request) {
  return SecretBuffer(json::to_pretty(json::versioned_to_json(json::Version{0}, request)));
}

// The public mode also means that prepare_outputs will not ask before replacing an earlier
// request.
OutputSpec request_output(const std::string& path) {
  return OutputSpec{std::string(request_out_option.flag), path, FileMode::public_file,
                    "Could not write the request to " + path};
}

void tell_request_written(Io& io, const std::string& path) {
  io.out << "Wrote the identity object request to " << path << ". Send it to the identity provider.\n";
}

// Only a yes selects Mainnet; the default answer, a no and a failed prompt all select Testnet.
key_derivation::Net ask_network(Io& io, std::string_view question) {
  auto yes = io.term.confirm_or(question, false);
  return yes.value_or(false) ? key_derivation::Net::Mainnet : key_derivation::Net::Testnet;
}

std::expected<SecretPhrase, Error> read_existing_phrase(Io& io, const Bip39Map& map) {
  io.out << "Please enter existing phrase below.\n";
  auto words = read_words_from_terminal(io.term, 24, true, map);
  if (!words)
    return std::unexpected(Error{"Error: " + words.error().message, words.error().causes});
  return std::move(*words);
}

std::uint32_t ask_identity_index(Io& io) {
  // The prompt's upper limit is the largest 32-bit value, so that an accepted answer survives the
  // cast below.
  auto index = io.term.number("Identity index", std::numeric_limits<std::uint32_t>::max(),
                              std::nullopt);
  return static_cast<std::uint32_t>(index.value_or(0));
}

// Derives the three secrets of one identity from the wallet. All of them must use the same p and
// i, or the record would mix secrets of different identities. Nothing is drawn at random here, so
// the same wallet and numbers are asked for the same keys again, which is what makes recovery
// possible.
std::expected<id::IdObjectUseData, Error> derive_use_data(
    const key_derivation::QuorvaneHdWallet& wallet, std::uint32_t p, std::uint32_t i) {
  auto prf_key = wallet.get_prf_key(p, i);
  if (!prf_key)
    return std::unexpected(Error{"Could not get prf key because " +
                                 std::string(key_derivation::derive_error_text(prf_key.error()))});
  auto id_cred_sec = wallet.get_id_cred_sec(p, i);
  if (!id_cred_sec)
    return std::unexpected(
        Error{"Could not get idCredSec because " +
              std::string(key_derivation::derive_error_text(id_cred_sec.error()))});
  auto blinding = wallet.get_blinding_randomness(p, i);
  if (!blinding)
    return std::unexpected(Error{"Could not get blinding randomness because " +
                                 std::string(key_derivation::derive_error_text(blinding.error()))});
  return id::IdObjectUseData{
      id::AccCredentialInfo{id::CredentialHolderInfo{id::IdCredentials{std::move(*id_cred_sec)}},
                            std::move(*prf_key)},
      std::move(*blinding)};
}

// Builds the policy from the list's two dates and the attributes the user agrees to reveal. With
// no attributes there is nothing to ask, and a policy that reveals none is a valid result, not an
// error.
std::expected<id::Policy, Error> choose_policy(Io& io, const id::AttributeList& list) {
  id::Policy policy{list.valid_to, list.created_at, {}};
  if (list.chosen_attributes.empty()) {
    // Standard output is flushed first so that the notice on the other stream appears after the
    // text that preceded it.
    io.out.flush();
    io.err << "No attributes on the identity object, so none will be on the credential.\n";
    io.err.flush();
    return policy;
  }
  std::vector<std::string> names;
  // Parallel to the names, so that a selected position leads back to its tag.
  std::vector<id::AttributeTag> tags;
  for (const auto& [tag, value] : list.chosen_attributes) {
    names.push_back(tag.to_string());
    tags.push_back(tag);
  }
  auto chosen = io.term.multi_select("Select which attributes you wish to reveal", names, {});
  if (!chosen)
    return std::unexpected(wrap(std::move(chosen.error()),
                                "You must select which attributes you wish to reveal on the chain."));
  for (std::size_t index : *chosen) {
    const id::AttributeTag tag = tags.at(index);
    auto it = list.chosen_attributes.find(tag);
    if (it == list.chosen_attributes.end())
      return std::unexpected(
          Error{"You selected an attribute (" + tag.to_string() + ") which does not exist."});
    // emplace leaves an existing entry alone and reports false, which is how a position selected
    // twice is noticed.
    if (!policy.revealed_attributes.emplace(tag, it->second).second)
      return std::unexpected(Error{"Attempt to reveal the same attribute (" + tag.to_string() +
                                   ") more than once."});
  }
  return policy;
}

std::expected<std::uint8_t, Error> choose_credential_number(Io& io,
                                                            std::optional<std::uint8_t> given,
                                                            std::uint8_t max_accounts) {
  if (given) return *given;
  // A number above maxAccounts makes a credential whose range proof cannot verify. The prompt
  // refuses it, naming the range, while the user can still choose; the empty answer's 1 is
  // offered only where it is allowed.
  const auto empty_answer =
      max_accounts >= 1 ? std::optional<std::uint64_t>(1) : std::optional<std::uint64_t>{};
  auto x = io.term.number("Credential number (between 0 and " + std::to_string(max_accounts) + ")",
                          max_accounts, empty_answer);
  if (!x) return std::unexpected(wrap(std::move(x.error()), "You must select which index to use."));
  // The prompt was limited to max_accounts, itself one byte, so the cast loses nothing.
  return static_cast<std::uint8_t>(*x);
}

std::uint64_t now_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock set before 1970 gives a negative count, which would turn into a huge unsigned number;
  // it is taken as 0.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// Gives the local date and time with its UTC offset, or nothing when the moment has no calendar
// form. choose_account uses the empty result as a test of its expiry time.
std::optional<std::string> format_local_time(std::uint64_t seconds) {
  if (seconds > static_cast<std::uint64_t>(std::numeric_limits<time_t>::max())) return std::nullopt;
  const time_t t = static_cast<time_t>(seconds);
  // localtime_r, unlike localtime, need not read the time zone setting itself.
  tzset();
  struct tm local {};
  // This fails for moments whose year does not fit in the tm structure, even though the seconds
  // fit in time_t.
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  char date[64];
  if (std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local) == 0) return std::nullopt;
  long offset = local.tm_gmtoff;
  const char sign = offset < 0 ? '-' : '+';
  // The sign is taken off before dividing, so that hours and minutes both come out positive. An
  // offset of -12600 seconds gives '-', 3 hours and 30 minutes, printed as " -03:30".
  if (offset < 0) offset = -offset;
  // The remainder keeps the hours to two digits.
  const int hours = static_cast<int>((offset / 3600) % 100);
  const int minutes = static_cast<int>((offset % 3600) / 60);
  char zone[32];
  std::snprintf(zone, sizeof zone, " %c%02d:%02d", sign, hours, minutes);
  return std::string(date) + zone;
}

// An existing account needs no expiry, so `expiry_seconds` is ignored for it. For a new account
// the given seconds are counted from the current time.
std::expected<id::CredentialType, Error> choose_account(
    const std::optional<account_address::AccountAddress>& account, std::uint64_t expiry_seconds) {
  if (account) return id::ExistingAccount{*account};
  const std::uint64_t now = now_seconds();
  // Compared by subtraction because the sum itself would wrap around: with the clock at 1000, the
  // largest accepted value is the 64-bit maximum less 1000.
  if (expiry_seconds > std::numeric_limits<std::uint64_t>::max() - now)
    return std::unexpected(Error{"The message expiry of " + std::to_string(expiry_seconds) +
                                 " seconds from now is too large: the expiry time does not fit "
                                 "in 64 bits."});
  const std::uint64_t expiry = now + expiry_seconds;
  // Only the success of the formatting matters here; the text is dropped.
  if (!format_local_time(expiry))
    return std::unexpected(Error{"The message expiry of " + std::to_string(expiry_seconds) +
                                 " seconds from now is too large: the expiry time cannot be "
                                 "shown as a calendar date."});
  return id::NewAccount{expiry};
}

std::expected<CredentialChoices, Error> choose_credential(
    Io& io, const id::AttributeList& list, std::optional<std::uint8_t> index,
    const std::optional<account_address::AccountAddress>& account, std::uint64_t expiry_seconds) {
  auto policy = choose_policy(io, list);
  if (!policy) return std::unexpected(std::move(policy.error()));
  auto number = choose_credential_number(io, index, list.max_accounts);
  if (!number) return std::unexpected(std::move(number.error()));
  // Settled after the prompts, so the time spent answering them does not use up a new account's
  // expiry.
  auto chosen = choose_account(account, expiry_seconds);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  return CredentialChoices{std::move(*policy), *number, std::move(*chosen)};
}

}  // namespace uc::cli
