#include "handlers.hpp"

namespace uc::cli {

std::expected<void, uc::Error> handle_create_credential(const CreateCredential&) {
  return std::unexpected(uc::Error{"The command create-credential is not available in this build."});
}

}  // namespace uc::cli
