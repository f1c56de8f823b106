#include "uc/id/secret_sharing.hpp"

namespace uc::id {

Sharing share(const Scalar& secret, std::span<const ArIdentity> points, Threshold t, Rng& rng) {
  invariant(t.value >= 1, "The threshold must be at least 1.");
  Sharing out;
  const std::size_t degree = t.value - 1u;
  out.coefficients.reserve(degree);
  for (std::size_t j = 1; j < degree; ++j) out.coefficients.push_back(Value::generate(rng));
  if (degree >= 1) out.coefficients.push_back(Value::generate_non_zero(rng));

  out.shares.reserve(points.size());
  for (const ArIdentity& point : points) {
    const Scalar x = ar_identity_scalar(point);
    // Horner's rule from the highest coefficient down.
    Scalar acc = Scalar::zero();
    for (std::size_t j = degree; j >= 1; --j) acc = acc * x + out.coefficients[j - 1].expose();
    acc = acc * x + secret;
    out.shares.emplace_back(acc);
    secure_wipe(&acc, sizeof acc);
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
  for (const auto& c : coeff_commitments) {
    points.push_back(c.point);
    exponents.push_back(power);
    power = power * x;
  }
  // Public commitments at a public point: the fast sum serves.
  return {multiexp_vartime(points, exponents)};
}

std::pair<pedersen_scheme::Commitment, pedersen_scheme::Randomness> commitment_to_share_and_rand(
    ArIdentity x, std::span<const pedersen_scheme::Commitment> coeff_commitments,
    std::span<const pedersen_scheme::Randomness> coeff_randomness) {
  invariant(coeff_commitments.size() == coeff_randomness.size(),
            "Commitments and their randomness must have the same length.");
  const Scalar xs = ar_identity_scalar(x);
  auto cmm = commitment_to_share(xs, coeff_commitments);
  Scalar acc = Scalar::zero();
  for (std::size_t j = coeff_randomness.size(); j-- > 0;)
    acc = acc * xs + coeff_randomness[j].expose();
  Value rand(acc);
  secure_wipe(&acc, sizeof acc);
  return {cmm, rand};
}

EncryptedPrfShare encrypt_prf_share(const pedersen_scheme::CommitmentKey& chain_key,
                                    const elgamal::PublicKey& ar_key, const Value& share,
                                    Rng& rng) {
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
  SharingData out;
  auto [c0, r0] = key.commit(secret, rng);
  out.coeff_commitments.push_back(c0);
  out.coeff_randomness.push_back(r0);

  std::vector<ArIdentity> points;
  points.reserve(ars.size());
  for (const auto& [id, info] : ars) points.push_back(id);
  auto sharing = share(secret.expose(), points, t, rng);

  for (const auto& a : sharing.coefficients) {
    auto [c, r] = key.commit(a, rng);
    out.coeff_commitments.push_back(c);
    out.coeff_randomness.push_back(r);
  }

  std::size_t i = 0;
  for (const auto& [id, info] : ars) {
    const Value& s = sharing.shares[i++];
    const auto& pk = info.ar_public_key;
    auto [cipher, rho] = elgamal::encrypt_exponent_rand_given_generator(pk, s.expose(),
                                                                        pk.generator, rng);
    auto [cmm, rand] = commitment_to_share_and_rand(id, out.coeff_commitments,
                                                    out.coeff_randomness);
    out.ar_data.push_back(SingleArData{info, s, cipher, rho, cmm, rand});
  }
  return out;
}

}  // namespace uc::id
