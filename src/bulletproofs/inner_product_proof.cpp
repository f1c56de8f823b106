#include "uc/bulletproofs/inner_product_proof.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

#include "detail/scalar_vectors.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace uc::bulletproofs {

using curve_arithmetic::G1, curve_arithmetic::MultiexpSum, curve_arithmetic::MultiexpTerms,
    curve_arithmetic::Scalar, curve_arithmetic::multiexp_several;

using crypto_common::Buffer, crypto_common::Error, crypto_common::SecretVector,
    crypto_common::Source, crypto_common::max_reserved_elements;

using random_oracle::RandomOracle;

namespace {
constexpr std::string_view label_L = "Lj";
constexpr std::string_view label_R = "Rj";
constexpr std::string_view label_u = "uj";
// The base is replaced by the held points once it is this many times longer (see below): a
// round over the base costs a long sum, forming the held points one short sum each.
constexpr std::size_t max_base_ratio = 16;
const MultiexpSum vartime_sum = static_cast<MultiexpSum>(&bls12_381::msm_vartime);

// Both lists in affine form, each cut into pieces normalised on the pool (normal forms are
// unique, so the cut does not change a coordinate).
void normalize_in_pieces(std::vector<G1>& G, std::vector<G1>& H) {
  const std::size_t n = G.size();
  const std::size_t pieces = thread_pool::pieces_for(2 * n, 32);
  thread_pool::for_each_range(2 * n, pieces, [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t begin = from; begin < to;) {
      std::vector<G1>& list = begin < n ? G : H;
      const std::size_t offset = begin < n ? 0 : n;
      const std::size_t end = std::min(to, offset + n);
      bls12_381::batch_normalize(std::span<G1>(list).subspan(begin - offset, end - begin));
      begin = end;
    }
  });
}
}  // namespace

void InnerProductProof::serial(Buffer& out) const {
  out.write_u32(static_cast<std::uint32_t>(lr_vec.size()));
  for (const auto& [L, R] : lr_vec) {
    crypto_common::serial(out, L);
    crypto_common::serial(out, R);
  }
  crypto_common::serial(out, a);
  crypto_common::serial(out, b);
}

std::expected<InnerProductProof, Error> InnerProductProof::deserial(Source& in) {
  auto count = in.read_uint<std::uint32_t>();
  if (!count) return std::unexpected(std::move(count.error()));
  InnerProductProof proof;
  proof.lr_vec.reserve(std::min<std::size_t>(*count, max_reserved_elements));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto L = crypto_common::deserial<G1>(in);
    if (!L) return std::unexpected(std::move(L.error()));
    auto R = crypto_common::deserial<G1>(in);
    if (!R) return std::unexpected(std::move(R.error()));
    proof.lr_vec.emplace_back(*L, *R);
  }
  auto a = crypto_common::deserial<Scalar>(in);
  if (!a) return std::unexpected(std::move(a.error()));
  auto b = crypto_common::deserial<Scalar>(in);
  if (!b) return std::unexpected(std::move(b.error()));
  proof.a = *a;
  proof.b = *b;
  return proof;
}

Scalar inner_product(std::span<const Scalar> a, std::span<const Scalar> b) {
  Scalar sum = Scalar::zero();
  const std::size_t k = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < k; ++i) sum += a[i] * b[i];
  return sum;
}

std::vector<Scalar> z_vec(const Scalar& z, std::size_t k) {
  std::vector<Scalar> out;
  out.reserve(k);
  Scalar p = Scalar::one();
  for (std::size_t i = 0; i < k; ++i) {
    out.push_back(p);
    p *= z;
  }
  return out;
}

// The generators are folded in a scaled form:
//   G[i] = g_scale * Gt[i],  H[i] = w[i] * Ht[i],
// where G, H are the (weighted) generators of the argument and Gt, Ht the points held.
// Folding G[i] <- u^-1 G_lo[i] + u G_hi[i] becomes Gt[i] <- Gt_lo[i] + u^2 Gt_hi[i] with
// g_scale <- g_scale u^-1, and H[i] <- u H_lo[i] + u^-1 H_hi[i] becomes
// Ht[i] <- Ht_lo[i] + (u^-2 w_hi[i] / w_lo[i]) Ht_hi[i] with w[i] <- u w_lo[i].
//
// A fold costs a scalar multiplication per new point, much more per point than a term of a
// long variable-time sum. So the folds are not carried out round by round: the points of an
// earlier round (the base) are kept, and each held point is the combination
//   Gt[i] = sum of cg[p] P_G[p] over the base indices p with p mod k = i
// (k the current length; likewise Ht with ch and P_H). A fold then only multiplies
// coefficients, and L and R are sums over the whole base. Once the base is `max_base_ratio`
// times the current length, the held points are formed from it (one short sum each) and
// become the new base. Every L and R is the same group element as with folding each round,
// so the proof is too.
std::optional<InnerProductProof> prove_inner_product_with_scalars(
    RandomOracle& transcript, std::span<const G1> G_vec, std::span<const G1> H_vec,
    std::span<const Scalar> H_weights, const G1& Q, std::span<const Scalar> a_vec,
    std::span<const Scalar> b_vec) {
  std::size_t k = G_vec.size();
  if (k == 0 || !std::has_single_bit(k) || H_vec.size() != k || H_weights.size() != k ||
      a_vec.size() != k || b_vec.size() != k)
    return std::nullopt;

  std::vector<G1> P_G(G_vec.begin(), G_vec.end());
  std::vector<G1> P_H(H_vec.begin(), H_vec.end());
  normalize_in_pieces(P_G, P_H);
  std::size_t base = k;
  std::vector<Scalar> cg(k, Scalar::one()), ch(k, Scalar::one());
  // a and b are public (see the header), held in wiping vectors all the same.
  SecretVector<Scalar> a(a_vec);
  SecretVector<Scalar> b(b_vec);
  std::vector<Scalar> w(H_weights.begin(), H_weights.end());
  std::vector<Scalar> w_inv = w;
  detail::batch_invert(w_inv);
  Scalar g_scale = Scalar::one();

  InnerProductProof proof;
  proof.lr_vec.reserve(static_cast<std::size_t>(std::countr_zero(k)));
  std::vector<G1> points_L, points_R;
  std::vector<Scalar> scalars_L, scalars_R;
  std::vector<Scalar> f_lo, f_hi;
  // The coefficients' update by a round's challenge is carried out in the next round's job that
  // lists the terms of L and R, term by term: made in turn between the rounds, the two took
  // longer than the pool threads wait for the next job (60-80 µs at length 256), so that
  // every long round also began with waking them.
  std::size_t fold_k = 0;  // the length of the round whose update is pending, 0 for none
  Scalar fold_u_sq;
  const auto fold_coefficients = [&](std::size_t p) {
    const std::size_t i = p & (fold_k - 1);
    const std::size_t fold_half = fold_k / 2;
    if (i >= fold_half) {
      cg[p] *= fold_u_sq;
      ch[p] *= f_hi[i - fold_half];
    } else {
      ch[p] *= f_lo[i];
    }
  };
  const auto base_pieces = [&] { return thread_pool::pieces_for(base, 32); };

  while (k > 1) {
    const std::size_t half = k / 2;
    std::span<const Scalar> a_all = a.span().first(k);
    std::span<const Scalar> b_all = b.span().first(k);
    const Scalar c_L = inner_product(a_all.first(half), b_all.subspan(half));
    const Scalar c_R = inner_product(a_all.subspan(half), b_all.first(half));

    // L = <a_lo, G_hi> + <b_hi, H_lo> + c_L Q and R = <a_hi, G_lo> + <b_lo, H_hi> + c_R Q over
    // the base: base point p serves held point i = p mod k.
    points_L.resize(base + 1);
    points_R.resize(base + 1);
    scalars_L.resize(base + 1);
    scalars_R.resize(base + 1);
    thread_pool::for_each_range(base, base_pieces(), [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t p = from; p < to; ++p) {
        if (fold_k != 0) fold_coefficients(p);
        const std::size_t i = p & (k - 1);
        if (i >= half) {
          points_L[p] = P_G[p];
          scalars_L[p] = g_scale * a[i - half] * cg[p];
          points_R[p] = P_H[p];
          scalars_R[p] = b[i - half] * w[i] * ch[p];
        } else {
          points_L[p] = P_H[p];
          scalars_L[p] = b[half + i] * w[i] * ch[p];
          points_R[p] = P_G[p];
          scalars_R[p] = g_scale * a[half + i] * cg[p];
        }
      }
    });
    fold_k = 0;
    points_L[base] = Q;
    scalars_L[base] = c_L;
    points_R[base] = Q;
    scalars_R[base] = c_R;
    // a and b are published by the caller (a range proof's l and r, which its plain form sends
    // in the clear), so these sums take the fast variable-time form.
    const std::array<MultiexpTerms, 2> terms{MultiexpTerms{points_L, scalars_L, vartime_sum},
                                             MultiexpTerms{points_R, scalars_R, vartime_sum}};
    std::array<G1, 2> LR;
    multiexp_several(terms, LR);
    const G1& L = LR[0];
    const G1& R = LR[1];

    transcript.append_message(label_L, L);
    transcript.append_message(label_R, R);
    const Scalar u = transcript.challenge_scalar(label_u);
    const Scalar u_inv = u.inverse();
    if (u_inv.is_zero()) return std::nullopt;
    proof.lr_vec.emplace_back(L, R);

    for (std::size_t i = 0; i < half; ++i) {
      a[i] = a[i] * u + a[half + i] * u_inv;
      b[i] = b[i] * u_inv + b[half + i] * u;
    }
    // After the last round the generators are not used again.
    if (half > 1) {
      const Scalar u_sq = u * u;
      const Scalar u_inv_sq = u_inv * u_inv;
      // Ht[i] <- f_lo[i] Ht_lo[i] + f_hi[i] Ht_hi[i].
      f_lo.assign(half, Scalar::one());
      f_hi.resize(half);
      for (std::size_t i = 0; i < half; ++i) {
        if (!w[i].is_zero()) {
          f_hi[i] = u_inv_sq * w[half + i] * w_inv[i];
          w[i] = u * w[i];
          w_inv[i] = u_inv * w_inv[i];
        } else {
          // H_lo[i] has weight 0: the new point is u^-1 w_hi[i] H_hi[i].
          f_lo[i] = Scalar::zero();
          f_hi[i] = Scalar::one();
          w[i] = u_inv * w[half + i];
          w_inv[i] = u * w_inv[half + i];
        }
      }
      fold_k = k;
      fold_u_sq = u_sq;
      g_scale *= u_inv;
      if (base / half >= max_base_ratio) {
        thread_pool::for_each_range(base, base_pieces(), [&](std::size_t, std::size_t from, std::size_t to) {
          for (std::size_t p = from; p < to; ++p) fold_coefficients(p);
        });
        fold_k = 0;
        // The held points from the base, each a short public sum, made together on the pool.
        const std::size_t ratio = base / half;
        std::vector<G1> new_G(half), new_H(half);
        thread_pool::for_each_index(2 * half, [&](std::size_t j) {
          const std::size_t i = j % half;
          const std::vector<G1>& P = j < half ? P_G : P_H;
          const std::vector<Scalar>& c = j < half ? cg : ch;
          std::vector<G1> pts(ratio);
          std::vector<Scalar> ks(ratio);
          for (std::size_t t = 0; t < ratio; ++t) {
            pts[t] = P[i + t * half];
            ks[t] = c[i + t * half];
          }
          (j < half ? new_G : new_H)[i] = bls12_381::msm_vartime(pts, ks);
        });
        P_G = std::move(new_G);
        P_H = std::move(new_H);
        normalize_in_pieces(P_G, P_H);
        base = half;
        cg.assign(half, Scalar::one());
        ch.assign(half, Scalar::one());
      }
    }
    k = half;
  }
  proof.a = a[0];
  proof.b = b[0];
  return proof;
}

}  // namespace uc::bulletproofs
