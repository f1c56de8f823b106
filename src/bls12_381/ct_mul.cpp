// Scalar multiplications and multi-scalar sums whose running time and memory addresses do not
// depend on the scalars. Same endomorphisms as the fast paths (GLV on G1, GLS on G2), but the
// decompositions are branch-free, every half is made odd and recoded into a fixed number of
// non-zero signed digits, every digit reads the whole table through masks, and the additions
// are complete, so the sequence of operations is the same for every scalar.
#include <algorithm>
#include <array>
#include <vector>

#include "detail/ct.hpp"
#include "detail/msm_detail.hpp"

namespace uc::bls12_381::detail {

void ct_glv_divmod(const Limbs<4>& k, u128& q, u128& rem) {
  u128 qe = 0;
  u64 r0 = 0, r1 = 0, r2 = 0;
  glv_barrett(k, qe, r0, r1, r2);
  const u64 l0 = static_cast<u64>(glv_lambda), l1 = static_cast<u64>(glv_lambda >> 64);
  for (int i = 0; i < 3; ++i) {
    u64 borrow = 0;
    const u64 s0 = sbb(r0, l0, borrow);
    const u64 s1 = sbb(r1, l1, borrow);
    const u64 s2 = sbb(r2, 0, borrow);
    const u64 keep_new = ct_mask(borrow ^ 1);  // the remainder was still >= lambda
    r0 ^= (r0 ^ s0) & keep_new;
    r1 ^= (r1 ^ s1) & keep_new;
    r2 ^= (r2 ^ s2) & keep_new;
    qe += keep_new & 1;
  }
  q = qe;
  rem = (static_cast<u128>(r1) << 64) | r0;
}

namespace {

// floor((2^128 - 1) / X) - 2^64, the reciprocal of the normalised divisor X (top bit set).
constexpr u64 x_reciprocal = static_cast<u64>(~u128{0} / bls_x_abs - (u128{1} << 64));
static_assert((bls_x_abs >> 63) == 1);

// (u1 2^64 + u0) / X for u1 < X: quotient returned, remainder in rem.
inline u64 div_by_x(u64 u1, u64 u0, u64& rem) {
  const u128 e = static_cast<u128>(x_reciprocal) * u1 + ((static_cast<u128>(u1) << 64) | u0);
  u64 q = static_cast<u64>(e >> 64) + 1;
  const u64 q0 = static_cast<u64>(e);
  u64 r = u0 - q * bls_x_abs;
  u64 borrow = 0;
  (void)sbb(q0, r, borrow);  // r > q0: one too many
  u64 m = ct_mask(borrow);
  q += m;
  r += m & bls_x_abs;
  borrow = 0;
  (void)sbb(r, bls_x_abs, borrow);  // r >= X: one too few
  m = ct_mask(borrow ^ 1);
  q -= m;
  r -= m & bls_x_abs;
  rem = r;
  return q;
}

}  // namespace

void ct_gls_digits(const Limbs<4>& k, std::array<u64, 4>& d) {
  Limbs<4> cur = k;
  for (std::size_t j = 0; j < 4; ++j) {
    u64 rem = 0;
    for (std::size_t i = 4; i-- > 0;) cur[i] = div_by_x(rem, cur[i], rem);
    d[j] = rem;
  }
  ct_wipe(cur.data(), sizeof cur);
}

namespace {

template <class F>
inline AffXY<F> neg_affine(AffXY<F> a) {
  a.y = -a.y;
  return a;
}

inline AffXY<Fp2> psi_affine(const AffXY<Fp2>& a) {
  const auto& c = g2_psi_constants();
  return AffXY<Fp2>{a.x.conjugate() * c.cx, a.y.conjugate() * c.cy};
}

// The GLV halves of k as odd signed values, and their width-W digits. k = rem + q lambda is
// moved by a vector of the kernel of (a, b) -> a + b lambda mod r, chosen by the parities:
// (1, lambda + 1) (1 + (lambda + 1) lambda = lambda^2 + lambda + 1 = r) flips the parity of
// rem alone, (lambda + 1, lambda) that of q alone and (lambda, -1) both (lambda is odd). So
// (rem, q), (rem - 1, q - lambda - 1), (rem - lambda - 1, q - lambda) or (rem - lambda, q + 1):
// with rem < lambda and q <= lambda + 1 every half has magnitude at most lambda + 2 < 2^127.5
// and nothing is left to undo afterwards. The magnitudes take 32 digits of width 4 (top digit
// at most 2^3.5 + 1, odd: 11) or 26 of width 5 (top at most 5); a negative half has its
// digits negated.
template <unsigned W>
inline constexpr std::size_t g1_digit_count = W == 4 ? 32 : W == 5 ? 26 : W == 6 ? 22 : 19;
template <unsigned W = 4>
using G1DigitsW = std::array<std::int8_t, g1_digit_count<W>>;
using G1Digits = G1DigitsW<4>;

template <std::size_t N>
inline void negate_digits(std::array<std::int8_t, N>& d, u64 neg) {
  const auto m = static_cast<std::uint8_t>(neg);
  for (auto& v : d) v = static_cast<std::int8_t>(static_cast<std::uint8_t>((static_cast<std::uint8_t>(v) ^ m) - m));
}

// |x - y| for x - y in (-2^128, 2^128), with the sign of x - y as a mask.
inline u128 ct_abs_diff128(u128 x, u128 y, u64& neg) {
  u64 borrow = 0;
  const u64 lo = sbb(static_cast<u64>(x), static_cast<u64>(y), borrow);
  const u64 hi = sbb(static_cast<u64>(x >> 64), static_cast<u64>(y >> 64), borrow);
  neg = ct_mask(borrow);
  const u128 d = (static_cast<u128>(hi) << 64) | lo;
  const u128 m = (static_cast<u128>(neg) << 64) | neg;
  return (d ^ m) - m;
}

template <unsigned W = 4>
inline void g1_split(const Scalar& k, G1DigitsW<W>& d0, G1DigitsW<W>& d1) {
  Limbs<4> kk = k.to_u256();
  u128 q = 0, rem = 0;
  ct_glv_divmod(kk, q, rem);
  const u64 e0 = 1 ^ (static_cast<u64>(rem) & 1);
  const u64 e1 = 1 ^ (static_cast<u64>(q) & 1);
  constexpr u128 l = glv_lambda;
  // a = rem - sa, b = q + pb - sb.
  u128 sa = 0, sb = 0, pb = 0;
  u64 m = ct_mask(e0 & (e1 ^ 1));
  ct_cmov(sa, 1, m);
  ct_cmov(sb, l + 1, m);
  m = ct_mask((e0 ^ 1) & e1);
  ct_cmov(sa, l + 1, m);
  ct_cmov(sb, l, m);
  m = ct_mask(e0 & e1);
  ct_cmov(sa, l, m);
  ct_cmov(pb, 1, m);
  u64 na = 0, nb = 0;
  u128 a = ct_abs_diff128(rem, sa, na);
  u128 b = ct_abs_diff128(q + pb, sb, nb);
  ct_recode_odd<W>(a, d0);
  ct_recode_odd<W>(b, d1);
  negate_digits(d0, na);
  negate_digits(d1, nb);
  ct_wipe(kk.data(), sizeof kk);
  ct_wipe(&q, sizeof q);
  ct_wipe(&rem, sizeof rem);
  ct_wipe(&a, sizeof a);
  ct_wipe(&b, sizeof b);
  ct_wipe(&m, sizeof m);
  ct_wipe(&sa, sizeof sa);
  ct_wipe(&sb, sizeof sb);
  ct_wipe(&pb, sizeof pb);
  ct_wipe(&na, sizeof na);
  ct_wipe(&nb, sizeof nb);
}

// The four GLS parts of k as odd signed values and 16 digits each. The parts p_j < X (X even)
// are moved by vectors of the kernel of (c_j) -> sum c_j X^j mod r, each chosen by one
// parity: (-1, 0, 1, -X) (1 - X^2 + X^4 = r) flips p0 (and p2), (-X, 1, 0, 0) flips p1,
// (0, -X, 1, 0) p2 and (0, 0, -X, 1) p3, in that order. Every part ends with magnitude at most
// X + 1 < 2^63.8 (p0 in [-X - 1, X), p1 in [-X, X], p2 in [-X, X + 1], p3 in [-X, X]), so the
// top digit is at most 2^3.8 + 1, odd: 13, and nothing is left to undo afterwards.
using G2Digits = std::array<std::array<std::int8_t, 16>, 4>;
inline void g2_split(const Scalar& k, G2Digits& digits) {
  Limbs<4> kk = k.to_u256();
  std::array<u64, 4> d{};
  ct_gls_digits(kk, d);
  std::array<u128, 4> p{};  // two's complement, far from 2^127 in size
  for (std::size_t j = 0; j < 4; ++j) p[j] = d[j];
  constexpr u128 x = bls_x_abs;
  auto even = [&](std::size_t j) {
    const u64 m = ct_mask(1 ^ (static_cast<u64>(p[j]) & 1));
    return (static_cast<u128>(m) << 64) | m;
  };
  u128 m = even(0);
  p[0] -= m & 1;
  p[2] += m & 1;
  p[3] -= m & x;
  for (std::size_t j = 1; j < 4; ++j) {
    m = even(j);
    p[j - 1] -= m & x;
    p[j] += m & 1;
  }
  for (std::size_t j = 0; j < 4; ++j) {
    u64 neg = ct_mask(static_cast<u64>(p[j] >> 127));
    const u128 nm = (static_cast<u128>(neg) << 64) | neg;
    ct_recode_odd(static_cast<u128>((p[j] ^ nm) - nm), digits[j]);
    negate_digits(digits[j], neg);
    ct_wipe(&neg, sizeof neg);
  }
  ct_wipe(p.data(), sizeof p);
  ct_wipe(&m, sizeof m);
  ct_wipe(kk.data(), sizeof kk);
  ct_wipe(d.data(), sizeof d);
}

using G1Table = std::array<AffXY<Fp>, 8>;
using G2Table = std::array<AffXY<Fp2>, 8>;

// Tables of P and phi^2(P) = (beta^2 x, y), whose eigenvalue is lambda.
inline void g1_tables(const G1Jac& p, G1Table& t0, G1Table& t1) {
  odd_multiples_ct<Fp>(proj_of_jac(p), t0);
  const Fp beta2 = g1_beta().square();
  for (std::size_t i = 0; i < 8; ++i) t1[i] = AffXY<Fp>{t0[i].x * beta2, t0[i].y};
}

// Tables of Q, -psi(Q), psi^2(Q), -psi^3(Q): psi acts as x = -X on G2.
inline void g2_tables(const G2Jac& p, std::array<G2Table, 4>& t) {
  odd_multiples_ct<Fp2>(proj_of_jac(p), t[0]);
  for (std::size_t j = 1; j < 4; ++j) {
    for (std::size_t i = 0; i < 8; ++i) t[j][i] = psi_affine(t[j - 1][i]);
  }
  for (std::size_t j = 1; j < 4; j += 2) {
    for (auto& e : t[j]) e.y = -e.y;
  }
}

Proj<Fp2> g2_mul_ct_proj(const G2Jac& p, const Scalar& k) {
  std::array<G2Table, 4> t;
  g2_tables(p, t);
  G2Digits digits;
  g2_split(k, digits);
  // Positions 15 to 1 by the Jacobian formulas (see the comment before g1_mul_ct; here the
  // coefficients are those of 1, X, X^2, X^3 and the bound comes from the norm of Q(zeta_12)).
  const AffXY<Fp2> top = ct_lookup<Fp2>(t[0], digits[0][15]);
  G2Jac jac{top.x, top.y, Fp2::one()};
  for (std::size_t j = 1; j < 4; ++j) jac = jac_add_affine_distinct(jac, ct_lookup<Fp2>(t[j], digits[j][15]));
  for (std::size_t i = 15; i-- > 1;) {
    for (int b = 0; b < 4; ++b) jac = jac.dbl();
    for (std::size_t j = 0; j < 4; ++j) jac = jac_add_affine_distinct(jac, ct_lookup<Fp2>(t[j], digits[j][i]));
  }
  for (int b = 0; b < 4; ++b) jac = jac.dbl();
  Proj<Fp2> acc = proj_of_jac(jac);
  for (std::size_t j = 0; j < 4; ++j) acc = proj_add_affine(acc, ct_lookup<Fp2>(t[j], digits[j][0]));
  ct_cmov(acc, Proj<Fp2>::identity(), ct_zero_mask(p.z));
  ct_wipe(digits.data(), sizeof digits);
  // The tables are secret when the point is, and the partial sums always are.
  ct_wipe(t.data(), sizeof t);
  ct_wipe(&jac, sizeof jac);
  return acc;
}

}  // namespace

// Why the Jacobian mixed addition without checks is exact at every position but the last.
// Let the odd signed halves be h0, h1 (|h| <= lambda + 2, lambda = x^2 - 1 < 2^127.5) and
// k0_i, k1_i the signed values of their digits from position i up (the top digits are k0_31
// and k1_31). The recoding keeps every |k_i| odd and >= 1, and |k_i - h / 16^i| < 1, so
// |k_i| < 2^(127.5 - 4 i) + 1. Before the additions of position i the accumulator is
// (a + lambda b) P with a = 16 k0_(i+1), b = 16 k1_(i+1); after the first, a = k0_i. An
// addition meets its own point or its negative only if a' + lambda b' = 0 (mod r) for the
// coefficients (a', b') of the difference, and the accumulator is the identity only if
// a + lambda b = 0. In every case one coefficient is non-zero and both are below
// 2^(127.5 - 4 i) + 31 in size, so below 2^126 for i >= 1. But lambda is a cube root of unity
// mod r (lambda^2 + lambda + 1 = r), so r | a' + lambda b' gives
// r | (a' + lambda b')(a' + lambda^2 b') = a'^2 - a' b' + b'^2, a number in (0, 3 * 2^252] and
// 3 * 2^252 < r: impossible. The last position can meet anything (the result may be the
// identity) and takes the complete formulas. The same argument holds for the four GLS parts
// of G2 (each below 2^64, coefficients of 1, X, X^2, X^3 with X a primitive 12th root of
// unity mod r): r would divide the norm of a non-zero c(zeta_12) of degree at most 3, a
// positive integer at most (4 * 2^61)^4 < r for coefficients below 2^61, which holds for
// i >= 1 (2^(63.8 - 4 i) + 31).
G1Jac g1_mul_ct(const G1Jac& p, const Scalar& k) {
  G1Table t0, t1;
  g1_tables(p, t0, t1);
  G1Digits d0, d1;
  g1_split(k, d0, d1);
  const AffXY<Fp> top = ct_lookup<Fp>(t0, d0[31]);
  G1Jac jac{top.x, top.y, Fp::one()};
  jac = jac_add_affine_distinct(jac, ct_lookup<Fp>(t1, d1[31]));
  for (std::size_t i = 31; i-- > 1;) {
    for (int b = 0; b < 4; ++b) jac = jac.dbl();
    jac = jac_add_affine_distinct(jac, ct_lookup<Fp>(t0, d0[i]));
    jac = jac_add_affine_distinct(jac, ct_lookup<Fp>(t1, d1[i]));
  }
  for (int b = 0; b < 4; ++b) jac = jac.dbl();
  Proj<Fp> acc = proj_of_jac(jac);
  acc = proj_add_affine(acc, ct_lookup<Fp>(t0, d0[0]));
  acc = proj_add_affine(acc, ct_lookup<Fp>(t1, d1[0]));
  ct_cmov(acc, Proj<Fp>::identity(), ct_zero_mask(p.z));
  ct_wipe(d0.data(), sizeof d0);
  ct_wipe(d1.data(), sizeof d1);
  // The tables are secret when the point is, and the partial sums always are.
  ct_wipe(t0.data(), sizeof t0);
  ct_wipe(t1.data(), sizeof t1);
  ct_wipe(&jac, sizeof jac);
  const G1Jac out = jac_of_proj(acc);
  ct_wipe(&acc, sizeof acc);
  return out;
}

G2Jac g2_mul_ct(const G2Jac& p, const Scalar& k) {
  Proj<Fp2> acc = g2_mul_ct_proj(p, k);
  const G2Jac out = jac_of_proj(acc);
  ct_wipe(&acc, sizeof acc);
  return out;
}

namespace {

// Up to this many terms the tables are built as for one product (no inversion per round) and
// read with width 4; from here on the rounds' shared inversions cost less than what width 5
// saves (six fewer positions of additions per half).
constexpr std::size_t msm_wide_min_terms = 8;
// Terms per block of a long sum: their width-5 tables (3 KiB a term) stay within L2.
constexpr std::size_t msm_block_terms = 128;

// 1 / den[i] for every i with one variable-time inversion (the values are public); false when
// one of them is zero.
bool batch_invert_public(std::vector<Fp>& den, std::vector<Fp>& prefix) {
  Fp acc = Fp::one();
  for (std::size_t i = 0; i < den.size(); ++i) {
    prefix[i] = acc;
    acc = acc * den[i];
  }
  if (acc.is_zero()) return false;
  Fp inv = acc.inverse_vartime();
  for (std::size_t i = den.size(); i-- > 0;) {
    const Fp d = inv * prefix[i];
    inv = inv * den[i];
    den[i] = d;
  }
  return true;
}

// P, 3P, ..., (2T - 1)P of every point as affine points (T entries a point), by affine
// additions of 2P, one round per entry with one inversion shared by all points. The points
// are public and so are their multiples: the arithmetic here may branch and run in variable
// time. False when a denominator vanishes, i.e. a point of order at most 4T (none in G1).
template <std::size_t T>
bool odd_multiples_public(std::span<const AffXY<Fp>> pts, std::vector<AffXY<Fp>>& out) {
  const std::size_t m = pts.size();
  out.resize(T * m);
  std::vector<AffXY<Fp>> twice(m);
  std::vector<Fp> den(m), prefix(m);
  for (std::size_t i = 0; i < m; ++i) den[i] = pts[i].y.dbl();
  if (!batch_invert_public(den, prefix)) return false;
  for (std::size_t i = 0; i < m; ++i) {
    const AffXY<Fp>& a = pts[i];
    const Fp xx = a.x.square();
    const Fp l = (xx.dbl() + xx) * den[i];
    const Fp x3 = l.square() - a.x.dbl();
    twice[i] = AffXY<Fp>{x3, l * (a.x - x3) - a.y};
    out[T * i] = a;
  }
  for (std::size_t e = 1; e < T; ++e) {
    for (std::size_t i = 0; i < m; ++i) den[i] = twice[i].x - out[T * i + e - 1].x;
    if (!batch_invert_public(den, prefix)) return false;
    for (std::size_t i = 0; i < m; ++i) {
      const AffXY<Fp>& a = out[T * i + e - 1];
      const AffXY<Fp>& b = twice[i];
      const Fp l = (b.y - a.y) * den[i];
      const Fp x3 = l.square() - a.x - b.x;
      out[T * i + e] = AffXY<Fp>{x3, l * (a.x - x3) - a.y};
    }
  }
  return true;
}

// The same tables (T entries a point) by the complete formulas and one constant-time inversion.
template <std::size_t T = 8>
void odd_multiples_complete(std::span<const G1Jac> pts, std::vector<AffXY<Fp>>& out) {
  const std::size_t m = pts.size();
  std::vector<Proj<Fp>> tp(T * m);
  for (std::size_t j = 0; j < m; ++j) {
    const Proj<Fp> p = proj_of_jac(pts[j]);
    const Proj<Fp> p2 = proj_dbl(p);
    tp[T * j] = p;
    for (std::size_t i = 1; i < T; ++i) tp[T * j + i] = proj_add(tp[T * j + i - 1], p2);
  }
  out.resize(T * m);
  std::vector<Fp> scratch(T * m);
  proj_batch_affine<Fp>(tp, out, scratch);
}

// Straus over the GLV halves: tables[j] holds the 2T entries of term j, the odd multiples of
// P_j and then those of phi^2(P_j) = (beta^2 x, y). One accumulator, shared doublings, every
// half adds one finite point per position through a masked read of its whole table.
template <unsigned W>
Proj<Fp> g1_straus_ct_tables(std::span<const AffXY<Fp>* const> tables,
                             std::span<const Scalar* const> ks) {
  constexpr std::size_t T = std::size_t{1} << (W - 1);
  constexpr std::size_t N = g1_digit_count<W>;
  const std::size_t m = ks.size();
  std::vector<G1DigitsW<W>> digits(2 * m);
  for (std::size_t j = 0; j < m; ++j) g1_split<W>(*ks[j], digits[2 * j], digits[2 * j + 1]);
  auto table = [&](std::size_t h) {
    return std::span<const AffXY<Fp>, T>(tables[h / 2] + T * (h % 2), T);
  };
  Proj<Fp> acc = Proj<Fp>::identity();
  for (std::size_t pos = N; pos-- > 0;) {
    if (pos + 1 != N) {
      for (unsigned b = 0; b < W; ++b) acc = proj_dbl(acc);
    }
    for (std::size_t h = 0; h < 2 * m; ++h) acc = proj_add_affine(acc, ct_lookup<Fp, T>(table(h), digits[h][pos]));
  }
  ct_wipe(digits.data(), digits.size() * sizeof(G1DigitsW<W>));
  return acc;
}

// The tables of g1_straus_ct_tables from T odd multiples of each point (base), by x -> beta^2 x.
template <std::size_t T>
void add_phi_tables(std::span<const AffXY<Fp>> base, AffXY<Fp>* out) {
  const Fp beta2 = g1_beta().square();
  for (std::size_t j = 0; j < base.size() / T; ++j) {
    for (std::size_t i = 0; i < T; ++i) {
      const AffXY<Fp>& a = base[T * j + i];
      out[2 * T * j + i] = a;
      out[2 * T * j + T + i] = AffXY<Fp>{a.x * beta2, a.y};
    }
  }
}

// Straus over the GLV halves, base holding T odd multiples of each of the m points.
template <unsigned W>
Proj<Fp> g1_straus_ct(const std::vector<AffXY<Fp>>& base, std::span<const Scalar* const> ks) {
  constexpr std::size_t T = std::size_t{1} << (W - 1);
  const std::size_t m = ks.size();
  std::vector<AffXY<Fp>> tables(2 * T * m);
  add_phi_tables<T>(base, tables.data());
  std::vector<const AffXY<Fp>*> per_term(m);
  for (std::size_t j = 0; j < m; ++j) per_term[j] = tables.data() + 2 * T * j;
  return g1_straus_ct_tables<W>(per_term, ks);
}

}  // namespace

G1Jac g1_msm_ct(std::span<const G1Jac> pts, std::span<const Scalar> ks) {
  const std::size_t n = std::min(pts.size(), ks.size());
  // The points are public: skipping the identity steers nothing secret.
  std::vector<G1Jac> live;
  std::vector<const Scalar*> sc;
  live.reserve(n);
  sc.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (pts[i].is_identity()) continue;
    live.push_back(pts[i]);
    sc.push_back(&ks[i]);
  }
  const std::size_t m = live.size();
  if (m == 0) return G1Jac::identity();
  if (m == 1) return g1_mul_ct(live[0], *sc[0]);
  if (m < msm_wide_min_terms) {
    std::vector<AffXY<Fp>> base;
    odd_multiples_complete(live, base);
    return jac_of_proj(g1_straus_ct<4>(base, sc));
  }
  // Long sums in blocks whose tables stay in the core's own cache; each block pays its own
  // doublings (a few per term).
  const std::size_t blocks = (m + msm_block_terms - 1) / msm_block_terms;
  Proj<Fp> acc = Proj<Fp>::identity();
  std::vector<AffXY<Fp>> base, xy;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t lo = b * m / blocks, hi = (b + 1) * m / blocks;
    const std::span<const G1Jac> part(live.data() + lo, hi - lo);
    const std::span<const Scalar* const> ksp(sc.data() + lo, hi - lo);
    const std::vector<G1Affine> aff = batch_to_affine<Fp>(part);
    xy.resize(part.size());
    for (std::size_t j = 0; j < part.size(); ++j) xy[j] = AffXY<Fp>{aff[j].x, aff[j].y};
    Proj<Fp> s;
    if (odd_multiples_public<16>(xy, base)) {
      s = g1_straus_ct<5>(base, ksp);
    } else {
      odd_multiples_complete(part, base);
      s = g1_straus_ct<4>(base, ksp);
    }
    acc = proj_add(acc, s);
  }
  return jac_of_proj(acc);
}

G1Jac g1_msm_short_ct(std::span<const G1Jac> pts, std::span<const Scalar> ks, unsigned bits) {
  const std::size_t n = std::min(pts.size(), ks.size());
  bits = std::min(bits, 255u);
  // k or r - k, whichever is smaller, and the sign as a mask (the point is negated instead).
  constexpr Limbs<4> half_r = limbs_shr(FrParams::modulus, 1);
  std::vector<Limbs<4>> mags(n);
  std::vector<u64> negs(n);
  for (std::size_t i = 0; i < n; ++i) {
    Limbs<4> k = ks[i].to_u256();
    const u64 neg = ct_mask(ct_less(half_r, k));
    Limbs<4> m{};
    u64 borrow = 0;
    for (std::size_t j = 0; j < 4; ++j) m[j] = sbb(FrParams::modulus[j], k[j], borrow);
    ct_cmov(k, m, neg);
    mags[i] = k;
    negs[i] = neg;
    ct_wipe(m.data(), sizeof m);
    ct_wipe(k.data(), sizeof k);
  }
  std::vector<Proj<Fp>> base(n), neg_base(n);
  for (std::size_t i = 0; i < n; ++i) {
    base[i] = proj_of_jac(pts[i]);
    neg_base[i] = Proj<Fp>{base[i].x, -base[i].y, base[i].z};
  }
  Proj<Fp> acc = Proj<Fp>::identity();
  for (unsigned b = bits; b-- > 0;) {
    if (b + 1 != bits) acc = proj_dbl(acc);
    for (std::size_t i = 0; i < n; ++i) {
      const u64 bit = (mags[i][b / 64] >> (b % 64)) & 1;
      Proj<Fp> t = Proj<Fp>::identity();
      ct_cmov(t, base[i], ct_mask(bit) & ~negs[i]);
      ct_cmov(t, neg_base[i], ct_mask(bit) & negs[i]);
      acc = proj_add(acc, t);
    }
  }
  ct_wipe(mags.data(), mags.size() * sizeof(Limbs<4>));
  ct_wipe(negs.data(), negs.size() * sizeof(u64));
  return jac_of_proj(acc);
}

G2Jac g2_msm_ct(std::span<const G2Jac> pts, std::span<const Scalar> ks) {
  const std::size_t n = std::min(pts.size(), ks.size());
  // G2 sums in this system have a handful of terms: one multiplication per term, summed by
  // the complete addition.
  Proj<Fp2> acc = Proj<Fp2>::identity();
  for (std::size_t i = 0; i < n; ++i) {
    if (pts[i].is_identity()) continue;  // public
    acc = proj_add(acc, g2_mul_ct_proj(pts[i], ks[i]));
  }
  return jac_of_proj(acc);
}

}  // namespace uc::bls12_381::detail

namespace uc::bls12_381 {

namespace detail {

// Width of the prepared tables: one more than the long sums above, whose own tables cost more
// than the four positions that width 6 saves; tables made once for several sums cost less.
constexpr unsigned msm_table_window = 6;
constexpr std::size_t msm_table_entries = std::size_t{1} << (msm_table_window - 1);

struct MsmTableData {
  std::vector<G1Jac> points;
  // Whether each point is finite; public, like the points. The identity has no table and is
  // left out of every sum.
  std::vector<std::uint8_t> live;
  // 2 * msm_table_entries a point: its odd multiples, then those of its image phi^2.
  std::vector<AffXY<Fp>> entries;
};

}  // namespace detail

MsmTable::MsmTable(std::span<const G1> points) : data_(std::make_shared<detail::MsmTableData>()) {
  data_->points.resize(points.size());
  data_->live.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    data_->points[i] = detail::to_jac(points[i]);
    data_->live[i] = points[i].is_identity() ? 0 : 1;
  }
  data_->entries.resize(2 * detail::msm_table_entries * points.size());
}

std::size_t MsmTable::size() const { return data_ ? data_->points.size() : 0; }

void MsmTable::prepare(std::size_t begin, std::size_t end) {
  using namespace detail;
  constexpr std::size_t T = msm_table_entries;
  end = std::min(end, size());
  std::vector<G1Jac> part;
  std::vector<std::size_t> index;
  std::vector<AffXY<Fp>> xy, base;
  const Fp beta2 = g1_beta().square();
  // In chunks of the live points, each with its own shared inversions, written straight into
  // the entries.
  for (std::size_t from = begin; from < end;) {
    part.clear();
    index.clear();
    for (; from < end && part.size() < msm_block_terms; ++from) {
      if (data_->live[from] == 0) continue;
      part.push_back(data_->points[from]);
      index.push_back(from);
    }
    if (part.empty()) break;
    const std::vector<G1Affine> aff = batch_to_affine<Fp>(part);
    xy.resize(part.size());
    for (std::size_t j = 0; j < part.size(); ++j) xy[j] = AffXY<Fp>{aff[j].x, aff[j].y};
    // As in the long sums: the variable-time affine additions, or the complete formulas should
    // a denominator vanish (no point of the subgroup makes one).
    if (!odd_multiples_public<T>(xy, base)) odd_multiples_complete<T>(part, base);
    for (std::size_t j = 0; j < part.size(); ++j) {
      AffXY<Fp>* out = data_->entries.data() + 2 * T * index[j];
      for (std::size_t i = 0; i < T; ++i) {
        const AffXY<Fp>& a = base[T * j + i];
        out[i] = a;
        out[T + i] = AffXY<Fp>{a.x * beta2, a.y};
      }
    }
  }
}

G1 MsmTable::msm(std::size_t begin, std::span<const Scalar> scalars) const {
  using namespace detail;
  constexpr std::size_t T = msm_table_entries;
  const std::size_t end = std::min(size(), begin + scalars.size());
  std::vector<const AffXY<Fp>*> tables;
  std::vector<const Scalar*> ks;
  for (std::size_t i = begin; i < end; ++i) {
    if (data_->live[i] == 0) continue;  // public
    tables.push_back(data_->entries.data() + 2 * T * i);
    ks.push_back(&scalars[i - begin]);
  }
  // Blocks whose tables stay in the core's own cache, each with its own doublings.
  const std::size_t m = ks.size();
  const std::size_t blocks = (m + msm_block_terms - 1) / msm_block_terms;
  Proj<Fp> acc = Proj<Fp>::identity();
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t lo = b * m / blocks, hi = (b + 1) * m / blocks;
    acc = proj_add(acc, g1_straus_ct_tables<msm_table_window>(
                            std::span<const AffXY<Fp>* const>(tables).subspan(lo, hi - lo),
                            std::span<const Scalar* const>(ks).subspan(lo, hi - lo)));
  }
  return from_jac(jac_of_proj(acc));
}

namespace detail {

// Width of the fixed-base tables: no doublings are left to share, so the table per digit
// position stays small.
constexpr unsigned fixed_base_window = 5;
constexpr std::size_t fixed_base_entries = std::size_t{1} << (fixed_base_window - 1);
constexpr std::size_t fixed_base_positions = g1_digit_count<fixed_base_window>;

struct FixedBaseTableData {
  std::size_t size = 0;
  // Index among the live points of each point, or size for the identity (left out, public).
  std::vector<std::size_t> live_index;
  // Per live point and digit position p: the odd multiples of 2^(W p) P, then those of its
  // image phi^2, 2 * fixed_base_entries entries.
  std::vector<AffXY<Fp>> entries;
};

}  // namespace detail

FixedBaseTable::FixedBaseTable(std::span<const G1> points) {
  using namespace detail;
  auto d = std::make_shared<FixedBaseTableData>();
  constexpr std::size_t T = fixed_base_entries;
  constexpr std::size_t P = fixed_base_positions;
  d->size = points.size();
  d->live_index.resize(points.size(), points.size());
  std::vector<G1Jac> shifted;  // 2^(W p) P for every live point and position
  std::size_t live = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].is_identity()) continue;
    d->live_index[i] = live++;
    G1Jac q = to_jac(points[i]);
    for (std::size_t pos = 0; pos < P; ++pos) {
      shifted.push_back(q);
      for (unsigned b = 0; b < fixed_base_window; ++b) q = q.dbl();
    }
  }
  data_ = d;
  if (shifted.empty()) return;
  const std::vector<G1Affine> aff = batch_to_affine<Fp>(shifted);
  std::vector<AffXY<Fp>> xy(shifted.size()), base;
  for (std::size_t j = 0; j < shifted.size(); ++j) xy[j] = AffXY<Fp>{aff[j].x, aff[j].y};
  // The points are public, and so are their multiples: variable time, or the complete formulas
  // should a denominator vanish (no point of the subgroup makes one).
  if (!odd_multiples_public<T>(xy, base)) odd_multiples_complete<T>(shifted, base);
  d->entries.resize(2 * base.size());
  add_phi_tables<T>(base, d->entries.data());
}

std::size_t FixedBaseTable::size() const { return data_ ? data_->size : 0; }

namespace detail {
namespace {
// Adds k P to acc for the live point of index `live` of a fixed-base table: every digit of
// every half reads its own position's table through masks and is added by the complete
// formulas, one addition per digit and no doubling, the same operations for any scalar.
void fixed_base_add(Proj<Fp>& acc, const FixedBaseTableData& d, std::size_t live, const Scalar& k) {
  constexpr std::size_t T = fixed_base_entries;
  constexpr std::size_t P = fixed_base_positions;
  G1DigitsW<fixed_base_window> d0, d1;
  g1_split<fixed_base_window>(k, d0, d1);
  const AffXY<Fp>* t = d.entries.data() + 2 * T * P * live;
  for (std::size_t pos = 0; pos < P; ++pos) {
    const AffXY<Fp>* at = t + 2 * T * pos;
    acc = proj_add_affine(acc, ct_lookup<Fp, T>(std::span<const AffXY<Fp>, T>(at, T), d0[pos]));
    acc = proj_add_affine(acc, ct_lookup<Fp, T>(std::span<const AffXY<Fp>, T>(at + T, T), d1[pos]));
  }
  ct_wipe(d0.data(), sizeof d0);
  ct_wipe(d1.data(), sizeof d1);
}

G1 published_sum(Proj<Fp>& acc) {
  const G1 out = from_jac(jac_of_proj(acc));
  ct_wipe(&acc, sizeof acc);
  return out;
}
}  // namespace

}  // namespace detail

G1 FixedBaseTable::msm(std::span<const Scalar> scalars) const {
  using namespace detail;
  const std::size_t n = std::min(size(), scalars.size());
  Proj<Fp> acc = Proj<Fp>::identity();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t live = data_->live_index[i];
    if (live != data_->size) fixed_base_add(acc, *data_, live, scalars[i]);  // identity: public
  }
  return published_sum(acc);
}

G1 FixedBaseTable::msm(std::span<const FixedBaseTable> tables, std::span<const Scalar> scalars) {
  using namespace detail;
  const std::size_t n = std::min(tables.size(), scalars.size());
  Proj<Fp> acc = Proj<Fp>::identity();
  for (std::size_t i = 0; i < n; ++i) {
    const FixedBaseTableData* d = tables[i].data_.get();
    if (d == nullptr || d->size == 0) continue;
    const std::size_t live = d->live_index[0];
    if (live != d->size) fixed_base_add(acc, *d, live, scalars[i]);  // identity: public
  }
  return published_sum(acc);
}

}  // namespace uc::bls12_381
