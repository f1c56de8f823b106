// The verifier's side of the sigma protocols, written from the check relations: from the
// statement, the challenge and the responses it recomputes the commit message, replays the
// transcript (statement under the protocols' labels, "point", the message) and accepts when
// the replayed challenge equals the stored one.
//
// Labels and relations are spelled out here independently of the prover, so a wrong label
// or a wrong sign on either side makes the proof fail.
//
// Usage, for any composition of AndAdapter and ReplicateAdapter over the six protocols:
//   RandomOracle ro = RandomOracle::domain("...");   // the same prefix the prover had
//   bool ok = verify_sigma(ro, statement, proof);
// Afterwards `ro` stands where the prover's transcript stood after `prove`.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "uc/crypto_common/serialize.hpp"
#include "uc/random_oracle/random_oracle.hpp"
#include "uc/sigma_protocols/sigma_protocols.hpp"

namespace uc::id_testkit {

namespace sp = uc::sigma_protocols;

// Appends the statement under its labels (to a transcript, or to bytes for inspection).
void absorb_statement(crypto_common::Buffer& ro, const sp::Dlog& s);
void absorb_statement(crypto_common::Buffer& ro, const sp::ComEq& s);
void absorb_statement(crypto_common::Buffer& ro, const sp::ComEqDiffGroups& s);
void absorb_statement(crypto_common::Buffer& ro, const sp::ComEncEq& s);
void absorb_statement(crypto_common::Buffer& ro, const sp::ComMult& s);
void absorb_statement(crypto_common::Buffer& ro, const sp::ComEqSig& s);

// Writes the commit message that the responses imply for challenge scalar c; false when the
// responses cannot belong to the statement (wrong counts, a key too short, an identity
// signature).
[[nodiscard]] bool recompute_commit_message(const sp::Dlog& s, const curve_arithmetic::Scalar& c,
                                            const sp::dlog::Witness& w, crypto_common::Buffer& out);
[[nodiscard]] bool recompute_commit_message(const sp::ComEq& s, const curve_arithmetic::Scalar& c,
                                            const sp::com_eq::Witness& w, crypto_common::Buffer& out);
[[nodiscard]] bool recompute_commit_message(const sp::ComEqDiffGroups& s, const curve_arithmetic::Scalar& c,
                                            const sp::com_eq_different_groups::Witness& w,
                                            crypto_common::Buffer& out);
[[nodiscard]] bool recompute_commit_message(const sp::ComEncEq& s, const curve_arithmetic::Scalar& c,
                                            const sp::com_enc_eq::Witness& w, crypto_common::Buffer& out);
[[nodiscard]] bool recompute_commit_message(const sp::ComMult& s, const curve_arithmetic::Scalar& c,
                                            const sp::com_mult::Witness& w, crypto_common::Buffer& out);
[[nodiscard]] bool recompute_commit_message(const sp::ComEqSig& s, const curve_arithmetic::Scalar& c,
                                            const sp::com_eq_sig::Witness& w, crypto_common::Buffer& out);

// The combinators, declared first so that they can nest in either order.
template <class P1, class P2>
void absorb_statement(crypto_common::Buffer& ro, const sp::AndAdapter<P1, P2>& s);
template <class P>
void absorb_statement(crypto_common::Buffer& ro, const sp::ReplicateAdapter<P>& s);
template <class P1, class P2>
[[nodiscard]] bool recompute_commit_message(const sp::AndAdapter<P1, P2>& s, const curve_arithmetic::Scalar& c,
                                            const typename sp::AndAdapter<P1, P2>::Witness& w,
                                            crypto_common::Buffer& out);
template <class P>
[[nodiscard]] bool recompute_commit_message(const sp::ReplicateAdapter<P>& s, const curve_arithmetic::Scalar& c,
                                            const typename sp::ReplicateAdapter<P>::Witness& w,
                                            crypto_common::Buffer& out);

template <class P1, class P2>
void absorb_statement(crypto_common::Buffer& ro, const sp::AndAdapter<P1, P2>& s) {
  absorb_statement(ro, s.first);
  absorb_statement(ro, s.second);
}

template <class P>
void absorb_statement(crypto_common::Buffer& ro, const sp::ReplicateAdapter<P>& s) {
  for (const auto& p : s.protocols) absorb_statement(ro, p);
}

template <class P1, class P2>
[[nodiscard]] bool recompute_commit_message(const sp::AndAdapter<P1, P2>& s, const curve_arithmetic::Scalar& c,
                                            const typename sp::AndAdapter<P1, P2>::Witness& w,
                                            crypto_common::Buffer& out) {
  return recompute_commit_message(s.first, c, w.w1, out) &&
         recompute_commit_message(s.second, c, w.w2, out);
}

template <class P>
[[nodiscard]] bool recompute_commit_message(const sp::ReplicateAdapter<P>& s, const curve_arithmetic::Scalar& c,
                                            const typename sp::ReplicateAdapter<P>::Witness& w,
                                            crypto_common::Buffer& out) {
  if (s.protocols.empty() || s.protocols.size() != w.witnesses.size()) return false;
  out.write_u32(static_cast<std::uint32_t>(s.protocols.size()));
  for (std::size_t i = 0; i < s.protocols.size(); ++i)
    if (!recompute_commit_message(s.protocols[i], c, w.witnesses[i], out)) return false;
  return true;
}

// The challenge bytes as a scalar: little-endian, bits 254 and 255 cleared.
[[nodiscard]] curve_arithmetic::Scalar verifier_challenge_scalar(const random_oracle::Challenge& ch);

// Replays the transcript on `ro` and compares challenges.
template <class P>
[[nodiscard]] bool verify_sigma(random_oracle::RandomOracle& ro, const P& statement,
                                const sp::SigmaProof<typename P::Witness>& proof) {
  const curve_arithmetic::Scalar c = verifier_challenge_scalar(proof.challenge);
  crypto_common::ByteBuffer message;
  if (!recompute_commit_message(statement, c, proof.witness, message)) return false;
  absorb_statement(ro, statement);
  ro.write_str("point");
  ro.write(message.bytes());
  return ro.split().get_challenge() == proof.challenge;
}

}  // namespace uc::id_testkit
