/*
 * Creates one credential from a version 1 identity object, taking the secrets from the user's seed
 * phrase instead of a use data file. Phrase and network make a wallet, and the wallet gives the
 * use data, then the signing key, then the randomness for the attributes. The order is fixed by
 * what each step needs: the use data is needed to check the object, x is known only after
 * choose_credential, and the wallet is moved away last.
 */
#include "command_steps.hpp"
#include "handlers.hpp"
#include "output_credential_helper.hpp"
#include "uc/client_server_helpers/io.hpp"

namespace uc::cli {

using client_server_helpers::bip39_map, client_server_helpers::read_id_object_v1;

using curve_arithmetic::SystemRng;

using crypto_common::Ed25519SecretKey, crypto_common::Error, crypto_common::KeyIndex,
    crypto_common::KeyPair, crypto_common::SignatureThreshold,
    crypto_common::ed25519_secret_key_bytes, crypto_common::invariant;

std::expected<void, Error> handle_create_credential_v1(const CreateCredentialV1& cmd, Io& io) {
  // A message expiry that cannot be used is refused before anything is read or asked.
  if (!cmd.account) {
    if (auto checked = choose_account(cmd.account, cmd.expiry); !checked)
      return std::unexpected(std::move(checked.error()));
  }
  auto outputs = prepare_outputs(io, credential_outputs(cmd.out, cmd.keys_out),
                                 {input<&CreateCredentialV1::id_object>(cmd),
                                  input<&CreateCredentialV1::ip_info>(cmd),
                                  input<&CreateCredentialV1::anonymity_revokers>(cmd),
                                  input<&CreateCredentialV1::cryptographic_parameters>(cmd)});
  if (!outputs) return std::unexpected(std::move(outputs.error()));

  auto id_object = read_id_object_v1(cmd.id_object);
  if (!id_object)
    return std::unexpected(wrap(std::move(id_object.error()),
                                "Could not read the identity object from " + cmd.id_object + "."));
  // The error goes back without a wrap, unlike that of the identity object, because this one call
  // covers three files and no single path could be named here.
  auto files = read_public_files(cmd.ip_info, cmd.anonymity_revokers, cmd.cryptographic_parameters);
  if (!files) return std::unexpected(std::move(files.error()));

  // Asked before the phrase is turned into a wallet, because from_phrase takes the network as well
  // as the words.
  const key_derivation::Net net = ask_network(
      io, "Do you want to create the account on Mainnet? (If not, Testnet will be used)");
  const auto map = bip39_map();
  auto phrase = read_existing_phrase(io, map);
  if (!phrase) return std::unexpected(std::move(phrase.error()));
  // Not const, because the wallet is moved into the credential context further down.
  key_derivation::QuorvaneHdWallet wallet =
      key_derivation::QuorvaneHdWallet::from_phrase(phrase->joined().expose_text(), net);
  const std::uint32_t identity_index = ask_identity_index(io);
  // The provider number comes from the provider file, not from a prompt, and goes into each
  // derivation below.
  const std::uint32_t p = files->ip_info.ip_identity.value;
  // Derived anew on each run. Giving identity index 1 where the object was made with 0 still
  // derives use data, and it is the check below that finds the mismatch.
  auto use_data = derive_use_data(wallet, p, identity_index);
  if (!use_data) return std::unexpected(std::move(use_data.error()));
  // Before the attribute and number prompts: an object of another phrase or identity index,
  // or one that the provider did not sign as it stands, would give a refused credential.
  if (auto usable = id::check_identity_object(files->ip_info, files->global, id::view(*id_object),
                                              *use_data);
      !usable)
    return std::unexpected(wrap(std::move(usable.error()), unusable_identity_object(cmd.id_object)));

  auto chosen = choose_credential(io, id_object->attribute_list, cmd.index, cmd.account, cmd.expiry);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  const auto& [policy, x, new_or_existing] = *chosen;

  // Has to follow choose_credential, since x is part of what selects the key. With p 3, identity
  // index 0 and x 5, the key belongs to (3, 0, 5), and the same three numbers go to the context
  // below.
  auto signing_key = wallet.get_account_signing_key(p, identity_index, x);
  if (!signing_key)
    return std::unexpected(
        Error{"Could not get account signing key because " +
              std::string(key_derivation::derive_error_text(signing_key.error()))});
  // The fixed-size span below takes its length from the constant, not from the vector, so a
  // shorter key would be read past its end without this check.
  invariant(signing_key->size() == ed25519_secret_key_bytes, "Cannot fail.");
  const Ed25519SecretKey secret(
      std::span<const std::uint8_t, ed25519_secret_key_bytes>(signing_key->data(), ed25519_secret_key_bytes));
  const id::CredentialData cred_data{{{KeyIndex{0}, KeyPair::from_secret(secret)}},
                                     SignatureThreshold{1}};

  // Takes over the wallet, so every other derivation has to be done before this point.
  key_derivation::CredentialContext context_randomness(p, identity_index, x, std::move(wallet));
  SystemRng rng;
  const id::IpContext context{files->ip_info, files->ars.anonymity_revokers, files->global};
  auto created = id::create_credential(context, id::view(*id_object), *use_data, x, policy,
                                       cred_data, context_randomness, new_or_existing, rng);
  if (!created)
    return std::unexpected(wrap(std::move(created.error()), "Could not generate the credential."));

  return output_credential_helper(io, *outputs, created->first, created->second, *use_data, files->global,
                                  cmd.key_index, cmd.out, cmd.keys_out, cmd.account, cred_data,
                                  new_or_existing, x);
}

}  // namespace uc::cli
