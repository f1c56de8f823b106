#include "uc/sigma_protocols/com_eq_sig.hpp"

#include <algorithm>

#include "detail/scalars.hpp"

namespace uc::sigma_protocols::com_eq_sig {

using crypto_common::Buffer;
using crypto_common::Error;
using crypto_common::SecretVector;
using crypto_common::Source;

using crypto_common::max_reserved_elements;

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

std::optional<std::pair<CommittedPoints, ComEqSigState>> ComEqSig::commit_point(
    Rng& rng) const {
  const std::size_t n = commitments.size();
  // The relation pairs message i with both Y_i and Y~_i; a key short in either list cannot
  // carry n messages, so both are checked.
  if (ps_pub_key.ys.size() < n || ps_pub_key.y_tildas.size() < n) return std::nullopt;

  ComEqSigState state{Value::generate_non_zero(rng), {}};
  state.values_and_rands.reserve(n);
  CommittedPoints msg;
  msg.commitments.reserve(n);

  // P = g~^rho' * prod Y~_i^m_i' in G2, then T = e(sigma1', P).
  std::vector<G2> bases;
  SecretVector<Scalar> exps;
  bases.reserve(n + 1);
  exps.reserve(n + 1);
  bases.push_back(ps_pub_key.g_tilda);
  exps.push_back(state.rho_prime.expose());
  for (std::size_t i = 0; i < n; ++i) {
    Value m = Value::generate_non_zero(rng);
    auto [c, r] = comm_key.commit(m, rng);
    msg.commitments.push_back(c);
    bases.push_back(ps_pub_key.y_tildas[i]);
    exps.push_back(m.expose());
    state.values_and_rands.emplace_back(std::move(m), std::move(r));
  }
  const G2 p = multiexp(bases, exps.span());
  msg.paired = Pairing::pair(blinded_sig.sigma1, p);
  return std::pair<CommittedPoints, ComEqSigState>{std::move(msg), std::move(state)};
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
