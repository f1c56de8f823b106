// ElGamal encryption in the exponent over G1 (ElGamal, IEEE Trans. IT 1985, with the message
// moved into the exponent of a caller-chosen generator h): a cipher of a under (G, Y = G^x)
// is (G^rho, Y^rho * h^a). Small chunks of a scalar are encrypted separately so that the
// holder of x can recover each one by a short discrete-logarithm search.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::elgamal {

inline constexpr std::string_view multicombine_length_message =
    "multicombine precondition violation: input slices have different length.";

// The encryption randomness rho: a shared, zeroing handle to a secret scalar.
using Randomness = curve_arithmetic::Value;

// (G, Y): the generator and the key. Encoded G then Y, 96 bytes.
struct PublicKey {
  curve_arithmetic::G1 generator;
  curve_arithmetic::G1 key;

  bool operator==(const PublicKey&) const = default;
  void serial(crypto_common::Buffer& out) const {
    crypto_common::serial(out, generator);
    crypto_common::serial(out, key);
  }
  static std::expected<PublicKey, crypto_common::Error> deserial(crypto_common::Source& in);
};

// (c1, c2). Encoded c1 then c2, 96 bytes.
struct Cipher {
  curve_arithmetic::G1 c1;
  curve_arithmetic::G1 c2;

  bool operator==(const Cipher&) const = default;
  void serial(crypto_common::Buffer& out) const {
    crypto_common::serial(out, c1);
    crypto_common::serial(out, c2);
  }
  static std::expected<Cipher, crypto_common::Error> deserial(crypto_common::Source& in);
};

// The decryption key x with its generator G; held by the anonymity revokers, never by the
// user. Here for the revokers' side of tests and tools.
struct SecretKey {
  curve_arithmetic::G1 generator;
  curve_arithmetic::Value scalar;

  static SecretKey generate(const curve_arithmetic::G1& generator, curve_arithmetic::Rng& rng);
  [[nodiscard]] PublicKey public_key() const;
  // h^a for a cipher of a with message generator h: c2 - x*c1.
  [[nodiscard]] curve_arithmetic::G1 decrypt_exponent_point(const Cipher& cipher) const;
};

// (G^rho, Y^rho * h^a) for a given rho (drawn by the caller, who holds it).
[[nodiscard]] Cipher encrypt_exponent_given_randomness(const PublicKey& pk, const curve_arithmetic::Scalar& value,
                                                       const curve_arithmetic::G1& h, const curve_arithmetic::Scalar& rho);

// (G^rho, Y^rho * h^a) with a fresh uniform rho (zero is not excluded), and rho.
[[nodiscard]] std::pair<Cipher, Randomness> encrypt_exponent_rand_given_generator(
    const PublicKey& pk, const curve_arithmetic::Scalar& value, const curve_arithmetic::G1& h, curve_arithmetic::Rng& rng);

// The same for each value in order, each with fresh randomness.
[[nodiscard]] std::vector<std::pair<Cipher, Randomness>> encrypt_exponent_vec_given_generator(
    const PublicKey& pk, std::span<const curve_arithmetic::Value> values, const curve_arithmetic::G1& h, curve_arithmetic::Rng& rng);

// (prod c1_i^s_i, prod c2_i^s_i), each one multi-exponentiation over public scalars (variable
// time: the weights that combine chunk ciphers are public). Precondition: one scalar per
// cipher; a mismatch stops the program with multicombine_length_message.
[[nodiscard]] Cipher multicombine(std::span<const Cipher> ciphers,
                                  std::span<const curve_arithmetic::Scalar> scalars);

// Chunk widths in bits.
enum class ChunkSize : std::uint8_t {
  One = 1,
  Two = 2,
  Four = 4,
  Eight = 8,
  Sixteen = 16,
  ThirtyTwo = 32,
  SixtyFour = 64,
};

[[nodiscard]] constexpr std::uint8_t chunk_size_bits(ChunkSize s) {
  return static_cast<std::uint8_t>(s);
}

// 64 / b chunks of x, least significant first.
[[nodiscard]] std::vector<std::uint64_t> u64_to_chunks(ChunkSize size, std::uint64_t x);

// 256 / b chunks of the canonical value of the scalar, least significant first, so that
// scalar = sum chunk_i * 2^(b*i).
[[nodiscard]] std::vector<curve_arithmetic::Value> value_to_chunks(const curve_arithmetic::Scalar& scalar, ChunkSize size);

}  // namespace uc::elgamal
