// The subcommands of id_testkit. Each returns nothing on success or the failure to report,
// and writes its results to `out`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>

#include "uc/client_server_helpers/io.hpp"
#include "uc/crypto_common/error.hpp"

namespace uc::testkit_program {

struct PublicFiles {
  client_server_helpers::Path cryptographic_parameters;
  client_server_helpers::Path ip_info;
  client_server_helpers::Path ars;
};

struct GenesisOptions {
  client_server_helpers::Path out;
  std::uint32_t ars = 3;
  std::uint32_t ip_identity = 0;
  std::uint32_t max_attributes = 23;
  std::uint32_t generators = 256;
  std::optional<std::string> seed;  // reproducible output, for test files
};

using Result = std::expected<void, crypto_common::Error>;

[[nodiscard]] Result genesis(const GenesisOptions& o, std::ostream& out);
[[nodiscard]] Result verify_request(const PublicFiles& f, const client_server_helpers::Path& request, std::ostream& out);
[[nodiscard]] Result issue(const PublicFiles& f, const client_server_helpers::Path& request, const client_server_helpers::Path& attributes,
                           const client_server_helpers::Path& ip_secret, const client_server_helpers::Path& out_path, std::ostream& out);
[[nodiscard]] Result verify_credential(const PublicFiles& f, const client_server_helpers::Path& credential,
                                       const std::optional<std::string>& account, std::ostream& out);
// With `id_object`, the request must also be for that identity (the same idCredPub).
[[nodiscard]] Result verify_recovery(const PublicFiles& f, const client_server_helpers::Path& request, const std::optional<client_server_helpers::Path>& id_object,
                                     std::ostream& out);
[[nodiscard]] Result revoke(const PublicFiles& f, const client_server_helpers::Path& credential, const client_server_helpers::Path& ar_secrets,
                            std::ostream& out);
[[nodiscard]] Result trace(const PublicFiles& f, const client_server_helpers::Path& id_object, const client_server_helpers::Path& ar_secrets,
                           std::ostream& out);

}  // namespace uc::testkit_program
