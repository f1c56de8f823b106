// Constant-time check: runs each operation that takes a secret with the secret's bytes marked
// undefined for valgrind's memcheck, which then reports every conditional jump and every
// memory address that depends on them. Results are marked defined again before they are
// compared with the same operation on plain inputs (computed first), so the check also proves
// that the masked code computes the right thing. Run as
//   valgrind --error-exitcode=1 ct_check
// on the portable field code (valgrind does not run the BMI2/ADX path; it is switched off here).
#include <valgrind/memcheck.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "detail/fp.hpp"
#include "uc/bls12_381/bls12_381.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/dodis_yampolskiy_prf/dodis_yampolskiy_prf.hpp"
#include "uc/elgamal/elgamal.hpp"
#include "uc/key_derivation/keygen_bls.hpp"
#include "uc/client_server_helpers/bip39.hpp"
#include "uc/id/account_holder.hpp"
#include "uc/id_testkit/deterministic_rng.hpp"
#include "uc/id_testkit/identity_layer.hpp"
#include "uc/id_testkit/verifiers.hpp"
#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/thread_pool/thread_pool.hpp"

// Outcomes that the code publishes (a zero inverse, a rejected sample) become defined: the
// product defines this as a no-op, weakly, and this strong definition takes its place.
namespace uc::bls12_381 {
// The name and parameter types have to stay those of the weak definition, or the linker sees two
// different functions and the no-op remains in use. Outside valgrind the request has no effect,
// and the program then checks results only.
void ct_declassify(const void* p, std::size_t n) { (void)VALGRIND_MAKE_MEM_DEFINED(p, n); }
}  // namespace uc::bls12_381

namespace {

using uc::curve_arithmetic::G1, uc::curve_arithmetic::G2, uc::curve_arithmetic::Scalar;

// Changes memcheck's record of the bytes, not the bytes themselves, which is why a const reference
// is enough. Only the object's own sizeof bytes are covered: for a holder whose value lives
// elsewhere, pass what expose() returns, and for a vector use secret_all.
template <class T>
void secret(const T& v) {
  (void)VALGRIND_MAKE_MEM_UNDEFINED(&v, sizeof v);
}
// Has to come before a result is compared, since a branch on a comparison of undefined bytes is
// itself reported.
template <class T>
void published(const T& v) {
  (void)VALGRIND_MAKE_MEM_DEFINED(&v, sizeof v);
}
// Marks the elements, not the vector that owns them. T cannot be deduced through the conversion
// from vector to span, so callers name it: secret_all<Scalar>(ks).
template <class T>
void secret_all(std::span<const T> v) {
  (void)VALGRIND_MAKE_MEM_UNDEFINED(v.data(), v.size_bytes());
}

// A fixed stream (splitmix64), so that every run checks the same values.
struct Stream {
  std::uint64_t s;
  std::uint64_t next() {
    // Only this addition changes the state; the mixing below works on a copy, so the seed and the
    // number of draws fix each output.
    std::uint64_t z = (s += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  // Elements of a braced list are evaluated left to right, so the four draws land in a fixed
  // order. As plain function arguments their order would be up to the compiler.
  Scalar scalar() { return Scalar::from_u256_reduced({next(), next(), next(), next() >> 2}); }
};

// Random bytes that memcheck takes as secret: everything a prover draws is.
class SecretRng final : public uc::curve_arithmetic::Rng {
 public:
  explicit SecretRng(std::uint64_t seed) : stream_{seed} {}
  void fill(std::span<std::uint8_t> out) override {
    // The bytes are written first and marked afterwards: storing a defined value makes memory
    // defined again, so the other order would undo the mark. The stream's own state stays defined.
    for (auto& b : out) b = static_cast<std::uint8_t>(stream_.next());
    (void)VALGRIND_MAKE_MEM_UNDEFINED(out.data(), out.size());
  }

 private:
  Stream stream_;
};

// What is written here is published: the check's model of an output file.
class PublishedBytes final : public uc::crypto_common::Buffer {
 public:
  void write(std::span<const std::uint8_t> b) override {
    (void)VALGRIND_MAKE_MEM_DEFINED(b.data(), b.size());
    // Memcheck copies the defined state along with the bytes, so the source has to be marked
    // before this insert; afterwards the stored copy would still count as secret.
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  std::vector<std::uint8_t> bytes;
};

// The value as a verifier reads it back from its published encoding. The encoding runs on the
// prover's values as they are (nothing declassified), so it is checked too.
template <class T>
T republish(const T& v) {
  PublishedBytes out;
  uc::crypto_common::serial(out, v);
  uc::crypto_common::Source in(out.bytes);
  auto r = uc::crypto_common::deserial<T>(in);
  // Ends the program at once instead of counting a failure, because there is no value to hand back
  // to the caller.
  if (!r) {
    std::fprintf(stderr, "ct_check: published value does not decode\n");
    std::exit(1);
  }
  return std::move(*r);
}

uc::id::PreIdentityObjectV1 republish_request(const uc::id::PreIdentityObjectV1& p) {
  // Rebuilds the request member by member, because the verifier branches on what it reads and
  // would be reported on undefined bytes. The two containers start empty and are filled by the
  // loops below. A member added to the type has to be carried over here as well, or the verifier
  // does not see it.
  uc::id::PreIdentityObjectV1 out{republish(p.id_cred_pub),
                                  {},
                                  p.choice_ar_data,
                                  republish(p.id_cred_sec_commitment),
                                  republish(p.prf_key_commitment_with_ip),
                                  {},
                                  republish(p.proofs_of_knowledge)};
  for (const auto& [id, d] : p.ip_ar_data)
    out.ip_ar_data.emplace(id, uc::id::IpArData{republish(d.enc_prf_key_share), republish(d.proof_com_enc_eq)});
  for (const auto& c : p.prf_key_sharing_coeff_commitments)
    out.prf_key_sharing_coeff_commitments.push_back(republish(c));
  return out;
}

int failures = 0;
// Counts and carries on, so a case that cannot continue has to return by itself. The branch on ok
// also acts as a check: if ok still depends on secret bytes, memcheck reports it here.
void expect(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "ct_check: wrong result: %s\n", what.c_str());
    ++failures;
  }
}

struct Case {
  const char* name;
  std::function<void()> run;
};

// Each case builds its inputs from its own fixed seeds or bytes, so running one by name checks the
// same values as a full run.
std::vector<Case> cases() {
  return {
      {"scalar product and inverse",
       [] {
         Stream st{1};
         // Zero and one among the inputs: the inversion takes no other path for them.
         for (Scalar a : {st.scalar(), Scalar::zero(), Scalar::one(), -Scalar::one()}) {
           const Scalar b = st.scalar();
           // Computed while the inputs are still defined; after the two secret calls the same
           // lines are what is being checked.
           const Scalar want_prod = a * b, want_inv = a.inverse();
           secret(a);
           secret(b);
           Scalar prod = a * b;
           Scalar inv = a.inverse();
           // The sum has no expected value: it is there so that memcheck sees addition,
           // subtraction and squaring run on secret inputs.
           Scalar sum = a + b - a.square();
           published(prod);
           published(inv);
           published(sum);
           expect(prod == want_prod && inv == want_inv, "scalar product and inverse");
         }
       }},
      {"scalar reductions from bytes and words",
       [] {
         // The 48-byte output of the key generation's expansion, reduced mod r.
         std::array<std::uint8_t, 48> okm{};
         // The cast keeps the low eight bits of a product that outgrows a byte. Index 0 gives
         // 0xa5, index 1 gives 0xa5 ^ 0x25 = 0x80.
         for (std::size_t i = 0; i < okm.size(); ++i) okm[i] = static_cast<std::uint8_t>(0xa5 ^ (i * 37));
         const Scalar want = Scalar::from_be_bytes_reduced(okm);
         // All ones is 2^256 - 1, more than twice the group order r, so taking r off once would
         // not be enough to reduce it.
         const std::array<std::uint64_t, 4> words{~0ull, ~0ull, ~0ull, ~0ull};
         const Scalar want_w = Scalar::from_u256_reduced(words);
         secret(okm);
         secret(words);
         Scalar got = Scalar::from_be_bytes_reduced(okm);
         Scalar got_w = Scalar::from_u256_reduced(words);
         published(got);
         published(got_w);
         expect(got == want && got_w == want_w, "reduction");
       }},
      {"BLS key generation",
       [] {
         std::array<std::uint8_t, 32> ikm{};
         for (std::size_t i = 0; i < ikm.size(); ++i) ikm[i] = static_cast<std::uint8_t>(i);
         const auto want = uc::key_derivation::keygen_bls(ikm, {});
         secret(ikm);
         auto got = uc::key_derivation::keygen_bls(ikm, {});
         // The outcome flag is read without being published first, so keygen_bls itself has to
         // leave it defined; otherwise memcheck reports this branch.
         if (got) published(got->expose());
         expect(got.has_value() && want.has_value() && got->expose() == want->expose(),
                "keygen_bls");
       }},
      {"G1 and G2 scalar multiplication",
       [] {
         Stream st{2};
         const G1 p = G1::generator().mul_vartime(st.scalar());
         const G2 q = G2::generator().mul_vartime(st.scalar());
         for (Scalar k : {st.scalar(), Scalar::zero(), -Scalar::one()}) {
           // The vartime routines may branch on the scalar, so they have to run before k is
           // marked. The points are public and are not marked at all.
           const G1 want1 = p.mul_vartime(k);
           const G2 want2 = q.mul_vartime(k);
           secret(k);
           G1 got1 = p.mul(k);
           G2 got2 = q.mul(k);
           published(got1);
           published(got2);
           expect(got1 == want1 && got2 == want2, "G1/G2 mul");
         }
       }},
      {"multi-scalar sums",
       [] {
         Stream st{3};
         std::vector<G1> pts;
         std::vector<G2> pts2;
         std::vector<Scalar> ks, bits;
         for (int i = 0; i < 5; ++i) {
           pts.push_back(G1::generator().mul_vartime(st.scalar()));
           pts2.push_back(G2::generator().mul_vartime(st.scalar()));
           ks.push_back(st.scalar());
           // Even indexes get -1 and odd ones 1, so both signs reach msm_short.
           bits.push_back(i % 2 ? Scalar::one() : -Scalar::one());
         }
         // A zero scalar and, on the next line, a repeated point: special cases for which a sum
         // could be tempted to take a different path.
         ks[1] = Scalar::zero();
         pts[2] = pts[0];
         const G1 want = uc::bls12_381::msm_vartime(pts, ks);
         const G2 want2 = uc::bls12_381::msm_vartime(pts2, ks);
         const G1 want_bits = uc::bls12_381::msm_vartime(pts, bits);
         secret_all<Scalar>(ks);
         secret_all<Scalar>(bits);
         G1 got = uc::bls12_381::msm(pts, ks);
         G2 got2 = uc::bls12_381::msm(pts2, ks);
         G1 got_bits = uc::bls12_381::msm_short(pts, bits, 1);
         published(got);
         published(got2);
         published(got_bits);
         expect(got == want && got2 == want2 && got_bits == want_bits, "msm");
       }},
      {"multi-scalar sum of nine terms (width-5 tables)",
       [] {
         Stream st{13};
         std::vector<G1> pts;
         std::vector<Scalar> ks;
         for (int i = 0; i < 9; ++i) {
           pts.push_back(G1::generator().mul_vartime(st.scalar()));
           ks.push_back(st.scalar());
         }
         ks[3] = Scalar::zero();
         ks[4] = -Scalar::one();
         // Opposite points in one sum, beside a zero scalar and the scalar r - 1 above.
         pts[5] = -pts[0];
         const G1 want = uc::bls12_381::msm_vartime(pts, ks);
         secret_all<Scalar>(ks);
         G1 got = uc::bls12_381::msm(pts, ks);
         published(got);
         expect(got == want, "msm of nine terms");
       }},
      {"Pedersen commitment",
       [] {
         Stream st{4};
         const uc::pedersen_scheme::CommitmentKey key{G1::generator().mul_vartime(st.scalar()),
                                                     G1::generator().mul_vartime(st.scalar())};
         Scalar v = st.scalar(), r = st.scalar();
         // The commitment is g times v plus h times r, computed here by the independent vartime
         // sum.
         const G1 want = uc::bls12_381::msm_vartime(std::array{key.g, key.h}, std::array{v, r});
         secret(v);
         secret(r);
         auto c = key.hide(v, r);
         published(c);
         expect(c.point == want, "commitment");
         SecretRng rng(5);
         auto [c2, r2] = key.commit(v, rng);
         published(c2);
         published(r2.expose());
         // The randomness r2 is drawn inside commit, so the expected point can be computed only
         // afterwards. That sum is a vartime one, hence r2 and also v, still marked from above,
         // have to be published first.
         published(v);
         expect(c2.point == uc::bls12_381::msm_vartime(std::array{key.g, key.h}, std::array{v, r2.expose()}),
                "commitment with drawn randomness");
       }},
      {"ElGamal encryption",
       [] {
         Stream st{6};
         const G1 g = G1::generator().mul_vartime(st.scalar());
         const uc::elgamal::PublicKey pk{g, g.mul_vartime(st.scalar())};
         const G1 h = G1::generator().mul_vartime(st.scalar());
         Scalar m = Scalar::from_u64(0xdeadbeef);
         secret(m);
         SecretRng rng(7);
         auto [cipher, rho] = uc::elgamal::encrypt_exponent_rand_given_generator(pk, m, h, rng);
         published(cipher);
         published(rho.expose());
         published(m);
         // With rho drawn inside the call, the cipher is checked against its definition: c1 is g
         // times rho, and c2 is the public key times rho plus h times m.
         expect(cipher.c1 == g.mul_vartime(rho.expose()) &&
                    cipher.c2 == pk.key.mul_vartime(rho.expose()) + h.mul_vartime(m),
                "encryption");
       }},
      {"PRF exponent",
       [] {
         Stream st{8};
         const Scalar k = st.scalar();
         const Scalar want = (k + Scalar::from_u64(3)).inverse();
         uc::dodis_yampolskiy_prf::SecretKey key{uc::curve_arithmetic::Value(k)};
         // Marks the scalar inside the holder. The local k is a separate copy that stays defined.
         secret(key.key.expose());
         auto e = key.prf_exponent(3);
         // The result object with its flag comes first, as the next line branches on it; only then
         // can the scalar behind expose() be reached and published.
         published(e);
         if (e) published(e->expose());
         expect(e.has_value() && e->expose() == want, "prf_exponent");
         // k = -x: the error, reached without a branch on the key before the outcome.
         uc::dodis_yampolskiy_prf::SecretKey bad{uc::curve_arithmetic::Value(-Scalar::from_u64(3))};
         secret(bad.key.expose());
         // The key is -3 and the input 3, so their sum is zero and has no inverse: the call has to
         // report an error.
         auto none = bad.prf_exponent(3);
         published(none);
         expect(!none.has_value(), "prf_exponent of -x");
       }},
      {"a whole version-1 request (one revoker)",
       [] {
         namespace tk = uc::id_testkit;
         tk::GenesisParameters params;
         params.anonymity_revokers = 1;
         params.max_attributes = 1;
         // The genesis values are public inputs, so they come from a generator that does not mark
         // its bytes.
         tk::DeterministicRng public_rng("ct_check genesis");
         const auto gen = tk::make_genesis(params, public_rng);
         expect(gen.has_value(), "genesis");
         if (!gen) return;
         const auto& ars = gen->ars.anonymity_revokers;
         Stream st{10};
         const Scalar id_cred_sec = st.scalar(), prf = st.scalar(), big_r = st.scalar();
         const uc::id::IdObjectUseData use{
             uc::id::AccCredentialInfo{uc::id::CredentialHolderInfo{uc::id::IdCredentials{uc::curve_arithmetic::Value(id_cred_sec)}},
                                       uc::dodis_yampolskiy_prf::SecretKey{uc::curve_arithmetic::Value(prf)}},
             uc::ps_sig::SigRetrievalRandomness{uc::curve_arithmetic::Value(big_r)}};
         // The three secrets are marked through their holders once the structure is built. The
         // const locals above remain defined, which lets big_r serve as the expected value further
         // down.
         secret(use.aci.cred_holder_info.id_cred.id_cred_sec.expose());
         secret(use.aci.prf_key.key.expose());
         secret(use.randomness.randomness.expose());
         // Two threads: the secret sums are cut into pieces, whose sum is taken too.
         uc::thread_pool::set_thread_count(2);
         SecretRng rng(11);
         auto pio = uc::id::generate_pio_v1(uc::id::IpContext{gen->ip_info, ars, gen->global},
                                            uc::id::Threshold{1}, use, rng);
         // Set back before the early return below, so that neither way out of this case leaves two
         // threads set for later ones.
         uc::thread_pool::set_thread_count(0);
         expect(pio.has_value(), "request made");
         if (!pio) return;
         // The second part of the result is the randomness to keep; it has to be the big_r that
         // was passed in.
         published(pio->second.expose());
         expect(pio->second.expose() == big_r, "request randomness");
         const auto request = republish_request(pio->first);
         expect(tk::verify_pio_v1(tk::PublicContext{gen->ip_info, ars, gen->global}, request).has_value(),
                "the test kit verifies the request");
       }},
      {"phrase check",
       [] {
         const auto words = uc::client_server_helpers::bip39_words();
         const auto map = uc::client_server_helpers::bip39_map();
         std::array<std::uint8_t, 32> entropy{};
         for (std::size_t i = 0; i < entropy.size(); ++i) entropy[i] = static_cast<std::uint8_t>(7 * i + 1);
         const auto phrase = uc::client_server_helpers::bytes_to_bip39(entropy, words);
         expect(phrase.has_value(), "phrase");
         if (!phrase) return;
         auto bad_checksum = *phrase;
         // The words stay valid list entries and only their order changes, so it is the checksum
         // that has to refuse this phrase.
         std::swap(bad_checksum[0], bad_checksum[1]);
         auto not_a_word = *phrase;
         not_a_word[5] = "zzzz";
         const std::array<std::pair<std::vector<std::string>, bool>, 3> table{
             {{*phrase, true}, {bad_checksum, false}, {not_a_word, false}}};
         // The binding copies each row, so the marks fall on the copy's letters and the table
         // stays defined.
         for (auto [p, want] : table) {
           // The letters are secret; the lengths are not hidden (see verify_bip39).
           for (auto& w : p) (void)VALGRIND_MAKE_MEM_UNDEFINED(w.data(), w.size());
           // The verdict is compared without being published, so verify_bip39 has to return it
           // defined, also when it refuses.
           expect(uc::client_server_helpers::verify_bip39(p, map) == want, "verify_bip39");
         }
       }},
      {"random scalars",
       [] {
         SecretRng rng(9);
         // Drawn values have no expected result to compare with; the point is that sampling from
         // secret bytes raises no report, and that the second scalar is not zero.
         Scalar a = uc::curve_arithmetic::generate_scalar(rng);
         Scalar b = uc::curve_arithmetic::generate_non_zero_scalar(rng);
         published(a);
         published(b);
         expect(!b.is_zero(), "non-zero scalar");
       }},
  };
}

}  // namespace

// With an argument, only the cases whose name contains it.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  // Memcheck runs the portable field code; the flag makes that explicit on every processor.
  uc::bls12_381::detail::fp_use_adx = false;
  for (const Case& c : cases()) {
    // The match is case-sensitive and may fall anywhere in the name: "PRF" runs just the PRF
    // exponent case, "msm" none.
    if (std::string(c.name).find(only) == std::string::npos) continue;
    // Printed before the run, so that memcheck's reports, by default also on stderr, appear below
    // the name of the case that caused them.
    std::fprintf(stderr, "ct_check: %s\n", c.name);
    const auto start = std::chrono::steady_clock::now();
    c.run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "ct_check:   %.1f s\n", took.count());
  }
  // Covers wrong results only. The program does not see memcheck's reports; those reach the exit
  // status through valgrind's --error-exitcode.
  return failures == 0 ? 0 : 1;
}
