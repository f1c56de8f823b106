// Byte strings that hold secrets (seeds, phrases, passwords, derived keys) and wipe
// themselves when released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uc/crypto_common/hashes.hpp"

namespace uc {

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t n) : bytes_(n, 0) {}
  explicit SecretBytes(std::span<const std::uint8_t> b) : bytes_(b.begin(), b.end()) {}
  SecretBytes(const SecretBytes&) = default;
  SecretBytes& operator=(const SecretBytes& o) {
    if (this != &o) { wipe(); bytes_ = o.bytes_; }
    return *this;
  }
  SecretBytes(SecretBytes&& o) noexcept : bytes_(std::move(o.bytes_)) { o.bytes_.clear(); }
  SecretBytes& operator=(SecretBytes&& o) noexcept {
    if (this != &o) { wipe(); bytes_ = std::move(o.bytes_); o.bytes_.clear(); }
    return *this;
  }
  ~SecretBytes() { wipe(); }

  [[nodiscard]] std::uint8_t* data() { return bytes_.data(); }
  [[nodiscard]] const std::uint8_t* data() const { return bytes_.data(); }
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  [[nodiscard]] bool empty() const { return bytes_.empty(); }
  [[nodiscard]] std::span<std::uint8_t> span() { return bytes_; }
  [[nodiscard]] std::span<const std::uint8_t> expose() const { return bytes_; }
  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }

 private:
  void wipe() {
    if (bytes_.capacity() != 0) secure_wipe(bytes_.data(), bytes_.capacity());
  }
  std::vector<std::uint8_t> bytes_;
};

// A string that holds a secret (a password or a seed phrase) and wipes itself when released.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string s) : s_(std::move(s)) {}
  SecretString(const SecretString&) = default;
  SecretString& operator=(const SecretString& o) {
    if (this != &o) { wipe(); s_ = o.s_; }
    return *this;
  }
  SecretString(SecretString&& o) noexcept : s_(std::move(o.s_)) { o.wipe(); o.s_.clear(); }
  SecretString& operator=(SecretString&& o) noexcept {
    if (this != &o) { wipe(); s_ = std::move(o.s_); o.wipe(); o.s_.clear(); }
    return *this;
  }
  ~SecretString() { wipe(); }

  [[nodiscard]] std::string_view expose() const { return s_; }
  [[nodiscard]] std::string& mutable_string() { return s_; }
  [[nodiscard]] bool empty() const { return s_.empty(); }
  [[nodiscard]] std::size_t size() const { return s_.size(); }

 private:
  void wipe() {
    if (s_.capacity() != 0) secure_wipe(s_.data(), s_.capacity());
  }
  std::string s_;
};

}  // namespace uc
