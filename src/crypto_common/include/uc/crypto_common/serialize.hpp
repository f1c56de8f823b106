// The canonical binary encoding: big-endian integers, count prefixes of a width fixed per
// field, maps and sets in ascending key order, no tags and no padding. Every hash, transcript
// and hex field of the identity layer is built from these bytes.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "uc/crypto_common/error.hpp"

namespace uc::crypto_common {

inline constexpr std::string_view eof_message = "failed to fill whole buffer";
inline constexpr std::string_view keys_not_in_order_message = "Keys not in order.";
// A count read from input is never trusted for memory: at most this many elements are
// reserved before they have actually been read.
inline constexpr std::size_t max_reserved_elements = 4096;

// An append-only byte sink. Encoders stream into it, so the random-oracle hasher can absorb a
// value without an intermediate copy.
class Buffer {
 public:
  virtual ~Buffer() = default;
  virtual void write(std::span<const std::uint8_t> bytes) = 0;

  void write_u8(std::uint8_t v) { write(std::span<const std::uint8_t>(&v, 1)); }
  void write_u16(std::uint16_t v) { write_be<2>(v); }
  void write_u32(std::uint32_t v) { write_be<4>(v); }
  void write_u64(std::uint64_t v) { write_be<8>(v); }
  void write_str(std::string_view s) {
    write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  }

 private:
  template <std::size_t N>
  void write_be(std::uint64_t v) {
    std::array<std::uint8_t, N> b{};
    for (std::size_t i = 0; i < N; ++i) b[N - 1 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    write(b);
  }
};

// The growable byte vector sink.
class ByteBuffer final : public Buffer {
 public:
  void write(std::span<const std::uint8_t> bytes) override {
    // resize + copy rather than insert: GCC 12 reports a false stringop-overflow for
    // insert into a freshly created vector once this call is inlined.
    if (bytes.empty()) return;
    const std::size_t old = bytes_.size();
    bytes_.resize(old + bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(old));
  }
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const& { return bytes_; }
  [[nodiscard]] std::vector<std::uint8_t> result() && { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A read position over bytes held elsewhere; the bytes must outlive the source.
class Source {
 public:
  explicit Source(std::span<const std::uint8_t> data) : data_(data) {}

  [[nodiscard]] std::size_t remaining() const { return data_.size() - pos_; }
  [[nodiscard]] std::size_t position() const { return pos_; }

  [[nodiscard]] std::expected<std::span<const std::uint8_t>, Error> read(std::size_t n) {
    if (n > remaining())
      return std::unexpected(Error{ErrorKind::decoding, std::string(eof_message)});
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  template <std::unsigned_integral U>
  [[nodiscard]] std::expected<U, Error> read_uint() {
    auto b = read(sizeof(U));
    if (!b) return std::unexpected(std::move(b.error()));
    U v = 0;
    for (std::uint8_t x : *b) v = static_cast<U>((v << 8) | x);
    return v;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Generic dispatch. A type is encodable when it has `void serial(Buffer&) const` and decodable
// when it has `static std::expected<T, Error> deserial(Source&)`; integers, byte arrays, fixed
// arrays and shared pointers are handled here.

template <class T>
concept HasSerial = requires(const T& v, Buffer& b) { v.serial(b); };
template <class T>
concept HasDeserial = requires(Source& s) {
  { T::deserial(s) } -> std::same_as<std::expected<T, Error>>;
};

// Types that cannot carry members (for example those of the pairing library) are encoded by
// the module that adapts them, which specializes `ExternalEncoding<T>` with
// `static void serial(Buffer&, const T&)` and `static std::expected<T, Error> deserial(Source&)`;
// a hook of this namespace, so the adapter adds no names to the type's own namespace.
template <class T>
struct ExternalEncoding {};

template <class T>
concept HasSerialExt = requires(const T& v, Buffer& b) { ExternalEncoding<T>::serial(b, v); };
template <class T>
concept HasDeserialExt = requires(Source& s) {
  { ExternalEncoding<T>::deserial(s) } -> std::same_as<std::expected<T, Error>>;
};

// A record whose encoding is its members in declaration order, with no framing, names them
// once, `static constexpr auto fields = std::tuple{&R::a, &R::b};`, and both directions follow
// that list, so a member cannot be written and read in different orders.
template <class T>
concept HasFields = requires { std::tuple_size<std::remove_cvref_t<decltype(T::fields)>>::value; };

template <class T>
struct is_std_array : std::false_type {};
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};
template <class T>
struct is_shared_ptr : std::false_type {};
template <class T>
struct is_shared_ptr<std::shared_ptr<T>> : std::true_type {};

template <class T>
void serial(Buffer& out, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    out.write_u8(v ? 1 : 0);
  } else if constexpr (std::unsigned_integral<T>) {
    if constexpr (sizeof(T) == 1) out.write_u8(v);
    else if constexpr (sizeof(T) == 2) out.write_u16(v);
    else if constexpr (sizeof(T) == 4) out.write_u32(v);
    else out.write_u64(v);
  } else if constexpr (is_std_array<T>::value) {
    if constexpr (std::is_same_v<typename T::value_type, std::uint8_t>) {
      out.write(v);
    } else {
      for (const auto& e : v) serial(out, e);
    }
  } else if constexpr (is_shared_ptr<T>::value) {
    serial(out, *v);
  } else if constexpr (HasSerial<T>) {
    v.serial(out);
  } else if constexpr (HasFields<T>) {
    std::apply([&](auto... member) { (serial(out, v.*member), ...); }, T::fields);
  } else {
    static_assert(HasSerialExt<T>, "type has no binary encoding");
    ExternalEncoding<T>::serial(out, v);
  }
}

template <class T>
[[nodiscard]] std::expected<T, Error> deserial(Source& in) {
  if constexpr (std::unsigned_integral<T> && !std::is_same_v<T, bool>) {
    return in.template read_uint<T>();
  } else if constexpr (is_std_array<T>::value) {
    T out{};
    if constexpr (std::is_same_v<typename T::value_type, std::uint8_t>) {
      auto b = in.read(out.size());
      if (!b) return std::unexpected(std::move(b.error()));
      std::copy(b->begin(), b->end(), out.begin());
    } else {
      for (auto& e : out) {
        auto x = deserial<typename T::value_type>(in);
        if (!x) return std::unexpected(std::move(x.error()));
        e = std::move(*x);
      }
    }
    return out;
  } else if constexpr (HasDeserial<T>) {
    return T::deserial(in);
  } else if constexpr (HasFields<T>) {
    T record{};
    std::optional<Error> failed;
    auto read = [&](auto member) {
      auto x = deserial<std::remove_cvref_t<decltype(record.*member)>>(in);
      if (!x) {
        failed = std::move(x.error());
        return false;
      }
      record.*member = std::move(*x);
      return true;
    };
    std::apply([&](auto... member) { (read(member) && ...); }, T::fields);
    if (failed) return std::unexpected(std::move(*failed));
    return record;
  } else {
    static_assert(HasDeserialExt<T>, "type has no binary decoder");
    return ExternalEncoding<T>::deserial(in);
  }
}

// ---------------------------------------------------------------------------------------------
// Collections. `Len` is the unsigned type of the count prefix (std::uint8_t, ..., std::uint64_t).

template <class T>
void serial_vector_no_length(Buffer& out, const std::vector<T>& v) {
  for (const auto& e : v) serial(out, e);
}

template <class T>
[[nodiscard]] std::expected<std::vector<T>, Error> deserial_vector_no_length(Source& in,
                                                                            std::uint64_t n) {
  std::vector<T> out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, max_reserved_elements)));
  for (std::uint64_t i = 0; i < n; ++i) {
    auto e = deserial<T>(in);
    if (!e) return std::unexpected(std::move(e.error()));
    out.push_back(std::move(*e));
  }
  return out;
}

template <class K, class V>
void serial_map_no_length(Buffer& out, const std::map<K, V>& m) {
  for (const auto& [k, v] : m) {
    serial(out, k);
    serial(out, v);
  }
}

template <class K, class V>
[[nodiscard]] std::expected<std::map<K, V>, Error> deserial_map_no_length(Source& in,
                                                                         std::uint64_t n) {
  std::map<K, V> out;
  for (std::uint64_t i = 0; i < n; ++i) {
    auto k = deserial<K>(in);
    if (!k) return std::unexpected(std::move(k.error()));
    auto v = deserial<V>(in);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!out.empty() && !(out.rbegin()->first < *k))
      return std::unexpected(Error{ErrorKind::decoding, std::string(keys_not_in_order_message)});
    out.emplace_hint(out.end(), std::move(*k), std::move(*v));
  }
  return out;
}

template <class T>
void serial_set_no_length(Buffer& out, const std::set<T>& s) {
  for (const auto& e : s) serial(out, e);
}

template <class T>
[[nodiscard]] std::expected<std::set<T>, Error> deserial_set_no_length(Source& in,
                                                                      std::uint64_t n) {
  std::set<T> out;
  for (std::uint64_t i = 0; i < n; ++i) {
    auto e = deserial<T>(in);
    if (!e) return std::unexpected(std::move(e.error()));
    if (!out.empty() && !(*out.rbegin() < *e))
      return std::unexpected(Error{ErrorKind::decoding, std::string(keys_not_in_order_message)});
    out.emplace_hint(out.end(), std::move(*e));
  }
  return out;
}

inline constexpr std::string_view count_too_large_message =
    "A collection has more entries than its count width can express.";

// Writes a count prefix of width Len. A count that does not fit would wrap and give an
// encoding that decodes to a different value; no record of the program comes near the
// limits, so reaching one is an internal fault rather than an input error.
template <std::unsigned_integral Len>
void serial_count(Buffer& out, std::size_t n) {
  invariant(static_cast<std::uintmax_t>(n) <= std::numeric_limits<Len>::max(),
            count_too_large_message);
  serial(out, static_cast<Len>(n));
}

template <std::unsigned_integral Len, class T>
void serial_vector(Buffer& out, const std::vector<T>& v) {
  serial_count<Len>(out, v.size());
  serial_vector_no_length(out, v);
}

template <std::unsigned_integral Len, class T>
[[nodiscard]] std::expected<std::vector<T>, Error> deserial_vector(Source& in) {
  auto n = in.read_uint<Len>();
  if (!n) return std::unexpected(std::move(n.error()));
  return deserial_vector_no_length<T>(in, *n);
}

template <std::unsigned_integral Len, class K, class V>
void serial_map(Buffer& out, const std::map<K, V>& m) {
  serial_count<Len>(out, m.size());
  serial_map_no_length(out, m);
}

template <std::unsigned_integral Len, class K, class V>
[[nodiscard]] std::expected<std::map<K, V>, Error> deserial_map(Source& in) {
  auto n = in.read_uint<Len>();
  if (!n) return std::unexpected(std::move(n.error()));
  return deserial_map_no_length<K, V>(in, *n);
}

template <std::unsigned_integral Len, class T>
void serial_set(Buffer& out, const std::set<T>& s) {
  serial_count<Len>(out, s.size());
  serial_set_no_length(out, s);
}

template <std::unsigned_integral Len, class T>
[[nodiscard]] std::expected<std::set<T>, Error> deserial_set(Source& in) {
  auto n = in.read_uint<Len>();
  if (!n) return std::unexpected(std::move(n.error()));
  return deserial_set_no_length<T>(in, *n);
}

// Text: byte length of the UTF-8 form in the declared width, then the bytes. Checking that
// the bytes are valid UTF-8 is left to the record that holds the text.
template <std::unsigned_integral Len>
void serial_string(Buffer& out, std::string_view s) {
  serial_count<Len>(out, s.size());
  out.write_str(s);
}

template <std::unsigned_integral Len>
[[nodiscard]] std::expected<std::string, Error> deserial_string(Source& in) {
  auto n = in.read_uint<Len>();
  if (!n) return std::unexpected(std::move(n.error()));
  if (*n > in.remaining())
    return std::unexpected(Error{ErrorKind::decoding, std::string(eof_message)});
  auto b = in.read(static_cast<std::size_t>(*n));
  if (!b) return std::unexpected(std::move(b.error()));
  return std::string(reinterpret_cast<const char*>(b->data()), b->size());
}

// ---------------------------------------------------------------------------------------------
// Conveniences.

template <class T>
[[nodiscard]] std::vector<std::uint8_t> to_bytes(const T& v) {
  ByteBuffer b;
  serial(b, v);
  return std::move(b).result();
}

// Decodes one value from the start of `bytes`; bytes after the value are not read.
template <class T>
[[nodiscard]] std::expected<T, Error> from_bytes(std::span<const std::uint8_t> bytes) {
  Source s(bytes);
  return deserial<T>(s);
}

// A sub-record encoded into its own byte vector, then written as its u32 byte length and
// those bytes: the only place where the encoding buffers.
template <class T>
void serial_length_prefixed(Buffer& out, const T& v) {
  auto bytes = to_bytes(v);
  serial_count<std::uint32_t>(out, bytes.size());
  out.write(bytes);
}

}  // namespace uc::crypto_common
