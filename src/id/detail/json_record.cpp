#include "detail/json_record.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace uc::id::detail {

JsonError invalid_length(std::size_t found, std::string_view expected) {
  return json::invalid_value("invalid length " + std::to_string(found) + ", expected " +
                             std::string(expected));
}

std::optional<JsonError> read_record(const Json& j, std::string_view name,
                                     std::span<const std::string_view> keys,
                                     const FieldDecoder& decode) {
  const std::string expected = "struct " + std::string(name);
  if (j.is_object()) {
    std::vector<bool> seen(keys.size(), false);
    for (auto it = j.begin(); it != j.end(); ++it) {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != it.key()) continue;
        if (auto e = decode(i, it.value())) return json::in_field(std::move(*e), keys[i]);
        seen[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (!seen[i]) return json::missing_field(keys[i]);
    return std::nullopt;
  }
  if (j.is_array()) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i >= j.size())
        return invalid_length(j.size(), expected + " with " + std::to_string(keys.size()) +
                                            (keys.size() == 1 ? " element" : " elements"));
      if (auto e = decode(i, j[i])) return json::in_index(std::move(*e), i);
    }
    if (j.size() > keys.size()) return invalid_length(j.size(), "fewer elements in array");
    return std::nullopt;
  }
  return json::invalid_type(j, expected);
}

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
