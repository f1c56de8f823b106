/*
 * Turns a finished credential into two JSON documents, the account keys and the credential itself,
 * and commits them as a pair. Whether the account is new or existing is decided once and then
 * steers the members of the key file, the wrapping of the credential and the closing messages.
 * Both documents are complete before either is handed to the output set, so an error on the way
 * leaves that set without new text. The messages follow the commit and thus speak only of files
 * that were written.
 */
#include "output_credential_helper.hpp"

#include <ostream>
#include <variant>

#include "uc/client_server_helpers/io.hpp"
#include "uc/client_server_helpers/terminal_io.hpp"
#include "uc/id/encryption_keys.hpp"

namespace uc::cli {

using client_server_helpers::FileMode, client_server_helpers::OutputSet,
    client_server_helpers::OutputSpec, client_server_helpers::prepare_possibly_encrypted;

using crypto_common::CredentialIndex, crypto_common::Error, crypto_common::SecretBuffer;
namespace json = crypto_common::json;

// The flag in each spec is also the name under which output_credential_helper later sets that
// file's text, so both places must use the same option constants.
std::vector<OutputSpec> credential_outputs(const std::string& credential_out,
                                           const std::string& keys_out) {
  return {OutputSpec{std::string(keys_out_option.flag), keys_out, FileMode::private_file,
                     "Could not output account keys to " + keys_out + "."},
          OutputSpec{std::string(credential_out_option.flag), credential_out,
                     FileMode::public_file,
                     "Could not write credential to " + credential_out + "."}};
}

std::expected<void, Error> output_credential_helper(
    Io& io, OutputSet& outputs, const id::CredentialDeploymentInfo& cdi, const id::CommitmentsRandomness& randomness,
    const id::IdObjectUseData& use_data, const id::GlobalContext& global,
    std::optional<std::uint8_t> key_index, const std::string& credential_out,
    const std::string& keys_out, const std::optional<account_address::AccountAddress>& account,
    const id::CredentialData& cred_data, const id::CredentialType& new_or_existing,
    std::uint8_t x) {
  // Without a key index the credential counts as number 0. The same number names the member in
  // both maps below: index 3 gives "3" under credentials and under commitmentsRandomness, and for
  // an existing account it also selects CredentialIndex 3 for the keys.
  const std::uint8_t c = key_index.value_or(0);
  const std::string c_key = std::to_string(c);
  const account_address::AccountAddress new_address =
      id::account_address_from_registration_id(cdi.values.cred_id);

  json::Json credentials = json::Json::object();
  // Of the proofs only the commitments are kept here; the full cdi goes into the credential file.
  credentials[c_key] = to_json(id::AccountCredentialWithoutProofs{
      id::CredentialDeploymentValuesWithCommitments{cdi.values, cdi.proofs.id_proofs.commitments}});
  json::Json commitments_randomness = json::Json::object();
  commitments_randomness[c_key] = to_json(randomness);

  // Computed for both kinds of account although only a new one stores the result, so a failure
  // here ends either command before the key file is prepared.
  auto enc = id::encryption_keys_hex(global, use_data.aci.prf_key, x);
  if (!enc) return std::unexpected(std::move(enc.error()));

  const bool existing = std::holds_alternative<id::ExistingAccount>(new_or_existing);
  json::Json keys = json::Json::object();
  if (existing) {
    keys["accountKeys"] = to_json(id::AccountKeys::from_credential(CredentialIndex{c}, cred_data));
    // An address given by the caller wins over the one held in new_or_existing.
    keys["address"] = account ? account->to_string()
                              : std::get<id::ExistingAccount>(new_or_existing).address.to_string();
  } else {
    // A new account also gets its aci and encryption keys in the file, and its address is the one
    // derived from the registration id. The existing-account branch writes none of these extra
    // members.
    keys["accountKeys"] = to_json(id::AccountKeys::from_credential(cred_data));
    keys["aci"] = json::Json(to_json(use_data.aci));
    keys["address"] = new_address.to_string();
    keys["encryptionPublicKey"] = enc->public_key;
    keys["encryptionSecretKey"] = enc->secret_key;
  }
  // The credentials map is wrapped with version 0, while commitmentsRandomness goes in bare; a
  // reader of the key file has to expect both shapes.
  keys["credentials"] = json::versioned_to_json(json::Version{0}, std::move(credentials));
  keys["commitmentsRandomness"] = std::move(commitments_randomness);

  // Last step before the outputs are filled: if it fails, the error is wrapped with the key file's
  // path and nothing is committed.
  auto keys_text = prepare_possibly_encrypted(io.term, io.out, keys);
  if (!keys_text)
    return std::unexpected(
        wrap(std::move(keys_text.error()), "Could not output account keys to " + keys_out + "."));
  const bool keys_encrypted = keys_text->encrypted;

  const id::AccountCredential credential{cdi};
  json::Json credential_file;
  std::uint64_t expiry = 0;
  if (existing) {
    credential_file = json::versioned_to_json(json::Version{0}, to_json(credential));
  } else {
    // std::get throws unless the variant holds NewAccount, so this branch relies on there being no
    // third kind of account. The expiry becomes part of the written message and is shown again at
    // the end; for an existing account it stays 0 and is not used.
    expiry = std::get<id::NewAccount>(new_or_existing).message_expiry;
    credential_file = json::versioned_to_json(
        json::Version{0}, to_json(id::AccountCredentialMessage{expiry, credential}));
  }
  // The key file and the credential are written together: a credential whose keys are lost,
  // or keys that no credential will ever use, would help nobody.
  outputs.set_text(keys_out_option.flag, std::move(keys_text->text));
  outputs.set_text(credential_out_option.flag, SecretBuffer(json::to_pretty(credential_file)));
  if (auto written = outputs.commit(); !written) return std::unexpected(std::move(written.error()));

  if (existing)
    io.out << "Generated additional keys for the account. They are written to " << keys_out
           << ". " << keys_state(keys_encrypted) << "\n";
  else
    io.out << "Generated fresh keys of the account and wrote them to " << keys_out << ". "
           << keys_state(keys_encrypted) << " DO NOT LOSE THIS FILE.\n";

  if (existing) {
    io.out << "Wrote the credential to " << credential_out
           << ". Add it to a transaction and send it.\n";
  } else {
    // The expiry was checked to be showable when the account was chosen.
    const std::string shown = format_local_time(expiry).value_or(std::to_string(expiry));
    // When the time cannot be formatted, the raw expiry number is printed in its place.
    io.out << "Wrote the account creation transaction to " << credential_out << ". Submit it before "
           << shown << ".\n";
    io.out << "This transaction will create an account with address " << new_address.to_string()
           << ".\n";
  }
  return {};
}

}  // namespace uc::cli
