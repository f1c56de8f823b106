// The holders of secrets (seeds, phrases, passwords, keys, scalars) and the one wipe they all
// use. A secret is created inside its holder and never copied out of it: `Secret<T>` holds one
// fixed-size value, `SecretVector<T>` a run of them, `SecretBuffer` a byte string or text of
// any length. Both keep their bytes
// in secure memory (secure_memory.hpp: left out of core dumps, locked where allowed) and wipe
// them when released, so an early return leaks nothing and no caller wipes by hand.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/secure_memory.hpp"
#include "uc/crypto_common/serialize.hpp"

namespace uc::crypto_common {

// Overwrites `n` bytes at `p` with zeros in a way the compiler may not remove.
void wipe(void* p, std::size_t n) noexcept;

// One fixed-size secret of a trivially copyable type (a scalar, a key of 32 bytes) in secure
// memory, wiped when released. Move-only: moving hands the secure memory over, so no copy is
// left behind, and a moved-from holder reads as zero.
template <class T>
class Secret {
  static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>);

 public:
  // The zero value (T{}).
  Secret() : p_(new (secure_allocate(sizeof(T))) T{}) {}
  explicit Secret(const T& v) : Secret() { *p_ = v; }
  // A value written in place by `make(T&)`: born inside the holder, no stray copy to wipe.
  template <class F>
    requires std::is_invocable_v<F&, T&>
  [[nodiscard]] static Secret created(F&& make) {
    Secret s;
    make(*s.p_);
    return s;
  }
  // The value after `make(T&)`, or its error; the holder is released (and wiped) on failure.
  template <class F>
  [[nodiscard]] static std::expected<Secret, Error> created_or_error(F&& make) {
    Secret s;
    auto done = make(*s.p_);
    if (!done) return std::unexpected(std::move(done.error()));
    return s;
  }

  Secret(Secret&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Secret& operator=(Secret&& o) noexcept {
    if (this != &o) {
      release();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { release(); }

  [[nodiscard]] const T& expose() const { return p_ != nullptr ? *p_ : zero(); }
  // Writing access, for values that are built up in place (not on a moved-from holder).
  [[nodiscard]] T& expose_mutable() {
    invariant(p_ != nullptr, "A moved-from secret holder was written.");
    return *p_;
  }
  // A second holder of the same value; copies of a secret are made only where asked for.
  [[nodiscard]] Secret clone() const { return Secret(expose()); }

  void serial(Buffer& out) const { crypto_common::serial(out, expose()); }
  static std::expected<Secret, Error> deserial(Source& in) {
    return created_or_error([&](T& v) -> std::expected<void, Error> {
      auto d = crypto_common::deserial<T>(in);
      if (!d) return std::unexpected(std::move(d.error()));
      v = *d;
      wipe(&*d, sizeof(T));
      return {};
    });
  }

 private:
  static const T& zero() {
    static const T z{};
    return z;
  }
  // secure_deallocate wipes the memory before it is reused.
  void release() noexcept {
    if (p_ != nullptr) secure_deallocate(p_, sizeof(T));
    p_ = nullptr;
  }
  T* p_;
};

// A run of fixed-size secrets of one type (the witness scalars of a proof), as many as asked
// for, in secure memory and wiped when released. Move-only.
template <class T>
class SecretVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SecretVector() = default;
  // `n` zero values, to be filled in place.
  explicit SecretVector(std::size_t n) : v_(n) {}
  explicit SecretVector(std::span<const T> s) : v_(s.begin(), s.end()) {}
  SecretVector(SecretVector&&) noexcept = default;
  SecretVector& operator=(SecretVector&&) noexcept = default;
  SecretVector(const SecretVector&) = delete;
  SecretVector& operator=(const SecretVector&) = delete;

  T& operator[](std::size_t i) { return v_[i]; }
  const T& operator[](std::size_t i) const { return v_[i]; }
  [[nodiscard]] std::size_t size() const { return v_.size(); }
  [[nodiscard]] std::span<T> span() { return v_; }
  [[nodiscard]] std::span<const T> span() const { return v_; }
  void reserve(std::size_t n) { v_.reserve(n); }
  void push_back(const T& v) { v_.push_back(v); }

 private:
  std::vector<T, SecureAllocator<T>> v_;
};

// Secret bytes or text of any length (a seed, a derived key, a password, a phrase, a decrypted
// file) in secure memory. Growing it wipes the old buffer as it goes, clearing it wipes the
// contents, and releasing it wipes everything. Move-only; a moved-from buffer is empty. It is
// also a sink of binary encodings, for the encoding of a secret.
class SecretBuffer final : public Buffer {
 public:
  using Storage = std::vector<std::uint8_t, SecureAllocator<std::uint8_t>>;

  SecretBuffer() = default;
  // `n` zero bytes, to be filled in place.
  explicit SecretBuffer(std::size_t n) : bytes_(n, 0) {}
  explicit SecretBuffer(std::span<const std::uint8_t> b) : bytes_(b.begin(), b.end()) {}
  // The text is copied into secure memory and the argument's buffer wiped.
  explicit SecretBuffer(std::string s) : bytes_(s.begin(), s.end()) {
    if (s.capacity() != 0) wipe(s.data(), s.capacity());
  }
  SecretBuffer(SecretBuffer&& o) noexcept : bytes_(std::move(o.bytes_)) {}
  SecretBuffer& operator=(SecretBuffer&& o) noexcept {
    if (this != &o) {
      clear();
      bytes_.swap(o.bytes_);
    }
    return *this;
  }
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer() override = default;

  // A second holder of the same bytes; copies of a secret are made only where asked for.
  [[nodiscard]] SecretBuffer clone() const { return SecretBuffer(expose()); }

  [[nodiscard]] std::span<const std::uint8_t> expose() const { return bytes_; }
  [[nodiscard]] std::string_view expose_text() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }
  [[nodiscard]] std::span<std::uint8_t> span() { return bytes_; }
  [[nodiscard]] std::uint8_t* data() { return bytes_.data(); }
  [[nodiscard]] const std::uint8_t* data() const { return bytes_.data(); }
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  [[nodiscard]] std::size_t capacity() const { return bytes_.capacity(); }
  [[nodiscard]] bool empty() const { return bytes_.empty(); }
  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }
  [[nodiscard]] std::uint8_t& back() { return bytes_.back(); }

  void reserve(std::size_t n) { bytes_.reserve(n); }
  void push_back(char c) { bytes_.push_back(static_cast<std::uint8_t>(c)); }
  void append(std::string_view s) {
    write({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  }
  void write(std::span<const std::uint8_t> b) override {
    if (b.empty()) return;
    const std::size_t old = bytes_.size();
    bytes_.resize(old + b.size());
    std::copy(b.begin(), b.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(old));
  }
  // Removes the last byte, wiping it first.
  void pop_back() {
    wipe(&bytes_.back(), 1);
    bytes_.pop_back();
  }
  void clear() noexcept {
    if (!bytes_.empty()) wipe(bytes_.data(), bytes_.size());
    bytes_.clear();
  }

 private:
  Storage bytes_;
};

}  // namespace uc::crypto_common
