#include "handlers.hpp"

namespace uc::cli {

std::expected<void, uc::Error> handle_start_ip(const StartIp&) {
  return std::unexpected(uc::Error{"The command generate-request is not available in this build."});
}

}  // namespace uc::cli
