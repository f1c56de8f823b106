// The sigma-protocol framework: the protocol interface, the Fiat-Shamir prover, the proof
// record and the two combinators (conjunction and replication).
//
// A protocol is a plain record of its public statement with these operations
// (the `SigmaProtocol` concept below):
//   draw_state(rng)                   -> optional prover state: every nonce, drawn in order
//   commit_work(state, message, work) adds to `work` the steps that compute the commit
//                                     message from the state alone
//   commit_point(rng)                 -> optional (commit message, prover state): both above
//   public_(transcript)               appends the statement under the protocol's labels
//   get_challenge(challenge)          -> the challenge scalar (scalar_from_bytes_helper)
//   generate_witness(secret, state, c) -> optional witness
// and four associated types: CommitMessage, ProverState, SecretData, Witness.
//
// Drawing and computing are apart so that a compound proof draws all its nonces first, in the
// order of its components (the same random stream as one protocol after the other), and then
// computes every point of its commit message on the worker pool at once.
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
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/random_oracle/random_oracle.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace uc::sigma_protocols {

inline constexpr std::string_view point_label = "point";
inline constexpr std::string_view replicate_empty_message = "Protocols is non-empty.";

// The computations that make a commit message out of a prover state. Each step writes only
// its own part of the message (or of a scratch value the work keeps), reads the state through
// its holders and depends on no other step, so the steps run on the pool in any order; the
// finishing steps run after all of them (a pairing of a sum that several steps made). With one
// thread they all run on the caller, in the order they were added.
class CommitWork {
 public:
  // A step of a few full multiplications or more: started before the short ones, so that the
  // long ones do not end last on a few threads.
  void add_long(std::function<void()> step) { long_steps_.push_back(std::move(step)); }
  void add(std::function<void()> step) { steps_.push_back(std::move(step)); }
  void then(std::function<void()> step) { finish_.push_back(std::move(step)); }
  // Storage that lives as long as the work, for values passed between its stages.
  template <class T>
  T& keep(std::shared_ptr<T> value) {
    T& ref = *value;
    kept_.push_back(std::move(value));
    return ref;
  }

  void run() {
    const std::size_t first = long_steps_.size();
    thread_pool::for_each_index(first + steps_.size(), [&](std::size_t i) {
      if (i < first) long_steps_[i]();
      else steps_[i - first]();
    });
    thread_pool::for_each_index(finish_.size(), [&](std::size_t i) { finish_[i](); });
  }

 private:
  std::vector<std::function<void()>> long_steps_;
  std::vector<std::function<void()>> steps_;
  std::vector<std::function<void()>> finish_;
  std::vector<std::shared_ptr<void>> kept_;
};

template <class P>
[[nodiscard]] std::optional<std::pair<typename P::CommitMessage, typename P::ProverState>>
commit_point_of(const P& protocol, curve_arithmetic::Rng& rng) {
  auto state = protocol.draw_state(rng);
  if (!state) return std::nullopt;
  std::pair<typename P::CommitMessage, typename P::ProverState> out{typename P::CommitMessage{},
                                                                    std::move(*state)};
  CommitWork work;
  protocol.commit_work(out.second, out.first, work);
  work.run();
  return out;
}

// The members that every protocol of this module declares alike: its four types and the
// steps that `prove` calls, the challenge scalar being the plain conversion for each.
#define UC_SIGMA_PROTOCOL_STEPS(Message, State, Secret, WitnessRecord)              \
  using CommitMessage = Message;                                                   \
  using ProverState = State;                                                       \
  using SecretData = Secret;                                                       \
  using Witness = WitnessRecord;                                                   \
  [[nodiscard]] std::optional<ProverState> draw_state(curve_arithmetic::Rng& rng) const;             \
  void commit_work(const ProverState& state, CommitMessage& message,               \
                   CommitWork& work) const;                                        \
  [[nodiscard]] std::optional<std::pair<CommitMessage, ProverState>> commit_point( \
      curve_arithmetic::Rng& rng) const {                                                            \
    return commit_point_of(*this, rng);                                            \
  }                                                                                \
  void public_(random_oracle::RandomOracle& ro) const;                             \
  [[nodiscard]] curve_arithmetic::Scalar get_challenge(const random_oracle::Challenge& ch) const {   \
    return challenge_to_scalar(ch);                                                \
  }                                                                                \
  [[nodiscard]] std::optional<Witness> generate_witness(                           \
      const SecretData& secret, ProverState&& state, const curve_arithmetic::Scalar& c) const

template <class P>
concept SigmaProtocol =
    requires(const P& p, curve_arithmetic::Rng& rng, random_oracle::RandomOracle& ro,
             const random_oracle::Challenge& ch, const typename P::SecretData& secret,
             typename P::ProverState&& state, const curve_arithmetic::Scalar& c,
             const typename P::CommitMessage& msg, typename P::CommitMessage& msg_out,
             CommitWork& work, crypto_common::Buffer& out) {
      { p.draw_state(rng) } -> std::same_as<std::optional<typename P::ProverState>>;
      p.commit_work(std::as_const(state), msg_out, work);
      { p.commit_point(rng) }
          -> std::same_as<
              std::optional<std::pair<typename P::CommitMessage, typename P::ProverState>>>;
      p.public_(ro);
      { p.get_challenge(ch) } -> std::same_as<curve_arithmetic::Scalar>;
      { p.generate_witness(secret, std::move(state), c) }
          -> std::same_as<std::optional<typename P::Witness>>;
      crypto_common::serial(out, msg);
    };

// The challenge bytes as a scalar: little-endian, top two bits cleared, no reduction.
[[nodiscard]] inline curve_arithmetic::Scalar challenge_to_scalar(const random_oracle::Challenge& ch) {
  return curve_arithmetic::scalar_from_bytes_helper(ch.bytes);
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
    curve_arithmetic::Rng& rng) {
  auto drawn = prover.draw_state(rng);
  if (!drawn) return std::nullopt;
  typename P::ProverState state = std::move(*drawn);
  typename P::CommitMessage message{};
  // The statement is absorbed by one step while the others compute the commit message: the
  // transcript receives the same bytes in the same order as with the message made first.
  CommitWork work;
  work.add([&] { prover.public_(transcript); });
  prover.commit_work(state, message, work);
  work.run();
  transcript.append_message(point_label, message);
  const random_oracle::Challenge challenge = transcript.split().get_challenge();
  const curve_arithmetic::Scalar c = prover.get_challenge(challenge);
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

  [[nodiscard]] std::optional<ProverState> draw_state(curve_arithmetic::Rng& rng) const {
    auto a = first.draw_state(rng);
    if (!a) return std::nullopt;
    auto b = second.draw_state(rng);
    if (!b) return std::nullopt;
    return ProverState{std::move(*a), std::move(*b)};
  }

  void commit_work(const ProverState& state, CommitMessage& message, CommitWork& work) const {
    first.commit_work(state.first, message.first, work);
    second.commit_work(state.second, message.second, work);
  }

  [[nodiscard]] std::optional<std::pair<CommitMessage, ProverState>> commit_point(
      curve_arithmetic::Rng& rng) const {
    return commit_point_of(*this, rng);
  }

  void public_(random_oracle::RandomOracle& ro) const {
    first.public_(ro);
    second.public_(ro);
  }

  [[nodiscard]] curve_arithmetic::Scalar get_challenge(const random_oracle::Challenge& ch) const {
    return first.get_challenge(ch);
  }

  [[nodiscard]] std::optional<Witness> generate_witness(const SecretData& secret,
                                                        ProverState&& state,
                                                        const curve_arithmetic::Scalar& c) const {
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

  [[nodiscard]] std::optional<ProverState> draw_state(curve_arithmetic::Rng& rng) const {
    ProverState states;
    states.reserve(protocols.size());
    for (const auto& p : protocols) {
      auto s = p.draw_state(rng);
      if (!s) return std::nullopt;
      states.push_back(std::move(*s));
    }
    return states;
  }

  void commit_work(const ProverState& states, CommitMessage& message, CommitWork& work) const {
    crypto_common::invariant(states.size() == protocols.size(), "One prover state per protocol.");
    // Sized once here: the steps write into these elements, which must not move.
    message.points.assign(protocols.size(), typename P::CommitMessage{});
    for (std::size_t i = 0; i < protocols.size(); ++i)
      protocols[i].commit_work(states[i], message.points[i], work);
  }

  [[nodiscard]] std::optional<std::pair<CommitMessage, ProverState>> commit_point(
      curve_arithmetic::Rng& rng) const {
    return commit_point_of(*this, rng);
  }

  void public_(random_oracle::RandomOracle& ro) const {
    for (const auto& p : protocols) p.public_(ro);
  }

  [[nodiscard]] curve_arithmetic::Scalar get_challenge(const random_oracle::Challenge& ch) const {
    crypto_common::invariant(!protocols.empty(), replicate_empty_message);
    return protocols.front().get_challenge(ch);
  }

  [[nodiscard]] std::optional<Witness> generate_witness(const SecretData& secrets,
                                                        ProverState&& states,
                                                        const curve_arithmetic::Scalar& c) const {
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
