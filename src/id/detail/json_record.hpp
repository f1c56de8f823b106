// Reading and writing helpers shared by the record codecs of this module: a record given as an
// object or as an array of its field values, maps keyed by text, and sequences.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uc/crypto_common/json.hpp"

namespace uc::id::detail {

using json::Json;
using json::JsonError;
using json::OrderedJson;
using json::Result;

using json::FieldDecoder;
using json::invalid_length;
using json::read_record;

template <class T>
[[nodiscard]] std::optional<JsonError> store(T& dst, Result<T>&& r) {
  if (!r) return std::move(r.error());
  dst = std::move(*r);
  return std::nullopt;
}

template <class T>
[[nodiscard]] std::optional<JsonError> store(std::optional<T>& dst, Result<T>&& r) {
  if (!r) return std::move(r.error());
  dst.emplace(std::move(*r));
  return std::nullopt;
}

// A JSON object read as a map. Keys are decoded from their text; a later key that decodes to
// the same value as an earlier one replaces it (the object's own order decides), which is how
// "dob" and "UNNAMED#3" end up as one entry.
template <class K, class V, class KeyDecode, class ValueDecode>
[[nodiscard]] Result<std::map<K, V>> read_map(const Json& j, KeyDecode&& decode_key,
                                              ValueDecode&& decode_value) {
  if (!j.is_object()) return std::unexpected(json::invalid_type(j, "a map"));
  std::map<K, V> out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    Result<K> k = decode_key(std::string_view(it.key()));
    if (!k) return std::unexpected(json::in_field(std::move(k.error()), it.key()));
    Result<V> v = decode_value(it.value());
    if (!v) return std::unexpected(json::in_field(std::move(v.error()), it.key()));
    out.insert_or_assign(std::move(*k), std::move(*v));
  }
  return out;
}

template <class T, class Decode>
[[nodiscard]] Result<std::vector<T>> read_vector(const Json& j, Decode&& decode) {
  if (!j.is_array()) return std::unexpected(json::invalid_type(j, "a sequence"));
  std::vector<T> out;
  out.reserve(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    Result<T> v = decode(j[i]);
    if (!v) return std::unexpected(json::in_index(std::move(v.error()), i));
    out.push_back(std::move(*v));
  }
  return out;
}

// A decimal u8 or u32 written as the text of an object key.
[[nodiscard]] Result<std::uint8_t> read_u8_key(std::string_view text);
[[nodiscard]] Result<std::uint32_t> read_u32_key(std::string_view text);

// The decoder of a hex field, as a callable for read_field/read_map/read_vector.
template <class T>
inline constexpr auto hex = [](const Json& v) { return json::base16_decode<T>(v); };
// The same for a secret value: the decoded bytes are wiped on every path.
template <class T>
inline constexpr auto hex_secret = [](const Json& v) { return json::base16_decode_secret<T>(v); };

}  // namespace uc::id::detail

// Binary decoders: `auto var = uc::deserial<T>(in)`, returning its error from the enclosing
// function on failure.
#define UC_ID_READ(var, T, in)                  \
  auto var = ::uc::deserial<T>(in);             \
  if (!(var)) return std::unexpected(std::move((var).error()))
