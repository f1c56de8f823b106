// JSON reading and writing shared by every record: hex fields, versioned wrappers, the
// reader's error texts ("missing field `x`", "invalid type: ..., expected ...") and the path
// of the field in which an error happened, so a user can find the bad value.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/secret.hpp"
#include "uc/crypto_common/serialize.hpp"

namespace uc::crypto_common::json {

// Generic tree: objects keep their keys sorted (credential and account-key files).
using Json = nlohmann::json;
// Objects keep insertion order: records written in declaration order.
using OrderedJson = nlohmann::ordered_json;

// A reading error and the dotted path of the field where it happened ("ipInfo.ipVerifyKey",
// "arsInfos.1.arPublicKey"); the path is empty at the top of a record.
struct JsonError {
  std::string message;
  std::string path;
  bool operator==(const JsonError&) const = default;
};

template <class T>
using Result = std::expected<T, JsonError>;

// `message` alone when the path is empty, otherwise message + " at `" + path + "`".
[[nodiscard]] std::string describe(const JsonError& e);
[[nodiscard]] inline Error to_error(const JsonError& e) { return Error{describe(e)}; }
// The error as it may be reported about private content (decrypted text, private data): the
// path of the field and the kind of fault, never a value read from the text. The three
// messages that quote what was read lose the quote: "invalid type: string, expected a map",
// "invalid value, expected u8", "Invalid character at position 3"; the readers' other
// messages quote nothing of the value and are kept.
[[nodiscard]] Error to_error_without_content(const JsonError& e);

// Prefixes `key` to the error's path (the error happened inside that field).
[[nodiscard]] JsonError in_field(JsonError e, std::string_view key);
[[nodiscard]] JsonError in_index(JsonError e, std::size_t index);

[[nodiscard]] JsonError missing_field(std::string_view key);    // "missing field `key`"
[[nodiscard]] JsonError duplicate_field(std::string_view key);  // "duplicate field `key`"
// "invalid type: <what was found>, expected <expected>", the found value described as
// `string "abc"`, `integer `5``, `floating point `1.5``, `boolean `true``, `null`, `map`,
// `sequence`.
[[nodiscard]] JsonError invalid_type(const Json& found, std::string_view expected);
[[nodiscard]] JsonError invalid_value(std::string message);

// No file of the identity layer nests deeper than a dozen levels; a deeper text is refused
// before it is parsed, so no reader, copy or writer of the tree can recurse without bound.
inline constexpr std::size_t max_nesting_depth = 64;

// "JSON nested deeper than 64 levels at line L column C" (the position of the first bracket
// beyond the limit).
[[nodiscard]] std::optional<std::string> check_nesting(std::string_view text);

// Parses a whole text. Syntax errors read "<reason> at line L column C"; a text nested deeper
// than max_nesting_depth fails with the error of check_nesting.
[[nodiscard]] std::expected<Json, Error> parse(std::string_view text);
// Parses a whole text, rejecting an object that repeats a key ("duplicate field `x`"): the
// reading path of the private data.
[[nodiscard]] std::expected<Json, Error> parse_strict(std::string_view text);

// Indented with two spaces, one member per line, a space after each colon, no trailing
// newline; non-ASCII text is written as UTF-8.
[[nodiscard]] std::string to_pretty(const Json& v);
[[nodiscard]] std::string to_pretty(const OrderedJson& v);
// Compact: no spaces, no newline.
[[nodiscard]] std::string to_compact(const Json& v);
[[nodiscard]] std::string to_compact(const OrderedJson& v);

// ---------------------------------------------------------------------------------------------
// Hex.

[[nodiscard]] std::string hex_encode(std::span<const std::uint8_t> bytes);
// "Odd number of digits", or "Invalid character 'c' at position i".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> hex_decode(std::string_view s);
// Decodes into `out`, which holds exactly s.size() / 2 bytes (when the count of digits is
// even). On an error `out` is wiped, so no decoded byte survives a failure; the message is
// the one of hex_decode.
[[nodiscard]] std::optional<std::string> hex_decode_into(std::string_view s,
                                                         std::span<std::uint8_t> out);
// hex_decode for the text of a secret: the bytes live only in a wiping holder.
[[nodiscard]] std::expected<SecretBuffer, std::string> hex_decode_secret(std::string_view s);

// The lower-case hex of the value's binary encoding.
template <class T>
[[nodiscard]] std::string base16_encode(const T& v) {
  return hex_encode(to_bytes(v));
}

// The hex of a length-prefixed sub-record without its 4-byte length.
template <class T>
[[nodiscard]] std::string base16_ignore_length_encode(const T& v) {
  ByteBuffer b;
  serial_length_prefixed(b, v);
  auto bytes = std::move(b).result();
  return hex_encode(std::span<const std::uint8_t>(bytes).subspan(4));
}

inline constexpr std::string_view base16_expectation = "A base 16 string.";

// Reads a hex string (type error naming "A base 16 string." otherwise) and decodes the value
// from its bytes; bytes after the value are ignored.
template <class T>
[[nodiscard]] Result<T> base16_decode(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, base16_expectation));
  auto bytes = hex_decode(v.get_ref<const std::string&>());
  if (!bytes) return std::unexpected(JsonError{std::move(bytes.error()), {}});
  auto value = from_bytes<T>(*bytes);
  if (!value) return std::unexpected(JsonError{std::move(value.error().message), {}});
  return std::move(*value);
}

// base16_decode for secret values (scalars of the private data, secret keys): the decoded
// bytes are held in a wiping holder and cleared on every path, success or failure. The
// value type wipes its own decoding buffers.
template <class T>
[[nodiscard]] Result<T> base16_decode_secret(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, base16_expectation));
  auto bytes = hex_decode_secret(v.get_ref<const std::string&>());
  if (!bytes) return std::unexpected(JsonError{std::move(bytes.error()), {}});
  auto value = from_bytes<T>(bytes->expose());
  if (!value) return std::unexpected(JsonError{std::move(value.error().message), {}});
  return std::move(*value);
}

// ---------------------------------------------------------------------------------------------
// Fields and primitive values.

// The value of `key` in the object `obj` ("invalid type: ..., expected <what>" when `obj` is
// not an object, "missing field `key`" when absent).
[[nodiscard]] Result<const Json*> field(const Json& obj, std::string_view key,
                                        std::string_view what = "a map");

// Reads field `key` with `decode` (a callable taking const Json& and returning Result<T>),
// putting the key on the path of any error.
template <class F>
[[nodiscard]] auto read_field(const Json& obj, std::string_view key, F&& decode)
    -> decltype(decode(obj)) {
  auto f = field(obj, key);
  if (!f) return std::unexpected(std::move(f.error()));
  auto r = decode(**f);
  if (!r) return std::unexpected(in_field(std::move(r.error()), key));
  return r;
}

// "invalid length <found>, expected <expected>".
[[nodiscard]] JsonError invalid_length(std::size_t found, std::string_view expected);

// Decodes the value of the field at `index` of a record's key table into the record being
// built; nothing on success.
using FieldDecoder = std::function<std::optional<JsonError>(std::size_t index, const Json& value)>;

// A record is an object whose keys may come in any order (unknown keys skipped, values decoded
// in the object's order, then the first missing key in table order named), or an array of
// exactly its field values in table order. `name` appears in type and length errors
// ("struct EncryptedData").
[[nodiscard]] std::optional<JsonError> read_record(const Json& j, std::string_view name,
                                                   std::span<const std::string_view> keys,
                                                   const FieldDecoder& decode);

[[nodiscard]] Result<std::uint8_t> read_u8(const Json& v);
[[nodiscard]] Result<std::uint16_t> read_u16(const Json& v);
[[nodiscard]] Result<std::uint32_t> read_u32(const Json& v);
[[nodiscard]] Result<std::uint64_t> read_u64(const Json& v);
[[nodiscard]] Result<bool> read_bool(const Json& v);
[[nodiscard]] Result<std::string> read_string(const Json& v);

// ---------------------------------------------------------------------------------------------
// Records declared once. A record lists its fields in one table, in the order they are
// written: each field is its key, the member it fills and the codec of its value. Reading and
// writing both go through the table, so the keys accepted, the keys written and their order
// come from one place, and no value is matched to its member by a position in a separate list
// of keys.

// How one value is read and written: `read(const Json&) -> Result<T>`, and `write(const T&)`
// (or `write(T&&)`, when the record is written by moving) returning what a JSON value can be
// assigned from.
template <class Read, class Write>
struct Codec {
  Read read;
  Write write;
};

// `get` reaches the member from the record: a member pointer, or a projection (see
// nested_fields).
template <class Get, class C>
struct Field {
  std::string_view key;
  Get get;
  C codec;
};

template <class Get, class C>
[[nodiscard]] constexpr Field<Get, C> field(std::string_view key, Get get, C codec) {
  return {key, get, codec};
}

template <class... Fs>
[[nodiscard]] constexpr std::tuple<Fs...> fields(Fs... fs) {
  return {fs...};
}

// The fields of the member `outer`, as fields of the enclosing record: a record that holds
// another record's fields at its own level of the object.
template <class Outer, class... Fs>
[[nodiscard]] constexpr auto nested_fields(Outer outer, const std::tuple<Fs...>& inner) {
  return std::apply(
      [outer](const auto&... f) {
        return std::tuple{json::field(
            f.key, [outer, g = f.get](auto& r) -> auto& { return std::invoke(g, std::invoke(outer, r)); },
            f.codec)...};
      },
      inner);
}

namespace detail {

template <class R, class F>
using member_t = std::remove_cvref_t<std::invoke_result_t<const decltype(F::get)&, R&>>;

template <class T, class U>
[[nodiscard]] std::optional<JsonError> put(T& dst, Result<U>&& r) {
  if (!r) return std::move(r.error());
  dst = std::move(*r);
  return std::nullopt;
}

template <class T, class U>
[[nodiscard]] std::optional<JsonError> put(std::optional<T>& dst, Result<U>&& r) {
  if (!r) return std::move(r.error());
  dst.emplace(std::move(*r));
  return std::nullopt;
}

// Calls `fn(std::integral_constant<std::size_t, I>)` for the I equal to `i`.
template <std::size_t N, class Fn>
[[nodiscard]] std::optional<JsonError> at_index(std::size_t i, Fn&& fn) {
  std::optional<JsonError> r;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((i == I && (r = fn(std::integral_constant<std::size_t, I>{}), true)) || ...);
  }(std::make_index_sequence<N>{});
  return r;
}

template <class... Fs>
[[nodiscard]] std::array<std::string_view, sizeof...(Fs)> keys_of(const std::tuple<Fs...>& table) {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(Fs)>{f.key...}; },
                    table);
}

}  // namespace detail

// Reads the record `R` by the rules of read_record with the table's keys. A record that cannot
// be built empty (it holds a secret, or an identity with no default) is built from its values
// once all are read: its table then lists every member, in declaration order, by member
// pointer.
template <class R, class... Fs>
[[nodiscard]] Result<R> read_fields(const Json& j, std::string_view name, const std::tuple<Fs...>& table) {
  constexpr std::size_t n = sizeof...(Fs);
  const auto keys = detail::keys_of(table);
  if constexpr (std::is_default_constructible_v<R>) {
    R out;
    auto err = read_record(j, name, keys, [&](std::size_t i, const Json& v) {
      return detail::at_index<n>(i, [&](auto index) -> std::optional<JsonError> {
        const auto& f = std::get<index()>(table);
        return detail::put(std::invoke(f.get, out), f.codec.read(v));
      });
    });
    if (err) return std::unexpected(std::move(*err));
    return out;
  } else {
    std::tuple<std::optional<detail::member_t<R, Fs>>...> slots;
    auto err = read_record(j, name, keys, [&](std::size_t i, const Json& v) {
      return detail::at_index<n>(i, [&](auto index) -> std::optional<JsonError> {
        return detail::put(std::get<index()>(slots), std::get<index()>(table).codec.read(v));
      });
    });
    if (err) return std::unexpected(std::move(*err));
    // read_record names the first missing key, so on success every slot holds its value.
    return std::apply([](auto&... s) { return R{std::move(*s)...}; }, slots);
  }
}

// Writes the record as an object of `J` (OrderedJson: the table's order; Json: sorted), each
// field by its codec. A record passed as an rvalue gives each member to its codec by moving.
template <class J, class R, class... Fs>
[[nodiscard]] J write_fields(R&& v, const std::tuple<Fs...>& table) {
  J j = J::object();
  std::apply(
      [&](const auto&... f) {
        const auto one = [&](const auto& field) {
          if constexpr (std::is_rvalue_reference_v<R&&> && !std::is_const_v<std::remove_reference_t<R>>)
            j[std::string(field.key)] = field.codec.write(std::move(std::invoke(field.get, v)));
          else
            j[std::string(field.key)] = field.codec.write(std::invoke(field.get, std::as_const(v)));
        };
        (one(f), ...);
      },
      table);
  return j;
}

// Codecs of the common values.
inline constexpr Codec string_codec{[](const Json& v) { return read_string(v); },
                                    [](const std::string& s) { return s; }};
inline constexpr Codec u8_codec{[](const Json& v) { return read_u8(v); }, [](std::uint8_t x) { return x; }};
inline constexpr Codec u32_codec{[](const Json& v) { return read_u32(v); }, [](std::uint32_t x) { return x; }};
inline constexpr Codec u64_codec{[](const Json& v) { return read_u64(v); }, [](std::uint64_t x) { return x; }};
// A record as a field: its static from_json and the to_json found beside its type.
template <class T>
inline constexpr Codec record_codec{[](const Json& v) { return T::from_json(v); },
                                    [](const T& v) { return to_json(v); }};
// A hex field, and a hex field holding a secret (decoded through a wiping holder).
template <class T>
inline constexpr Codec hex_codec{[](const Json& v) { return base16_decode<T>(v); },
                                 [](const T& v) { return base16_encode(v); }};
template <class T>
inline constexpr Codec hex_secret_codec{[](const Json& v) { return base16_decode_secret<T>(v); },
                                        [](const T& v) { return base16_encode(v); }};

// ---------------------------------------------------------------------------------------------
// Versioned values: {"v": <u32>, "value": <payload>}; "v" is written first, either order read,
// other keys ignored.

struct Version {
  std::uint32_t value = 0;
  bool operator==(const Version&) const = default;
  [[nodiscard]] std::string to_string() const { return std::to_string(value); }
};

template <class T>
struct Versioned {
  Version version;
  T value;
};

[[nodiscard]] OrderedJson versioned_to_json(Version v, OrderedJson value);
[[nodiscard]] Json versioned_to_json(Version v, Json value);
// The version and the payload still as generic JSON, so the caller checks the version before
// decoding the payload.
[[nodiscard]] Result<Versioned<Json>> read_versioned(const Json& v);

}  // namespace uc::crypto_common::json
