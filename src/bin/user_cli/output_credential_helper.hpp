// The end of both credential commands: the account-key file (plain or encrypted) and the
// credential file, written together, with the messages that say where they went.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "command_steps.hpp"
#include "uc/account_address/account_address.hpp"
#include "uc/crypto_common/error.hpp"
#include "uc/id/account_holder.hpp"
#include "uc/id/types.hpp"

namespace uc::cli {

// The two outputs, checked by the handler before its first prompt: --keys-out (private) and
// --credential-out.
[[nodiscard]] std::vector<client_server_helpers::OutputSpec> credential_outputs(const std::string& credential_out,
                                                         const std::string& keys_out);

// Asks the key file's password, then writes both files of `outputs` together.
[[nodiscard]] std::expected<void, crypto_common::Error> output_credential_helper(
    Io& io, client_server_helpers::OutputSet& outputs, const id::CredentialDeploymentInfo& cdi, const id::CommitmentsRandomness& randomness,
    const id::IdObjectUseData& use_data, const id::GlobalContext& global,
    std::optional<std::uint8_t> key_index, const std::string& credential_out,
    const std::string& keys_out, const std::optional<account_address::AccountAddress>& account,
    const id::CredentialData& cred_data, const id::CredentialType& new_or_existing,
    std::uint8_t x);

}  // namespace uc::cli
