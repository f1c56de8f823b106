// The running SHA3-256 transcript behind every Fiat-Shamir challenge. Labels and values are
// absorbed back to back with no framing: the fixed order of the items is the framing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "uc/crypto_common/serialize.hpp"
#include "uc/crypto_common/sha3.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::random_oracle {

// The 32-byte digest of everything absorbed; encodes as those 32 bytes, no count.
struct Challenge {
  std::array<std::uint8_t, 32> bytes{};

  bool operator==(const Challenge&) const = default;
  void serial(crypto_common::Buffer& out) const { out.write(bytes); }
  static std::expected<Challenge, crypto_common::Error> deserial(crypto_common::Source& in) {
    auto b = crypto_common::deserial<std::array<std::uint8_t, 32>>(in);
    if (!b) return std::unexpected(std::move(b.error()));
    return Challenge{*b};
  }
};

class RandomOracle final : public crypto_common::Buffer {
 public:
  // A fresh transcript that has absorbed the label.
  [[nodiscard]] static RandomOracle domain(std::string_view label);
  // An empty transcript.
  RandomOracle();
  RandomOracle(RandomOracle&&) noexcept;
  RandomOracle& operator=(RandomOracle&&) noexcept;
  ~RandomOracle() override;

  void write(std::span<const std::uint8_t> bytes) override;

  // The label's bytes, then the value's binary encoding streamed into the hash.
  template <class T>
  void append_message(std::string_view label, const T& value) {
    write_str(label);
    crypto_common::serial(*this, value);
  }
  // The label's bytes, then each element's encoding, with no count in front.
  template <class T>
  void append_each(std::string_view label, std::span<const T> values) {
    write_str(label);
    for (const auto& v : values) crypto_common::serial(*this, v);
  }

  // An independent copy in the current state.
  [[nodiscard]] RandomOracle split() const;
  // Finishes the hash; the transcript is used up.
  [[nodiscard]] Challenge get_challenge() &&;
  [[nodiscard]] Challenge result() && { return std::move(*this).get_challenge(); }
  // Absorbs the label, then converts the digest of a copy into a scalar; the transcript goes
  // on with the label absorbed.
  [[nodiscard]] curve_arithmetic::Scalar challenge_scalar(std::string_view label);

 private:
  explicit RandomOracle(crypto_common::Sha3_256 hash);
  crypto_common::Sha3_256 hash_;
};

}  // namespace uc::random_oracle
