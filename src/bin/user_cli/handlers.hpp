// One handler per subcommand. Each runs its command to the end and returns success or the one
// failure that `report` prints.
#pragma once

#include <expected>

#include "commands.hpp"
#include "uc/crypto_common/error.hpp"

namespace uc::cli {

[[nodiscard]] std::expected<void, uc::Error> handle_start_ip(const StartIp& cmd);
[[nodiscard]] std::expected<void, uc::Error> handle_start_ip_v1(const StartIpV1& cmd);
[[nodiscard]] std::expected<void, uc::Error> handle_create_credential(const CreateCredential& cmd);
[[nodiscard]] std::expected<void, uc::Error> handle_create_credential_v1(
    const CreateCredentialV1& cmd);
[[nodiscard]] std::expected<void, uc::Error> handle_recover_identity(const RecoverIdentity& cmd);

}  // namespace uc::cli
