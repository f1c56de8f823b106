#include "uc/crypto_common/json.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <set>

namespace uc::crypto_common::json {

namespace {

// The display of a character as it appears in error texts: quoted, with the usual escapes
// for quotes, backslashes and control characters. A byte of a multi-byte character is shown
// as the Latin-1 character of that byte.
std::string quote_char(unsigned char c) {
  std::string out = "'";
  switch (c) {
    case '\'': out += "\\'"; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\0': out += "\\0"; break;
    default:
      if (c < 0x20 || c == 0x7f) {
        static constexpr char digits[] = "0123456789abcdef";
        out += "\\u{";
        if (c >= 0x10) out += digits[c >> 4];
        out += digits[c & 0xf];
        out += '}';
      } else if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        // U+0080..U+00FF in UTF-8.
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
      }
  }
  out += '\'';
  return out;
}

std::string describe_found(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: {
      std::string s = v.dump();
      // Keep a visible decimal point so 2.0 does not read like the integer 2.
      if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
      return "floating point `" + s + "`";
    }
    case Json::value_t::string:
      return "string " + v.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "unknown value";
}

// 1-based line and column of the byte at zero-based `index` (clamped to the text).
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t index) {
  index = std::min(index, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, index - line_start + 1};
}

std::string at_position(std::string_view text, std::size_t index) {
  auto [line, column] = line_column(text, index);
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// A pointer iterator that remembers how far the parser has read, so errors found in a
// callback (a repeated key) can name their position.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* p, const char* begin, std::size_t* consumed)
      : p_(p), begin_(begin), consumed_(consumed) {}

  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    if (consumed_ != nullptr) *consumed_ = static_cast<std::size_t>(p_ - begin_);
    return *this;
  }
  CountingIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }

 private:
  const char* p_ = nullptr;
  const char* begin_ = nullptr;
  std::size_t* consumed_ = nullptr;
};

// The reason of a syntax error, in our own words: the parser's exception gives its kind (its
// id) and the position of the byte it stopped at, and the text says what stands there. Only
// structural characters are quoted back; any other byte may be a piece of a private file.
std::string syntax_reason(std::string_view text, std::size_t index, bool value_complete) {
  if (index >= text.size()) return "syntax error: unexpected end of input";
  if (value_complete) return "syntax error: unexpected text after the value";
  // The parser judges a token once it has read all of it, so the byte is the token's last.
  const auto c = static_cast<unsigned char>(text[index]);
  switch (c) {
    case '[': case ']': case '{': case '}': case ':': case ',':
      return std::string("syntax error: unexpected '") + static_cast<char>(c) + "'";
    case '"': return "syntax error: unexpected string";
    default: break;
  }
  // Bytes that may stand in no JSON text: controls (also inside strings, where they must be
  // escaped) and bytes that do not continue a well-formed UTF-8 character.
  if (c < 0x20 || c == 0x7f || c >= 0x80) return "syntax error: invalid character";
  return "syntax error: unexpected character";
}

// The first byte of the number that ends just before `end`.
std::size_t number_start(std::string_view text, std::size_t end) {
  end = std::min(end, text.size());
  while (end > 0) {
    const char c = text[end - 1];
    if ((c < '0' || c > '9') && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E') break;
    --end;
  }
  return end;
}

std::expected<Json, Error> parse_impl(std::string_view text, bool reject_duplicates) {
  if (auto deep = check_nesting(text)) return std::unexpected(Error{std::move(*deep)});
  std::size_t consumed = 0;
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> duplicate;  // the first repeated key, with its position
  bool value_complete = false;           // the whole value has been read; only space may follow
  Json::parser_callback_t cb = [&](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        if (reject_duplicates) open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        value_complete = depth == 0;
        break;
      case Json::parse_event_t::array_end:
      case Json::parse_event_t::value: value_complete = depth == 0; break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && parsed.is_string()) {
          const auto& k = parsed.get_ref<const std::string&>();
          if (!open_objects.back().insert(k).second && !duplicate) {
            // The parser has just read the key's closing quote.
            duplicate = describe(duplicate_field(k)) + at_position(text, consumed == 0 ? 0 : consumed - 1);
          }
        }
        break;
      default: break;
    }
    return true;
  };
  const char* b = text.data();
  try {
    Json v = Json::parse(CountingIterator(b, b, &consumed), CountingIterator(b + text.size(), b, nullptr), cb,
                         /*allow_exceptions=*/true, /*ignore_comments=*/false);
    if (duplicate) return std::unexpected(Error{*duplicate});
    return v;
  } catch (const Json::parse_error& e) {
    // `byte` counts the bytes read, the offending one included; past the end of the text when
    // the text ran out.
    const std::size_t index = e.byte == 0 ? 0 : e.byte - 1;
    const std::string reason = e.id == 101 ? syntax_reason(text, index, value_complete) : "syntax error";
    return std::unexpected(Error{reason + at_position(text, index)});
  } catch (const Json::out_of_range& e) {
    // 406: a number beyond the range of a double. The parser has read one byte past it.
    if (e.id == 406) {
      const std::size_t end = consumed == 0 ? 0 : consumed - 1;
      return std::unexpected(Error{"number out of range" + at_position(text, number_start(text, end))});
    }
    return std::unexpected(Error{"syntax error" + at_position(text, consumed)});
  } catch (const Json::exception&) {
    return std::unexpected(Error{"syntax error" + at_position(text, consumed)});
  }
}

template <std::unsigned_integral U>
Result<U> read_unsigned(const Json& v, std::string_view name) {
  std::string expected(name);
  if (v.is_number_unsigned()) {
    auto x = v.get<std::uint64_t>();
    if (x > std::numeric_limits<U>::max())
      return std::unexpected(
          invalid_value("invalid value: integer `" + std::to_string(x) + "`, expected " + expected));
    return static_cast<U>(x);
  }
  if (v.is_number_integer()) {
    auto x = v.get<std::int64_t>();
    if (x < 0)
      return std::unexpected(
          invalid_value("invalid value: integer `" + std::to_string(x) + "`, expected " + expected));
    if (static_cast<std::uint64_t>(x) > std::numeric_limits<U>::max())
      return std::unexpected(
          invalid_value("invalid value: integer `" + std::to_string(x) + "`, expected " + expected));
    return static_cast<U>(x);
  }
  return std::unexpected(invalid_type(v, expected));
}

}  // namespace

std::string describe(const JsonError& e) {
  if (e.path.empty()) return e.message;
  return e.message + " at `" + e.path + "`";
}

Error to_error_without_content(const JsonError& e) {
  static constexpr std::string_view type_prefix = "invalid type: ";
  static constexpr std::string_view value_prefix = "invalid value: ";
  static constexpr std::string_view character_prefix = "Invalid character ";
  static constexpr std::string_view expected_infix = ", expected ";
  static constexpr std::string_view position_infix = " at position ";
  const std::string_view m = e.message;
  // The expectation is the reader's own text and the last part of the message; what was
  // found comes before it and may hold ", expected " itself.
  const auto expectation = [&]() -> std::string {
    auto at = m.rfind(expected_infix);
    return at == std::string_view::npos ? std::string() : std::string(m.substr(at));
  };
  std::string message = e.message;
  if (m.starts_with(type_prefix)) {
    // The kind of value found is its first word ("floating point" takes two).
    static constexpr std::string_view kinds[] = {"floating point", "string", "integer", "boolean",
                                                 "null",           "sequence", "map", "byte array"};
    const std::string_view found = m.substr(type_prefix.size());
    std::string_view kind = "value";
    for (std::string_view k : kinds)
      if (found.starts_with(k)) {
        kind = k;
        break;
      }
    message = "invalid type: " + std::string(kind) + expectation();
  } else if (m.starts_with(value_prefix)) {
    message = "invalid value" + expectation();
  } else if (m.starts_with(character_prefix)) {
    // A hex digit that is not one, shown quoted: the position alone is kept.
    auto at = m.rfind(position_infix);
    message = "Invalid character" +
              (at == std::string_view::npos ? std::string() : std::string(m.substr(at)));
  }
  return Error{describe(JsonError{std::move(message), e.path})};
}

JsonError in_field(JsonError e, std::string_view key) {
  e.path = e.path.empty() ? std::string(key) : std::string(key) + "." + e.path;
  return e;
}

JsonError in_index(JsonError e, std::size_t index) { return in_field(std::move(e), std::to_string(index)); }

JsonError missing_field(std::string_view key) {
  return JsonError{"missing field `" + std::string(key) + "`", {}};
}

JsonError duplicate_field(std::string_view key) {
  return JsonError{"duplicate field `" + std::string(key) + "`", {}};
}

JsonError invalid_type(const Json& found, std::string_view expected) {
  return JsonError{"invalid type: " + describe_found(found) + ", expected " + std::string(expected), {}};
}

JsonError invalid_value(std::string message) { return JsonError{std::move(message), {}}; }

std::optional<std::string> check_nesting(std::string_view text) {
  // Brackets inside strings do not count; an escaped quote does not end a string. Text that
  // is not JSON is left to the parser, which reports it.
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max_nesting_depth)
          return "JSON nested deeper than " + std::to_string(max_nesting_depth) + " levels" +
                 at_position(text, i);
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return std::nullopt;
}

std::expected<Json, Error> parse(std::string_view text) { return parse_impl(text, false); }

std::expected<Json, Error> parse_strict(std::string_view text) { return parse_impl(text, true); }

std::string to_pretty(const Json& v) { return v.dump(2, ' ', false, Json::error_handler_t::replace); }
std::string to_pretty(const OrderedJson& v) {
  return v.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}
std::string to_compact(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string to_compact(const OrderedJson& v) {
  return v.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

namespace {
// Hex digits are formed and read by arithmetic on masks, with no table and no branch on the
// value: the same code writes and reads the hex of secrets (keys, randomness, id-use data).
// All ones when lo <= x <= hi, else zero.
constexpr int in_range_mask(int x, int lo, int hi) { return ~(((x - lo) | (hi - x)) >> 31); }
constexpr char hex_digit(unsigned n) {
  const int v = static_cast<int>(n);
  return static_cast<char>(v + '0' + (in_range_mask(v, 10, 15) & ('a' - '0' - 10)));
}
}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += hex_digit(b >> 4);
    out += hex_digit(b & 0xfU);
  }
  return out;
}

std::optional<std::string> hex_decode_into(std::string_view s, std::span<std::uint8_t> out) {
  if (s.size() % 2 != 0) return std::string("Odd number of digits");
  invariant(out.size() == s.size() / 2, "hex_decode_into: the output holds one byte per digit pair");
  // Every digit is read the same way; only whether one is not a digit (and where the first
  // such is) is looked at, after the loop: that outcome is told to the user anyway.
  int invalid = 0;
  std::size_t first_invalid = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int c = static_cast<unsigned char>(s[i]);
    const int digit = in_range_mask(c, '0', '9');
    const int lower = in_range_mask(c, 'a', 'f');
    const int upper = in_range_mask(c, 'A', 'F');
    const int v = (digit & (c - '0')) | (lower & (c - 'a' + 10)) | (upper & (c - 'A' + 10));
    const int bad = ~(digit | lower | upper);
    const int first = bad & ~invalid;
    first_invalid = (first_invalid & ~static_cast<std::size_t>(static_cast<std::ptrdiff_t>(first))) |
                    (i & static_cast<std::size_t>(static_cast<std::ptrdiff_t>(first)));
    invalid |= bad;
    std::uint8_t& b = out[i / 2];
    const int shift = (i % 2 == 0) ? 4 : 0;  // the position, not the value, picks the half
    b = static_cast<std::uint8_t>((shift != 0 ? 0 : b) | (v << shift));
  }
  if (invalid != 0) {
    // The bytes decoded so far may be the front of a secret: none of them outlives the failure.
    wipe(out.data(), out.size());
    return "Invalid character " + quote_char(static_cast<unsigned char>(s[first_invalid])) +
           " at position " + std::to_string(first_invalid);
  }
  return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string> hex_decode(std::string_view s) {
  if (s.size() % 2 != 0) return std::unexpected(std::string("Odd number of digits"));
  std::vector<std::uint8_t> out(s.size() / 2);
  if (auto e = hex_decode_into(s, out)) return std::unexpected(std::move(*e));
  return out;
}

std::expected<SecretBuffer, std::string> hex_decode_secret(std::string_view s) {
  if (s.size() % 2 != 0) return std::unexpected(std::string("Odd number of digits"));
  SecretBuffer out(s.size() / 2);
  if (auto e = hex_decode_into(s, out.span())) return std::unexpected(std::move(*e));
  return out;
}

Result<const Json*> field(const Json& obj, std::string_view key, std::string_view what) {
  if (!obj.is_object()) return std::unexpected(invalid_type(obj, what));
  auto it = obj.find(key);
  if (it == obj.end()) return std::unexpected(missing_field(key));
  return &*it;
}

JsonError invalid_length(std::size_t found, std::string_view expected) {
  return invalid_value("invalid length " + std::to_string(found) + ", expected " + std::string(expected));
}

std::optional<JsonError> read_record(const Json& j, std::string_view name,
                                     std::span<const std::string_view> keys, const FieldDecoder& decode) {
  const std::string expected = "struct " + std::string(name);
  if (j.is_object()) {
    std::vector<bool> seen(keys.size(), false);
    for (auto it = j.begin(); it != j.end(); ++it) {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != it.key()) continue;
        if (auto e = decode(i, it.value())) return in_field(std::move(*e), keys[i]);
        seen[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (!seen[i]) return missing_field(keys[i]);
    return std::nullopt;
  }
  if (j.is_array()) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i >= j.size())
        return invalid_length(j.size(), expected + " with " + std::to_string(keys.size()) +
                                            (keys.size() == 1 ? " element" : " elements"));
      if (auto e = decode(i, j[i])) return in_index(std::move(*e), i);
    }
    if (j.size() > keys.size()) return invalid_length(j.size(), "fewer elements in array");
    return std::nullopt;
  }
  return invalid_type(j, expected);
}

Result<std::uint8_t> read_u8(const Json& v) { return read_unsigned<std::uint8_t>(v, "u8"); }
Result<std::uint16_t> read_u16(const Json& v) { return read_unsigned<std::uint16_t>(v, "u16"); }
Result<std::uint32_t> read_u32(const Json& v) { return read_unsigned<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> read_u64(const Json& v) { return read_unsigned<std::uint64_t>(v, "u64"); }

Result<bool> read_bool(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Result<std::string> read_string(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

namespace {

// The payload is handed over as it is: read as generic JSON, and moved into the written object.
template <class J>
constexpr auto versioned_fields = fields(
    field("v", &Versioned<J>::version,
          Codec{[](const Json& x) -> Result<Version> {
                  auto n = read_u32(x);
                  if (!n) return std::unexpected(std::move(n.error()));
                  return Version{*n};
                },
                [](Version x) { return x.value; }}),
    field("value", &Versioned<J>::value,
          Codec{[](const Json& x) -> Result<J> { return J(x); }, [](J&& x) { return std::move(x); }}));

}  // namespace

OrderedJson versioned_to_json(Version v, OrderedJson value) {
  return write_fields<OrderedJson>(Versioned<OrderedJson>{v, std::move(value)}, versioned_fields<OrderedJson>);
}

Json versioned_to_json(Version v, Json value) {
  // "v" sorts before "value", so the sorted tree also writes the version first.
  return write_fields<Json>(Versioned<Json>{v, std::move(value)}, versioned_fields<Json>);
}

Result<Versioned<Json>> read_versioned(const Json& v) {
  return read_fields<Versioned<Json>>(v, "Versioned", versioned_fields<Json>);
}

}  // namespace uc::crypto_common::json
