#include "handlers.hpp"

namespace uc::cli {

std::expected<void, uc::Error> handle_recover_identity(const RecoverIdentity&) {
  return std::unexpected(uc::Error{"The command recover-identity is not available in this build."});
}

}  // namespace uc::cli
