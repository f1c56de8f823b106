// One handler per subcommand. Each runs its command to the end and returns success or the one
// failure that `report` prints.
#pragma once

#include <expected>

#include "commands.hpp"
#include "uc/crypto_common/error.hpp"

namespace uc::cli {

struct Io;

// Each takes its command's parsed options and the terminal and streams it talks through.
[[nodiscard]] std::expected<void, crypto_common::Error> handle_start_ip(const StartIp& cmd, Io& io);
[[nodiscard]] std::expected<void, crypto_common::Error> handle_start_ip_v1(const StartIpV1& cmd, Io& io);
[[nodiscard]] std::expected<void, crypto_common::Error> handle_create_credential(const CreateCredential& cmd,
                                                                      Io& io);
[[nodiscard]] std::expected<void, crypto_common::Error> handle_create_credential_v1(
    const CreateCredentialV1& cmd, Io& io);
[[nodiscard]] std::expected<void, crypto_common::Error> handle_recover_identity(const RecoverIdentity& cmd,
                                                                     Io& io);

}  // namespace uc::cli
