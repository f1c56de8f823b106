/*
 * Builds the version 1 identity request from a seed phrase and writes it as a single public file.
 * Output and inputs are settled first, then the network, phrase and identity index are asked for,
 * in that order. Phrase and network make the wallet, the wallet gives the identity's secrets, and
 * those go with the provider's data into the request. A step that fails ends the command with its
 * error, and the output's text is set and committed only once all the others have succeeded.
 */
#include "command_steps.hpp"
#include "handlers.hpp"
#include "uc/client_server_helpers/io.hpp"

namespace uc::cli {

using client_server_helpers::SecretPhrase, client_server_helpers::bip39_map,
    client_server_helpers::bip39_words, client_server_helpers::confirm_fresh_phrase,
    client_server_helpers::rerandomize_bip39, client_server_helpers::show_fresh_phrase;

using curve_arithmetic::SystemRng;

using crypto_common::Error;

std::expected<void, Error> handle_start_ip_v1(const StartIpV1& cmd, Io& io) {
  // The three input options are passed along with the output, so this comes before request_inputs
  // and the first question below.
  auto outputs = prepare_outputs(io, {request_output(cmd.public_)},
                                 {input<&StartIpV1::ip_info>(cmd),
                                  input<&StartIpV1::anonymity_revokers>(cmd),
                                  input<&StartIpV1::cryptographic_parameters>(cmd)});
  if (!outputs) return std::unexpected(std::move(outputs.error()));
  auto inputs = request_inputs(io, cmd.ip_info, cmd.anonymity_revokers,
                               cmd.cryptographic_parameters, cmd.selected_ars, cmd.ar_threshold);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  const PublicFiles& files = inputs->files;

  const key_derivation::Net net =
      ask_network(io, "Do you want to use the identity on Mainnet? (If not, Testnet will be used)");

  const auto words = bip39_words();
  const auto map = bip39_map();
  SecretPhrase phrase;
  // Both branches leave their result in `phrase`, so the derivation below is the same for an
  // entered phrase and a fresh one.
  if (cmd.recover) {
    auto entered = read_existing_phrase(io, map);
    if (!entered) return std::unexpected(std::move(entered.error()));
    phrase = std::move(*entered);
  } else {
    auto fresh = rerandomize_bip39({}, words);
    if (!fresh) return std::unexpected(Error{"Error: " + fresh.error().message});
    phrase = SecretPhrase(std::move(*fresh));
    if (auto written = show_fresh_phrase(io.term, io.out, phrase, io.screen); !written)
      return std::unexpected(std::move(written.error()));
    // A fresh phrase that is not confirmed stops the command here, before any secret is derived
    // from it.
    if (auto confirmed = confirm_fresh_phrase(io.term, io.out, phrase, map, io.screen); !confirmed)
      return std::unexpected(std::move(confirmed.error()));
  }

  const key_derivation::QuorvaneHdWallet wallet =
      key_derivation::QuorvaneHdWallet::from_phrase(phrase.joined().expose_text(), net);
  const std::uint32_t identity_index = ask_identity_index(io);
  auto use_data = derive_use_data(wallet, files.ip_info.ip_identity.value, identity_index);
  if (!use_data) return std::unexpected(std::move(use_data.error()));

  SystemRng rng;
  const id::IpContext context{files.ip_info, inputs->chosen, files.global};
  auto pio = id::generate_pio_v1(context, inputs->threshold, *use_data, rng);
  if (!pio) return std::unexpected(Error{"Failed to generate the identity object request."});
  // Only the first part of the result goes into the file; the phrase and use_data are not part of
  // the text set here.
  outputs->set_text(option_of<&StartIpV1::public_>, request_text(to_json(pio->first)));
  if (auto written = outputs->commit(); !written) return std::unexpected(std::move(written.error()));
  tell_request_written(io, cmd.public_);
  return {};
}

}  // namespace uc::cli
