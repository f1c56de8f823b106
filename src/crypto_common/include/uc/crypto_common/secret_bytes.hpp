// Byte strings that hold secrets (seeds, phrases, passwords, derived keys) and wipe
// themselves when released. Their buffers come from secure memory (secure_memory.hpp): left
// out of core dumps, locked where allowed, wiped when they grow or are freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uc/crypto_common/hashes.hpp"
#include "uc/crypto_common/secure_memory.hpp"

namespace uc {

class SecretBytes {
 public:
  using Storage = std::vector<std::uint8_t, SecureAllocator<std::uint8_t>>;

  SecretBytes() = default;
  explicit SecretBytes(std::size_t n) : bytes_(n, 0) {}
  explicit SecretBytes(std::span<const std::uint8_t> b) : bytes_(b.begin(), b.end()) {}
  SecretBytes(const SecretBytes&) = default;
  SecretBytes& operator=(const SecretBytes& o) {
    if (this != &o) bytes_ = o.bytes_;
    return *this;
  }
  SecretBytes(SecretBytes&& o) noexcept : bytes_(std::move(o.bytes_)) { o.bytes_.clear(); }
  SecretBytes& operator=(SecretBytes&& o) noexcept {
    if (this != &o) {
      bytes_ = std::move(o.bytes_);
      o.bytes_.clear();
    }
    return *this;
  }
  ~SecretBytes() = default;

  [[nodiscard]] std::uint8_t* data() { return bytes_.data(); }
  [[nodiscard]] const std::uint8_t* data() const { return bytes_.data(); }
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  [[nodiscard]] bool empty() const { return bytes_.empty(); }
  [[nodiscard]] std::span<std::uint8_t> span() { return bytes_; }
  [[nodiscard]] std::span<const std::uint8_t> expose() const { return bytes_; }
  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }

 private:
  Storage bytes_;
};

// A string that holds a secret (a password or a seed phrase) and wipes itself when released.
class SecretString {
 public:
  using Storage = std::basic_string<char, std::char_traits<char>, SecureAllocator<char>>;

  SecretString() { reserve_outside_object(); }
  // The text is copied into secure memory and the argument's buffer wiped.
  explicit SecretString(std::string s) : SecretString() {
    s_.append(s);
    if (s.capacity() != 0) secure_wipe(s.data(), s.capacity());
  }
  SecretString(const SecretString& o) : SecretString() { s_.append(o.s_); }
  SecretString& operator=(const SecretString& o) {
    if (this != &o) {
      s_.clear();
      s_.append(o.s_);
    }
    return *this;
  }
  // The moved-from string keeps a buffer of its own in secure memory.
  SecretString(SecretString&& o) noexcept : SecretString() { s_.swap(o.s_); }
  SecretString& operator=(SecretString&& o) noexcept {
    if (this != &o) {
      s_.swap(o.s_);
      secure_wipe(o.s_.data(), o.s_.size());
      o.s_.clear();
    }
    return *this;
  }
  ~SecretString() { wipe_inline(); }

  [[nodiscard]] std::string_view expose() const { return s_; }
  [[nodiscard]] Storage& mutable_string() { return s_; }
  [[nodiscard]] bool empty() const { return s_.empty(); }
  [[nodiscard]] std::size_t size() const { return s_.size(); }

 private:
  // A short string would live inside the object itself (wherever that is) rather than in
  // secure memory; a reserved buffer keeps even a one-letter secret out of it.
  void reserve_outside_object() { s_.reserve(secret_string_reserve); }
  // The buffer wipes itself through its allocator; a string that was moved back into the
  // object's own small buffer is wiped here.
  void wipe_inline() {
    if (s_.capacity() < secret_string_reserve) secure_wipe(s_.data(), s_.capacity());
  }
  static constexpr std::size_t secret_string_reserve = 32;
  Storage s_;
};

}  // namespace uc
