/*
 * Writes a request to recover an identity, working from the seed phrase and two public files
 * alone. Phrase, network, provider number and identity index lead to one secret, id_cred_sec, from
 * which the request is generated together with a timestamp. The text is handed to the prepared
 * output and reaches the file at the commit.
 */
#include "command_steps.hpp"
#include "handlers.hpp"
#include "uc/client_server_helpers/io.hpp"

namespace uc::cli {

using client_server_helpers::FileMode, client_server_helpers::bip39_map,
    client_server_helpers::read_global_context, client_server_helpers::read_ip_info;

using curve_arithmetic::SystemRng;

using crypto_common::Error;

std::expected<void, Error> handle_recover_identity(const RecoverIdentity& cmd, Io& io) {
  auto outputs = prepare_outputs(
      io,
      {output<&RecoverIdentity::request_file>(
          cmd, FileMode::public_file,
          "Could not write id recovery request to to " + cmd.request_file + ".")},
      {input<&RecoverIdentity::ip_info>(cmd),
       input<&RecoverIdentity::cryptographic_parameters>(cmd)});
  if (!outputs) return std::unexpected(std::move(outputs.error()));
  // Both files are read before the first question, so a bad path or broken file is reported before
  // the user types the phrase.
  auto ip_info = read_ip_info(cmd.ip_info);
  if (!ip_info)
    return std::unexpected(wrap(std::move(ip_info.error()),
                                "Could not read the identity provider information from " +
                                    cmd.ip_info + "."));
  auto global = read_global_context(cmd.cryptographic_parameters);
  if (!global)
    return std::unexpected(wrap(std::move(global.error()), "Could not read cryptographic parameters from " +
                                                               cmd.cryptographic_parameters + "."));

  const key_derivation::Net net =
      ask_network(io, "Do you want to recover a Mainnet identity? (If not, Testnet will be used)");
  const auto map = bip39_map();
  auto phrase = read_existing_phrase(io, map);
  if (!phrase) return std::unexpected(std::move(phrase.error()));
  const key_derivation::QuorvaneHdWallet wallet =
      key_derivation::QuorvaneHdWallet::from_phrase(phrase->joined().expose_text(), net);
  // There is no identity object here to compare with, as there is in handle_create_credential_v1.
  // The request is made for exactly the phrase, network and index that were given.
  const std::uint32_t identity_index = ask_identity_index(io);

  auto id_cred_sec = wallet.get_id_cred_sec(ip_info->ip_identity.value, identity_index);
  if (!id_cred_sec)
    return std::unexpected(
        Error{"Could not get idCredSec because " +
              std::string(key_derivation::derive_error_text(id_cred_sec.error()))});

  // Taken after the prompts, so the time spent typing the phrase does not make the timestamp
  // older.
  const std::uint64_t timestamp = now_seconds();
  SystemRng rng;
  const id::IdRecoveryRequest request =
      id::generate_id_recovery_request(*ip_info, *global, *id_cred_sec, timestamp, rng);

  outputs->set_text(option_of<&RecoverIdentity::request_file>, request_text(to_json(request)));
  // The success message has to stay behind this test, since set_text alone does not put the
  // request in its file.
  if (auto written = outputs->commit(); !written) return std::unexpected(std::move(written.error()));
  io.out << "Identity recovery request was generated for " << net_name(net) << ".\n";
  return {};
}

}  // namespace uc::cli
