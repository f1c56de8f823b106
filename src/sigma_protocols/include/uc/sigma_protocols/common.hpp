// The sigma-protocol framework: the protocol interface, the Fiat-Shamir prover, the proof
// record and the two combinators (conjunction and replication).
//
// A protocol is a plain record of its public statement with four operations
// (the `SigmaProtocol` concept below):
//   commit_point(rng)                 -> optional (commit message, prover state)
//   public_(transcript)               appends the statement under the protocol's labels
//   get_challenge(challenge)          -> the challenge scalar (scalar_from_bytes_helper)
//   generate_witness(secret, state, c) -> optional witness
// and four associated types: CommitMessage, ProverState, SecretData, Witness.
//
// Composing compound statements
// -----------------------------
// Conjunctions are nested AndAdapters; the order of nesting is the order of the components
// in the transcript, in the commit message and in the witness. Replicated statements of one
// kind (one per anonymity revoker, say) are a ReplicateAdapter over a non-empty list.
//
//   using Conj = AndAdapter<AndAdapter<ComMult, ComEqSig>, ReplicateAdapter<ComEncEq>>;
//   Conj prover{{com_mult, com_eq_sig}, {{enc_eq_1, enc_eq_2}}};
//   Conj::SecretData secret{{mult_secret, sig_secret}, {enc_secret_1, enc_secret_2}};
//   auto proof = prove(transcript, prover, secret, rng);          // optional
//   if (!proof) ...;                                              // "nothing"
//   proof->challenge;                    // the shared 32-byte challenge
//   proof->witness.w1.w1;                // ComMult's witness
//   proof->witness.w1.w2;                // ComEqSig's witness
//   proof->witness.w2.witnesses[i];      // the i-th ComEncEq witness
//
// `prove` appends every statement to the caller's transcript, then "point" and the commit
// message, takes the challenge from a split copy and leaves the caller's transcript
// positioned after the commit message, so a protocol can go on absorbing (range proofs).
// Any nesting that flattens to the same component order gives the same transcript bytes.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/random_oracle/random_oracle.hpp"

namespace uc::sigma_protocols {

inline constexpr std::string_view point_label = "point";
inline constexpr std::string_view replicate_empty_message = "Protocols is non-empty.";

// The members that every protocol of this module declares alike: its four types and the
// steps that `prove` calls, the challenge scalar being the plain conversion for each.
#define UC_SIGMA_PROTOCOL_STEPS(Message, State, Secret, WitnessRecord)              \
  using CommitMessage = Message;                                                   \
  using ProverState = State;                                                       \
  using SecretData = Secret;                                                       \
  using Witness = WitnessRecord;                                                   \
  [[nodiscard]] std::optional<std::pair<CommitMessage, ProverState>> commit_point( \
      Rng& rng) const;                                                             \
  void public_(random_oracle::RandomOracle& ro) const;                             \
  [[nodiscard]] Scalar get_challenge(const random_oracle::Challenge& ch) const {   \
    return challenge_to_scalar(ch);                                                \
  }                                                                                \
  [[nodiscard]] std::optional<Witness> generate_witness(                           \
      const SecretData& secret, ProverState&& state, const Scalar& c) const

template <class P>
concept SigmaProtocol =
    requires(const P& p, Rng& rng, random_oracle::RandomOracle& ro,
             const random_oracle::Challenge& ch, const typename P::SecretData& secret,
             typename P::ProverState&& state, const Scalar& c,
             const typename P::CommitMessage& msg, crypto_common::Buffer& out) {
      { p.commit_point(rng) }
          -> std::same_as<
              std::optional<std::pair<typename P::CommitMessage, typename P::ProverState>>>;
      p.public_(ro);
      { p.get_challenge(ch) } -> std::same_as<Scalar>;
      { p.generate_witness(secret, std::move(state), c) }
          -> std::same_as<std::optional<typename P::Witness>>;
      crypto_common::serial(out, msg);
    };

// The challenge bytes as a scalar: little-endian, top two bits cleared, no reduction.
[[nodiscard]] inline Scalar challenge_to_scalar(const random_oracle::Challenge& ch) {
  return scalar_from_bytes_helper(ch.bytes);
}

// A proof: the challenge, then the witness.
template <class W>
struct SigmaProof {
  random_oracle::Challenge challenge;
  W witness;

  static constexpr auto fields = std::tuple{&SigmaProof::challenge, &SigmaProof::witness};
  bool operator==(const SigmaProof&) const = default;
};

// Fiat-Shamir: commit, statement, "point" and the commit message, challenge from a split
// copy, responses. Nothing when a component's commit_point or generate_witness fails; no
// retry. Nonces and state are dropped (and zeroed) on return.
template <SigmaProtocol P>
[[nodiscard]] std::optional<SigmaProof<typename P::Witness>> prove(
    random_oracle::RandomOracle& transcript, const P& prover, const typename P::SecretData& secret,
    Rng& rng) {
  auto committed = prover.commit_point(rng);
  if (!committed) return std::nullopt;
  auto& [message, state] = *committed;
  prover.public_(transcript);
  transcript.append_message(point_label, message);
  const random_oracle::Challenge challenge = transcript.split().get_challenge();
  const Scalar c = prover.get_challenge(challenge);
  auto witness = prover.generate_witness(secret, std::move(state), c);
  if (!witness) return std::nullopt;
  return SigmaProof<typename P::Witness>{challenge, std::move(*witness)};
}

// ---------------------------------------------------------------------------------------------
// Conjunction.

template <class A, class B>
struct AndPair {
  A first;
  B second;
};

// The two commit messages back to back.
template <class M1, class M2>
struct AndMessage {
  M1 first;
  M2 second;

  static constexpr auto fields = std::tuple{&AndMessage::first, &AndMessage::second};
  bool operator==(const AndMessage&) const = default;
};

// The two witnesses back to back.
template <class W1, class W2>
struct AndWitness {
  W1 w1;
  W2 w2;

  static constexpr auto fields = std::tuple{&AndWitness::w1, &AndWitness::w2};
  bool operator==(const AndWitness&) const = default;
};

template <SigmaProtocol P1, SigmaProtocol P2>
struct AndAdapter {
  P1 first;
  P2 second;

  using CommitMessage = AndMessage<typename P1::CommitMessage, typename P2::CommitMessage>;
  using ProverState = AndPair<typename P1::ProverState, typename P2::ProverState>;
  using SecretData = AndPair<typename P1::SecretData, typename P2::SecretData>;
  using Witness = AndWitness<typename P1::Witness, typename P2::Witness>;

  [[nodiscard]] std::optional<std::pair<CommitMessage, ProverState>> commit_point(
      Rng& rng) const {
    auto a = first.commit_point(rng);
    if (!a) return std::nullopt;
    auto b = second.commit_point(rng);
    if (!b) return std::nullopt;
    return std::pair<CommitMessage, ProverState>{
        CommitMessage{std::move(a->first), std::move(b->first)},
        ProverState{std::move(a->second), std::move(b->second)}};
  }

  void public_(random_oracle::RandomOracle& ro) const {
    first.public_(ro);
    second.public_(ro);
  }

  [[nodiscard]] Scalar get_challenge(const random_oracle::Challenge& ch) const {
    return first.get_challenge(ch);
  }

  [[nodiscard]] std::optional<Witness> generate_witness(const SecretData& secret,
                                                        ProverState&& state,
                                                        const Scalar& c) const {
    auto a = first.generate_witness(secret.first, std::move(state.first), c);
    if (!a) return std::nullopt;
    auto b = second.generate_witness(secret.second, std::move(state.second), c);
    if (!b) return std::nullopt;
    return Witness{std::move(*a), std::move(*b)};
  }
};

template <class P1, class P2>
AndAdapter(P1, P2) -> AndAdapter<P1, P2>;

// ---------------------------------------------------------------------------------------------
// Replication.

// The commit messages in list order after a 4-byte count.
template <class M>
struct ReplicatePoints {
  std::vector<M> points;

  bool operator==(const ReplicatePoints&) const = default;
  void serial(crypto_common::Buffer& out) const { serial_vector<std::uint32_t>(out, points); }
};

// The witnesses in list order. The identity-layer records store each one separately; as a
// whole it is encoded like ReplicatePoints, after a 4-byte count.
template <class W>
struct ReplicateWitness {
  std::vector<W> witnesses;

  bool operator==(const ReplicateWitness&) const = default;
  void serial(crypto_common::Buffer& out) const { serial_vector<std::uint32_t>(out, witnesses); }
  static std::expected<ReplicateWitness, crypto_common::Error> deserial(crypto_common::Source& in) {
    auto v = deserial_vector<std::uint32_t, W>(in);
    if (!v) return std::unexpected(std::move(v.error()));
    return ReplicateWitness{std::move(*v)};
  }
};

// Precondition: at least one protocol (the challenge is converted through the first).
template <SigmaProtocol P>
struct ReplicateAdapter {
  std::vector<P> protocols;

  using CommitMessage = ReplicatePoints<typename P::CommitMessage>;
  using ProverState = std::vector<typename P::ProverState>;
  using SecretData = std::vector<typename P::SecretData>;
  using Witness = ReplicateWitness<typename P::Witness>;

  [[nodiscard]] std::optional<std::pair<CommitMessage, ProverState>> commit_point(
      Rng& rng) const {
    CommitMessage msg;
    ProverState states;
    msg.points.reserve(protocols.size());
    states.reserve(protocols.size());
    for (const auto& p : protocols) {
      auto r = p.commit_point(rng);
      if (!r) return std::nullopt;
      msg.points.push_back(std::move(r->first));
      states.push_back(std::move(r->second));
    }
    return std::pair<CommitMessage, ProverState>{std::move(msg), std::move(states)};
  }

  void public_(random_oracle::RandomOracle& ro) const {
    for (const auto& p : protocols) p.public_(ro);
  }

  [[nodiscard]] Scalar get_challenge(const random_oracle::Challenge& ch) const {
    crypto_common::invariant(!protocols.empty(), replicate_empty_message);
    return protocols.front().get_challenge(ch);
  }

  [[nodiscard]] std::optional<Witness> generate_witness(const SecretData& secrets,
                                                        ProverState&& states,
                                                        const Scalar& c) const {
    if (protocols.size() != secrets.size() || protocols.size() != states.size())
      return std::nullopt;
    Witness out;
    out.witnesses.reserve(protocols.size());
    for (std::size_t i = 0; i < protocols.size(); ++i) {
      auto w = protocols[i].generate_witness(secrets[i], std::move(states[i]), c);
      if (!w) return std::nullopt;
      out.witnesses.push_back(std::move(*w));
    }
    return out;
  }
};

}  // namespace uc::sigma_protocols
