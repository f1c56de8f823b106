// The BIP-39 English word list as compiled into the program: the published file, one word a
// line, in list order.
#pragma once

#include <string_view>

namespace uc::client_server_helpers::detail {

[[nodiscard]] std::string_view bip39_english_text();

}  // namespace uc::client_server_helpers::detail
