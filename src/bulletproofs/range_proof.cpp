#include "uc/bulletproofs/range_proof.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <string_view>

#include "detail/scalar_vectors.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace uc::bulletproofs {

using curve_arithmetic::G1, curve_arithmetic::Rng, curve_arithmetic::Scalar,
    curve_arithmetic::generate_scalar_in_place, curve_arithmetic::multiexp_table,
    curve_arithmetic::multiexp_worker;

using crypto_common::Buffer, crypto_common::Error, crypto_common::Secret,
    crypto_common::SecretVector, crypto_common::Source, crypto_common::max_reserved_elements;

using random_oracle::RandomOracle;

namespace {
constexpr std::string_view label_V = "Vj";
constexpr std::string_view label_A = "A";
constexpr std::string_view label_S = "S";
constexpr std::string_view label_y = "y";
constexpr std::string_view label_z = "z";
constexpr std::string_view label_T1 = "T1";
constexpr std::string_view label_T2 = "T2";
constexpr std::string_view label_x = "x";
constexpr std::string_view label_tx = "tx";
constexpr std::string_view label_tx_tilde = "tx_tilde";
constexpr std::string_view label_e_tilde = "e_tilde";
constexpr std::string_view label_w = "w";
constexpr std::size_t window = 4;
// The shortest piece of S's sum over the generators' tables that a thread takes. Each piece
// repeats only the doublings: with several proofs in the job, pieces of 64 terms keep every
// thread busy and lose little; a proof alone (a credential's short one) is cut down to 4 terms,
// as the other sums over tables are.
constexpr std::size_t s_piece_terms = 64;
constexpr std::size_t s_piece_terms_alone = 4;

const Scalar& scalar_of(const Randomness& r) { return r.expose(); }

// A value the proof publishes (an element of the transcript or of the proof): from here on it
// may steer branches, such as those of its encoding.
template <class T>
void publish(const T& v) {
  bls12_381::ct_declassify(&v, sizeof v);
}
// A point the proof publishes: only its affine form is public (its projective coordinates tell
// how it was computed), so it is put into that form in constant time first.
void publish_point(G1& p) { bls12_381::ct_publish(std::span<G1>(&p, 1)); }
template <class T>
void publish_all(std::span<T> v) {
  bls12_381::ct_declassify(v.data(), v.size_bytes());
}

template <class T>
std::expected<T, Error> read(Source& in) {
  return crypto_common::deserial<T>(in);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Encodings.

// The generators are public parameters, so they take the plain encoding rather than the
// constant-time one meant for points computed from secrets (same bytes): decoded generators are
// already affine, and the plain form then needs no inversion, where the constant-time one pays
// a full one per point each time a transcript absorbs them.
void Generators::serial(Buffer& out) const {
  out.write_u32(static_cast<std::uint32_t>(G_H.size()));
  for (const auto& [G, H] : G_H) {
    out.write(G.to_compressed());
    out.write(H.to_compressed());
  }
}

std::expected<Generators, Error> Generators::deserial(Source& in) {
  auto count = in.read_uint<std::uint32_t>();
  if (!count) return std::unexpected(std::move(count.error()));
  Generators gens;
  gens.G_H.reserve(std::min<std::size_t>(*count, max_reserved_elements));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto G = read<G1>(in);
    if (!G) return std::unexpected(std::move(G.error()));
    auto H = read<G1>(in);
    if (!H) return std::unexpected(std::move(H.error()));
    gens.G_H.emplace_back(*G, *H);
  }
  return gens;
}

void RangeProof::serial(Buffer& out) const {
  crypto_common::serial(out, A);
  crypto_common::serial(out, S);
  crypto_common::serial(out, T_1);
  crypto_common::serial(out, T_2);
  crypto_common::serial(out, tx);
  crypto_common::serial(out, tx_tilde);
  crypto_common::serial(out, e_tilde);
  crypto_common::serial(out, ip_proof);
}

std::expected<RangeProof, Error> RangeProof::deserial(Source& in) {
  RangeProof p;
  for (G1* point : {&p.A, &p.S, &p.T_1, &p.T_2}) {
    auto v = read<G1>(in);
    if (!v) return std::unexpected(std::move(v.error()));
    *point = *v;
  }
  for (Scalar* s : {&p.tx, &p.tx_tilde, &p.e_tilde}) {
    auto v = read<Scalar>(in);
    if (!v) return std::unexpected(std::move(v.error()));
    *s = *v;
  }
  auto ip = read<InnerProductProof>(in);
  if (!ip) return std::unexpected(std::move(ip.error()));
  p.ip_proof = std::move(*ip);
  return p;
}

// ---------------------------------------------------------------------------------------------
// Proving.

bool ith_bit_bool(std::uint64_t v, std::uint8_t i) { return i < 64 && ((v >> i) & 1U) == 1U; }

std::optional<RangeProofStart> start_proof(Rng& csprng, std::uint8_t n, std::uint8_t m,
                                           std::span<const std::uint64_t> v_vec,
                                           const Generators& gens, const CommitmentKey& v_keys,
                                           std::span<const Randomness> randomness) {
  if (n == 0 || n > 64 || v_vec.size() != m || randomness.size() != m) return std::nullopt;
  const std::size_t nn = n;
  const std::size_t N = nn * m;
  if (N == 0 || !std::has_single_bit(N) || gens.G_H.size() < N) return std::nullopt;
  // A value of 2^n or more has no n-bit decomposition: its proof could not verify. Every value
  // is read the same way, and only whether one of them is too large is looked at: that outcome
  // is published anyway (the caller fails and writes no proof), and callers only pass values in
  // range (32-bit chunks, a counter below its bound).
  std::uint64_t high_bits = 0;
  if (n < 64)
    for (const std::uint64_t v : v_vec) high_bits |= v >> n;
  const bool out_of_range = high_bits != 0;
  publish(out_of_range);
  if (out_of_range) return std::nullopt;

  RangeProofStart st;
  st.n = n;
  st.m = m;
  st.gens = &gens;
  st.v_keys = &v_keys;
  st.randomness = randomness;
  st.values = SecretVector<std::uint64_t>(v_vec);
  // a_scalars = (a_L, a_R, a~) and s_scalars = (s_L, s_R, s~), the exponents of A and S; bits
  // holds a_L as words (0 or 1), read by shifts and masks, never by a branch.
  st.a_scalars = SecretVector<Scalar>(2 * N + 1);
  st.s_scalars = SecretVector<Scalar>(2 * N + 1);
  st.bits = SecretVector<std::uint64_t>(N);
  st.a_tilde = SecretVector<Scalar>(m);
  st.s_tilde = SecretVector<Scalar>(m);
  st.tau1 = SecretVector<Scalar>(m);
  st.tau2 = SecretVector<Scalar>(m);
  // All of the proof's randomness, in the order of the rounds that use it: s_L and s_R, a~ and
  // s~ per value, then tau1 and tau2 per value (the blinding of T1 and T2).
  for (std::size_t i = 0; i < 2 * N; ++i) generate_scalar_in_place(csprng, st.s_scalars[i]);
  const Scalar one = Scalar::one();
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t i = 0; i < nn; ++i) {
      st.bits[j * nn + i] = (v_vec[j] >> i) & 1U;
      const Scalar bit = Scalar::from_u64(st.bits[j * nn + i]);
      st.a_scalars[j * nn + i] = bit;
      st.a_scalars[N + j * nn + i] = bit - one;
    }
    generate_scalar_in_place(csprng, st.a_tilde[j]);
    generate_scalar_in_place(csprng, st.s_tilde[j]);
  }
  for (std::size_t j = 0; j < m; ++j) {
    generate_scalar_in_place(csprng, st.tau1[j]);
    generate_scalar_in_place(csprng, st.tau2[j]);
  }
  // The blinding sums are built in place, after the bits' and blinders' slots.
  for (std::size_t j = 0; j < m; ++j) {
    st.a_scalars[2 * N] += st.a_tilde[j];
    st.s_scalars[2 * N] += st.s_tilde[j];
  }
  return st;
}

namespace {
// What the commitments of proofs over the same generators are made from: the generators'
// table and -H (for A).
struct CommitBases {
  std::size_t N = 0;
  const Generators* gens = nullptr;
  curve_arithmetic::MultiexpTable<G1> table;
  std::vector<G1> minus_H;
};

// One proof's share of the commitments' job: a task for all of V, one for A, the pieces of S's
// sum over the generators' table and one for s~ B~.
struct CommitTasks {
  std::size_t first = 0;   // the proof's first task
  std::size_t pieces = 1;  // pieces of S's sum over the table
  SecretVector<G1> s_parts;  // their sums, then s~ B~: secret points until S is added up
};
}  // namespace

void make_commitments(std::span<RangeProofStart> starts) {
  // The generators' tables, before the job (making one uses the pool, and multiexp_table keeps
  // the last one for the next proofs over the same points).
  std::vector<std::shared_ptr<const CommitBases>> bases(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const RangeProofStart& st = starts[k];
    const std::size_t N = std::size_t{st.n} * st.m;
    if (k > 0 && bases[k - 1]->gens == st.gens && bases[k - 1]->N == N) {
      bases[k] = bases[k - 1];
      continue;
    }
    auto b = std::make_shared<CommitBases>();
    b->N = N;
    b->gens = st.gens;
    // Bases of A and S besides B~: G_0 .. G_(N-1), H_0 .. H_(N-1).
    std::vector<G1> points;
    points.reserve(2 * N);
    for (std::size_t i = 0; i < N; ++i) points.push_back(st.gens->G_H[i].first);
    for (std::size_t i = 0; i < N; ++i) points.push_back(st.gens->G_H[i].second);
    b->table = multiexp_table(points, window);
    b->minus_H.resize(N);
    for (std::size_t i = 0; i < N; ++i) b->minus_H[i] = -b->table.points[N + i];
    bases[k] = std::move(b);
  }
  // S's sum is cut by the sizes and the thread count only (one piece with one thread).
  std::vector<CommitTasks> tasks(starts.size());
  std::vector<std::size_t> owner;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    tasks[k].first = owner.size();
    tasks[k].pieces = thread_pool::pieces_for(
        2 * bases[k]->N, starts.size() > 1 ? s_piece_terms : s_piece_terms_alone);
    tasks[k].s_parts = SecretVector<G1>(tasks[k].pieces + 1);
    owner.resize(owner.size() + 3 + tasks[k].pieces, k);
  }
  // The tasks read the secrets through the starts' holders and leave secret results in holders
  // only; V and A are published (made affine in constant time) where they are made.
  thread_pool::for_each_index(owner.size(), [&](std::size_t t) {
    const std::size_t k = owner[t];
    RangeProofStart& st = starts[k];
    const CommitBases& b = *bases[k];
    CommitTasks& own = tasks[k];
    const std::size_t N = b.N;
    const G1& B = st.v_keys->g;
    const G1& B_tilde = st.v_keys->h;
    const std::size_t local = t - own.first;
    if (local == 0) {
      st.V.assign(st.m, G1::identity());
      const std::array<G1, 2> vb{B, B_tilde};
      SecretVector<Scalar> vs(2);
      for (std::size_t j = 0; j < st.m; ++j) {
        vs[0] = Scalar::from_u64(st.values[j]);
        vs[1] = scalar_of(st.randomness[j]);
        st.V[j] = multiexp_worker(vb, vs.span(), window);
        publish_point(st.V[j]);
      }
    } else if (local == 1) {
      // With a_R = a_L - 1, A = a~ B~ + sum_i (b_i ? G_i : -H_i): a sum of public points that
      // the secret bits choose, one masked select and one complete addition each, with no
      // multiplication at all.
      const std::span<const G1> G_affine = std::span<const G1>(b.table.points).first(N);
      st.A = bls12_381::select_sum(B_tilde.mul(st.a_scalars[2 * N]), G_affine, b.minus_H,
                                   st.bits.span());
      publish_point(st.A);
    } else if (local < 2 + own.pieces) {
      // S is a full sum over uniform blinding vectors: the constant-time multi-exponentiation
      // over the generators' tables (the same for every proof of a command, so made once).
      const std::size_t p = local - 2;
      const std::size_t from = 2 * N * p / own.pieces, to = 2 * N * (p + 1) / own.pieces;
      own.s_parts[p] = b.table.prepared.msm(from, st.s_scalars.span().subspan(from, to - from));
    } else {
      // s~ B~: B~ differs from proof to proof.
      own.s_parts[own.pieces] = B_tilde.mul(st.s_scalars[2 * N]);
    }
  });
  // Each S from its pieces in order, by the complete formulas (secret points), then published.
  thread_pool::for_each_index(starts.size(), [&](std::size_t k) {
    const CommitTasks& own = tasks[k];
    G1 S = own.s_parts[0];
    for (std::size_t p = 1; p <= own.pieces; ++p) S = S.add_ct(own.s_parts[p]);
    publish_point(S);
    starts[k].S = S;
  });
}

std::optional<RangeProof> finish_proof(RandomOracle& transcript, RangeProofStart& st) {
  const std::size_t nn = st.n;
  const std::size_t m = st.m;
  const std::size_t N = nn * m;
  const G1& B = st.v_keys->g;
  const G1& B_tilde = st.v_keys->h;
  const std::span<const Randomness> randomness = st.randomness;
  const SecretVector<Scalar>& a_scalars = st.a_scalars;
  const SecretVector<Scalar>& s_scalars = st.s_scalars;
  const SecretVector<Scalar>& a_tilde = st.a_tilde;
  const SecretVector<Scalar>& s_tilde = st.s_tilde;
  const SecretVector<Scalar>& tau1 = st.tau1;
  const SecretVector<Scalar>& tau2 = st.tau2;

  for (const G1& V_j : st.V) transcript.append_message(label_V, V_j);
  transcript.append_message(label_A, st.A);
  transcript.append_message(label_S, st.S);
  const Scalar y = transcript.challenge_scalar(label_y);
  const Scalar z = transcript.challenge_scalar(label_z);

  const std::vector<Scalar> y_pows = z_vec(y, N);
  const std::vector<Scalar> z_pows = z_vec(z, m);
  const Scalar z_sq = m >= 3 ? z_pows[2] : z * z;
  std::vector<Scalar> two_pows(nn);
  for (std::size_t i = 0; i < nn; ++i) two_pows[i] = Scalar::from_u64(std::uint64_t{1} << i);

  // l(X) = l0 + l1 X and r(X) = r0 + r1 X per position, and the coefficients of
  // t(X) = <l(X), r(X)> per value: one task per value, writing only its own slots of the
  // holders.
  SecretVector<Scalar> l0(N), l1(N), r0(N), r1(N);
  SecretVector<Scalar> t0(m), t1(m), t2(m);
  thread_pool::for_each_index(m, [&](std::size_t j) {
    const std::size_t from = j * nn;
    for (std::size_t i = from; i < from + nn; ++i) {
      l0[i] = a_scalars[i] - z;
      l1[i] = s_scalars[i];
      r0[i] = (a_scalars[N + i] + z) * y_pows[i] + z_sq * z_pows[j] * two_pows[i - from];
      r1[i] = s_scalars[N + i] * y_pows[i];
    }
    // t1 as the two cross products: no holder of its own per task (a holder is a mapping
    // of its own, and mappings made by many threads at once wait for each other in the
    // kernel).
    const auto part = [&](const SecretVector<Scalar>& v) { return v.span().subspan(from, nn); };
    t0[j] = inner_product(part(l0), part(r0));
    t1[j] = inner_product(part(l0), part(r1)) + inner_product(part(l1), part(r0));
    t2[j] = inner_product(part(l1), part(r1));
  });
  SecretVector<Scalar> sums(4);  // t1, t2, tau1, tau2 summed over the values
  for (std::size_t j = 0; j < m; ++j) {
    sums[0] += t1[j];
    sums[1] += t2[j];
    sums[2] += tau1[j];
    sums[3] += tau2[j];
  }
  // The four products of T1 and T2, each on its own thread.
  SecretVector<G1> T_parts(4);
  thread_pool::for_each_index(4, [&](std::size_t i) {
    T_parts[i] = (i < 2 ? B : B_tilde).mul(sums[i]);
  });
  // The four products are secret points: the complete addition.
  G1 T_1 = T_parts[0].add_ct(T_parts[2]);
  G1 T_2 = T_parts[1].add_ct(T_parts[3]);
  publish_point(T_1);
  publish_point(T_2);
  transcript.append_message(label_T1, T_1);
  transcript.append_message(label_T2, T_2);
  const Scalar x = transcript.challenge_scalar(label_x);
  const Scalar x_sq = x * x;

  SecretVector<Scalar> l(N), r(N);
  for (std::size_t i = 0; i < N; ++i) {
    l[i] = l0[i] + x * l1[i];
    r[i] = r0[i] + x * r1[i];
  }

  Scalar tx = Scalar::zero();
  Scalar tx_tilde = Scalar::zero();
  Scalar e_tilde = Scalar::zero();
  for (std::size_t j = 0; j < m; ++j) {
    tx += t0[j] + t1[j] * x + t2[j] * x_sq;
    tx_tilde += z_sq * z_pows[j] * scalar_of(randomness[j]) + tau1[j] * x + tau2[j] * x_sq;
    e_tilde += a_tilde[j] + s_tilde[j] * x;
  }
  publish(tx);
  publish(tx_tilde);
  publish(e_tilde);
  transcript.append_message(label_tx, tx);
  transcript.append_message(label_tx_tilde, tx_tilde);
  transcript.append_message(label_e_tilde, e_tilde);
  const Scalar w = transcript.challenge_scalar(label_w);
  const G1 Q = B.mul_vartime(w);  // w is a public challenge

  const Scalar y_inv = y.inverse();
  if (y_inv.is_zero()) return std::nullopt;
  const std::vector<Scalar> H_weights = z_vec(y_inv, N);

  // From here on l and r are public. They are the vectors that the range argument without its
  // compression sends in the clear: l = a_L - z + x s_L and r = y^N o (a_R + z + x s_R) +
  // z^2 2^n, uniformly distributed for uniform s_L, s_R whatever the bits are, and together with
  // A, S, T1, T2, tx, tx~ and e~ they are what that argument publishes and what its simulator
  // draws at random. The hiding of the values rests on s_L and s_R (which appear nowhere else
  // but in S, itself blinded by s~); the inner-product argument only compresses l and r, and
  // every L, R and fold it computes is a function of l, r and public values. So its sums may
  // take the variable-time forms without telling more than a proof that contained l and r.
  publish_all(l.span());
  publish_all(r.span());
  std::vector<G1> G, H;
  G.reserve(N);
  H.reserve(N);
  for (std::size_t i = 0; i < N; ++i) {
    G.push_back(st.gens->G_H[i].first);
    H.push_back(st.gens->G_H[i].second);
  }
  auto ip_proof =
      prove_inner_product_with_scalars(transcript, G, H, H_weights, Q, l.span(), r.span());
  if (!ip_proof) return std::nullopt;
  return RangeProof{st.A, st.S, T_1, T_2, tx, tx_tilde, e_tilde, std::move(*ip_proof)};
}

std::optional<RangeProof> prove(RandomOracle& transcript, Rng& csprng, std::uint8_t n,
                                std::uint8_t m, std::span<const std::uint64_t> v_vec,
                                const Generators& gens, const CommitmentKey& v_keys,
                                std::span<const Randomness> randomness) {
  auto st = start_proof(csprng, n, m, v_vec, gens, v_keys, randomness);
  if (!st) return std::nullopt;
  make_commitments(std::span<RangeProofStart>(&*st, 1));
  return finish_proof(transcript, *st);
}

namespace {
// The values as 64-bit words, or nothing when one is 2^64 or more: such a value cannot be
// proved (its proof would be about a different value than the caller's commitment). As in
// prove, every value is read the same way and only the published outcome is branched on.
std::optional<SecretVector<std::uint64_t>> words_of(std::span<const Scalar> v_vec) {
  SecretVector<std::uint64_t> values;
  values.reserve(v_vec.size());
  std::uint64_t high_words = 0;
  for (const Scalar& v : v_vec) {
    const auto words =
        Secret<std::array<std::uint64_t, 4>>::created([&](auto& w) { w = v.to_u256(); });
    const auto& w = words.expose();
    high_words |= w[1] | w[2] | w[3];
    values.push_back(w[0]);
  }
  const bool too_large = high_words != 0;
  publish(too_large);
  if (too_large) return std::nullopt;
  return values;
}
}  // namespace

std::optional<RangeProof> prove_given_scalars(RandomOracle& transcript, Rng& csprng, std::uint8_t n,
                                              std::uint8_t m, std::span<const Scalar> v_vec,
                                              const Generators& gens, const CommitmentKey& v_keys,
                                              std::span<const Randomness> randomness) {
  const auto values = words_of(v_vec);
  if (!values) return std::nullopt;
  return prove(transcript, csprng, n, m, values->span(), gens, v_keys, randomness);
}

std::optional<RangeProofStart> start_proof_given_scalars(Rng& csprng, std::uint8_t n, std::uint8_t m,
                                                         std::span<const Scalar> v_vec,
                                                         const Generators& gens,
                                                         const CommitmentKey& v_keys,
                                                         std::span<const Randomness> randomness) {
  const auto values = words_of(v_vec);
  if (!values) return std::nullopt;
  return start_proof(csprng, n, m, values->span(), gens, v_keys, randomness);
}

std::optional<RangeProof> prove_less_than_or_equal(RandomOracle& transcript, Rng& csprng,
                                                   std::uint8_t n, std::uint64_t a, std::uint64_t b,
                                                   const Generators& gens,
                                                   const CommitmentKey& v_keys,
                                                   const Randomness& r_a, const Randomness& r_b) {
  // Whether a proof is made is published: a counter above its bound fails the command.
  const bool above = a > b;
  publish(above);
  if (above) return std::nullopt;
  const std::array<std::uint64_t, 2> values{b - a, a};
  const std::array<Randomness, 2> rand{Randomness(scalar_of(r_b) - scalar_of(r_a)), r_a};
  return prove(transcript, csprng, n, 2, values, gens, v_keys, rand);
}

}  // namespace uc::bulletproofs
