// The Dodis-Yampolskiy verifiable random function (PKC 2005) in exponent form: with key k,
// the input x maps to 1/(k + x); the caller raises a generator of its choice to it.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::dodis_yampolskiy_prf {

enum class InternalError : std::uint8_t { DivisionByZero };

struct PrfError {
  InternalError cause;

  bool operator==(const PrfError&) const = default;
  [[nodiscard]] std::string_view message() const { return "Division by zero"; }
};

// The PRF key k; encodes as its scalar, 32 bytes.
struct SecretKey {
  curve_arithmetic::Value key;

  // Uniform over the scalar field; zero is not excluded.
  static SecretKey generate(curve_arithmetic::Rng& rng) { return SecretKey{curve_arithmetic::Value::generate(rng)}; }

  // 1/(k + x), or DivisionByZero when k + x = 0 in the scalar field.
  [[nodiscard]] std::expected<curve_arithmetic::Value, PrfError> prf_exponent(std::uint8_t x) const;

  void serial(crypto_common::Buffer& out) const { key.serial(out); }
  static std::expected<SecretKey, crypto_common::Error> deserial(crypto_common::Source& in) {
    auto v = curve_arithmetic::Value::deserial(in);
    if (!v) return std::unexpected(std::move(v.error()));
    return SecretKey{std::move(*v)};
  }
};

[[nodiscard]] inline std::expected<curve_arithmetic::Value, PrfError> prf_exponent(const SecretKey& k,
                                                                 std::uint8_t x) {
  return k.prf_exponent(x);
}

}  // namespace uc::dodis_yampolskiy_prf
