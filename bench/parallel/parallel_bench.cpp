// The parts that the worker pool runs in parallel, each at 1, 2, 4 and 8 threads (the argument),
// timed in wall-clock time since the work is spread over threads:
//   multiexp_513     one sum over 513 points, the size of A and S
//   decode_512       decoding 256 generator pairs (512 points with their subgroup checks),
//                    the bulk of the cryptographic-parameters file
//   inner_product    the inner-product argument of length 256 (folding and L/R of 8 rounds)
//   range_proof      a whole 32 x 8 range proof, as one revoker's share in a request
//   verify_range     the test kit's check of that proof
// and, on one thread, the whole work of a 257-term variable-time sum (an inner-product round's
// L or R) cut into 1, 2, 4 or 8 pieces (the argument): by its windows (vartime_cut_windows)
// or by its terms (vartime_cut_terms), to show what each cut costs on top of the whole sum.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "uc/bulletproofs/range_proof.hpp"
#include "uc/id_testkit/deterministic_rng.hpp"
#include "uc/id_testkit/range_proof_verifier.hpp"
#include "uc/random_oracle/random_oracle.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace {

using namespace uc;

using uc::curve_arithmetic::G1, uc::curve_arithmetic::Scalar,
    uc::curve_arithmetic::decode_points_in_parallel, uc::curve_arithmetic::generate_scalar,
    uc::curve_arithmetic::multiexp;

using uc::crypto_common::ByteBuffer, uc::crypto_common::Source;

using namespace uc::bulletproofs;

constexpr std::size_t N = 256;

struct Fixture {
  id_testkit::DeterministicRng rng{"parallel bench"};
  Generators gens;
  pedersen_scheme::CommitmentKey key;
  std::vector<G1> bases;
  std::vector<Scalar> scalars;
  std::vector<std::uint8_t> gens_bytes;
  std::vector<std::uint64_t> values{0xffffffff, 1, 0x12345678, 0, 0x80000000, 42, 0xdeadbeef, 7};
  std::vector<pedersen_scheme::Randomness> randomness;
  std::vector<pedersen_scheme::Commitment> commitments;
  Fixture() {
    for (std::size_t i = 0; i < N; ++i) {
      gens.G_H.emplace_back(G1::generator().mul(generate_scalar(rng)),
                            G1::generator().mul(generate_scalar(rng)));
    }
    key = {G1::generator().mul(generate_scalar(rng)), G1::generator().mul(generate_scalar(rng))};
    for (const auto& [G, H] : gens.G_H) {
      bases.push_back(G);
      bases.push_back(H);
    }
    bases.push_back(key.h);
    for (std::size_t i = 0; i < bases.size(); ++i) scalars.push_back(generate_scalar(rng));
    ByteBuffer out;
    gens.serial(out);
    gens_bytes = out.bytes();
    for (auto v : values) {
      auto [c, r] = key.commit(Scalar::from_u64(v), rng);
      commitments.push_back(c);
      randomness.push_back(r);
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

struct Threads {
  explicit Threads(const benchmark::State& state) {
    thread_pool::set_thread_count(static_cast<std::size_t>(state.range(0)));
  }
  ~Threads() { thread_pool::set_thread_count(0); }
};

void BM_multiexp_513(benchmark::State& state) {
  auto& f = fixture();
  const Threads t(state);
  for (auto _ : state) benchmark::DoNotOptimize(multiexp(f.bases, f.scalars));
}

void BM_decode_512(benchmark::State& state) {
  auto& f = fixture();
  const Threads t(state);
  for (auto _ : state) {
    auto gens = decode_points_in_parallel([&] {
      Source in(f.gens_bytes);
      return uc::crypto_common::deserial<Generators>(in);
    });
    benchmark::DoNotOptimize(gens);
  }
}

void BM_inner_product(benchmark::State& state) {
  auto& f = fixture();
  const Threads t(state);
  std::vector<G1> G, H;
  for (const auto& [g, h] : f.gens.G_H) {
    G.push_back(g);
    H.push_back(h);
  }
  const std::span<const Scalar> a = std::span<const Scalar>(f.scalars).first(N);
  const std::span<const Scalar> b = std::span<const Scalar>(f.scalars).subspan(N, N);
  const std::vector<Scalar> w(N, Scalar::one());
  for (auto _ : state) {
    auto transcript = random_oracle::RandomOracle::domain("bench");
    benchmark::DoNotOptimize(prove_inner_product_with_scalars(transcript, G, H, w, f.key.g, a, b));
  }
}

void BM_range_proof(benchmark::State& state) {
  auto& f = fixture();
  const Threads t(state);
  for (auto _ : state) {
    auto transcript = random_oracle::RandomOracle::domain("bench");
    benchmark::DoNotOptimize(prove(transcript, f.rng, 32, 8, f.values, f.gens, f.key, f.randomness));
  }
}

void BM_verify_range(benchmark::State& state) {
  auto& f = fixture();
  auto transcript = random_oracle::RandomOracle::domain("bench");
  const auto proof = prove(transcript, f.rng, 32, 8, f.values, f.gens, f.key, f.randomness);
  const Threads t(state);
  for (auto _ : state) {
    auto vt = random_oracle::RandomOracle::domain("bench");
    benchmark::DoNotOptimize(id_testkit::verify_range_proof(vt, 32, f.commitments, *proof, f.gens, f.key));
  }
}

constexpr std::size_t round_terms = N + 1;

// A round's long sum cut into `parts` pieces, by runs of bit windows or by runs of terms, and
// summed back: what each cut costs beyond the whole sum.
template <bool by_windows>
void BM_vartime_cut(benchmark::State& state) {
  auto& f = fixture();
  const auto parts = static_cast<std::size_t>(state.range(0));
  const std::span<const G1> pts = std::span<const G1>(f.bases).first(round_terms);
  const std::span<const Scalar> ks = std::span<const Scalar>(f.scalars).first(round_terms);
  for (auto _ : state) {
    G1 total = G1::identity();
    for (std::size_t p = 0; p < parts; ++p) {
      if constexpr (by_windows) {
        total = total + bls12_381::msm_vartime_part(pts, ks, p, parts);
      } else {
        const std::size_t from = round_terms * p / parts, to = round_terms * (p + 1) / parts;
        total = total + bls12_381::msm_vartime(pts.subspan(from, to - from), ks.subspan(from, to - from));
      }
    }
    benchmark::DoNotOptimize(total);
  }
}

#define UC_CUT_ROWS(b, name) BENCHMARK(b)->Name(name)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)
UC_CUT_ROWS(BM_vartime_cut<true>, "BM_vartime_cut_windows");
UC_CUT_ROWS(BM_vartime_cut<false>, "BM_vartime_cut_terms");

#define UC_THREAD_ROWS(b) BENCHMARK(b)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond)
UC_THREAD_ROWS(BM_multiexp_513);
UC_THREAD_ROWS(BM_decode_512);
UC_THREAD_ROWS(BM_inner_product);
UC_THREAD_ROWS(BM_range_proof);
UC_THREAD_ROWS(BM_verify_range);

}  // namespace
