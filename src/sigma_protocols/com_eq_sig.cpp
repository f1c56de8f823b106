#include "uc/sigma_protocols/com_eq_sig.hpp"

#include <algorithm>

#include "detail/scalars.hpp"

namespace uc::sigma_protocols::com_eq_sig {

using curve_arithmetic::G2, curve_arithmetic::Pairing, curve_arithmetic::Rng,
    curve_arithmetic::Scalar, curve_arithmetic::Value, curve_arithmetic::multiexp;

using crypto_common::Buffer, crypto_common::Error, crypto_common::SecretVector,
    crypto_common::Source, crypto_common::max_reserved_elements;

namespace {
// The statement's transcript labels, in the order they are absorbed.
constexpr std::string_view label_blinded_sig = "blinded_sig";
constexpr std::string_view label_commitments = "commitments";
constexpr std::string_view label_ps_pub_key = "ps_pub_key";
constexpr std::string_view label_comm_key = "comm_key";
}  // namespace

void Witness::serial(Buffer& out) const {
  crypto_common::serial(out, blind_rand);
  out.write_u32(static_cast<std::uint32_t>(values_and_rands.size()));
  for (const auto& [m, r] : values_and_rands) {
    crypto_common::serial(out, m);
    crypto_common::serial(out, r);
  }
}

std::expected<Witness, Error> Witness::deserial(Source& in) {
  Witness w;
  if (auto r = detail::read_scalars(in, w.blind_rand); !r) return std::unexpected(r.error());
  auto n = in.read_uint<std::uint32_t>();
  if (!n) return std::unexpected(std::move(n.error()));
  w.values_and_rands.reserve(std::min<std::size_t>(*n, max_reserved_elements));
  for (std::uint32_t i = 0; i < *n; ++i) {
    Scalar m;
    Scalar r;
    if (auto ok = detail::read_scalars(in, m, r); !ok) return std::unexpected(ok.error());
    w.values_and_rands.emplace_back(m, r);
  }
  return w;
}

std::optional<ComEqSigState> ComEqSig::draw_state(Rng& rng) const {
  const std::size_t n = commitments.size();
  // The relation pairs message i with both Y_i and Y~_i; a key short in either list cannot
  // carry n messages, so both are checked, before anything is drawn.
  if (ps_pub_key.ys.size() < n || ps_pub_key.y_tildas.size() < n) return std::nullopt;
  // rho', then for each message m_i' and the randomness of its commitment C_i'.
  ComEqSigState state{Value::generate_non_zero(rng), {}};
  state.values_and_rands.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Value m = Value::generate_non_zero(rng);
    pedersen_scheme::Randomness r = Value::generate(rng);
    state.values_and_rands.emplace_back(std::move(m), std::move(r));
  }
  return state;
}

void ComEqSig::commit_work(const ComEqSigState& state, CommittedPoints& message,
                           CommitWork& work) const {
  const std::size_t n = state.values_and_rands.size();
  message.commitments.assign(n, pedersen_scheme::Commitment{});
  // P = g~^rho' * prod Y~_i^m_i' in G2, then T = e(sigma1', P). The n + 1 terms are cut into
  // as many constant-time sums as there are threads (one sum with one thread); the pieces of
  // the secret P are kept in wiping memory and added by the complete formulas.
  const std::size_t terms = n + 1;
  const std::size_t pieces =
      thread_pool::parallel_available() ? std::min(terms, thread_pool::thread_count()) : 1;
  auto& partial = work.keep(std::make_shared<SecretVector<G2>>(pieces));
  for (std::size_t p = 0; p < pieces; ++p) {
    work.add_long([this, &state, &partial, terms, pieces, p] {
      const std::size_t begin = terms * p / pieces;
      const std::size_t end = terms * (p + 1) / pieces;
      std::vector<G2> bases;
      SecretVector<Scalar> exps;
      bases.reserve(end - begin);
      exps.reserve(end - begin);
      for (std::size_t t = begin; t < end; ++t) {
        bases.push_back(t == 0 ? ps_pub_key.g_tilda : ps_pub_key.y_tildas[t - 1]);
        exps.push_back(t == 0 ? state.rho_prime.expose() : state.values_and_rands[t - 1].first.expose());
      }
      partial[p] = multiexp(bases, exps.span());
    });
  }
  for (std::size_t i = 0; i < n; ++i)
    work.add([this, &state, &message, i] {
      const auto& [m, r] = state.values_and_rands[i];
      message.commitments[i] = comm_key.hide(m, r);
    });
  work.then([this, &partial, &message, pieces] {
    G2 p = partial[0];
    for (std::size_t k = 1; k < pieces; ++k) p = p.add_ct(partial[k]);
    message.paired = Pairing::pair(blinded_sig.sigma1, p);
  });
}

void ComEqSig::public_(random_oracle::RandomOracle& ro) const {
  ro.append_message(label_blinded_sig, blinded_sig);
  ro.append_each<pedersen_scheme::Commitment>(label_commitments, commitments);
  ro.append_message(label_ps_pub_key, ps_pub_key);
  ro.append_message(label_comm_key, comm_key);
}

std::optional<Witness> ComEqSig::generate_witness(const ComEqSigSecret& secret,
                                                  ComEqSigState&& state,
                                                  const Scalar& c) const {
  const ComEqSigState s = std::move(state);
  if (secret.values_and_rands.size() != s.values_and_rands.size()) return std::nullopt;
  Witness w;
  w.blind_rand = detail::respond_minus(s.rho_prime.expose(), c, secret.blind_rand.expose());
  w.values_and_rands.reserve(s.values_and_rands.size());
  for (std::size_t i = 0; i < s.values_and_rands.size(); ++i) {
    const auto& [m_prime, r_prime] = s.values_and_rands[i];
    const auto& [m, r] = secret.values_and_rands[i];
    w.values_and_rands.emplace_back(detail::respond_minus(m_prime.expose(), c, m.expose()),
                                    detail::respond_minus(r_prime.expose(), c, r.expose()));
  }
  return w;
}

}  // namespace uc::sigma_protocols::com_eq_sig
