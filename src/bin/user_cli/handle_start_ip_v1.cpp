#include "handlers.hpp"

namespace uc::cli {

std::expected<void, uc::Error> handle_start_ip_v1(const StartIpV1&) {
  return std::unexpected(uc::Error{"The command generate-request-v1 is not available in this build."});
}

}  // namespace uc::cli
