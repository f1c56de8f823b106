#include "uc/bulletproofs/range_proof.hpp"

#include <algorithm>
#include <bit>
#include <string_view>

#include "detail/scalar_vectors.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace uc::bulletproofs {

using curve_arithmetic::G1, curve_arithmetic::Rng, curve_arithmetic::Scalar,
    curve_arithmetic::generate_scalar, curve_arithmetic::multiexp_table,
    curve_arithmetic::multiexp_worker, curve_arithmetic::multiexp_worker_given_table;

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

std::optional<RangeProof> prove(RandomOracle& transcript, Rng& csprng, std::uint8_t n,
                                std::uint8_t m, std::span<const std::uint64_t> v_vec,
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

  const G1& B = v_keys.g;
  const G1& B_tilde = v_keys.h;

  // Bases of A and S besides B~: G_0 .. G_(N-1), H_0 .. H_(N-1).
  std::vector<G1> bases;
  bases.reserve(2 * N);
  for (std::size_t i = 0; i < N; ++i) bases.push_back(gens.G_H[i].first);
  for (std::size_t i = 0; i < N; ++i) bases.push_back(gens.G_H[i].second);
  const std::span<const G1> G = std::span<const G1>(bases).first(N);
  const std::span<const G1> H = std::span<const G1>(bases).subspan(N, N);

  // a_scalars = (a_L, a_R, a~) and s_scalars = (s_L, s_R, s~), the exponents of A and S; bits
  // holds a_L as words (0 or 1), read by shifts and masks, never by a branch.
  SecretVector<Scalar> a_scalars(2 * N + 1);
  SecretVector<Scalar> s_scalars(2 * N + 1);
  SecretVector<std::uint64_t> bits(N);
  for (std::size_t i = 0; i < 2 * N; ++i) s_scalars[i] = generate_scalar(csprng);

  SecretVector<Scalar> a_tilde(m);
  SecretVector<Scalar> s_tilde(m);
  const Scalar one = Scalar::one();
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t i = 0; i < nn; ++i) {
      bits[j * nn + i] = (v_vec[j] >> i) & 1U;
      const Scalar bit = Scalar::from_u64(bits[j * nn + i]);
      a_scalars[j * nn + i] = bit;
      a_scalars[N + j * nn + i] = bit - one;
    }
    a_tilde[j] = generate_scalar(csprng);
    s_tilde[j] = generate_scalar(csprng);
  }
  // The commitments are independent of the transcript: made together, appended in order.
  std::vector<G1> V(m);
  thread_pool::for_each_index(m, [&](std::size_t j) {
    const std::array<G1, 2> vb{B, B_tilde};
    SecretVector<Scalar> vs(2);
    vs[0] = Scalar::from_u64(v_vec[j]);
    vs[1] = scalar_of(randomness[j]);
    V[j] = multiexp_worker(vb, vs.span(), window);
    publish_point(V[j]);
  });
  for (const G1& V_j : V) transcript.append_message(label_V, V_j);
  // The blinding sums are built in place, after the bits' and blinders' slots.
  for (std::size_t j = 0; j < m; ++j) {
    a_scalars[2 * N] += a_tilde[j];
    s_scalars[2 * N] += s_tilde[j];
  }

  // A and S over the same affine bases. With a_R = a_L - 1, A = a~ B~ + sum_i (b_i ? G_i : -H_i):
  // a sum of public points that the secret bits choose, one masked select and one complete
  // addition each, with no multiplication at all. S is a full sum over uniform blinding
  // vectors: the constant-time multi-exponentiation, cut into pieces on the pool, over the
  // generators' tables (the same for every proof of a command, so made once) plus s~ B~ (B~
  // differs from proof to proof).
  const auto table = multiexp_table(bases, window);
  const std::span<const G1> G_affine = std::span<const G1>(table.points).first(N);
  std::vector<G1> minus_H(N);
  for (std::size_t i = 0; i < N; ++i) minus_H[i] = -table.points[N + i];
  G1 A = bls12_381::select_sum(B_tilde.mul(a_scalars[2 * N]), G_affine, minus_H, bits.span());
  G1 S = multiexp_worker_given_table(s_scalars.span().first(2 * N), table, window)
             .add_ct(B_tilde.mul(s_scalars[2 * N]));
  publish_point(A);
  publish_point(S);
  transcript.append_message(label_A, A);
  transcript.append_message(label_S, S);
  const Scalar y = transcript.challenge_scalar(label_y);
  const Scalar z = transcript.challenge_scalar(label_z);

  const std::vector<Scalar> y_pows = z_vec(y, N);
  const std::vector<Scalar> z_pows = z_vec(z, m);
  const Scalar z_sq = m >= 3 ? z_pows[2] : z * z;
  std::vector<Scalar> two_pows(nn);
  for (std::size_t i = 0; i < nn; ++i) two_pows[i] = Scalar::from_u64(std::uint64_t{1} << i);

  // l(X) = l0 + l1 X and r(X) = r0 + r1 X per position.
  SecretVector<Scalar> l0(N), l1(N), r0(N), r1(N);
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t j = i / nn;
    l0[i] = a_scalars[i] - z;
    l1[i] = s_scalars[i];
    r0[i] = (a_scalars[N + i] + z) * y_pows[i] + z_sq * z_pows[j] * two_pows[i % nn];
    r1[i] = s_scalars[N + i] * y_pows[i];
  }

  // Coefficients of t(X) = <l(X), r(X)> per value, with the blinding of T1 and T2.
  SecretVector<Scalar> t0(m), t1(m), t2(m), tau1(m), tau2(m);
  {
    SecretVector<Scalar> l_sum(nn), r_sum(nn);
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t from = j * nn;
      for (std::size_t i = 0; i < nn; ++i) {
        l_sum[i] = l0[from + i] + l1[from + i];
        r_sum[i] = r0[from + i] + r1[from + i];
      }
      t0[j] = inner_product(l0.span().subspan(from, nn), r0.span().subspan(from, nn));
      t2[j] = inner_product(l1.span().subspan(from, nn), r1.span().subspan(from, nn));
      t1[j] = inner_product(l_sum.span(), r_sum.span()) - t0[j] - t2[j];
      tau1[j] = generate_scalar(csprng);
      tau2[j] = generate_scalar(csprng);
    }
  }
  SecretVector<Scalar> sums(4);  // t1, t2, tau1, tau2 summed over the values
  for (std::size_t j = 0; j < m; ++j) {
    sums[0] += t1[j];
    sums[1] += t2[j];
    sums[2] += tau1[j];
    sums[3] += tau2[j];
  }
  // The four products of T1 and T2, each on its own thread.
  std::array<G1, 4> T_parts;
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
  auto ip_proof =
      prove_inner_product_with_scalars(transcript, G, H, H_weights, Q, l.span(), r.span());
  if (!ip_proof) return std::nullopt;
  return RangeProof{A, S, T_1, T_2, tx, tx_tilde, e_tilde, std::move(*ip_proof)};
}

std::optional<RangeProof> prove_given_scalars(RandomOracle& transcript, Rng& csprng, std::uint8_t n,
                                              std::uint8_t m, std::span<const Scalar> v_vec,
                                              const Generators& gens, const CommitmentKey& v_keys,
                                              std::span<const Randomness> randomness) {
  SecretVector<std::uint64_t> values;
  values.reserve(v_vec.size());
  // Values of 2^64 or more cannot be proved; as in prove, every value is read the same way and
  // only the published outcome (no proof) is branched on.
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
  return too_large ? std::nullopt
                   : prove(transcript, csprng, n, m, values.span(), gens, v_keys, randomness);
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
