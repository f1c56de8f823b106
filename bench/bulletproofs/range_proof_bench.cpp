// Range proofs for 256 bits (n = 32, m = 8, the share chunks of a request) and 16 bits (n = 8,
// m = 2, the credential counter bound), and, so that the proof can be compared with the sum of
// its parts, each multi-exponentiation and point operation of the 32 x 8 proof timed alone on
// inputs of the same sizes:
//   V        8 commitments g^v h^gamma, two-term multi-exponentiations
//   A_S      one table over the 2N + 1 = 513 bases, then A and S from it
//   T_Q      T1, T2 (two multiplications and an addition each) and Q = w B
//   ipa_LR   L and R of every round: multi-exponentiations over 2k' + 1 points, k' = 128 .. 1
//   ipa_fold the folded generators: 2k' multiplications and additions per round (k' = 128 .. 2)
//            and one batch normalisation of each half per round, plus the normalised copies
// BM_range_proof_32x8_parts runs all of them back to back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "uc/bulletproofs/range_proof.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/id_testkit/range_proof_verifier.hpp"
#include "uc/random_oracle/random_oracle.hpp"

namespace {

using namespace uc;

using uc::curve_arithmetic::G1, uc::curve_arithmetic::Rng, uc::curve_arithmetic::Scalar,
    uc::curve_arithmetic::generate_scalar, uc::curve_arithmetic::multiexp_table,
    uc::curve_arithmetic::multiexp_worker, uc::curve_arithmetic::multiexp_worker_given_table;

using uc::crypto_common::Digest32, uc::crypto_common::sha256;

using namespace uc::bulletproofs;

// Prices range proofs with Google Benchmark: whole proofs, their verification, and the sums and
// multiplications inside the 32 x 8 proof. Inputs come from BenchRng, a counter-based generator,
// through two lazily built singletons: fixture() holds generators, key and generator state, and
// parts() copies its points from there and draws its scalars from the same generator. Values
// therefore depend on which benchmarks ran before, while the sizes do not. Each benchmark touches
// its singleton before the timed loop, so construction is never measured. The part_ functions do
// one unit of work each, for the separate rows and for the combined one.
class BenchRng final : public Rng {
 public:
  // The output is one continuous stream, sha256 of counter 0, then of counter 1, and so on, and
  // unused bytes carry over to the next call. A first request for 48 bytes takes all of block 0
  // and 16 bytes of block 1; the next request goes on at byte 16 of block 1.
  void fill(std::span<std::uint8_t> out) override {
    for (auto& byte : out) {
      if (pos_ == block_.size()) {
        std::array<std::uint8_t, 8> c{};
        // Little-endian whatever the host: counter 258 becomes the bytes 2, 1, 0, 0, 0, 0, 0, 0.
        for (int i = 0; i < 8; ++i) c[i] = static_cast<std::uint8_t>(counter_ >> (8 * i));
        ++counter_;
        block_ = sha256(c);
        pos_ = 0;
      }
      byte = block_[pos_++];
    }
  }

 private:
  std::uint64_t counter_ = 0;
  Digest32 block_{};
  // Starts at the digest size, so the first byte asked for triggers a hash instead of handing out
  // the zero-filled block_.
  std::size_t pos_ = 32;
};

G1 random_point(Rng& rng) { return G1::generator().mul(generate_scalar(rng)); }

struct Fixture {
  Generators gens;
  pedersen_scheme::CommitmentKey key;
  BenchRng rng;
  Fixture() {
    for (int i = 0; i < 256; ++i) {
      // G and H are drawn in separate statements because C++ leaves the evaluation order of
      // function arguments open; drawn inside emplace_back they could swap between compilers.
      G1 G = random_point(rng);
      G1 H = random_point(rng);
      gens.G_H.emplace_back(G, H);
    }
    G1 g = random_point(rng);
    G1 h = random_point(rng);
    key = {g, h};
  }
};

// Built on the first call and shared from then on, so rng moves forward across benchmarks and is
// never reset.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// Takes m from values.size(), so the number of values is the number of commitments proved
// together. The pairs in gens cover n * m bits: 32 * 8 = 256 uses them all, 8 * 2 = 16 only needs
// a few.
void bench_proof(benchmark::State& state, std::uint8_t n, std::vector<std::uint64_t> values) {
  auto& f = fixture();
  std::vector<pedersen_scheme::Randomness> randomness;
  for (std::size_t j = 0; j < values.size(); ++j) randomness.emplace_back(generate_scalar(f.rng));
  for (auto _ : state) {
    // A new transcript per iteration, so every proof starts from the same transcript state instead
    // of continuing the last one.
    auto transcript = random_oracle::RandomOracle::domain("bench");
    auto proof = prove(transcript, f.rng, n, static_cast<std::uint8_t>(values.size()), values,
                       f.gens, f.key, randomness);
    benchmark::DoNotOptimize(proof);
  }
}

void BM_range_proof_32x8(benchmark::State& state) {
  bench_proof(state, 32, {0xffffffff, 1, 0x12345678, 0, 0x80000000, 42, 0xdeadbeef, 7});
}
// 255 is the largest value that fits in n = 8 bits.
void BM_range_proof_8x2(benchmark::State& state) { bench_proof(state, 8, {3, 255}); }

void BM_range_proof_verify_32x8(benchmark::State& state) {
  auto& f = fixture();
  const std::vector<std::uint64_t> values{0xffffffff, 1,  0x12345678, 0,
                                          0x80000000, 42, 0xdeadbeef, 7};
  std::vector<pedersen_scheme::Randomness> randomness;
  std::vector<pedersen_scheme::Commitment> commitments;
  for (auto v : values) {
    // The randomness returned here must be the one given to prove, in the same order, or the proof
    // would not belong to these commitments.
    auto [c, r] = f.key.commit(Scalar::from_u64(v), f.rng);
    commitments.push_back(c);
    randomness.push_back(r);
  }
  auto transcript = random_oracle::RandomOracle::domain("bench");
  const auto proof = prove(transcript, f.rng, 32, 8, values, f.gens, f.key, randomness);
  for (auto _ : state) {
    // The verifier recomputes the challenges, so its transcript has to start from the same label
    // as the prover's.
    auto vt = random_oracle::RandomOracle::domain("bench");
    auto ok = id_testkit::verify_range_proof(vt, 32, commitments, *proof, f.gens, f.key);
    benchmark::DoNotOptimize(ok);
  }
}

// ---------------------------------------------------------------------------------------------
// The parts of the 32 x 8 proof.

constexpr std::size_t N = 256;

// Index layout that the parts rely on: bases 0 to 255 are G, 256 to 511 are H and 512 is the key's
// h. The scalar vectors a_scalars and s_scalars run parallel to it with 513 entries each.
struct Parts {
  std::vector<G1> bases;  // G, H, B~
  std::vector<Scalar> a_scalars, s_scalars;
  std::vector<Scalar> random;  // enough random scalars for every part
  Parts() {
    auto& f = fixture();
    for (std::size_t i = 0; i < N; ++i) bases.push_back(f.gens.G_H[i].first);
    for (std::size_t i = 0; i < N; ++i) bases.push_back(f.gens.G_H[i].second);
    bases.push_back(f.key.h);
    for (std::size_t i = 0; i < 2 * N + 1; ++i) {
      // Bits in a_L, bit - 1 in a_R, as in a proof.
      const bool bit = (i * 7919) % 3 == 0;
      const Scalar b = Scalar::from_u64(bit ? 1 : 0);
      a_scalars.push_back(i < N ? b : b - Scalar::one());
      s_scalars.push_back(generate_scalar(f.rng));
    }
    // The last entry belongs to the blinding base, so the bit-like value is replaced by a
    // full-size random scalar.
    a_scalars.back() = generate_scalar(f.rng);
    for (std::size_t i = 0; i < 2 * N + 2; ++i) random.push_back(generate_scalar(f.rng));
  }
};

Parts& parts() {
  static Parts p;
  return p;
}

void part_V() {
  auto& f = fixture();
  auto& p = parts();
  for (std::size_t j = 0; j < 8; ++j) {
    const std::array<G1, 2> b{f.key.g, f.key.h};
    // The committed values are 0, 1000003, 2000006 and so on up to 7000021.
    const std::array<Scalar, 2> s{Scalar::from_u64(j * 1000003), p.random[j]};
    benchmark::DoNotOptimize(multiexp_worker(b, s, 4));
  }
}

void part_A_S() {
  auto& p = parts();
  const auto table = multiexp_table(p.bases, 4);
  benchmark::DoNotOptimize(multiexp_worker_given_table(p.a_scalars, table, 4));
  benchmark::DoNotOptimize(multiexp_worker_given_table(p.s_scalars, table, 4));
}

void part_T_Q() {
  auto& f = fixture();
  auto& p = parts();
  benchmark::DoNotOptimize(f.key.g.mul(p.random[0]) + f.key.h.mul(p.random[1]));
  benchmark::DoNotOptimize(f.key.g.mul(p.random[2]) + f.key.h.mul(p.random[3]));
  benchmark::DoNotOptimize(f.key.g.mul(p.random[4]));
}

void part_ipa_LR() {
  auto& p = parts();
  // Eight rounds with 257, 129, 65, 33, 17, 9, 5 and 3 terms, 518 in all for each of L and R. The
  // unsigned half ends the loop by becoming 0 after 1.
  for (std::size_t half = N / 2; half >= 1; half /= 2) {
    const std::span<const G1> pts = std::span<const G1>(p.bases).first(2 * half + 1);
    const std::span<const Scalar> sc = std::span<const Scalar>(p.random).first(2 * half + 1);
    benchmark::DoNotOptimize(multiexp_worker(pts, sc, 4));
    // Repeats the sum above on the same inputs to stand for R, since only the size matters here.
    // The points are likewise the unfolded bases.
    benchmark::DoNotOptimize(multiexp_worker(pts, sc, 4));
  }
}

void part_ipa_fold() {
  auto& p = parts();
  // Folding overwrites its points, so it works on copies; otherwise the next iteration would start
  // from folded bases.
  std::vector<G1> G(p.bases.begin(), p.bases.begin() + N);
  std::vector<G1> H(p.bases.begin() + N, p.bases.begin() + 2 * N);
  bls12_381::batch_normalize(G);
  bls12_381::batch_normalize(H);
  // Seven folds, from half = 128 down to 2, with 254 multiplications for each of G and H, 508
  // together. Two points of each remain at the end.
  for (std::size_t half = N / 2; half > 1; half /= 2) {
    for (std::size_t i = 0; i < half; ++i) {
      // In place is fine: index i below half is written while only indices from half upwards are
      // read, and resize then drops those.
      G[i] += G[half + i].mul(p.random[i]);
      H[i] += H[half + i].mul(p.random[half + i]);
    }
    G.resize(half);
    H.resize(half);
    bls12_381::batch_normalize(G);
    bls12_381::batch_normalize(H);
  }
  benchmark::DoNotOptimize(G);
  benchmark::DoNotOptimize(H);
}

void BM_part_V(benchmark::State& state) {
  parts();
  for (auto _ : state) part_V();
}
void BM_part_A_S(benchmark::State& state) {
  parts();
  for (auto _ : state) part_A_S();
}
void BM_part_T_Q(benchmark::State& state) {
  parts();
  for (auto _ : state) part_T_Q();
}
void BM_part_ipa_LR(benchmark::State& state) {
  parts();
  for (auto _ : state) part_ipa_LR();
}
void BM_part_ipa_fold(benchmark::State& state) {
  parts();
  for (auto _ : state) part_ipa_fold();
}
void BM_range_proof_32x8_parts(benchmark::State& state) {
  parts();
  for (auto _ : state) {
    part_V();
    part_A_S();
    part_T_Q();
    part_ipa_LR();
    part_ipa_fold();
  }
}

// The inner-product argument of the 32 x 8 proof alone (length 256).
void BM_inner_product_256(benchmark::State& state) {
  auto& p = parts();
  // Uses the layout of Parts: G, then H, then base 512 as the extra point. The vectors a and b are
  // disjoint halves of random, and w comes from s_scalars, so no scalar is shared between them.
  const std::span<const G1> G = std::span<const G1>(p.bases).first(N);
  const std::span<const G1> H = std::span<const G1>(p.bases).subspan(N, N);
  const std::span<const Scalar> a = std::span<const Scalar>(p.random).first(N);
  const std::span<const Scalar> b = std::span<const Scalar>(p.random).subspan(N, N);
  const std::span<const Scalar> w = std::span<const Scalar>(p.s_scalars).first(N);
  for (auto _ : state) {
    auto transcript = random_oracle::RandomOracle::domain("bench");
    benchmark::DoNotOptimize(
        prove_inner_product_with_scalars(transcript, G, H, w, p.bases[2 * N], a, b));
  }
}

// Single operations, to price the parts.
void BM_G1_mul(benchmark::State& state) {
  auto& p = parts();
  const G1 P = p.bases[3];
  for (auto _ : state) benchmark::DoNotOptimize(P.mul(p.random[7]));
}
void BM_G1_msm(benchmark::State& state) {
  auto& p = parts();
  const auto k = static_cast<std::size_t>(state.range(0));
  const std::span<const G1> pts = std::span<const G1>(p.bases).first(k);
  const std::span<const Scalar> sc = std::span<const Scalar>(p.random).first(k);
  for (auto _ : state) benchmark::DoNotOptimize(multiexp_worker(pts, sc, 4));
}

}  // namespace

BENCHMARK(BM_range_proof_32x8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_range_proof_8x2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_range_proof_verify_32x8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_part_V)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_part_A_S)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_part_T_Q)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_part_ipa_LR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_part_ipa_fold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_range_proof_32x8_parts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inner_product_256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G1_mul)->Unit(benchmark::kMicrosecond);
// 17, 65 and 257 are 2k' + 1 for k' = 8, 32 and 128, sizes of L and R; 2 is a commitment and 513
// is A or S. No argument may exceed 513, the length of bases.
BENCHMARK(BM_G1_msm)->Arg(2)->Arg(17)->Arg(65)->Arg(257)->Arg(513)->Unit(benchmark::kMicrosecond);
