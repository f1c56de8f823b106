/*
 * Splits a secret scalar into values of a random polynomial whose constant term is the secret, and
 * makes the commitments and ciphertexts that go with them. compute_sharing_data drives the work:
 * it calls share, commits to the coefficients and encrypts the shares on the pool, then derives
 * each share's commitment through commitment_to_share_and_rand. Shares, ciphertexts and randomness
 * are matched by position, in the ascending order of the revoker map. encrypt_prf_share stands
 * apart and encrypts one scalar in 32-bit chunks.
 */
#include "uc/id/secret_sharing.hpp"

#include "uc/thread_pool/thread_pool.hpp"

namespace uc::id {

using curve_arithmetic::G1, curve_arithmetic::Rng, curve_arithmetic::Scalar,
    curve_arithmetic::Value, curve_arithmetic::multiexp_vartime;

using crypto_common::Secret, crypto_common::invariant;

// The secret is not stored among the coefficients, so the coefficient of x^j sits at index j - 1.
// Shares follow the order of points, which must be distinct and non-zero for any t of them to
// determine the secret.
Sharing share(const Scalar& secret, std::span<const ArIdentity> points, Threshold t, Rng& rng) {
  // A threshold of 0 would make the unsigned subtraction below wrap to a huge degree.
  invariant(t.value >= 1, "The threshold must be at least 1.");
  Sharing out;
  const std::size_t degree = t.value - 1u;
  out.coefficients.reserve(degree);
  for (std::size_t j = 1; j < degree; ++j) out.coefficients.push_back(Value::generate(rng));
  // The leading coefficient is drawn non-zero so the degree is exactly t - 1; a zero would let
  // fewer than t shares determine the secret.
  if (degree >= 1) out.coefficients.push_back(Value::generate_non_zero(rng));

  out.shares.reserve(points.size());
  for (const ArIdentity& point : points) {
    const Scalar x = ar_identity_scalar(point);
    // Horner's rule from the highest coefficient down.
    Secret<Scalar> holder;
    Scalar& acc = holder.expose_mutable();
    // With t = 3, secret 5, coefficients 2 and 3 and x = 2, acc becomes 3, then 8, and the line
    // after the loop gives 21 = 5 + 2*2 + 3*4.
    for (std::size_t j = degree; j >= 1; --j) acc = acc * x + out.coefficients[j - 1].expose();
    acc = acc * x + secret;
    out.shares.emplace_back(holder);
  }
  return out;
}

pedersen_scheme::Commitment commitment_to_share(
    const Scalar& x, std::span<const pedersen_scheme::Commitment> coeff_commitments) {
  if (coeff_commitments.empty()) return {G1::identity()};
  std::vector<G1> points;
  std::vector<Scalar> exponents;
  points.reserve(coeff_commitments.size());
  exponents.reserve(coeff_commitments.size());
  Scalar power = Scalar::one();
  // Commitment j is weighted by x^j, so three commitments at x = 2 get the exponents 1, 2 and 4.
  for (const auto& c : coeff_commitments) {
    points.push_back(c.point);
    exponents.push_back(power);
    power = power * x;
  }
  // Public commitments at a public point: the fast sum serves.
  return {multiexp_vartime(points, exponents)};
}

// Applies one polynomial evaluation to the commitments and to their randomness, so the returned
// pair opens to the share at x. Entry 0 of both spans belongs to the secret.
std::pair<pedersen_scheme::Commitment, pedersen_scheme::Randomness> commitment_to_share_and_rand(
    ArIdentity x, std::span<const pedersen_scheme::Commitment> coeff_commitments,
    std::span<const pedersen_scheme::Randomness> coeff_randomness) {
  invariant(coeff_commitments.size() == coeff_randomness.size(),
            "Commitments and their randomness must have the same length.");
  const Scalar xs = ar_identity_scalar(x);
  auto cmm = commitment_to_share(xs, coeff_commitments);
  Secret<Scalar> holder;
  Scalar& acc = holder.expose_mutable();
  // The test runs before the decrement, so j goes from size - 1 down to 0 without wrapping, and an
  // empty span skips the loop.
  for (std::size_t j = coeff_randomness.size(); j-- > 0;)
    acc = acc * xs + coeff_randomness[j].expose();
  return {cmm, Value(holder)};
}

EncryptedPrfShare encrypt_prf_share(const pedersen_scheme::CommitmentKey& chain_key,
                                    const elgamal::PublicKey& ar_key, const Value& share,
                                    Rng& rng) {
  // Decrypting a value held in the exponent takes a discrete logarithm search, which is feasible
  // for 32 bits but not for a whole scalar.
  auto chunks = elgamal::value_to_chunks(share.expose(), elgamal::ChunkSize::ThirtyTwo);
  invariant(chunks.size() == 8, "A scalar has eight 32-bit chunks.");
  auto encrypted = elgamal::encrypt_exponent_vec_given_generator(ar_key, chunks, chain_key.h, rng);
  invariant(encrypted.size() == 8, "A scalar has eight 32-bit chunks.");
  // The arrays need initial values; every one is overwritten below.
  const Value zero(Scalar::zero());
  EncryptedPrfShare out{{}, {zero, zero, zero, zero, zero, zero, zero, zero},
                        {zero, zero, zero, zero, zero, zero, zero, zero}};
  for (std::size_t i = 0; i < 8; ++i) {
    out.ciphers[i] = encrypted[i].first;
    out.randomness[i] = encrypted[i].second;
    out.chunks[i] = chunks[i];
  }
  return out;
}

SharingData compute_sharing_data(const Value& secret, const std::map<ArIdentity, ArInfo>& ars,
                                 Threshold t, const pedersen_scheme::CommitmentKey& key,
                                 Rng& rng) {
  // Every random value is drawn first, on this thread and in the order the sharing consumes
  // them (the secret's commitment randomness, the coefficients, their commitment randomness,
  // each revoker's encryption randomness); the commitments and encryptions depend on nothing
  // else and are made on the pool, each task reading holders owned here and writing its own slot.
  SharingData out;
  out.coeff_randomness.push_back(Value::generate(rng));
  std::vector<ArIdentity> points;
  points.reserve(ars.size());
  for (const auto& [id, info] : ars) points.push_back(id);
  auto sharing = share(secret.expose(), points, t, rng);
  for (std::size_t j = 0; j < sharing.coefficients.size(); ++j)
    out.coeff_randomness.push_back(Value::generate(rng));
  std::vector<elgamal::Randomness> rhos;
  rhos.reserve(ars.size());
  for (std::size_t i = 0; i < ars.size(); ++i) rhos.push_back(Value::generate(rng));

  std::vector<const ArInfo*> infos;
  infos.reserve(ars.size());
  for (const auto& [id, info] : ars) infos.push_back(&info);
  // This equals t: the secret's randomness plus one for each coefficient. With t = 3 and five
  // revokers, tasks 0 to 2 commit and tasks 3 to 7 encrypt.
  const std::size_t coefficients = out.coeff_randomness.size();
  // Sized before the tasks start, since they write by index and must not move the storage.
  out.coeff_commitments.resize(coefficients);
  std::vector<elgamal::Cipher> ciphers(ars.size());
  thread_pool::for_each_index(coefficients + ars.size(), [&](std::size_t k) {
    if (k < coefficients) {
      const Scalar& value = k == 0 ? secret.expose() : sharing.coefficients[k - 1].expose();
      out.coeff_commitments[k] = key.hide(value, out.coeff_randomness[k].expose());
    } else {
      const std::size_t i = k - coefficients;
      const auto& pk = infos[i]->ar_public_key;
      ciphers[i] = elgamal::encrypt_exponent_given_randomness(pk, sharing.shares[i].expose(),
                                                             pk.generator, rhos[i].expose());
    }
  });

  std::size_t i = 0;
  // Runs after the pool because it needs all the coefficient commitments, and because rhos is
  // moved from here.
  for (const auto& [id, info] : ars) {
    auto [cmm, rand] = commitment_to_share_and_rand(id, out.coeff_commitments,
                                                    out.coeff_randomness);
    out.ar_data.push_back(SingleArData{info, sharing.shares[i], ciphers[i], std::move(rhos[i]),
                                       cmm, rand});
    ++i;
  }
  return out;
}

}  // namespace uc::id
