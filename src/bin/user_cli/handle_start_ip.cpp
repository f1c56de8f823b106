/*
 * Starts a new identity: draws fresh secrets, builds the request for the provider, and produces
 * three files, namely the initial account's keys, the use data and the request itself. The secrets
 * are gathered in use_data and initial, which feed both the request and the private files. Texts
 * are prepared one by one and committed together. The use data file is the one
 * handle_create_credential reads later.
 */
#include "command_steps.hpp"
#include "handlers.hpp"
#include "stored_data.hpp"
#include "uc/client_server_helpers/io.hpp"
#include "uc/id/encryption_keys.hpp"

namespace uc::cli {

using client_server_helpers::FileMode, client_server_helpers::prepare_possibly_encrypted;

using curve_arithmetic::SystemRng;

using crypto_common::Error, crypto_common::KeyIndex, crypto_common::KeyPair,
    crypto_common::SignatureThreshold;
namespace json = crypto_common::json;

namespace {

// On the prompt stream, after the messages before it.
void say_password_for(Io& io, std::string_view what, const std::string& path) {
  // The two streams are separate, so text still buffered in io.out could otherwise appear after
  // the label. The second flush puts the label on screen before the password is asked.
  io.out.flush();
  io.err << "Password for " << what << " (" << path << ")\n";
  io.err.flush();
}

}  // namespace

std::expected<void, Error> handle_start_ip(const StartIp& cmd, Io& io) {
  // The member pointers named here serve again as keys for set_text below, so an added file needs
  // an entry in both places.
  auto outputs = prepare_outputs(
      io,
      {output<&StartIp::initial_keys>(
           cmd, FileMode::private_file,
           "Could not write accounts keys of initial account to " + cmd.initial_keys + "."),
       output<&StartIp::private_>(cmd, FileMode::private_file,
                                  "Could not write id object use data to " + cmd.private_ + "."),
       request_output(cmd.public_)},
      {input<&StartIp::ip_info>(cmd), input<&StartIp::anonymity_revokers>(cmd),
       input<&StartIp::cryptographic_parameters>(cmd)});
  if (!outputs) return std::unexpected(std::move(outputs.error()));
  auto inputs = request_inputs(io, cmd.ip_info, cmd.anonymity_revokers,
                               cmd.cryptographic_parameters, cmd.selected_ars, cmd.ar_threshold);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  // Not const, because its parts are moved into stored once the request has been built.
  PublicFiles& files = inputs->files;

  // One generator for the whole command; the draws come in this order.
  SystemRng rng;
  id::IdCredentials id_cred = id::IdCredentials::generate(rng);
  dodis_yampolskiy_prf::SecretKey prf_key = dodis_yampolskiy_prf::SecretKey::generate(rng);
  KeyPair initial_key = KeyPair::generate(rng);
  ps_sig::SigRetrievalRandomness randomness = ps_sig::SigRetrievalRandomness::generate_non_zero(rng);

  // The same shape as a later credential: one key at index 0 and threshold 1. The message printed
  // below states this index in words, so the two must agree.
  id::InitialAccountData initial{{{KeyIndex{0}, initial_key}}, SignatureThreshold{1}};
  // From here on use_data holds the moved secrets, and the local names they came from must not be
  // read again.
  id::IdObjectUseData use_data{
      id::AccCredentialInfo{id::CredentialHolderInfo{std::move(id_cred)}, std::move(prf_key)},
      std::move(randomness)};

  // The request is built for the chosen revokers, while stored below keeps files.ars. If the file
  // lists three and the user picks two, the request is made for those two.
  const id::IpContext context{files.ip_info, inputs->chosen, files.global};
  auto pio = id::generate_pio(context, inputs->threshold, use_data, initial, rng);
  if (!pio) return std::unexpected(Error{"Failed to generate the identity object request."});
  // Refers into pio, so it stays valid when files and use_data are moved away below.
  const id::PreIdentityObject& request = pio->first;

  // Computed from the PRF key, not drawn, so it takes nothing from rng. A failure gives the same
  // message as a failed request.
  auto enc = id::encryption_keys_hex(files.global, use_data.aci.prf_key, 0);
  if (!enc) return std::unexpected(Error{"Failed to generate the identity object request."});
  // The address follows from the registration id in the request, so it can be shown before the
  // provider has answered.
  const account_address::AccountAddress address =
      id::account_address_from_registration_id(request.pub_info_for_ip.reg_id);
  json::Json keys = json::Json::object();
  keys["accountKeys"] = to_json(id::AccountKeys::from_initial(initial));
  // Must come before use_data is moved into stored, as must the encryption keys above.
  keys["aci"] = json::Json(to_json(use_data.aci));
  keys["address"] = address.to_string();
  keys["encryptionPublicKey"] = enc->public_key;
  keys["encryptionSecretKey"] = enc->secret_key;

  io.out << "Generated private keys for initial account. The credential has one key with key "
            "index 0.\n";
  io.out << "Address of the initial account will be " << address.to_string() << ".\n";

  // Each file's password is asked and its text made in turn; the three files are written
  // together at the end, so a failure at any step leaves none of them. The two password
  // prompts read alike; a line above each says which file it locks.
  say_password_for(io, "the account keys", cmd.initial_keys);
  auto keys_text = prepare_possibly_encrypted(io.term, io.out, keys);
  if (!keys_text)
    return std::unexpected(wrap(std::move(keys_text.error()),
                                "Could not write accounts keys of initial account to " +
                                    cmd.initial_keys + "."));

  // Empties files and use_data. Nothing below may read them, nor use context, which was built from
  // files.
  const StoredData stored{std::move(files.ars), std::move(files.ip_info),
                          std::move(files.global), std::move(use_data)};
  io.out << "Generated the request and id object use data. Writing them to " << cmd.private_
         << ".\n";
  say_password_for(io, "the private data", cmd.private_);
  auto stored_text = prepare_possibly_encrypted(
      io.term, io.out, json::versioned_to_json(json::Version{0}, to_json(stored)));
  if (!stored_text)
    return std::unexpected(wrap(std::move(stored_text.error()),
                                "Could not write id object use data to " + cmd.private_ + "."));

  // Kept per file, because each has its own password prompt: the account keys may end up encrypted
  // and the use data not, and the closing messages report each state separately.
  const bool keys_encrypted = keys_text->encrypted;
  const bool stored_encrypted = stored_text->encrypted;
  outputs->set_text(option_of<&StartIp::initial_keys>, std::move(keys_text->text));
  outputs->set_text(option_of<&StartIp::private_>, std::move(stored_text->text));
  outputs->set_text(option_of<&StartIp::public_>, request_text(to_json(request)));
  // The lines below say that files were written, so they may be printed only after the commit has
  // succeeded.
  if (auto written = outputs->commit(); !written) return std::unexpected(std::move(written.error()));

  io.out << "Wrote private keys of initial account to file " << cmd.initial_keys << ". "
         << keys_state(keys_encrypted) << "\n";
  io.out << "Wrote id object use data to " << cmd.private_ << ". " << keys_state(stored_encrypted)
         << "\n";
  tell_request_written(io, cmd.public_);
  return {};
}

}  // namespace uc::cli
