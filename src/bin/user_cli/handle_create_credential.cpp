/*
 * Turns a stored identity object and its use data into one new credential whose signing key is
 * drawn at random. The steps run in a straight line: prepare the outputs, read both inputs, check
 * that they fit together, settle what the options leave open, create, and pass the result to
 * output_credential_helper. The first step that fails returns its error, so later steps can rely
 * on every earlier result.
 */
#include "command_steps.hpp"
#include "handlers.hpp"
#include "output_credential_helper.hpp"
#include "stored_data.hpp"
#include "uc/client_server_helpers/io.hpp"

namespace uc::cli {

using client_server_helpers::decrypt_input, client_server_helpers::password_source,
    client_server_helpers::read_id_object;

using curve_arithmetic::SystemRng;

using crypto_common::Error, crypto_common::KeyIndex, crypto_common::KeyPair,
    crypto_common::SignatureThreshold;
namespace json = crypto_common::json;

std::expected<void, Error> handle_create_credential(const CreateCredential& cmd, Io& io) {
  // A message expiry that cannot be used is refused before anything is read or asked.
  if (!cmd.account) {
    // Only the error counts here. The value is dropped, and choose_credential below receives the
    // same account and expiry again.
    if (auto checked = choose_account(cmd.account, cmd.expiry); !checked)
      return std::unexpected(std::move(checked.error()));
  }
  // Prepared before decrypt_input, so a failure here comes before the user has typed a password.
  auto outputs = prepare_outputs(
      io, credential_outputs(cmd.out, cmd.keys_out),
      {input<&CreateCredential::id_object>(cmd), input<&CreateCredential::id_use_data>(cmd)});
  if (!outputs) return std::unexpected(std::move(outputs.error()));

  auto id_object = read_id_object(cmd.id_object);
  if (!id_object)
    return std::unexpected(wrap(std::move(id_object.error()),
                                "Could not read the identity object from " + cmd.id_object + "."));
  auto stored = decrypt_input<json::Versioned<StoredData>>(cmd.id_use_data, password_source(io.term),
                                                           versioned_stored_data_from_json);
  if (!stored)
    return std::unexpected(wrap(std::move(stored.error()),
                                "Could not read identity object use data from " + cmd.id_use_data +
                                    "."));
  // handle_start_ip writes this data under json::Version{0}, so the number here and the number
  // there must change together.
  if (stored->version.value != 0)
    return std::unexpected(Error{"Could not read identity object use data from " + cmd.id_use_data + ".",
                                 {"Only version 0 of id use data is supported."}});
  // A reference into stored, which therefore has to stay alive and unmoved until the helper
  // returns.
  const StoredData& data = stored->value;
  // Before any prompt: an object that another holder owns or that the provider did not sign
  // as it stands would give a credential that the chain refuses.
  if (auto usable = id::check_identity_object(data.ip_info, data.global_ctx, id::view(*id_object),
                                              data.id_use_data);
      !usable)
    return std::unexpected(wrap(std::move(usable.error()), unusable_identity_object(cmd.id_object)));

  SystemRng rng;
  // One key at index 0 with threshold 1, so one signature by that key is enough. The key is random
  // and cannot be derived again: it exists only in cred_data until the helper receives it.
  const id::CredentialData cred_data{{{KeyIndex{0}, KeyPair::generate(rng)}}, SignatureThreshold{1}};

  auto chosen = choose_credential(io, id_object->attribute_list, cmd.index, cmd.account, cmd.expiry);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // These names refer into *chosen, so chosen must not be moved or reset while they are in use.
  const auto& [policy, x, new_or_existing] = *chosen;

  const id::IpContext context{data.ip_info, data.ars.anonymity_revokers, data.global_ctx};
  id::SystemAttributeRandomness attribute_randomness(rng);
  auto created = id::create_credential(context, id::view(*id_object), data.id_use_data, x, policy,
                                       cred_data, attribute_randomness, new_or_existing, rng);
  if (!created)
    return std::unexpected(wrap(std::move(created.error()), "Could not generate the credential."));

  return output_credential_helper(io, *outputs, created->first, created->second, data.id_use_data,
                                  data.global_ctx, cmd.key_index, cmd.out, cmd.keys_out,
                                  cmd.account, cred_data, new_or_existing, x);
}

}  // namespace uc::cli
