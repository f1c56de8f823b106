#include "handlers.hpp"

namespace uc::cli {

std::expected<void, uc::Error> handle_create_credential_v1(const CreateCredentialV1&) {
  return std::unexpected(uc::Error{"The command create-credential-v1 is not available in this build."});
}

}  // namespace uc::cli
