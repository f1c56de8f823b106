// Multi-scalar multiplication by Pippenger's bucket method.
#include <algorithm>
#include <vector>

#include "detail/groups.hpp"

namespace uc::bls12_381 {

using namespace detail;

namespace {

// Bits [pos, pos + width) of a 256-bit little-endian integer.
inline unsigned window_bits(const Limbs<4>& k, unsigned pos, unsigned width) {
  unsigned limb = pos / 64, off = pos % 64;
  u64 v = k[limb] >> off;
  if (off + width > 64 && limb + 1 < 4) v |= k[limb + 1] << (64 - off);
  return static_cast<unsigned>(v & ((u64{1} << width) - 1));
}

unsigned choose_window(std::size_t n) {
  if (n < 4) return 2;
  if (n < 32) return 3;
  unsigned c = 0;
  while ((std::size_t{1} << c) < n) ++c;  // ~log2 n
  return std::max(4u, c - 2);
}

template <class F>
Jac<F> pippenger(std::span<const Jac<F>> points, std::span<const Scalar> scalars) {
  const std::size_t n = std::min(points.size(), scalars.size());
  if (n == 0) return Jac<F>::identity();
  std::vector<Affine<F>> aff = batch_to_affine<F>(points.first(n));
  std::vector<Limbs<4>> ks(n);
  for (std::size_t i = 0; i < n; ++i) ks[i] = scalars[i].to_u256();
  const unsigned c = choose_window(n);
  const unsigned windows = (255 + c - 1) / c;
  std::vector<Jac<F>> buckets((std::size_t{1} << c) - 1);
  Jac<F> acc = Jac<F>::identity();
  for (unsigned w = windows; w-- > 0;) {
    for (unsigned i = 0; i < c; ++i) acc = acc.dbl();
    std::fill(buckets.begin(), buckets.end(), Jac<F>::identity());
    for (std::size_t i = 0; i < n; ++i) {
      unsigned d = window_bits(ks[i], w * c, std::min(c, 256 - w * c));
      if (d) buckets[d - 1] = buckets[d - 1].add_affine(aff[i]);
    }
    // sum_d d * bucket[d] as a running sum from the top.
    Jac<F> running = Jac<F>::identity(), sum = Jac<F>::identity();
    for (std::size_t b = buckets.size(); b-- > 0;) {
      running = running.add(buckets[b]);
      sum = sum.add(running);
    }
    acc = acc.add(sum);
  }
  return acc;
}

}  // namespace

G1 msm(std::span<const G1> points, std::span<const Scalar> scalars) {
  std::vector<G1Jac> j(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) j[i] = to_jac(points[i]);
  return from_jac(pippenger<Fp>(j, scalars));
}

G2 msm(std::span<const G2> points, std::span<const Scalar> scalars) {
  std::vector<G2Jac> j(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) j[i] = to_jac(points[i]);
  return from_jac(pippenger<Fp2>(j, scalars));
}

}  // namespace uc::bls12_381
