#include "detail/json_record.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace uc::id::detail {

namespace json = crypto_common::json;

namespace {

// Only the canonical text is read (no sign, no space, no leading zero), so two keys of one
// object never name the same number.
template <class U>
Result<U> read_key(std::string_view text, std::string_view type_name) {
  U v{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v, 10);
  if (text.empty() || ec != std::errc{} || ptr != end || (text.size() > 1 && text[0] == '0')) {
    return std::unexpected(json::invalid_value(
        "invalid value: string " +
        Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace) +
        ", expected " + std::string(type_name) + " as decimal text"));
  }
  return v;
}

}  // namespace

Result<std::uint8_t> read_u8_key(std::string_view text) {
  return read_key<std::uint8_t>(text, "u8");
}
Result<std::uint32_t> read_u32_key(std::string_view text) {
  return read_key<std::uint32_t>(text, "u32");
}

}  // namespace uc::id::detail
