// Prover costs of the signature proof and of absorbing a global context into a transcript.
#include <benchmark/benchmark.h>

#include "uc/id_testkit/deterministic_rng.hpp"
#include "uc/id_testkit/ps_keys.hpp"
#include "uc/id_testkit/sigma_verifier.hpp"
#include "uc/sigma_protocols/sigma_protocols.hpp"

namespace {

namespace sp = uc::sigma_protocols;
using uc::curve_arithmetic::G1, uc::curve_arithmetic::Scalar;

struct EqSigCase {
  sp::ComEqSig statement;
  sp::ComEqSigSecret secret;
};

// A blinded signature on n messages, each committed under a random key.
EqSigCase make_case(std::size_t n, uc::curve_arithmetic::Rng& rng) {
  const auto key = uc::id_testkit::generate_ps_key(n, rng);
  std::vector<Scalar> msgs;
  for (std::size_t i = 0; i < n; ++i) msgs.push_back(uc::curve_arithmetic::generate_non_zero_scalar(rng));
  const auto sig = uc::id_testkit::ps_sign_known(key, msgs, rng);
  auto [blinded, blinding] = uc::ps_sig::blind(sig, rng);
  const uc::pedersen_scheme::CommitmentKey ck{G1::generator().mul(uc::curve_arithmetic::generate_scalar(rng)),
                                               G1::generator().mul(uc::curve_arithmetic::generate_scalar(rng))};
  EqSigCase c{{blinded, {}, key.public_key, ck}, {uc::curve_arithmetic::Value(blinding.t.expose()), {}}};
  for (const auto& m : msgs) {
    auto [cmm, r] = ck.commit(m, rng);
    c.statement.commitments.push_back(cmm);
    c.secret.values_and_rands.emplace_back(uc::curve_arithmetic::Value(m), r);
  }
  return c;
}

void BM_com_eq_sig(benchmark::State& state) {
  uc::id_testkit::DeterministicRng rng("bench com eq sig");
  const auto c = make_case(static_cast<std::size_t>(state.range(0)), rng);
  for (auto _ : state) {
    auto ro = uc::random_oracle::RandomOracle::domain("credential");
    auto proof = sp::prove(ro, c.statement, c.secret, rng);
    benchmark::DoNotOptimize(proof);
  }
}
BENCHMARK(BM_com_eq_sig)->Arg(1)->Arg(8)->Arg(20)->Unit(benchmark::kMillisecond);

// The verifier's side of the same proof, for comparison.
void BM_com_eq_sig_verify(benchmark::State& state) {
  uc::id_testkit::DeterministicRng rng("bench com eq sig verify");
  const auto c = make_case(static_cast<std::size_t>(state.range(0)), rng);
  auto ro = uc::random_oracle::RandomOracle::domain("credential");
  const auto proof = sp::prove(ro, c.statement, c.secret, rng);
  for (auto _ : state) {
    auto vro = uc::random_oracle::RandomOracle::domain("credential");
    benchmark::DoNotOptimize(uc::id_testkit::verify_sigma(vro, c.statement, *proof));
  }
}
BENCHMARK(BM_com_eq_sig_verify)->Arg(8)->Unit(benchmark::kMillisecond);

// A global context the size of one with 256 generator pairs: the commitment key, a 4-byte
// count, 512 points and a short genesis text, absorbed one encoded item at a time as the
// encoder streams it.
struct SyntheticGlobalContext {
  std::vector<std::array<std::uint8_t, 48>> points;  // 2 key points + 512 generator points
  std::string genesis = "synthetic genesis text";

  void serial(uc::crypto_common::Buffer& out) const {
    out.write_u32(static_cast<std::uint32_t>(genesis.size()));
    out.write_str(genesis);
    out.write(points[0]);
    out.write(points[1]);
    out.write_u32(256);
    for (std::size_t i = 2; i < points.size(); ++i) out.write(points[i]);
  }
};

void BM_transcript_global_context(benchmark::State& state) {
  SyntheticGlobalContext ctx;
  uc::id_testkit::DeterministicRng rng("bench transcript");
  ctx.points.resize(2 + 512);
  for (auto& p : ctx.points) rng.fill(p);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto ro = uc::random_oracle::RandomOracle::domain("PreIdentityProof");
    ro.append_message("ctx", ctx);
    benchmark::DoNotOptimize(std::move(ro).get_challenge());
  }
  bytes = uc::crypto_common::to_bytes(ctx).size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_transcript_global_context)->Unit(benchmark::kMicrosecond);

// The same with real points, whose compressed encoding is computed while absorbing.
void BM_transcript_global_context_points(benchmark::State& state) {
  uc::id_testkit::DeterministicRng rng("bench transcript points");
  std::vector<G1> points;
  for (int i = 0; i < 514; ++i) points.push_back(G1::generator().mul(uc::curve_arithmetic::generate_scalar(rng)));
  for (auto _ : state) {
    auto ro = uc::random_oracle::RandomOracle::domain("PreIdentityProof");
    ro.write_str("ctx");
    ro.append_message("", points[0]);
    ro.append_message("", points[1]);
    ro.write_u32(256);
    for (std::size_t i = 2; i < points.size(); ++i) uc::crypto_common::serial(ro, points[i]);
    benchmark::DoNotOptimize(std::move(ro).get_challenge());
  }
}
BENCHMARK(BM_transcript_global_context_points)->Unit(benchmark::kMicrosecond);

}  // namespace
