/*
 * Proves that committed values fit in n bits and checks the proofs with the test kit's verifier. A
 * statement holds values, randomness and commitments; the prover works from the first two and the
 * verifier from the commitments, with the same generators, value key and n on both sides. Their
 * transcripts must start from one label and absorb the same items in the same order, whether for a
 * single proof or for several in a row. The a <= b tests reuse this machinery on the two values b
 * - a and a. The mutation tests then alter an accepted proof or its statement and expect a
 * rejection.
 */
#include "uc/bulletproofs/range_proof.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "uc/crypto_common/serialize.hpp"
#include "uc/id_testkit/range_proof_verifier.hpp"
#include "uc/random_oracle/random_oracle.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace uc::bulletproofs {

using curve_arithmetic::G1, curve_arithmetic::Rng, curve_arithmetic::Scalar;

using crypto_common::from_bytes, crypto_common::to_bytes;

namespace {

using id_testkit::RangeProofFailure;
using id_testkit::verify_less_than_or_equal;
using id_testkit::verify_range_proof;
using testing::DeterministicRng;
using testing::generators_256;
using testing::make_statement;
using testing::value_key;

// This label feeds the challenges, so a proof made under it fails under another one, as the
// "another domain" case shows by changing the last letter.
constexpr std::string_view domain_label = "RangeProofTest";

// The number of values m comes from the statement and is narrowed to eight bits, so a statement
// must hold fewer than 256 values. The caller's transcript is advanced in place, which lets a test
// add context before the proof or compare the final state after it.
std::optional<RangeProof> prove_statement(const testing::Statement& st, std::uint8_t n,
                                          const Generators& gens,
                                          random_oracle::RandomOracle& transcript, Rng& rng) {
  return prove(transcript, rng, n, static_cast<std::uint8_t>(st.values.size()), st.values, gens,
               value_key(), st.randomness);
}

// Starts a new transcript on each call, so it suits proofs that were the first thing absorbed
// after the label. Tests that add context, chain proofs or compare final challenges call
// verify_range_proof with a transcript of their own. On rejection the error tells which check
// failed.
std::expected<void, RangeProofFailure> verify_statement(const testing::Statement& st,
                                                        std::uint8_t n, const RangeProof& proof,
                                                        const Generators& gens) {
  auto transcript = random_oracle::RandomOracle::domain(domain_label);
  return verify_range_proof(transcript, n, st.commitments, proof, gens, value_key());
}

// The number of rounds is log2(n m), and the size follows from it: 288 bytes of points and
// scalars, 4 for the pair count, 96 for each round and 64 for the two closing scalars. With n = 32
// and 8 values, n m = 256 gives 8 rounds and 288 + 4 + 768 + 64 = 1124 bytes.
struct ProofCase {
  std::string name;
  std::uint8_t n;
  std::vector<std::uint64_t> values;
  std::size_t encoded_bytes;
  std::size_t rounds;
};

std::vector<ProofCase> proof_cases() {
  return {
      {"32 bits, 8 values (revoker share chunks)",
       32,
       {0, 1, 0xffffffff, 0x12345678, 0x80000000, 7, 0xfffffffe, 0x0badf00d},
       1124,
       8},
      {"8 bits, 2 values (counter bound)", 8, {3, 255}, 740, 4},
      {"64 bits, 1 value", 64, {~std::uint64_t{0}}, 288 + 4 + 6 * 96 + 64, 6},
      {"1 bit, 1 value: no rounds", 1, {1}, 288 + 4 + 64, 0},
      {"2 bits, 4 values: 2^n - 1 and 0", 2, {3, 0, 2, 1}, 288 + 4 + 3 * 96 + 64, 3},
  };
}

TEST(RangeProof, ProvesAndVerifiesWithItsEncodedSize) {
  for (const auto& c : proof_cases()) {
    SCOPED_TRACE(c.name);
    DeterministicRng rng(c.name);
    // One source supplies the commitment randomness first and the prover's draws afterwards, so
    // moving either call changes the proof that a case produces.
    const auto st = make_statement(c.values, rng);
    auto transcript = random_oracle::RandomOracle::domain(domain_label);
    const auto proof = prove_statement(st, c.n, generators_256(), transcript, rng);
    ASSERT_TRUE(proof.has_value());
    EXPECT_EQ(proof->ip_proof.lr_vec.size(), c.rounds);
    const auto bytes = to_bytes(*proof);
    EXPECT_EQ(bytes.size(), c.encoded_bytes);
    // The inner-product proof starts with its pair count after A, S, T1, T2 and three scalars.
    ASSERT_GE(bytes.size(), 292u);
    // The count is four bytes, highest first, so eight rounds read 0, 0, 0, 8. It starts at 4 * 48
    // + 3 * 32 = 288.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 288, bytes.begin() + 292),
              (std::vector<std::uint8_t>{0, 0, 0, static_cast<std::uint8_t>(c.rounds)}));

    auto verifier_transcript = random_oracle::RandomOracle::domain(domain_label);
    // Called directly because the state of this transcript is still needed below for the
    // comparison with the prover's.
    const auto verdict = verify_range_proof(verifier_transcript, c.n, st.commitments, *proof,
                                            generators_256(), value_key());
    EXPECT_TRUE(verdict.has_value());
    // Prover and verifier absorbed the same items: both transcripts end in the same state.
    EXPECT_EQ(std::move(transcript).get_challenge(),
              std::move(verifier_transcript).get_challenge());
  }
}

TEST(RangeProof, ContinuesTheCallersTranscript) {
  DeterministicRng rng("context");
  const std::vector<std::uint64_t> values{5, 6};
  const auto st = make_statement(values, rng);
  auto transcript = random_oracle::RandomOracle::domain(domain_label);
  // The item enters the challenges but is not stored in the proof, so a verifier has to append the
  // same label and value before it checks.
  transcript.append_message("context", std::uint32_t{42});
  const auto proof = prove_statement(st, 8, generators_256(), transcript, rng);
  ASSERT_TRUE(proof.has_value());

  auto same = random_oracle::RandomOracle::domain(domain_label);
  same.append_message("context", std::uint32_t{42});
  EXPECT_TRUE(verify_range_proof(same, 8, st.commitments, *proof, generators_256(), value_key()));
  // Without the earlier item every challenge differs.
  EXPECT_FALSE(verify_statement(st, 8, *proof, generators_256()).has_value());
}

TEST(RangeProof, RefusesStatementsThatCannotHold) {
  struct Case {
    std::string name;
    std::uint8_t n;
    std::vector<std::uint64_t> values;
    // Kept apart from the number of values so that a case can make the two lists unequal.
    std::size_t randomness_count;
    std::size_t generator_count;
  };
  // The limits are missed as narrowly as possible where that makes sense: 256 is the first value
  // that needs nine bits, and 255 pairs are one short of 32 * 8. Three values of 8 bits give n m =
  // 24, which repeated halving cannot bring down to 1.
  const std::vector<Case> cases{
      {"value 2^8 for 8 bits", 8, {256, 0}, 2, 256},
      {"value 2^32 for 32 bits", 32, {1, 2, 3, 4, 5, 6, 7, std::uint64_t{1} << 32}, 8, 256},
      {"255 generator pairs for 256 bits", 32, {1, 2, 3, 4, 5, 6, 7, 8}, 8, 255},
      {"n m not a power of two", 8, {1, 2, 3}, 3, 256},
      {"n = 0", 0, {0, 0}, 2, 256},
      {"n = 65", 65, {0}, 1, 256},
      {"no values", 8, {}, 0, 256},
      {"one randomness short", 8, {1, 2}, 1, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeterministicRng rng(c.name);
    // Committing puts no bound on a value, so this works for 256 as well and the refusal is left
    // to the prover.
    auto st = make_statement(c.values, rng);
    // Takes effect in the last case, where two entries become one. In the others the count already
    // matches the values and nothing changes.
    st.randomness.resize(c.randomness_count, pedersen_scheme::Randomness(Scalar::zero()));
    // Copies the first generator_count pairs, so that count may not exceed the 256 pairs
    // available.
    const Generators gens{
        std::vector(generators_256().G_H.begin(),
                    generators_256().G_H.begin() + static_cast<std::ptrdiff_t>(c.generator_count))};
    auto transcript = random_oracle::RandomOracle::domain(domain_label);
    EXPECT_FALSE(prove_statement(st, c.n, gens, transcript, rng).has_value());
    // Nothing was absorbed before refusing.
    EXPECT_EQ(std::move(transcript).get_challenge(),
              random_oracle::RandomOracle::domain(domain_label).get_challenge());
  }
}

TEST(RangeProof, UsesOnlyTheFirstNmGeneratorPairs) {
  // A copy, because generators_256() is shared by the other tests and must keep its 256 pairs.
  Generators more = generators_256();
  // This makes 300 pairs where the proof needs 32 * 8 = 256. If the prover used or absorbed one of
  // the extra 44, a verifier that holds the first 256 would reject the proof.
  const auto extra = testing::make_generators(44, "more generators");
  more.G_H.insert(more.G_H.end(), extra.G_H.begin(), extra.G_H.end());
  const Generators& first_256 = generators_256();
  DeterministicRng rng("first pairs");
  const std::vector<std::uint64_t> values{9, 8, 7, 6, 5, 4, 3, 2};
  const auto st = make_statement(values, rng);
  auto transcript = random_oracle::RandomOracle::domain(domain_label);
  const auto proof = prove_statement(st, 32, more, transcript, rng);
  ASSERT_TRUE(proof.has_value());
  EXPECT_TRUE(verify_statement(st, 32, *proof, first_256).has_value());
}

// Proofs started one after the other, their commitments made in one job and each finished in
// turn on one transcript: each verifies on the verifier's transcript in the same order, with
// one thread and with several (proofs of different lengths in one job, S cut in pieces, and
// neighbours of one length sharing their bases).
TEST(RangeProof, ProofsStartedTogetherVerifyInTurnOnOneTranscript) {
  struct Shape {
    std::uint8_t n;
    std::vector<std::uint64_t> values;
  };
  // The products n m are 256, 16, 16 and 8, so the two middle proofs are the neighbours of equal
  // length.
  const std::vector<Shape> shapes{{32, {0, 1, 0xffffffff, 0x12345678, 0x80000000, 7, 9, 3}},
                                  {8, {3, 255}},
                                  {8, {0, 17}},
                                  {2, {3, 0, 2, 1}}};
  for (const std::size_t threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    thread_pool::set_thread_count(threads);
    // Seeded anew for each thread count, so both passes prove the same statements from the same
    // stream.
    DeterministicRng rng("started together");
    std::vector<testing::Statement> statements;
    for (const auto& shape : shapes) statements.push_back(make_statement(shape.values, rng));
    std::vector<RangeProofStart> starts;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
      // The starts draw from rng one after the other on this thread, in the order of the shapes;
      // the transcript plays no part until finish_proof.
      auto start = start_proof(rng, shapes[k].n, static_cast<std::uint8_t>(shapes[k].values.size()),
                               shapes[k].values, generators_256(), value_key(),
                               statements[k].randomness);
      ASSERT_TRUE(start.has_value());
      starts.push_back(std::move(*start));
    }
    make_commitments(starts);
    auto transcript = random_oracle::RandomOracle::domain(domain_label);
    auto verifier = random_oracle::RandomOracle::domain(domain_label);
    // Both transcripts carry on from one proof to the next, so each proof depends on those before
    // it. Finishing or verifying them in another order would change the challenges, and a fault in
    // one proof can show up as a rejection of a later one.
    for (std::size_t k = 0; k < shapes.size(); ++k) {
      const auto proof = finish_proof(transcript, starts[k]);
      ASSERT_TRUE(proof.has_value());
      EXPECT_TRUE(verify_range_proof(verifier, shapes[k].n, statements[k].commitments, *proof,
                                     generators_256(), value_key())
                      .has_value())
          << "proof " << k;
    }
    EXPECT_EQ(std::move(transcript).get_challenge(), std::move(verifier).get_challenge());
  }
  // The setting outlives this test and would otherwise stay at 4 for tests that run later in the
  // same process.
  thread_pool::set_thread_count(0);
}

// A start that is refused draws nothing: the next bytes are those a fresh source gives first.
TEST(RangeProof, ARefusedStartDrawsNothing) {
  DeterministicRng rng("refused start");
  DeterministicRng fresh("refused start");
  // The first value needs nine bits while n is 8, which is what gets the start refused.
  const std::vector<std::uint64_t> values{256, 0};
  const std::vector<pedersen_scheme::Randomness> randomness(2, pedersen_scheme::Randomness(Scalar::one()));
  EXPECT_FALSE(start_proof(rng, 8, 2, values, generators_256(), value_key(), randomness).has_value());
  std::array<std::uint8_t, 32> got{}, want{};
  // Equal seeds give equal streams, so a single byte drawn during the refused start would shift
  // got against want.
  rng.fill(got);
  fresh.fill(want);
  EXPECT_EQ(got, want);
}

TEST(RangeProof, GivenScalarsProvesTheLowestWordAndRefusesLargerScalars) {
  DeterministicRng rng("scalars");
  const std::vector<std::uint64_t> values{0xffffffff, 17};
  const auto st = make_statement(values, rng);
  const std::vector<Scalar> scalars{Scalar::from_u64(values[0]), Scalar::from_u64(values[1])};
  auto transcript = random_oracle::RandomOracle::domain(domain_label);
  // Takes the values as scalars, yet the result is an ordinary range proof: the same verifier
  // accepts it for the commitments made from the 64-bit words.
  const auto proof = prove_given_scalars(transcript, rng, 32, 2, scalars, generators_256(),
                                         value_key(), st.randomness);
  ASSERT_TRUE(proof.has_value());
  EXPECT_TRUE(verify_statement(st, 32, *proof, generators_256()).has_value());

  // 2^64 + 17 has 17 as its lowest word; proving 17 would not be about this commitment.
  const Scalar big = Scalar::from_u256_reduced({17, 1, 0, 0});
  // The limbs run from lowest to highest, so {17, 1, 0, 0} stands for 17 + 1 * 2^64. The lowest
  // limb alone would pass as a 32-bit value, so the refusal has to come from looking at the limbs
  // above it.
  const std::vector<Scalar> too_big{scalars[0], big};
  auto t2 = random_oracle::RandomOracle::domain(domain_label);
  EXPECT_FALSE(
      prove_given_scalars(t2, rng, 32, 2, too_big, generators_256(), value_key(), st.randomness)
          .has_value());
}

// ---------------------------------------------------------------------------------------------
// a <= b.

TEST(LessThanOrEqual, ProvesEveryOrderedPairAtTheEdges) {
  struct Case {
    std::uint64_t a, b;
  };
  // For n = 8 the edges are 0 and 255. Equal pairs make b - a zero, and {0, 255} makes it the
  // largest difference that fits.
  const Case cases[] = {{0, 0}, {5, 5}, {0, 200}, {255, 255}, {3, 255}, {0, 255}, {254, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE("a = " + std::to_string(c.a) + ", b = " + std::to_string(c.b));
    DeterministicRng rng("lte " + std::to_string(c.a) + " " + std::to_string(c.b));
    const auto [C_a, r_a] = value_key().commit(Scalar::from_u64(c.a), rng);
    const auto [C_b, r_b] = value_key().commit(Scalar::from_u64(c.b), rng);
    auto transcript = random_oracle::RandomOracle::domain(domain_label);
    // The prover needs the randomness of both commitments, since the difference C_b - C_a is
    // opened with r_b - r_a. For a = 3 and b = 255 it proves that 252 and 3 both fit in 8 bits,
    // and together these give a <= b.
    const auto proof = prove_less_than_or_equal(transcript, rng, 8, c.a, c.b, generators_256(),
                                                value_key(), r_a, r_b);
    ASSERT_TRUE(proof.has_value());
    auto vt = random_oracle::RandomOracle::domain(domain_label);
    EXPECT_TRUE(verify_less_than_or_equal(vt, 8, C_a, C_b, *proof, generators_256(), value_key())
                    .has_value());
    // The proof is about the two values b - a and a, committed as C_b - C_a and C_a.
    const std::vector<pedersen_scheme::Commitment> split{
        value_key().hide(Scalar::from_u64(c.b - c.a), r_b.expose() - r_a.expose()), C_a};
    // A plain range verification on a fresh transcript also accepts, so the comparison proof
    // absorbs nothing beyond what a range proof on the split commitments does. Pedersen
    // commitments are linear, which makes hide(b - a, r_b - r_a) the same point as C_b - C_a.
    auto vt2 = random_oracle::RandomOracle::domain(domain_label);
    EXPECT_TRUE(
        verify_range_proof(vt2, 8, split, *proof, generators_256(), value_key()).has_value());
    // The proof is bound to the order of the two commitments.
    auto vt3 = random_oracle::RandomOracle::domain(domain_label);
    // This holds for a = b too, because separate randomness makes C_a and C_b different points.
    EXPECT_FALSE(verify_less_than_or_equal(vt3, 8, C_b, C_a, *proof, generators_256(), value_key())
                     .has_value());
  }
}

TEST(LessThanOrEqual, RefusesWhenTheBoundDoesNotHold) {
  struct Case {
    std::string name;
    std::uint64_t a, b;
  };
  // Both halves of the proof are needed. With 64-bit words, 0 - 1 wraps to 2^64 - 1, so the
  // difference is out of range; with a = 2^64 - 1 and b = 0 it wraps to 1, which fits, and the
  // range of a has to stop it. For 256 and 300 the difference 44 fits and again a does not.
  const Case cases[] = {
      {"a > b", 6, 5},
      {"a > b with wrap-around to a small difference", 1, 0},
      {"b - a needs 9 bits", 0, 256},
      {"a needs 9 bits", 256, 300},
      {"a far above b", ~std::uint64_t{0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeterministicRng rng(c.name);
    const auto [C_a, r_a] = value_key().commit(Scalar::from_u64(c.a), rng);
    const auto [C_b, r_b] = value_key().commit(Scalar::from_u64(c.b), rng);
    auto transcript = random_oracle::RandomOracle::domain(domain_label);
    EXPECT_FALSE(prove_less_than_or_equal(transcript, rng, 8, c.a, c.b, generators_256(),
                                          value_key(), r_a, r_b)
                     .has_value());
  }
}

// ---------------------------------------------------------------------------------------------
// Mutations: the verifier rejects every altered proof or statement.

class RangeProofMutation : public ::testing::Test {
 protected:
  // Builds an accepted proof for two values of 8 bits: n m = 16, hence four rounds and 740 bytes.
  // The positions and counts in the tests below depend on this shape.
  void SetUp() override {
    DeterministicRng rng("mutation");
    const std::vector<std::uint64_t> values{200, 13};
    st_ = make_statement(values, rng);
    auto transcript = random_oracle::RandomOracle::domain(domain_label);
    auto p = prove_statement(st_, 8, generators_256(), transcript, rng);
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs on an empty
    // proof_.
    ASSERT_TRUE(p.has_value());
    proof_ = *p;
    // Shows that the unaltered proof is accepted, so a later rejection can be put down to the
    // change made by the test.
    ASSERT_TRUE(verify_statement(st_, 8, proof_, generators_256()).has_value());
  }
  testing::Statement st_;
  RangeProof proof_;
};

TEST_F(RangeProofMutation, RejectsEveryAlteredFieldAtTheCheckItBreaks) {
  // Adding the generator to a point, or one to a scalar, gives a different but well-formed
  // element. The rejection therefore comes from the verifier's equations and not from decoding.
  const G1 g = G1::generator();
  const Scalar one = Scalar::one();
  using F = RangeProofFailure;
  struct Case {
    std::string name;
    std::function<void(RangeProof&)> mutate;
    // The first check that is expected to fail. A changed A would upset the inner-product check as
    // well, so reordering the checks in the verifier shows up here.
    RangeProofFailure failure;
  };
  // Fields absorbed before x change the challenges of the polynomial check; e_tilde and the
  // inner-product proof only enter the inner-product check.
  const std::vector<Case> cases{
      {"A", [&](RangeProof& p) { p.A += g; }, F::polynomial_check},
      {"S", [&](RangeProof& p) { p.S += g; }, F::polynomial_check},
      {"T1", [&](RangeProof& p) { p.T_1 += g; }, F::polynomial_check},
      {"T2", [&](RangeProof& p) { p.T_2 += g; }, F::polynomial_check},
      {"tx", [&](RangeProof& p) { p.tx += one; }, F::polynomial_check},
      {"tx_tilde", [&](RangeProof& p) { p.tx_tilde += one; }, F::polynomial_check},
      {"e_tilde", [&](RangeProof& p) { p.e_tilde += one; }, F::inner_product_check},
      {"first L", [&](RangeProof& p) { p.ip_proof.lr_vec.front().first += g; },
       F::inner_product_check},
      {"last R", [&](RangeProof& p) { p.ip_proof.lr_vec.back().second += g; },
       F::inner_product_check},
      {"L and R swapped",
       [&](RangeProof& p) { std::swap(p.ip_proof.lr_vec[1].first, p.ip_proof.lr_vec[1].second); },
       F::inner_product_check},
      {"a", [&](RangeProof& p) { p.ip_proof.a += one; }, F::inner_product_check},
      {"b", [&](RangeProof& p) { p.ip_proof.b += one; }, F::inner_product_check},
      {"a pair dropped", [&](RangeProof& p) { p.ip_proof.lr_vec.pop_back(); },
       F::wrong_round_count},
      {"a pair added", [&](RangeProof& p) { p.ip_proof.lr_vec.push_back(p.ip_proof.lr_vec[0]); },
       F::wrong_round_count},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case alters its own copy, so changes do not pile up.
    RangeProof p = proof_;
    c.mutate(p);
    const auto verdict = verify_statement(st_, 8, p, generators_256());
    // Has to stop here on success, because a verdict that holds no error must not be asked for
    // one.
    ASSERT_FALSE(verdict.has_value());
    EXPECT_EQ(verdict.error(), c.failure);
  }
  // Too few generators for the statement.
  const Generators fifteen{
      std::vector(generators_256().G_H.begin(), generators_256().G_H.begin() + 15)};
  // The proof itself is intact and needs 8 * 2 = 16 pairs, so the one missing pair is the reason
  // for the failure.
  const auto short_gens = verify_statement(st_, 8, proof_, fifteen);
  ASSERT_FALSE(short_gens.has_value());
  EXPECT_EQ(short_gens.error(), F::too_few_generators);
}

TEST_F(RangeProofMutation, RejectsEveryChangedByte) {
  const auto bytes = to_bytes(proof_);
  // The offsets below are worked out for this length and would point at other fields if the number
  // of rounds changed.
  ASSERT_EQ(bytes.size(), 740u);
  // The last byte of each 48-byte point and 32-byte scalar, and every byte of the count.
  std::vector<std::size_t> positions;
  // Bytes 47, 95, 143 and 191, which end A, S, T1 and T2.
  for (std::size_t end = 48; end <= 192; end += 48) positions.push_back(end - 1);
  // Bytes 223, 255 and 287, which end the three scalars before the count.
  for (std::size_t end = 224; end <= 288; end += 32) positions.push_back(end - 1);
  for (std::size_t i = 288; i < 292; ++i) positions.push_back(i);
  // Four rounds store eight points after the count, ending at offsets 340 to 676.
  for (std::size_t end = 292 + 48; end <= 292 + 8 * 48; end += 48) positions.push_back(end - 1);
  // The closing scalars start at 292 + 384 = 676, so the first one ends at byte 707 and the second
  // at 739.
  positions.push_back(292 + 8 * 48 + 31);
  positions.push_back(739);
  positions.push_back(0);    // flag bits of A
  positions.push_back(100);  // inside T1
  // A changed byte may leave no valid point, and such a proof never reaches the verifier. The
  // minimum of five equals the number of scalar bytes tried: three before the count and two at the
  // end.
  std::size_t decoded_count = 0;
  for (std::size_t pos : positions) {
    SCOPED_TRACE("byte " + std::to_string(pos));
    auto changed = bytes;
    // Flipping one bit cannot leave the byte as it was, so each round tests a real change to a
    // single byte.
    changed[pos] ^= 0x01;
    const auto decoded = from_bytes<RangeProof>(changed);
    if (!decoded) continue;  // not a valid encoding: rejected by the decoder
    ++decoded_count;
    EXPECT_FALSE(verify_statement(st_, 8, *decoded, generators_256()).has_value());
  }
  // The changed scalars and counts still decode, so the verifier itself is exercised.
  EXPECT_GE(decoded_count, 5u);
}

TEST_F(RangeProofMutation, RejectsADifferentStatement) {
  const G1 g = G1::generator();
  {
    SCOPED_TRACE("a commitment changed");
    auto st = st_;
    st.commitments[1].point += g;
    EXPECT_FALSE(verify_statement(st, 8, proof_, generators_256()).has_value());
  }
  {
    SCOPED_TRACE("commitments swapped");
    auto st = st_;
    // Both commitments are still the proved ones, so this shows that the statement is an ordered
    // list and not a set.
    std::swap(st.commitments[0], st.commitments[1]);
    EXPECT_FALSE(verify_statement(st, 8, proof_, generators_256()).has_value());
  }
  {
    SCOPED_TRACE("a commitment to the value plus 2^n with the same randomness");
    auto st = st_;
    // 200 + 256 = 456 has the same low eight bits as 200, and with the randomness kept the value
    // is the only difference. A proof that covered just the low bits would be accepted here.
    st.commitments[0] =
        value_key().hide(Scalar::from_u64(st.values[0] + 256), st.randomness[0].expose());
    EXPECT_FALSE(verify_statement(st, 8, proof_, generators_256()).has_value());
  }
  {
    SCOPED_TRACE("other generators");
    // Sixteen pairs are exactly enough, so the rejection is about the points and not about their
    // number.
    EXPECT_FALSE(
        verify_statement(st_, 8, proof_, testing::make_generators(16, "other")).has_value());
  }
  {
    SCOPED_TRACE("other value key");
    auto key = value_key();
    // Both points stay valid, but value and randomness trade bases.
    std::swap(key.g, key.h);
    auto transcript = random_oracle::RandomOracle::domain(domain_label);
    EXPECT_FALSE(verify_range_proof(transcript, 8, st_.commitments, proof_, generators_256(), key)
                     .has_value());
  }
  {
    SCOPED_TRACE("another domain");
    auto transcript = random_oracle::RandomOracle::domain("RangeProofTesu");
    EXPECT_FALSE(
        verify_range_proof(transcript, 8, st_.commitments, proof_, generators_256(), value_key())
            .has_value());
  }
}

// ---------------------------------------------------------------------------------------------
// Helpers.

TEST(RangeProofHelpers, IthBitBool) {
  struct Case {
    std::uint64_t v;
    std::uint8_t i;
    bool bit;
  };
  // Index 64 lies past the end of the word. Shifting a 64-bit value by 64 is undefined in C++, so
  // the helper has to answer false without such a shift.
  const Case cases[] = {{1, 0, true},
                        {1, 1, false},
                        {0x80, 7, true},
                        {~std::uint64_t{0}, 63, true},
                        {std::uint64_t{1} << 63, 62, false},
                        {~std::uint64_t{0}, 64, false},
                        {0, 0, false}};
  for (const auto& c : cases)
    EXPECT_EQ(ith_bit_bool(c.v, c.i), c.bit) << c.v << " bit " << int(c.i);
}

}  // namespace
}  // namespace uc::bulletproofs
