#include <iostream>

#include "command_steps.hpp"
#include "handlers.hpp"
#include "uc/client_server_helpers/io.hpp"

namespace uc::cli {

namespace {

std::expected<void, Error> run_start_ip_v1(const StartIpV1& cmd, Io& io) {
  auto files = read_public_files(cmd.ip_info, cmd.anonymity_revokers, cmd.cryptographic_parameters);
  if (!files) return std::unexpected(std::move(files.error()));
  auto chosen = choose_ars(io, cmd.selected_ars, files->ars);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  auto threshold = choose_threshold(io, cmd.ar_threshold, chosen->size());
  if (!threshold) return std::unexpected(std::move(threshold.error()));
  // Unusable files or choices are reported now, before the user is asked for any secret.
  if (auto ok = check_request_inputs(*files, *chosen, *threshold); !ok)
    return std::unexpected(std::move(ok.error()));

  const Net net =
      ask_network(io, "Do you want to use the identity on Mainnet? (If not, Testnet will be used)");

  const auto words = bip39_words();
  const auto map = bip39_map();
  SecretPhrase phrase;
  if (cmd.recover) {
    auto entered = read_existing_phrase(io, map);
    if (!entered) return std::unexpected(std::move(entered.error()));
    phrase = std::move(*entered);
  } else {
    auto fresh = rerandomize_bip39({}, words);
    if (!fresh) return std::unexpected(Error{"Error: " + fresh.error().message});
    phrase = SecretPhrase(std::move(*fresh));
    if (auto cleared = terminal::clear_screen(io.out); !cleared)
      return std::unexpected(wrap(std::move(cleared.error()), "Could not clear screen"));
    io.out << "Please write down your recovery phrase on paper.\n";
    std::size_t position = 1;
    for (const auto& word : phrase.words()) io.out << "Word " << position++ << ": " << word << "\n";
    if (auto written = ask_until_written_down(io.term, io.out); !written)
      return std::unexpected(std::move(written.error()));
    if (auto confirmed = confirm_fresh_phrase(io.term, io.out, phrase, map); !confirmed)
      return std::unexpected(std::move(confirmed.error()));
  }

  const QuorvaneHdWallet wallet = wallet_of(phrase, net);
  const std::uint32_t identity_index = ask_identity_index(io);
  auto use_data = derive_use_data(wallet, files->ip_info.ip_identity.value, identity_index);
  if (!use_data) return std::unexpected(std::move(use_data.error()));

  SystemRng rng;
  const id::IpContext context{files->ip_info, *chosen, files->global};
  auto pio = id::generate_pio_v1(context, *threshold, *use_data, rng);
  if (!pio) return std::unexpected(Error{"Failed to generate the identity object request."});

  const json::OrderedJson request = json::versioned_to_json(json::Version{0}, to_json(pio->first));
  if (auto written = write_json_to_file(cmd.public_, request); !written)
    return std::unexpected(
        wrap(std::move(written.error()), "Could not write the request to " + cmd.public_));
  io.out << "Wrote the identity object request to " << cmd.public_
         << ". Send it to the identity provider.\n";
  return {};
}

}  // namespace

std::expected<void, uc::Error> handle_start_ip_v1(const StartIpV1& cmd) {
  auto term = terminal::make_terminal(std::cout);
  Io io{*term, std::cout, std::cerr};
  auto done = run_start_ip_v1(cmd, io);
  std::cout.flush();
  return done;
}

}  // namespace uc::cli
