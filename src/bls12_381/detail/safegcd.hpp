// Modular inversion by the divsteps of Bernstein and Yang ("Fast constant-time gcd computation
// and modular inversion", TCHES 2019), 62 divsteps per batch.
//
// divstep(delta, f, g), f odd:
//   delta > 0 and g odd:  (1 - delta, g, (g - f) / 2)
//   g odd otherwise:      (1 + delta, f, (g + f) / 2)
//   g even:               (1 + delta, f, g / 2)
// Starting from (1, m, a) the gcd stays unchanged and g reaches 0 after at most
// floor((49 d + 57) / 17) steps for d-bit inputs (d >= 46, Theorem 11.2 of the paper); then
// f = +-1 for an invertible a. Each batch runs 62 steps on the low 64 bits of f and g only,
// collecting them in a 2x2 matrix T (entries at most 2^62 in absolute value, |u| + |v| <= 2^62
// per row) with 2^62 [f'; g'] = T [f; g], then applies T to the full numbers. Alongside, d and
// e with f c = d a and g c = e a (mod m) get the same matrix, divided by 2^62 modulo m, so at
// the end d = +-c a^-1. Starting with c = R^2 turns the Montgomery representative a R into
// (a R)^-1 R^2 = a^-1 R without a further multiplication.
//
// The large numbers are signed, in radix 2^62: limbs 0..K-2 in [0, 2^62), the top limb signed.
// d and e stay in (-2m, m): before a batch each is lifted into (-m, m) implicitly by folding
// "add m when negative" into the multiple of m that clears the low 62 bits.
//
// The constant-time version runs exactly the bound's number of steps (the last batch is
// shorter) with branch-free steps, in runs of at most 19 steps whose matrix is packed beside the
// low bits of f and g. The
// variable-time version computes exactly the same matrices (so the same bound holds), but
// skips runs of zero bits at once, removes up to 8 low bits of g with one multiple of f while
// no swap can intervene, stops when g = 0 and drops limbs as f and g shrink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "detail/mont.hpp"

namespace uc::bls12_381::detail {

using i64 = std::int64_t;
__extension__ typedef __int128 i128;

inline constexpr u64 kMask62 = (u64{1} << 62) - 1;

template <std::size_t K>
using Signed62 = std::array<i64, K>;

// 2^62 [f'; g'] = [u v; q r] [f; g].
struct DivstepMatrix {
  i64 u, v, q, r;
};

// Up to 19 divsteps without branches on the secret bits, with the matrix packed next to the low
// bits (after Bernstein and Yang's packed inner loop): P_f = f + u 2^20 + v 2^41 and
// P_g = g + q 2^20 + r 2^41 as exact integers, f and g being the low 19 bits brought along.
// Halving g halves its row instead of doubling f's, so the rows start at 2^k and end as the
// usual integer matrix with 2^k [f'; g'] = T [f; g]. Every operation is linear, so the packed
// words stay exact; |f|, |g| < 2^19 and |entries| <= 2^19 keep the fields apart for decoding.
// For odd g, g becomes g - f or g + f (by the sign of delta); on a swap f then becomes
// f + (g - f), the old g, with the rows alike.
template <int k>
inline i64 divsteps_packed_ct(i64 delta, u64 f, u64 g, DivstepMatrix& t) {
  static_assert(k >= 1 && k <= 19);
  constexpr int a = 20, b = 41;
  const u64 low = (u64{1} << 19) - 1;
  i64 pf = static_cast<i64>((f & low) + (u64{1} << (a + k)));
  i64 pg = static_cast<i64>((g & low) + (u64{1} << (b + k)));
  // z = 1 - delta: z - 1 = -delta carries the sign of delta, and a swap takes z to
  // delta = -(z - 1), any other step to z - 1.
  i64 z = 1 - delta;
#if defined(UC_BLS12_381_X86_ASM)
  // The same steps with both candidates for g and z formed first and chosen by conditional
  // moves: four dependent operations a step on g (add, two selections, shift) where the masked
  // form needs five. No flag costs a test of its own: the subtraction that forms z - 1 sets the
  // sign for delta > 0, and the shift that moves g's low bit to the top sets zero for g even.
  // The k steps are written out (k is public), with no loop counter or branch.
  i64 s, d, zn, zd, c1;
  // One step from g in G and z in Z to g in S and z in ZD; two steps in a row exchange the
  // roles, so no move is spent on carrying the results back.
#define UC_DIVSTEP(G, Z, S, ZD)                                             \
  "leaq (" G ",%[pf]), " S "\n\t"              /* g + f */                 \
  "movq " G ", %[d]\n\t"                                                   \
  "subq %[pf], %[d]\n\t"                       /* g - f */                 \
  "movq " Z ", " ZD "\n\t"                                                 \
  "subq $1, " ZD "\n\t"                        /* -delta; sign: delta > 0 */ \
  "cmovsq %[d], " S "\n\t"                                                 \
  "movq " ZD ", %[zn]\n\t"                                                 \
  "negq %[zn]\n\t"                             /* after a swap: delta */   \
  "movq " G ", %[c1]\n\t"                                                  \
  "shlq $63, %[c1]\n\t"                       /* zero: g even */          \
  "cmovzq " G ", " S "\n\t"                    /* g even: g alone */       \
  "andq " ZD ", %[c1]\n\t"                     /* sign: g odd, delta > 0 */ \
  "cmovsq " G ", %[pf]\n\t"                    /* swap */                  \
  "cmovsq %[zn], " ZD "\n\t"                                               \
  "sarq $1, " S "\n\t"
  asm(".rept %c[pairs]\n\t"
      UC_DIVSTEP("%[pg]", "%[z]", "%[s]", "%[zd]")
      UC_DIVSTEP("%[s]", "%[zd]", "%[pg]", "%[z]")
      ".endr\n\t"
      ".if %c[odd]\n\t"
      UC_DIVSTEP("%[pg]", "%[z]", "%[s]", "%[zd]")
      "movq %[zd], %[z]\n\t"
      "movq %[s], %[pg]\n\t"
      ".endif\n\t"
      : [pf] "+&r"(pf), [pg] "+&r"(pg), [z] "+&r"(z), [s] "=&r"(s), [d] "=&r"(d), [zn] "=&r"(zn),
        [zd] "=&r"(zd), [c1] "=&r"(c1)
      : [pairs] "i"(k / 2), [odd] "i"(k % 2)
      : "cc");
#undef UC_DIVSTEP
#else
  for (int i = 0; i < k; ++i) {
    const i64 y = z - 1;             // -delta
    i64 c1 = y >> 63;                // delta > 0
    const i64 c2 = -(pg & 1);        // g odd
    pg += ((pf ^ c1) - c1) & c2;     // g -= f or g += f
    c1 &= c2;                        // swap
    z = (y ^ c1) - c1;
    pf += pg & c1;                   // f <- old g
    pg >>= 1;
  }
#endif
  delta = 1 - z;
  // Decode: the low field is in (-2^19, 2^19), the next one in [-2^19, 2^19]. With 2^19 and
  // 2^20 added to them both are non-negative, so each field reads off without a borrow.
  auto decode = [](i64 p, i64& x, i64& y) {
    const u64 q = static_cast<u64>(p) + (u64{1} << 19) + (u64{1} << (a + 20));
    x = static_cast<i64>((q >> a) & ((u64{1} << (b - a)) - 1)) - (i64{1} << 20);
    y = static_cast<i64>(q) >> b;
  };
  decode(pf, t.u, t.v);
  decode(pg, t.q, t.r);
  return delta;
}

// Up to 62 divsteps in constant time (k of them, k public): packed runs of 19 steps and one
// shorter run, the low words carried forward by each partial matrix and the matrices multiplied
// together (2^k [f'; g'] = T [f; g]). between(i) runs after the i-th run when more follow: the
// steps are a chain of dependent single-cycle operations that leaves the multiplier idle, so
// work of the previous batch placed there (in program order) executes alongside them.
template <int k, class Between>
inline i64 divsteps_ct(i64 delta, u64 f, u64 g, DivstepMatrix& t, Between&& between) {
  static_assert(k >= 1 && k <= 62);
  t = {1, 0, 0, 1};
  auto part = [&]<int j>() {
    DivstepMatrix s;
    delta = divsteps_packed_ct<j>(delta, f, g, s);
    const u64 nf = (static_cast<u64>(s.u) * f + static_cast<u64>(s.v) * g);
    const u64 ng = (static_cast<u64>(s.q) * f + static_cast<u64>(s.r) * g);
    f = static_cast<u64>(static_cast<i64>(nf) >> j);
    g = static_cast<u64>(static_cast<i64>(ng) >> j);
    const u64 u = static_cast<u64>(s.u) * static_cast<u64>(t.u) + static_cast<u64>(s.v) * static_cast<u64>(t.q);
    const u64 v = static_cast<u64>(s.u) * static_cast<u64>(t.v) + static_cast<u64>(s.v) * static_cast<u64>(t.r);
    const u64 q = static_cast<u64>(s.q) * static_cast<u64>(t.u) + static_cast<u64>(s.r) * static_cast<u64>(t.q);
    const u64 r = static_cast<u64>(s.q) * static_cast<u64>(t.v) + static_cast<u64>(s.r) * static_cast<u64>(t.r);
    t = {static_cast<i64>(u), static_cast<i64>(v), static_cast<i64>(q), static_cast<i64>(r)};
  };
  [&]<int... i>(std::integer_sequence<int, i...>) {
    (([&] {
       constexpr int done = 19 * i;
       if constexpr (done < k) {
         part.template operator()<(k - done < 19 ? k - done : 19)>();
         if constexpr (done + 19 < k) between(i);
       }
     }()),
     ...);
  }(std::make_integer_sequence<int, 4>{});
  return delta;
}

template <class Between>
inline i64 divsteps62_ct(i64 delta, u64 f, u64 g, DivstepMatrix& t, Between&& between) {
  return divsteps_ct<62>(delta, f, g, t, between);
}

inline i64 divsteps62_ct(i64 delta, u64 f, u64 g, DivstepMatrix& t) {
  return divsteps62_ct(delta, f, g, t, [](int) {});
}

// The same 62 divsteps (the same matrix), in time that depends on the values.
inline i64 divsteps62_var(i64 delta, u64 f, u64 g, DivstepMatrix& t) {
  u64 u = 1, v = 0, q = 0, r = 1;
  int left = 62;
  for (;;) {
    // A run of even steps at once; the sentinel bit stops at the end of the batch.
    const int z = __builtin_ctzll(g | (u64{1} << left));
    g >>= z;
    u <<= z;
    v <<= z;
    delta += z;
    left -= z;
    if (left == 0) break;
    // g is odd.
    if (delta > 0) {
      const u64 x = f;
      f = g;
      g = 0 - x;
      const u64 y = u;
      u = q;
      q = 0 - y;
      const u64 w = v;
      v = r;
      r = 0 - w;
      delta = -delta;
    }
    // Now delta <= 0: the next k <= 1 - delta steps add f at every odd g and never swap, so
    // together they add w f with w = -g / f mod 2^k, then halve k times (the run above).
    int k = 1 - static_cast<int>(delta);
    if (k > left) k = left;
    if (k > 8) k = 8;
    u64 finv = (3 * f) ^ 2;  // f^-1 mod 2^5 (f odd)
    finv *= 2 - f * finv;    // mod 2^10
    const u64 w = (0 - g * finv) & ((u64{1} << k) - 1);
    g += w * f;
    q += w * u;
    r += w * v;
  }
  t = {static_cast<i64>(u), static_cast<i64>(v), static_cast<i64>(q), static_cast<i64>(r)};
  return delta;
}

// x / 2^62 rounded down without a double-width shift, which some processors run as a slow
// sequence of several operations: the low word takes the high word's bits by a shift and an add.
inline i128 shr62(i128 x) {
  const u64 lo = static_cast<u64>(x);
  const i64 hi = static_cast<i64>(x >> 64);
  return (static_cast<i128>(hi >> 62) << 64) | static_cast<i128>((lo >> 62) + (static_cast<u64>(hi) << 2));
}

// [f; g] <- T [f; g] / 2^62 (exact) on the low len limbs, in two pieces: the low one gives the
// new f[0] and g[0] (all the next batch's steps need), the high one the rest from the carries.
struct DivstepCarry {
  i128 cf, cg;
};
template <std::size_t K>
inline DivstepCarry divstep_update_fg_low(Signed62<K>& f, Signed62<K>& g, const DivstepMatrix& t) {
  i128 cf = static_cast<i128>(t.u) * f[0] + static_cast<i128>(t.v) * g[0];
  i128 cg = static_cast<i128>(t.q) * f[0] + static_cast<i128>(t.r) * g[0];
  cf = shr62(cf);
  cg = shr62(cg);
  cf += static_cast<i128>(t.u) * f[1] + static_cast<i128>(t.v) * g[1];
  cg += static_cast<i128>(t.q) * f[1] + static_cast<i128>(t.r) * g[1];
  f[0] = static_cast<i64>(static_cast<u64>(cf) & kMask62);
  g[0] = static_cast<i64>(static_cast<u64>(cg) & kMask62);
  return {shr62(cf), shr62(cg)};
}
template <std::size_t K>
inline void divstep_update_fg_high(Signed62<K>& f, Signed62<K>& g, const DivstepMatrix& t, DivstepCarry c) {
  for (std::size_t i = 2; i < K; ++i) {
    c.cf += static_cast<i128>(t.u) * f[i] + static_cast<i128>(t.v) * g[i];
    c.cg += static_cast<i128>(t.q) * f[i] + static_cast<i128>(t.r) * g[i];
    f[i - 1] = static_cast<i64>(static_cast<u64>(c.cf) & kMask62);
    g[i - 1] = static_cast<i64>(static_cast<u64>(c.cg) & kMask62);
    c.cf = shr62(c.cf);
    c.cg = shr62(c.cg);
  }
  f[K - 1] = static_cast<i64>(c.cf);
  g[K - 1] = static_cast<i64>(c.cg);
}

template <std::size_t K>
inline void divstep_update_fg(Signed62<K>& f, Signed62<K>& g, const DivstepMatrix& t, std::size_t len) {
  i128 cf = static_cast<i128>(t.u) * f[0] + static_cast<i128>(t.v) * g[0];
  i128 cg = static_cast<i128>(t.q) * f[0] + static_cast<i128>(t.r) * g[0];
  cf = shr62(cf);
  cg = shr62(cg);
  for (std::size_t i = 1; i < len; ++i) {
    cf += static_cast<i128>(t.u) * f[i] + static_cast<i128>(t.v) * g[i];
    cg += static_cast<i128>(t.q) * f[i] + static_cast<i128>(t.r) * g[i];
    f[i - 1] = static_cast<i64>(static_cast<u64>(cf) & kMask62);
    g[i - 1] = static_cast<i64>(static_cast<u64>(cg) & kMask62);
    cf = shr62(cf);
    cg = shr62(cg);
  }
  f[len - 1] = static_cast<i64>(cf);
  g[len - 1] = static_cast<i64>(cg);
}

template <class P>
struct SafeGcd {
  static constexpr std::size_t n = P::n;
  static constexpr unsigned bits = 64 * n - static_cast<unsigned>(__builtin_clzll(P::modulus[n - 1]));
  // Room for (-2m, m) with a sign.
  static constexpr std::size_t K = (bits + 2 + 61) / 62;
  static constexpr int max_divsteps = static_cast<int>((49 * bits + (bits < 46 ? 80 : 57)) / 17);
  static constexpr int batches = (max_divsteps + 61) / 62;

  static constexpr Signed62<K> to_signed62(const Limbs<n>& a) {
    Signed62<K> r{};
    for (std::size_t i = 0; i < K; ++i) {
      const std::size_t bit = 62 * i, w = bit / 64, s = bit % 64;
      u64 x = w < n ? a[w] >> s : 0;
      if (s > 2 && w + 1 < n) x |= a[w + 1] << (64 - s);
      r[i] = static_cast<i64>(x & kMask62);
    }
    return r;
  }

  // Precondition: 0 <= a < 2^(64 n), limbs normalised.
  static constexpr Limbs<n> from_signed62(const Signed62<K>& a) {
    Limbs<n> r{};
    for (std::size_t i = 0; i < K; ++i) {
      const u64 x = static_cast<u64>(a[i]);
      const std::size_t bit = 62 * i, w = bit / 64, s = bit % 64;
      if (w < n) r[w] |= x << s;
      if (s > 2 && w + 1 < n) r[w + 1] |= x >> (64 - s);
    }
    return r;
  }

  static constexpr Signed62<K> m62 = to_signed62(P::modulus);
  // m^-1 mod 2^62 (Newton: each step doubles the correct low bits).
  static constexpr u64 minv62 = [] {
    u64 x = 1;
    for (int i = 0; i < 7; ++i) x *= 2 - P::modulus[0] * x;
    return x & kMask62;
  }();

  // [d; e] <- T [d; e] / 2^62 mod m, keeping both in (-2m, m).
  static void update_de(Signed62<K>& d, Signed62<K>& e, const DivstepMatrix& t) {
    const i64 sd = d[K - 1] >> 63, se = e[K - 1] >> 63;
    // Adding m to a negative d or e first puts both in (-m, m), so |T [d; e]| < 2^62 m; the
    // multiple of m is then lowered by k in [0, 2^62) so that the low 62 bits vanish, which
    // leaves the quotient in (-2m, m).
    i64 md = (t.u & sd) + (t.v & se);
    i64 me = (t.q & sd) + (t.r & se);
    i128 cd = static_cast<i128>(t.u) * d[0] + static_cast<i128>(t.v) * e[0];
    i128 ce = static_cast<i128>(t.q) * d[0] + static_cast<i128>(t.r) * e[0];
    md -= static_cast<i64>((minv62 * static_cast<u64>(cd) + static_cast<u64>(md)) & kMask62);
    me -= static_cast<i64>((minv62 * static_cast<u64>(ce) + static_cast<u64>(me)) & kMask62);
    cd += static_cast<i128>(m62[0]) * md;
    ce += static_cast<i128>(m62[0]) * me;
    cd = shr62(cd);
    ce = shr62(ce);
    for (std::size_t i = 1; i < K; ++i) {
      cd += static_cast<i128>(t.u) * d[i] + static_cast<i128>(t.v) * e[i] + static_cast<i128>(m62[i]) * md;
      ce += static_cast<i128>(t.q) * d[i] + static_cast<i128>(t.r) * e[i] + static_cast<i128>(m62[i]) * me;
      d[i - 1] = static_cast<i64>(static_cast<u64>(cd) & kMask62);
      e[i - 1] = static_cast<i64>(static_cast<u64>(ce) & kMask62);
      cd = shr62(cd);
      ce = shr62(ce);
    }
    d[K - 1] = static_cast<i64>(cd);
    e[K - 1] = static_cast<i64>(ce);
  }

  // d <- (u d + v e) / 2^62 mod m in (-2m, m): the first row of update_de alone, for the last
  // batch, whose e is not needed.
  static void update_d(Signed62<K>& d, const Signed62<K>& e, i64 u, i64 v) {
    const i64 sd = d[K - 1] >> 63, se = e[K - 1] >> 63;
    i64 md = (u & sd) + (v & se);
    i128 cd = static_cast<i128>(u) * d[0] + static_cast<i128>(v) * e[0];
    md -= static_cast<i64>((minv62 * static_cast<u64>(cd) + static_cast<u64>(md)) & kMask62);
    cd += static_cast<i128>(m62[0]) * md;
    cd = shr62(cd);
    for (std::size_t i = 1; i < K; ++i) {
      cd += static_cast<i128>(u) * d[i] + static_cast<i128>(v) * e[i] + static_cast<i128>(m62[i]) * md;
      d[i - 1] = static_cast<i64>(static_cast<u64>(cd) & kMask62);
      cd = shr62(cd);
    }
    d[K - 1] = static_cast<i64>(cd);
  }

  // x + (m & mask), carries propagated.
  static void add_masked_m(Signed62<K>& x, i64 mask) {
    i64 c = 0;
    for (std::size_t i = 0; i + 1 < K; ++i) {
      c += x[i] + (m62[i] & mask);
      x[i] = static_cast<i64>(static_cast<u64>(c) & kMask62);
      c >>= 62;
    }
    x[K - 1] += c + (m62[K - 1] & mask);
  }

  // -x when mask is all ones, x when it is zero.
  static void negate_masked(Signed62<K>& x, i64 mask) {
    i64 c = 0;
    for (std::size_t i = 0; i + 1 < K; ++i) {
      c += (x[i] ^ mask) - mask;
      x[i] = static_cast<i64>(static_cast<u64>(c) & kMask62);
      c >>= 62;
    }
    x[K - 1] = c + ((x[K - 1] ^ mask) - mask);
  }

  // sign(f) d mod m in [0, m) for d in (-2m, m), without branches.
  static Limbs<n> finish(Signed62<K>& d, i64 f_sign) {
    add_masked_m(d, d[K - 1] >> 63);  // (-m, m)
    negate_masked(d, f_sign);         // (-m, m)
    add_masked_m(d, d[K - 1] >> 63);  // [0, m)
    return from_signed62(d);
  }

  // c a^-1 mod m for a, c < m (as plain integers); a = 0 gives 0. Constant time. Software
  // pipelined: each batch's steps start from the low words of f and g alone, and the rest of
  // the previous batch's update of f, g, d and e runs between the packed runs of its steps.
  //
  // The last batch runs only the steps the bound still asks for; the steps after g = 0 would
  // only double f's row, so its row scaled by the missing power of 2 is the row 62 steps give.
  // Only d and the sign of f are needed at the end: f = +-1 then, and its sign is bit 1 of f,
  // which the low words alone give; the sign is folded into the row that updates d.
  static Limbs<n> inverse_ct(const Limbs<n>& a, const Limbs<n>& c) {
    static_assert(K >= 3 && batches >= 2);
    constexpr int last_steps = max_divsteps - 62 * (batches - 1);
    static_assert(last_steps >= 1 && last_steps <= 62);
    Signed62<K> f = m62, g = to_signed62(a), d{}, e = to_signed62(c);
    i64 delta = 1;
    DivstepMatrix t, prev;
    delta = divsteps62_ct(delta, static_cast<u64>(f[0]), static_cast<u64>(g[0]), t);
    for (int b = 1; b < batches; ++b) {
      prev = t;
      const DivstepCarry carry = divstep_update_fg_low(f, g, prev);
      auto between = [&](int part) {
        if (part == 0) divstep_update_fg_high(f, g, prev, carry);
        if (part == 1) update_de(d, e, prev);
      };
      if (b + 1 < batches) {
        delta = divsteps62_ct(delta, static_cast<u64>(f[0]), static_cast<u64>(g[0]), t, between);
      } else {
        static_assert(last_steps > 2 * 19, "the previous batch's update runs between the first runs");
        delta = divsteps_ct<last_steps>(delta, static_cast<u64>(f[0]), static_cast<u64>(g[0]), t, between);
      }
    }
    (void)delta;
    constexpr i64 scale = i64{1} << (62 - last_steps);
    const i64 u = t.u * scale, v = t.v * scale;
    // Bits 62 and 63 of u f + v g are the low bits of the new f (the division is exact).
    const u64 f64 = static_cast<u64>(f[0]) | (static_cast<u64>(f[1]) << 62);
    const u64 g64 = static_cast<u64>(g[0]) | (static_cast<u64>(g[1]) << 62);
    const u64 low = static_cast<u64>(u) * f64 + static_cast<u64>(v) * g64;
    const i64 f_sign = -static_cast<i64>(low >> 63);
    update_d(d, e, (u ^ f_sign) - f_sign, (v ^ f_sign) - f_sign);
    add_masked_m(d, d[K - 1] >> 63);  // (-m, m)
    add_masked_m(d, d[K - 1] >> 63);  // [0, m)
    return from_signed62(d);
  }

  // The same result; the running time depends on a.
  static Limbs<n> inverse_vartime(const Limbs<n>& a, const Limbs<n>& c) {
    Signed62<K> f = m62, g = to_signed62(a), d{}, e = to_signed62(c);
    i64 delta = 1;
    std::size_t len = K;
    DivstepMatrix t;
    for (int b = 0; b < batches; ++b) {
      delta = divsteps62_var(delta, static_cast<u64>(f[0]), static_cast<u64>(g[0]), t);
      update_de(d, e, t);
      divstep_update_fg(f, g, t, len);
      i64 any = 0;
      for (std::size_t i = 0; i < len; ++i) any |= g[i];
      if (any == 0) break;
      // Drop the top limb when it only carries the sign of both f and g.
      if (len > 1) {
        const i64 fn = f[len - 1], gn = g[len - 1];
        const bool f_fits = (fn ^ (fn >> 63)) == 0 && (f[len - 2] >> 61) == (fn & 1);
        const bool g_fits = (gn ^ (gn >> 63)) == 0 && (g[len - 2] >> 61) == (gn & 1);
        if (f_fits && g_fits) {
          f[len - 2] = static_cast<i64>(static_cast<u64>(f[len - 2]) | (static_cast<u64>(fn) << 62));
          g[len - 2] = static_cast<i64>(static_cast<u64>(g[len - 2]) | (static_cast<u64>(gn) << 62));
          --len;
        }
      }
    }
    return finish(d, f[len - 1] >> 63);
  }
};

}  // namespace uc::bls12_381::detail
