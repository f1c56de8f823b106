#include "uc/bulletproofs/inner_product_proof.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

#include "detail/scalar_vectors.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace uc::bulletproofs {

using random_oracle::RandomOracle;

namespace {
constexpr std::string_view label_L = "Lj";
constexpr std::string_view label_R = "Rj";
constexpr std::string_view label_u = "uj";
// Pieces of a folding round hold at least this many index pairs (two point multiplications
// each), enough to outweigh waking a thread.
constexpr std::size_t fold_piece_points = 8;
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
    uc::serial(out, L);
    uc::serial(out, R);
  }
  uc::serial(out, a);
  uc::serial(out, b);
}

std::expected<InnerProductProof, Error> InnerProductProof::deserial(Source& in) {
  auto count = in.read_uint<std::uint32_t>();
  if (!count) return std::unexpected(std::move(count.error()));
  InnerProductProof proof;
  proof.lr_vec.reserve(std::min<std::size_t>(*count, max_reserved_elements));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto L = uc::deserial<G1>(in);
    if (!L) return std::unexpected(std::move(L.error()));
    auto R = uc::deserial<G1>(in);
    if (!R) return std::unexpected(std::move(R.error()));
    proof.lr_vec.emplace_back(*L, *R);
  }
  auto a = uc::deserial<Scalar>(in);
  if (!a) return std::unexpected(std::move(a.error()));
  auto b = uc::deserial<Scalar>(in);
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

// The generators are folded in a scaled form that makes each new point one scalar
// multiplication and one addition instead of a two-term multi-exponentiation:
//   G[i] = g_scale * Gt[i],  H[i] = w[i] * Ht[i],
// where G, H are the (weighted) generators of the argument and Gt, Ht the points held.
// Folding G[i] <- u^-1 G_lo[i] + u G_hi[i] becomes Gt[i] <- Gt_lo[i] + u^2 Gt_hi[i] with
// g_scale <- g_scale u^-1, and H[i] <- u H_lo[i] + u^-1 H_hi[i] becomes
// Ht[i] <- Ht_lo[i] + (u^-2 w_hi[i] / w_lo[i]) Ht_hi[i] with w[i] <- u w_lo[i]. The points
// of every L and R are the same group elements as with plain folding, so the proof is too.
std::optional<InnerProductProof> prove_inner_product_with_scalars(
    RandomOracle& transcript, std::span<const G1> G_vec, std::span<const G1> H_vec,
    std::span<const Scalar> H_weights, const G1& Q, std::span<const Scalar> a_vec,
    std::span<const Scalar> b_vec) {
  std::size_t k = G_vec.size();
  if (k == 0 || !std::has_single_bit(k) || H_vec.size() != k || H_weights.size() != k ||
      a_vec.size() != k || b_vec.size() != k)
    return std::nullopt;

  std::vector<G1> Gt(G_vec.begin(), G_vec.end());
  std::vector<G1> Ht(H_vec.begin(), H_vec.end());
  normalize_in_pieces(Gt, Ht);
  detail::SecretScalars a(a_vec);
  detail::SecretScalars b(b_vec);
  std::vector<Scalar> w(H_weights.begin(), H_weights.end());
  std::vector<Scalar> w_inv = w;
  detail::batch_invert(w_inv);
  Scalar g_scale = Scalar::one();

  InnerProductProof proof;
  proof.lr_vec.reserve(static_cast<std::size_t>(std::countr_zero(k)));
  std::vector<G1> points_L, points_R;
  points_L.reserve(k + 1);
  points_R.reserve(k + 1);
  detail::SecretScalars scalars_L(k + 1), scalars_R(k + 1);

  while (k > 1) {
    const std::size_t half = k / 2;
    std::span<const Scalar> a_all = a.span().first(k);
    std::span<const Scalar> b_all = b.span().first(k);
    const Scalar c_L = inner_product(a_all.first(half), b_all.subspan(half));
    const Scalar c_R = inner_product(a_all.subspan(half), b_all.first(half));

    // L = <a_lo, G_hi> + <b_hi, H_lo> + c_L Q and R = <a_hi, G_lo> + <b_lo, H_hi> + c_R Q, each
    // as one multi-exponentiation over the held points; the two are summed together.
    auto cross_term = [&](std::vector<G1>& points, detail::SecretScalars& scalars,
                          std::size_t g_from, std::size_t h_from, std::size_t a_from,
                          std::size_t b_from, const Scalar& c) {
      points.clear();
      for (std::size_t i = 0; i < half; ++i) {
        points.push_back(Gt[g_from + i]);
        scalars[i] = g_scale * a[a_from + i];
      }
      for (std::size_t i = 0; i < half; ++i) {
        points.push_back(Ht[h_from + i]);
        scalars[half + i] = b[b_from + i] * w[h_from + i];
      }
      points.push_back(Q);
      scalars[2 * half] = c;
      // a and b are published by the caller (a range proof's l and r, which its plain form sends
      // in the clear), so these sums take the fast variable-time form.
      return MultiexpTerms{points, scalars.span().first(2 * half + 1), vartime_sum};
    };
    const std::array<MultiexpTerms, 2> terms{cross_term(points_L, scalars_L, half, 0, 0, half, c_L),
                                             cross_term(points_R, scalars_R, 0, half, half, 0, c_R)};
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
      // Every index folds on its own; each piece then normalises the points it made.
      const std::size_t pieces = thread_pool::pieces_for(half, fold_piece_points);
      thread_pool::for_each_range(half, pieces, [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          // The generators are folded by public challenges: the fast product serves.
          Gt[i] += Gt[half + i].mul_vartime(u_sq);
          if (!w[i].is_zero()) {
            Ht[i] += Ht[half + i].mul_vartime(u_inv_sq * w[half + i] * w_inv[i]);
            w[i] = u * w[i];
            w_inv[i] = u_inv * w_inv[i];
          } else {
            // H_lo[i] has weight 0: the new point is u^-1 w_hi[i] H_hi[i].
            Ht[i] = Ht[half + i];
            w[i] = u_inv * w[half + i];
            w_inv[i] = u * w_inv[half + i];
          }
        }
        bls12_381::batch_normalize(std::span<G1>(Gt).subspan(from, to - from));
        bls12_381::batch_normalize(std::span<G1>(Ht).subspan(from, to - from));
      });
      g_scale *= u_inv;
      Gt.resize(half);
      Ht.resize(half);
    }
    k = half;
  }
  proof.a = a[0];
  proof.b = b[0];
  return proof;
}

}  // namespace uc::bulletproofs
