#include <iostream>

#include "command_steps.hpp"
#include "handlers.hpp"
#include "stored_data.hpp"
#include "uc/client_server_helpers/io.hpp"

namespace uc::cli {

namespace {

std::expected<void, Error> run_start_ip(const StartIp& cmd, Io& io) {
  auto files = read_public_files(cmd.ip_info, cmd.anonymity_revokers, cmd.cryptographic_parameters);
  if (!files) return std::unexpected(std::move(files.error()));
  auto chosen = choose_ars(io, cmd.selected_ars, files->ars);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  auto threshold = choose_threshold(io, cmd.ar_threshold, chosen->size());
  if (!threshold) return std::unexpected(std::move(threshold.error()));
  if (auto ok = check_request_inputs(*files, *chosen, *threshold); !ok)
    return std::unexpected(std::move(ok.error()));

  // One generator for the whole command; the draws come in this order.
  SystemRng rng;
  id::IdCredentials id_cred = id::IdCredentials::generate(rng);
  dodis_yampolskiy_prf::SecretKey prf_key = dodis_yampolskiy_prf::SecretKey::generate(rng);
  KeyPair initial_key = KeyPair::generate(rng);
  ps_sig::SigRetrievalRandomness randomness = ps_sig::SigRetrievalRandomness::generate_non_zero(rng);

  id::InitialAccountData initial{{{KeyIndex{0}, initial_key}}, SignatureThreshold{1}};
  id::IdObjectUseData use_data{
      id::AccCredentialInfo{id::CredentialHolderInfo{std::move(id_cred)}, std::move(prf_key)},
      std::move(randomness)};

  const id::IpContext context{files->ip_info, *chosen, files->global};
  auto pio = id::generate_pio(context, *threshold, use_data, initial, rng);
  if (!pio) return std::unexpected(Error{"Failed to generate the identity object request."});
  const id::PreIdentityObject& request = pio->first;

  auto enc = encryption_keys_hex(files->global, use_data.aci.prf_key, 0);
  if (!enc) return std::unexpected(Error{"Failed to generate the identity object request."});
  const AccountAddress address =
      id::account_address_from_registration_id(request.pub_info_for_ip.reg_id);
  json::Json keys = json::Json::object();
  keys["accountKeys"] = to_json(id::AccountKeys::from_initial(initial));
  keys["aci"] = json::Json(to_json(use_data.aci));
  keys["address"] = address.to_string();
  keys["encryptionPublicKey"] = enc->public_key;
  keys["encryptionSecretKey"] = enc->secret_key;

  io.out << "Generated private keys for initial account. The credential has one key with key "
            "index 0.\n";
  io.out << "Address of the initial account will be " << address.to_string() << ".\n";

  auto keys_written = output_possibly_encrypted(io.term, io.out, cmd.initial_keys, keys);
  if (!keys_written)
    return std::unexpected(wrap(std::move(keys_written.error()),
                                "Could not write accounts keys of initial account to " +
                                    cmd.initial_keys + "."));
  io.out << "Wrote private keys of initial account to file " << cmd.initial_keys << ". "
         << keys_state(*keys_written) << "\n";

  const StoredData stored{std::move(files->ars), std::move(files->ip_info),
                          std::move(files->global), std::move(use_data)};
  io.out << "Generated the request and id object use data. Writing them to " << cmd.private_
         << ".\n";
  auto stored_written = output_possibly_encrypted(
      io.term, io.out, cmd.private_, json::versioned_to_json(json::Version{0}, to_json(stored)));
  if (!stored_written)
    return std::unexpected(wrap(std::move(stored_written.error()),
                                "Could not write id object use data to " + cmd.private_ + "."));
  io.out << "Wrote id object use data to " << cmd.private_ << ". "
         << keys_state(*stored_written) << "\n";

  const json::OrderedJson request_json = json::versioned_to_json(json::Version{0}, to_json(request));
  if (auto written = write_json_to_file(cmd.public_, request_json); !written)
    return std::unexpected(
        wrap(std::move(written.error()), "Could not write the request to " + cmd.public_));
  io.out << "Wrote the identity object request to " << cmd.public_
         << ". Send it to the identity provider.\n";
  return {};
}

}  // namespace

std::expected<void, uc::Error> handle_start_ip(const StartIp& cmd) {
  auto term = terminal::make_terminal(std::cout);
  Io io{*term, std::cout, std::cerr};
  auto done = run_start_ip(cmd, io);
  std::cout.flush();
  return done;
}

}  // namespace uc::cli
