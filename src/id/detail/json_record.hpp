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

#include "uc/crypto_common/account_keys.hpp"
#include "uc/crypto_common/json.hpp"

namespace uc::id {

// The JSON vocabulary that every record codec of this module speaks.
using crypto_common::json::Json;
using crypto_common::json::JsonError;
using crypto_common::json::OrderedJson;
using crypto_common::json::Result;

}  // namespace uc::id

namespace uc::id::detail {

using crypto_common::json::FieldDecoder;
using crypto_common::json::invalid_length;
using crypto_common::json::read_record;

// A JSON object read as a map. Keys are decoded from their text; a later key that decodes to
// the same value as an earlier one replaces it (the object's own order decides), which is how
// "dob" and "UNNAMED#3" end up as one entry.
template <class K, class V, class KeyDecode, class ValueDecode>
[[nodiscard]] Result<std::map<K, V>> read_map(const Json& j, KeyDecode&& decode_key,
                                              ValueDecode&& decode_value) {
  if (!j.is_object()) return std::unexpected(crypto_common::json::invalid_type(j, "a map"));
  std::map<K, V> out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    Result<K> k = decode_key(std::string_view(it.key()));
    if (!k) return std::unexpected(crypto_common::json::in_field(std::move(k.error()), it.key()));
    Result<V> v = decode_value(it.value());
    if (!v) return std::unexpected(crypto_common::json::in_field(std::move(v.error()), it.key()));
    out.insert_or_assign(std::move(*k), std::move(*v));
  }
  return out;
}

template <class T, class Decode>
[[nodiscard]] Result<std::vector<T>> read_vector(const Json& j, Decode&& decode) {
  if (!j.is_array()) return std::unexpected(crypto_common::json::invalid_type(j, "a sequence"));
  std::vector<T> out;
  out.reserve(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    Result<T> v = decode(j[i]);
    if (!v) return std::unexpected(crypto_common::json::in_index(std::move(v.error()), i));
    out.push_back(std::move(*v));
  }
  return out;
}

// A decimal u8 or u32 written as the text of an object key.
[[nodiscard]] Result<std::uint8_t> read_u8_key(std::string_view text);
[[nodiscard]] Result<std::uint32_t> read_u32_key(std::string_view text);

using crypto_common::json::Codec;
using crypto_common::json::field;
using crypto_common::json::fields;
using crypto_common::json::hex_codec;
using crypto_common::json::hex_secret_codec;
using crypto_common::json::nested_fields;
using crypto_common::json::read_fields;
using crypto_common::json::record_codec;
using crypto_common::json::string_codec;
using crypto_common::json::u32_codec;
using crypto_common::json::u64_codec;
using crypto_common::json::u8_codec;
using crypto_common::json::write_fields;

// The account keys of a credential, which write themselves.
inline constexpr Codec public_keys_codec{[](const Json& v) { return crypto_common::CredentialPublicKeys::from_json(v); },
                                         [](const crypto_common::CredentialPublicKeys& k) { return k.to_json(); }};

// A map written as an object keyed by the keys' text: in the map's order as an OrderedJson, by
// the text as a Json (sorted) tree; read with read_map.
template <class K, class V, class J = OrderedJson, class KeyRead, class C>
[[nodiscard]] constexpr auto map_codec(KeyRead read_key, C value) {
  return Codec{[=](const Json& j) { return read_map<K, V>(j, read_key, value.read); },
               [=](const std::map<K, V>& m) {
                 J j = J::object();
                 for (const auto& [k, v] : m) j[k.to_string()] = value.write(v);
                 return j;
               }};
}

// A vector written as an array; read with read_vector.
template <class T, class J = OrderedJson, class C>
[[nodiscard]] constexpr auto vector_codec(C value) {
  return Codec{[=](const Json& j) { return read_vector<T>(j, value.read); },
               [=](const std::vector<T>& xs) {
                 J j = J::array();
                 for (const auto& x : xs) j.push_back(value.write(x));
                 return j;
               }};
}

}  // namespace uc::id::detail

// Binary decoders: `auto var = crypto_common::deserial<T>(in)`, returning its error from the enclosing
// function on failure.
#define UC_ID_READ(var, T, in)                  \
  auto var = ::uc::crypto_common::deserial<T>(in);             \
  if (!(var)) return std::unexpected(std::move((var).error()))

// The JSON reader and writer of a record that is its table and nothing more; the record's
// type name is the name in its reading errors ("struct IpInfo").
#define UC_ID_JSON_BY_FIELDS(T, J, table)                                      \
  ::uc::crypto_common::json::Result<T> T::from_json(const ::uc::crypto_common::json::Json& j) {              \
    return ::uc::crypto_common::json::read_fields<T>(j, #T, table);                           \
  }                                                                            \
  J to_json(const T& v) { return ::uc::crypto_common::json::write_fields<J>(v, table); }
