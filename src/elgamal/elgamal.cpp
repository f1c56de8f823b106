/*
 * Encrypts scalars in the exponent over G1 and splits them into small chunks whose encryptions can
 * be put together again. value_to_chunks cuts a scalar into pieces, the encrypt functions turn
 * each into a cipher and hand back its randomness, and multicombine merges the ciphers with
 * weights into one cipher of the weighted sum. Ciphers, values and weights are matched by index
 * throughout, so the order of the inputs must be kept. Secret scalars travel in Value holders and
 * are exposed only for the arithmetic.
 */
#include "uc/elgamal/elgamal.hpp"

#include <array>

#include "uc/thread_pool/thread_pool.hpp"

namespace uc::elgamal {

using curve_arithmetic::Curve, curve_arithmetic::G1, curve_arithmetic::Rng,
    curve_arithmetic::Scalar, curve_arithmetic::Value, curve_arithmetic::multiexp,
    curve_arithmetic::multiexp_vartime;

using crypto_common::Error, crypto_common::Secret, crypto_common::Source, crypto_common::invariant;

// Reads the generator, then the key, in the order serial writes them; the first point that fails
// to decode ends the read with its error.
std::expected<PublicKey, Error> PublicKey::deserial(Source& in) {
  auto g = crypto_common::deserial<G1>(in);
  if (!g) return std::unexpected(std::move(g.error()));
  auto y = crypto_common::deserial<G1>(in);
  if (!y) return std::unexpected(std::move(y.error()));
  return PublicKey{*g, *y};
}

std::expected<Cipher, Error> Cipher::deserial(Source& in) {
  auto c1 = crypto_common::deserial<G1>(in);
  if (!c1) return std::unexpected(std::move(c1.error()));
  auto c2 = crypto_common::deserial<G1>(in);
  if (!c2) return std::unexpected(std::move(c2.error()));
  return Cipher{*c1, *c2};
}

SecretKey SecretKey::generate(const G1& generator, Rng& rng) {
  return SecretKey{generator, Value::generate(rng)};
}

PublicKey SecretKey::public_key() const {
  return PublicKey{generator, generator.mul(scalar.expose())};
}

// With c1 = G^rho and c2 = Y^rho * h^a, c1^x equals Y^rho, so taking it from c2 leaves h^a.
// Finding a itself is a separate search.
G1 SecretKey::decrypt_exponent_point(const Cipher& cipher) const {
  // Both c1^x and the result are secret points: the complete addition.
  return cipher.c2.add_ct(-cipher.c1.mul(scalar.expose()));
}

Cipher encrypt_exponent_given_randomness(const PublicKey& pk, const Scalar& value, const G1& h,
                                         const Scalar& rho) {
  const G1 c1 = Curve<G1>::mul_by_scalar(pk.generator, rho);
  const std::array<G1, 2> bases{pk.key, h};
  const std::array<Scalar, 2> exps{rho, value};
  // Y^rho * h^a as one sum of two terms; bases and exps pair up by index.
  return Cipher{c1, multiexp(bases, exps)};
}

std::pair<Cipher, Randomness> encrypt_exponent_rand_given_generator(const PublicKey& pk,
                                                                     const Scalar& value,
                                                                     const G1& h, Rng& rng) {
  // The caller gets rho along with the cipher, since proofs about the cipher need it as a witness.
  Randomness rho = Value::generate(rng);
  const Cipher cipher = encrypt_exponent_given_randomness(pk, value, h, rho.expose());
  return {cipher, std::move(rho)};
}

std::vector<std::pair<Cipher, Randomness>> encrypt_exponent_vec_given_generator(
    const PublicKey& pk, std::span<const Value> values, const G1& h, Rng& rng) {
  // Every randomness is drawn first, in the order of the values, on this thread; the
  // encryptions depend on nothing else and are made on the pool, each task reading the values
  // and the randomness through their holders and writing only its own cipher.
  std::vector<Randomness> rhos;
  rhos.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) rhos.push_back(Value::generate(rng));
  // Sized before the tasks start, so that each can assign its slot without the vector growing
  // under the others.
  std::vector<Cipher> ciphers(values.size());
  thread_pool::for_each_index(values.size(), [&](std::size_t i) {
    ciphers[i] = encrypt_exponent_given_randomness(pk, values[i].expose(), h, rhos[i].expose());
  });
  std::vector<std::pair<Cipher, Randomness>> out;
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) out.emplace_back(ciphers[i], std::move(rhos[i]));
  return out;
}

Cipher multicombine(std::span<const Cipher> ciphers, std::span<const Scalar> scalars) {
  invariant(ciphers.size() == scalars.size(), multicombine_length_message);
  std::vector<G1> firsts;
  std::vector<G1> seconds;
  firsts.reserve(ciphers.size());
  seconds.reserve(ciphers.size());
  for (const auto& c : ciphers) {
    firsts.push_back(c.c1);
    seconds.push_back(c.c2);
  }
  // The weights that combine chunk ciphers are public (powers of the chunk size), as are the
  // ciphers: the fast sum serves.
  return Cipher{multiexp_vartime(firsts, scalars), multiexp_vartime(seconds, scalars)};
}

std::vector<std::uint64_t> u64_to_chunks(ChunkSize size, std::uint64_t x) {
  const unsigned bits = chunk_size_bits(size);
  // A shift by 64 is undefined for a 64-bit integer, so the mask below cannot be built for the
  // full width.
  if (bits == 64) return {x};
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  std::vector<std::uint64_t> out;
  out.reserve(64 / bits);
  // With Sixteen, x = 0x50003 gives 3, 5, 0, 0: high zero chunks are kept, so the count depends on
  // the size alone.
  for (unsigned i = 0; i < 64 / bits; ++i) out.push_back((x >> (i * bits)) & mask);
  return out;
}

std::vector<Value> value_to_chunks(const Scalar& scalar, ChunkSize size) {
  const auto words =
      Secret<std::array<std::uint64_t, 4>>::created([&](auto& w) { w = scalar.to_u256(); });
  std::vector<Value> out;
  out.reserve(256 / chunk_size_bits(size));
  // Chunks follow on from word to word, so chunk i weighs 2^(b*i). With ThirtyTwo there are 8
  // chunks, and chunk 2 is the low half of the second word, weighing 2^64.
  for (std::uint64_t w : words.expose())
    for (std::uint64_t c : u64_to_chunks(size, w)) out.emplace_back(Scalar::from_u64(c));
  return out;
}

}  // namespace uc::elgamal
