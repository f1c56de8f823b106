// Speed of the BLS12-381 field, group and pairing operations on fixed inputs.
#include <benchmark/benchmark.h>

#include <random>
#include <utility>
#include <vector>

#include "detail/fp12.hpp"
#include "uc/bls12_381/bls12_381.hpp"

namespace {

using namespace uc::bls12_381;

// Times BLS12-381 arithmetic from single field multiplications up to products of pairings. The
// helpers at the top turn a seeded std::mt19937_64 into scalars, field elements and points, so
// each benchmark sees the same inputs on every run, and this setup stays outside the timed loop.
// Some benchmarks feed each result into the next operation, which makes every step wait for the
// one before and so measures latency; others repeat one operation on unchanged inputs. Where two
// benchmarks use the same seed and the same draws, their rows compare algorithms on equal data.
Scalar fixed_scalar(std::mt19937_64& g) {
  // A full-size scalar: bit 254 set so every multiplication walks all 255 bits.
  std::array<std::uint64_t, 4> w{g(), g(), g(), (g() >> 2) | (1ull << 62)};
  // The shift clears the two top bits of the last word and the OR sets its bit 62, which is bit 3
  // * 64 + 62 = 254 of the number. The value lies between 2^254 and 2^255, a range that reaches
  // past the group order, hence the reducing constructor.
  return Scalar::from_u256_reduced(w);
}

// n random points with full-size scalars, drawn in turn from g.
std::pair<std::vector<G1>, std::vector<Scalar>> random_terms(std::mt19937_64& g, std::size_t n) {
  // Point i and scalar i are drawn alternately, so with one seed a longer input begins with the
  // terms of a shorter one: the first 2 of 16 terms are those of n = 2.
  std::vector<G1> pts;
  std::vector<Scalar> ks;
  for (std::size_t i = 0; i < n; ++i) {
    pts.push_back(G1::generator().mul(fixed_scalar(g)));
    ks.push_back(fixed_scalar(g));
  }
  // The moves are needed to avoid copies, as named locals inside a braced return value would
  // otherwise be copied into the pair.
  return {std::move(pts), std::move(ks)};
}

detail::Fp fixed_fp(std::mt19937_64& g) {
  // The top limb keeps 56 bits, so the number is below 2^(5 * 64 + 56) = 2^376. The field prime
  // has 381 bits, so the value is already canonical and needs no reduction.
  detail::Limbs<6> a{g(), g(), g(), g(), g(), g() >> 8};
  return detail::Fp::from_canonical(a);
}

void BM_fp_mul(benchmark::State& st) {
  std::mt19937_64 g(1);
  detail::Fp a = fixed_fp(g), b = fixed_fp(g);
  for (auto _ : st) {
    // The product becomes the next factor, so multiplications cannot overlap and the row shows
    // latency, not throughput.
    a = a * b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fp_mul);

// Braced initialisers are evaluated left to right, which fixes the order of the draws; ordinary
// function arguments would leave it to the compiler.
detail::Fp2 fixed_fp2(std::mt19937_64& g) { return {fixed_fp(g), fixed_fp(g)}; }
detail::Fp6 fixed_fp6(std::mt19937_64& g) { return {fixed_fp2(g), fixed_fp2(g), fixed_fp2(g)}; }
detail::Fp12 fixed_fp12(std::mt19937_64& g) { return {fixed_fp6(g), fixed_fp6(g)}; }

void BM_fp2_mul(benchmark::State& st) {
  std::mt19937_64 g(21);
  detail::Fp2 a = fixed_fp2(g), b = fixed_fp2(g);
  for (auto _ : st) {
    a = a * b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fp2_mul);

void BM_fp2_square(benchmark::State& st) {
  std::mt19937_64 g(22);
  detail::Fp2 a = fixed_fp2(g);
  for (auto _ : st) {
    a = a.square();
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fp2_square);

void BM_fp6_mul(benchmark::State& st) {
  std::mt19937_64 g(23);
  detail::Fp6 a = fixed_fp6(g), b = fixed_fp6(g);
  for (auto _ : st) {
    a = a * b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fp6_mul);

void BM_fp12_mul(benchmark::State& st) {
  std::mt19937_64 g(24);
  detail::Fp12 a = fixed_fp12(g), b = fixed_fp12(g);
  for (auto _ : st) {
    a = a * b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fp12_mul);

void BM_fp12_square(benchmark::State& st) {
  std::mt19937_64 g(25);
  detail::Fp12 a = fixed_fp12(g);
  for (auto _ : st) {
    a = a.square();
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fp12_square);

void BM_fp12_mul_by_014(benchmark::State& st) {
  std::mt19937_64 g(26);
  detail::Fp12 a = fixed_fp12(g);
  detail::Fp2 o0 = fixed_fp2(g), o1 = fixed_fp2(g), o4 = fixed_fp2(g);
  for (auto _ : st) {
    // The second factor is given by three Fp2 values, where a full Fp12 element, as fixed_fp12
    // builds it, has six.
    a = a.mul_by_014(o0, o1, o4);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fp12_mul_by_014);

void BM_fp12_cyclotomic_square(benchmark::State& st) {
  std::mt19937_64 g(27);
  detail::Fp12 x = fixed_fp12(g);
  // Raises x to p^6 - 1, and the next line raises that to p^2 + 1. Together they move a random
  // element into the cyclotomic subgroup, the only place where the special squaring agrees with
  // the ordinary one. Squares stay in the subgroup, so the chain in the loop remains valid.
  detail::Fp12 a = x.conjugate() * x.inverse();
  a = a.frobenius_map(2) * a;
  for (auto _ : st) {
    a = a.cyclotomic_square();
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fp12_cyclotomic_square);

void BM_fp_inv(benchmark::State& st) {
  std::mt19937_64 g(2);
  detail::Fp a = fixed_fp(g);
  for (auto _ : st) {
    // Inverting twice gives the start value back, so the loop alternates between two inputs, and
    // this variable-time figure reflects just those two.
    a = a.inverse_vartime();
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fp_inv);

void BM_g1_add(benchmark::State& st) {
  std::mt19937_64 g(3);
  G1 a = G1::generator().mul(fixed_scalar(g)), b = G1::generator().mul(fixed_scalar(g));
  for (auto _ : st) {
    // Runs through a + b, a + 2b, a + 3b and so on. Here b stays as mul returned it, while
    // BM_g1_mixed_add normalises it first.
    a = a + b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_g1_add);

void BM_g1_mul(benchmark::State& st) {
  std::mt19937_64 g(4);
  G1 p = G1::generator().mul(fixed_scalar(g));
  Scalar k = fixed_scalar(g);
  for (auto _ : st) benchmark::DoNotOptimize(p.mul(k));
}
BENCHMARK(BM_g1_mul);

void BM_g1_mul_vartime(benchmark::State& st) {
  // The seed differs from that of BM_g1_mul, so point and scalar differ too; both scalars come
  // from fixed_scalar and have comparable size.
  std::mt19937_64 g(3);
  G1 p = G1::generator().mul(fixed_scalar(g));
  Scalar k = fixed_scalar(g);
  for (auto _ : st) benchmark::DoNotOptimize(p.mul_vartime(k));
}
BENCHMARK(BM_g1_mul_vartime);

void BM_g2_mul(benchmark::State& st) {
  std::mt19937_64 g(5);
  G2 p = G2::generator().mul(fixed_scalar(g));
  Scalar k = fixed_scalar(g);
  for (auto _ : st) benchmark::DoNotOptimize(p.mul(k));
}
BENCHMARK(BM_g2_mul);

void BM_g2_mul_vartime(benchmark::State& st) {
  std::mt19937_64 g(4);
  G2 p = G2::generator().mul(fixed_scalar(g));
  Scalar k = fixed_scalar(g);
  for (auto _ : st) benchmark::DoNotOptimize(p.mul_vartime(k));
}
BENCHMARK(BM_g2_mul_vartime);

void BM_g1_msm(benchmark::State& st) {
  std::mt19937_64 g(6);
  const auto n = static_cast<std::size_t>(st.range(0));
  const auto [pts, ks] = random_terms(g, n);
  for (auto _ : st) benchmark::DoNotOptimize(msm_vartime(pts, ks));
}
BENCHMARK(BM_g1_msm)->Arg(2)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(513);

// The constant-time sum for secret scalars (commitments, the range proof's S, L and R).
void BM_g1_msm_ct(benchmark::State& st) {
  // Same seed and draws as BM_g1_msm, so rows with equal n add up the same terms and differ by
  // algorithm alone.
  std::mt19937_64 g(6);
  const auto n = static_cast<std::size_t>(st.range(0));
  const auto [pts, ks] = random_terms(g, n);
  for (auto _ : st) benchmark::DoNotOptimize(msm(pts, ks));
}
BENCHMARK(BM_g1_msm_ct)->Arg(2)->Arg(16)->Arg(64)->Arg(513);

// The same constant-time sum over tables prepared once (the generators of every range proof
// of a command), and the preparing alone.
void BM_g1_msm_ct_table(benchmark::State& st) {
  std::mt19937_64 g(6);
  const auto n = static_cast<std::size_t>(st.range(0));
  const auto [pts, ks] = random_terms(g, n);
  uc::bls12_381::MsmTable table(pts);
  // Prepared before the loop, so these rows hold just the sum; the preparation is priced in
  // BM_g1_msm_table_prepare.
  table.prepare(0, n);
  for (auto _ : st) benchmark::DoNotOptimize(table.msm(0, ks));
}
BENCHMARK(BM_g1_msm_ct_table)->Arg(2)->Arg(16)->Arg(512);

void BM_g1_msm_table_prepare(benchmark::State& st) {
  std::mt19937_64 g(6);
  const auto n = static_cast<std::size_t>(st.range(0));
  std::vector<G1> pts;
  for (std::size_t i = 0; i < n; ++i) pts.push_back(G1::generator().mul(fixed_scalar(g)));
  for (auto _ : st) {
    // A new table in every iteration, so each one pays for construction and the full preparation.
    uc::bls12_381::MsmTable table(pts);
    table.prepare(0, n);
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_g1_msm_table_prepare)->Arg(512);

// Two-term constant-time sums over fixed bases (a commitment key), and making their table.
void BM_g1_msm_ct_fixed_base(benchmark::State& st) {
  std::mt19937_64 g(6);
  const std::vector<G1> pts{G1::generator().mul(fixed_scalar(g)), G1::generator().mul(fixed_scalar(g))};
  const std::vector<Scalar> ks{fixed_scalar(g), fixed_scalar(g)};
  // Made once outside the loop; BM_g1_fixed_base_table times this step.
  const uc::bls12_381::FixedBaseTable table(pts);
  for (auto _ : st) benchmark::DoNotOptimize(table.msm(ks));
}
BENCHMARK(BM_g1_msm_ct_fixed_base);

void BM_g1_fixed_base_table(benchmark::State& st) {
  std::mt19937_64 g(6);
  const std::vector<G1> pts{G1::generator().mul(fixed_scalar(g)), G1::generator().mul(fixed_scalar(g))};
  // The temporary table is destroyed at the end of the statement, so its release is timed along
  // with its making.
  for (auto _ : st) benchmark::DoNotOptimize(uc::bls12_381::FixedBaseTable(pts));
}
BENCHMARK(BM_g1_fixed_base_table);

// As the first commitment of a range proof: scalars 0, 1 and r - 1 (bits b and b - 1) with
// one random scalar.
void BM_g1_msm_bits(benchmark::State& st) {
  std::mt19937_64 g(9);
  const auto n = static_cast<std::size_t>(st.range(0));
  std::vector<G1> pts;
  std::vector<Scalar> ks;
  for (std::size_t i = 0; i < n; ++i) {
    pts.push_back(G1::generator().mul(fixed_scalar(g)));
    // Remainder 0 gives the scalar 0, 1 gives 1 and 2 gives r - 1, which as a plain integer is
    // full-size. The mix matters because the running time of msm_vartime may depend on the
    // scalars.
    const auto w = g() % 3;
    ks.push_back(w == 0 ? Scalar::zero() : w == 1 ? Scalar::one() : -Scalar::one());
  }
  // Overwrites the last small scalar with the random one. This needs n of at least 1, as back() on
  // an empty vector is undefined.
  ks.back() = fixed_scalar(g);
  for (auto _ : st) benchmark::DoNotOptimize(msm_vartime(pts, ks));
}
BENCHMARK(BM_g1_msm_bits)->Arg(513);

void BM_g1_decompress(benchmark::State& st) {
  std::mt19937_64 g(7);
  // A valid encoding of a subgroup point, so decoding runs through to success and no early
  // rejection is timed.
  auto bytes = G1::generator().mul(fixed_scalar(g)).to_compressed();
  for (auto _ : st) benchmark::DoNotOptimize(G1::from_compressed(bytes));
}
BENCHMARK(BM_g1_decompress);

void BM_g2_decompress(benchmark::State& st) {
  std::mt19937_64 g(8);
  auto bytes = G2::generator().mul(fixed_scalar(g)).to_compressed();
  for (auto _ : st) benchmark::DoNotOptimize(G2::from_compressed(bytes));
}
BENCHMARK(BM_g2_decompress);

void BM_miller_loop(benchmark::State& st) {
  std::mt19937_64 g(9);
  G1 p = G1::generator().mul(fixed_scalar(g));
  G2 q = G2::generator().mul(fixed_scalar(g));
  // Normalised up front so that the loop does not pay for bringing the points to affine form. The
  // span of length 1 lets the batch function work on a single object.
  batch_normalize(std::span<G1>(&p, 1));
  batch_normalize(std::span<G2>(&q, 1));
  for (auto _ : st) benchmark::DoNotOptimize(miller_loop(p, q));
}
BENCHMARK(BM_miller_loop);

void BM_final_exp(benchmark::State& st) {
  std::mt19937_64 g(10);
  Gt f = miller_loop(G1::generator().mul(fixed_scalar(g)), G2::generator().mul(fixed_scalar(g)));
  for (auto _ : st) benchmark::DoNotOptimize(final_exponentiation(f));
}
BENCHMARK(BM_final_exp);

void BM_pairing(benchmark::State& st) {
  std::mt19937_64 g(11);
  G1 p = G1::generator().mul(fixed_scalar(g));
  G2 q = G2::generator().mul(fixed_scalar(g));
  // The points go in as mul left them, unlike in BM_miller_loop, so any conversion to affine form
  // is part of this figure.
  for (auto _ : st) benchmark::DoNotOptimize(pair(p, q));
}
BENCHMARK(BM_pairing);

void BM_multi_pairing(benchmark::State& st) {
  std::mt19937_64 g(12);
  const auto n = static_cast<std::size_t>(st.range(0));
  std::vector<G1> ps;
  std::vector<G2> qs;
  for (std::size_t i = 0; i < n; ++i) {
    ps.push_back(G1::generator().mul(fixed_scalar(g)));
    qs.push_back(G2::generator().mul(fixed_scalar(g)));
  }
  // Set against n times BM_pairing, this shows what handling the pairs together changes.
  for (auto _ : st) benchmark::DoNotOptimize(multi_pairing(ps, qs));
}
BENCHMARK(BM_multi_pairing)->Arg(2)->Arg(4);

// Parts of the group operations: decoding without and with the subgroup check, the checks
// alone, encoding of projective and of affine points, doubling and mixed addition.
void BM_g1_decompress_unchecked(benchmark::State& st) {
  std::mt19937_64 g(12);
  auto bytes = G1::generator().mul(fixed_scalar(g)).to_compressed();
  for (auto _ : st) benchmark::DoNotOptimize(G1::from_compressed_unchecked(bytes));
}
BENCHMARK(BM_g1_decompress_unchecked);

void BM_g2_decompress_unchecked(benchmark::State& st) {
  std::mt19937_64 g(13);
  auto bytes = G2::generator().mul(fixed_scalar(g)).to_compressed();
  for (auto _ : st) benchmark::DoNotOptimize(G2::from_compressed_unchecked(bytes));
}
BENCHMARK(BM_g2_decompress_unchecked);

void BM_g1_subgroup_check(benchmark::State& st) {
  std::mt19937_64 g(14);
  // A multiple of the generator, so the check has to reach a positive answer.
  G1 p = G1::generator().mul(fixed_scalar(g));
  for (auto _ : st) benchmark::DoNotOptimize(p.is_in_subgroup());
}
BENCHMARK(BM_g1_subgroup_check);

void BM_g2_subgroup_check(benchmark::State& st) {
  std::mt19937_64 g(15);
  G2 p = G2::generator().mul(fixed_scalar(g));
  for (auto _ : st) benchmark::DoNotOptimize(p.is_in_subgroup());
}
BENCHMARK(BM_g2_subgroup_check);

void BM_g1_to_compressed(benchmark::State& st) {
  std::mt19937_64 g(16);
  // Left projective on purpose, so each call includes the conversion to affine form; the
  // difference from BM_g1_to_compressed_affine is the price of that conversion.
  G1 p = G1::generator().mul(fixed_scalar(g));
  for (auto _ : st) benchmark::DoNotOptimize(p.to_compressed());
}
BENCHMARK(BM_g1_to_compressed);

void BM_g1_to_compressed_affine(benchmark::State& st) {
  std::mt19937_64 g(17);
  G1 p = G1::generator().mul(fixed_scalar(g));
  batch_normalize(std::span<G1>(&p, 1));
  for (auto _ : st) benchmark::DoNotOptimize(p.to_compressed());
}
BENCHMARK(BM_g1_to_compressed_affine);

void BM_g1_dbl(benchmark::State& st) {
  std::mt19937_64 g(18);
  G1 a = G1::generator().mul(fixed_scalar(g));
  for (auto _ : st) {
    // The group order is an odd prime, so repeated doubling never arrives at the identity.
    a = a.dbl();
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_g1_dbl);

void BM_g1_mixed_add(benchmark::State& st) {
  std::mt19937_64 g(19);
  G1 a = G1::generator().mul(fixed_scalar(g)), b = G1::generator().mul(fixed_scalar(g));
  // Only b is made affine; a turns projective again with every sum, which is the mixed case.
  batch_normalize(std::span<G1>(&b, 1));
  for (auto _ : st) {
    a = a + b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_g1_mixed_add);

void BM_g2_add(benchmark::State& st) {
  std::mt19937_64 g(20);
  G2 a = G2::generator().mul(fixed_scalar(g)), b = G2::generator().mul(fixed_scalar(g));
  for (auto _ : st) {
    a = a + b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_g2_add);

void BM_fp_inv_ct(benchmark::State& st) {
  std::mt19937_64 g(12);
  detail::Fp a = fixed_fp(g);
  for (auto _ : st) {
    // Alternates between two values like BM_fp_inv, here with the constant-time inverse.
    a = a.inverse();
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fp_inv_ct);

void BM_fp_sqrt(benchmark::State& st) {
  std::mt19937_64 g(13);
  // Squared first so that a root exists; about half of all field elements have none. The loop does
  // not chain the roots, since a root need not be a square itself.
  detail::Fp a = fixed_fp(g).square();
  for (auto _ : st) benchmark::DoNotOptimize(a.sqrt());
}
BENCHMARK(BM_fp_sqrt);

void BM_fp_square(benchmark::State& st) {
  std::mt19937_64 g(22);
  detail::Fp a = fixed_fp(g);
  for (auto _ : st) {
    a = a.square();
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fp_square);

// 514 projective points encoded one by one (an inversion each) and in one batch.
std::vector<G1> projective_points(std::size_t n) {
  std::mt19937_64 g(23);
  std::vector<G1> pts;
  // Produces p, p + step, p + 2 step and so on at one addition per point instead of one
  // multiplication. The sums are not normalised, so the encoders still have the conversion to do.
  G1 p = G1::generator().mul(fixed_scalar(g)), step = G1::generator().mul(fixed_scalar(g));
  for (std::size_t i = 0; i < n; ++i) {
    pts.push_back(p);
    p += step;
  }
  return pts;
}

void BM_g1_to_compressed_514(benchmark::State& st) {
  const auto pts = projective_points(514);
  for (auto _ : st) {
    for (const G1& p : pts) benchmark::DoNotOptimize(p.to_compressed());
  }
}
BENCHMARK(BM_g1_to_compressed_514);

void BM_g1_batch_to_compressed_514(benchmark::State& st) {
  // The same points as in BM_g1_to_compressed_514, so the two rows differ only in how the encoding
  // is done.
  const auto pts = projective_points(514);
  for (auto _ : st) benchmark::DoNotOptimize(batch_to_compressed(std::span<const G1>(pts)));
}
BENCHMARK(BM_g1_batch_to_compressed_514);
void BM_fr_mul(benchmark::State& st) {
  std::mt19937_64 g(14);
  Scalar a = fixed_scalar(g), b = fixed_scalar(g);
  for (auto _ : st) {
    a = a * b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fr_mul);

// The same chain in place: no returned value to copy.
void BM_fr_mul_assign(benchmark::State& st) {
  // Same seed as BM_fr_mul, hence the same factors and the same chain of products.
  std::mt19937_64 g(14);
  Scalar a = fixed_scalar(g), b = fixed_scalar(g);
  for (auto _ : st) {
    a *= b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fr_mul_assign);

void BM_fr_inv(benchmark::State& st) {
  std::mt19937_64 g(15);
  Scalar a = fixed_scalar(g);
  for (auto _ : st) {
    // Again a two-value cycle, as inverting the inverse restores a.
    a = a.inverse();
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_fr_inv);

}  // namespace

// Defines main, which runs every registered benchmark; a program can hold it only once.
BENCHMARK_MAIN();
