// Valid statements with their secrets for each elementary protocol, and statements that
// differ from the valid one in a single field.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "uc/id_testkit/ps_keys.hpp"
#include "uc/sigma_protocols/sigma_protocols.hpp"

namespace proofs_test {

namespace sp = uc::sigma_protocols;
using uc::curve_arithmetic::Value;
using uc::pedersen_scheme::Commitment;
using uc::pedersen_scheme::CommitmentKey;

// A proof made from statement and secret should verify against statement and fail against each
// entry of other_statements. The string beside each entry names the change for test output.
template <class P>
struct Case {
  P statement;
  typename P::SecretData secret;
  std::vector<std::pair<std::string, P>> other_statements;
};

// Braced initialisation runs left to right, so g is drawn from the stream before h. A
// parenthesised call would leave that order open and could change the seeded values.
inline CommitmentKey rand_key(uc::curve_arithmetic::Rng& rng) { return CommitmentKey{rand_g1(rng), rand_g1(rng)}; }

// The public point is base^x, with the non-zero x as the secret.
inline Case<sp::Dlog> make_dlog(uc::curve_arithmetic::Rng& rng) {
  const Value x = Value::generate_non_zero(rng);
  const G1 base = rand_g1(rng);
  Case<sp::Dlog> c{sp::Dlog{base.mul(x.expose()), base}, sp::DlogSecret{x}, {}};
  auto s = c.statement;
  s.public_point = rand_g1(rng);
  c.other_statements.emplace_back("public", s);
  // Starting again from the valid statement keeps the previous change from piling up on the next
  // one; the other builders do the same.
  s = c.statement;
  s.coeff = rand_g1(rng);
  c.other_statements.emplace_back("coeff", s);
  return c;
}

// One secret a appears twice: in the commitment g1^a h1^r under the key, and in y = g^a for a
// separate base g. The proof has to tie both to the same a.
inline Case<sp::ComEq> make_com_eq(uc::curve_arithmetic::Rng& rng) {
  const Value a = Value::generate_non_zero(rng);
  const CommitmentKey key = rand_key(rng);
  const G1 g = rand_g1(rng);
  auto [cmm, r] = key.commit(a, rng);
  Case<sp::ComEq> c{sp::ComEq{cmm, g.mul(a.expose()), key, g}, sp::ComEqSecret{a, r}, {}};
  auto s = c.statement;
  s.commitment.point = rand_g1(rng);
  c.other_statements.emplace_back("commitment", s);
  s = c.statement;
  s.y = rand_g1(rng);
  c.other_statements.emplace_back("y", s);
  s = c.statement;
  // With g and h exchanged the commitment still opens, but to r with randomness a, which no longer
  // matches y = g^a.
  std::swap(s.cmm_key.g, s.cmm_key.h);
  c.other_statements.emplace_back("key swapped", s);
  s = c.statement;
  s.g = rand_g1(rng);
  c.other_statements.emplace_back("g", s);
  return c;
}

// Commits to the same a under two unrelated keys, with separate randomness for each.
inline Case<sp::ComEqDiffGroups> make_com_eq_diff_groups(uc::curve_arithmetic::Rng& rng) {
  const Value a = Value::generate_non_zero(rng);
  const CommitmentKey k1 = rand_key(rng), k2 = rand_key(rng);
  auto [c1, r1] = k1.commit(a, rng);
  auto [c2, r2] = k2.commit(a, rng);
  Case<sp::ComEqDiffGroups> c{sp::ComEqDiffGroups{c1, c2, k1, k2},
                              sp::ComEqDiffGroupsSecret{a, r1, r2}, {}};
  auto s = c.statement;
  // Each commitment now stands beside the key of the other, while the set of points in the
  // statement is the same.
  std::swap(s.commitment_1, s.commitment_2);
  c.other_statements.emplace_back("commitments swapped", s);
  s = c.statement;
  s.cmm_key_1.h = rand_g1(rng);
  c.other_statements.emplace_back("key 1", s);
  s = c.statement;
  s.cmm_key_2.g = rand_g1(rng);
  c.other_statements.emplace_back("key 2", s);
  return c;
}

// Encrypts a and commits to the same a. The value is a parameter so that a test can pass zero,
// which the overload below does not produce.
inline Case<sp::ComEncEq> make_com_enc_eq(uc::curve_arithmetic::Rng& rng, const Value& a) {
  const auto sk = uc::elgamal::SecretKey::generate(rand_g1(rng), rng);
  const auto pk = sk.public_key();
  const G1 h = rand_g1(rng);
  const CommitmentKey key = rand_key(rng);
  auto [cipher, rho] = uc::elgamal::encrypt_exponent_rand_given_generator(pk, a.expose(), h, rng);
  auto [cmm, r] = key.commit(a, rng);
  Case<sp::ComEncEq> c{sp::ComEncEq{cipher, cmm, pk, key, h}, sp::ComEncEqSecret{a, rho, r}, {}};
  auto s = c.statement;
  std::swap(s.cipher.c1, s.cipher.c2);
  c.other_statements.emplace_back("cipher swapped", s);
  s = c.statement;
  s.commitment.point = rand_g1(rng);
  c.other_statements.emplace_back("commitment", s);
  s = c.statement;
  // Replaces the key point and keeps the generator, so c1 still fits and c2 does not.
  s.pub_key.key = rand_g1(rng);
  c.other_statements.emplace_back("public key", s);
  s = c.statement;
  s.cmm_key.g = rand_g1(rng);
  c.other_statements.emplace_back("commitment key", s);
  s = c.statement;
  s.encryption_in_exponent_generator = rand_g1(rng);
  c.other_statements.emplace_back("message generator", s);
  return c;
}

inline Case<sp::ComEncEq> make_com_enc_eq(uc::curve_arithmetic::Rng& rng) {
  return make_com_enc_eq(rng, Value::generate_non_zero(rng));
}

// Commits to a1, a2 and their product, for example 3, 4 and 12. The randomness of the third
// commitment is drawn on its own and is not the product of the first two.
inline Case<sp::ComMult> make_com_mult(uc::curve_arithmetic::Rng& rng) {
  const Value a1 = Value::generate_non_zero(rng), a2 = Value::generate_non_zero(rng);
  const CommitmentKey key = rand_key(rng);
  auto [c1, r1] = key.commit(a1, rng);
  auto [c2, r2] = key.commit(a2, rng);
  auto [c3, r3] = key.commit(a1.expose() * a2.expose(), rng);
  Case<sp::ComMult> c{sp::ComMult{{c1, c2, c3}, key}, sp::ComMultSecret{{a1, a2}, {r1, r2, r3}}, {}};
  auto s = c.statement;
  // Multiplication commutes, so the swapped statement is still true. A proof for the original must
  // fail on it because the proof is bound to the order. This entry must stay first, as the
  // credential test takes front().
  std::swap(s.cmms[0], s.cmms[1]);
  c.other_statements.emplace_back("C1 and C2 swapped", s);
  s = c.statement;
  s.cmms[2].point = rand_g1(rng);
  c.other_statements.emplace_back("C3", s);
  s = c.statement;
  s.cmm_key.h = rand_g1(rng);
  c.other_statements.emplace_back("key", s);
  return c;
}

// A signature on n messages under a key for n + extra, blinded, with the messages committed.
inline Case<sp::ComEqSig> make_com_eq_sig(uc::curve_arithmetic::Rng& rng, std::size_t n = 3, std::size_t extra = 1) {
  // With the defaults the key has room for four messages and three are signed, which covers a key
  // longer than the commitment list.
  const auto key = uc::id_testkit::generate_ps_key(n + extra, rng);
  std::vector<Scalar> msgs;
  for (std::size_t i = 0; i < n; ++i) msgs.push_back(rand_scalar(rng));
  const auto sig = uc::id_testkit::ps_sign_known(key, msgs, rng);
  auto [blinded, blinding] = uc::ps_sig::blind(sig, rng);
  const CommitmentKey ck = rand_key(rng);
  sp::ComEqSig st{blinded, {}, key.public_key, ck};
  // The secret keeps t from the blinding and leaves r out, since the blinded points already
  // include r.
  sp::ComEqSigSecret secret{Value(blinding.t.expose()), {}};
  for (std::size_t i = 0; i < n; ++i) {
    auto [cmm, r] = ck.commit(msgs[i], rng);
    st.commitments.push_back(cmm);
    // Pair i opens commitment i, so both lists must grow in the same step.
    secret.values_and_rands.emplace_back(Value(msgs[i]), r);
  }
  Case<sp::ComEqSig> c{st, secret, {}};
  auto s = c.statement;
  std::swap(s.blinded_sig.sigma1, s.blinded_sig.sigma2);
  c.other_statements.emplace_back("signature swapped", s);
  // A swap needs two commitments; with n of 0 or 1 this entry is left out.
  if (n >= 2) {
    s = c.statement;
    std::swap(s.commitments[0], s.commitments[1]);
    c.other_statements.emplace_back("commitments swapped", s);
  }
  s = c.statement;
  s.ps_pub_key.x_tilda = rand_g2(rng);
  c.other_statements.emplace_back("X~", s);
  s = c.statement;
  // Only the Y list grows. The signature relation is untouched, so the refusal depends on the
  // whole key being part of the transcript.
  s.ps_pub_key.ys.push_back(rand_g1(rng));
  c.other_statements.emplace_back("key with one more Y", s);
  s = c.statement;
  s.comm_key.g = rand_g1(rng);
  c.other_statements.emplace_back("commitment key", s);
  return c;
}

}  // namespace proofs_test
