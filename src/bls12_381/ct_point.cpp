// Point operations for points derived from secrets: the complete addition and the compressed
// encoding, both without a branch or an address that depends on the coordinates. The
// variable-time forms (operator+, to_compressed) stay for public points, where their shortcuts
// (the identity, Z = 1) save work.
#include <algorithm>
#include <array>

#include "detail/ct.hpp"

namespace uc::bls12_381 {

using namespace detail;

namespace {

constexpr Limbs<6> p_half = limbs_shr(limbs_sub_small(FpParams::modulus, 1), 1);

template <class F>
Jac<F> add_complete(const Jac<F>& a, const Jac<F>& b) {
  return jac_of_proj(proj_add(proj_of_jac(a), proj_of_jac(b)));
}

// All ones when the canonical value is above (p - 1) / 2.
inline u64 ct_largest_mask(const Fp& a) { return ct_mask(ct_less(p_half, a.to_canonical())); }

// Affine x and y of a Jacobian point by one constant-time inversion; zeros for the identity,
// whose mask is returned in `inf`.
template <class F>
void affine_ct(const Jac<F>& p, F& x, F& y, u64& inf) {
  inf = ct_zero_mask(p.z);
  const F zi = p.z.inverse();  // zero for zero
  const F zi2 = zi.square();
  x = p.x * zi2;
  y = p.y * zi2 * zi;
}

// The flag byte of the compressed form: compressed, identity, and the larger of y, -y.
inline std::uint8_t flags(u64 inf, u64 largest) {
  return static_cast<std::uint8_t>(0x80 | (0x40 & inf) | (0x20 & largest & ~inf));
}

template <class F, class G>
void publish(std::span<G> points) {
  for (G& p : points) {
    const Jac<F> j = to_jac(p);
    Jac<F> a{F::zero(), F::zero(), F::one()};
    u64 inf = 0;
    affine_ct(j, a.x, a.y, inf);
    ct_cmov(a.z, F::zero(), inf);
    p = from_jac(a);
    ct_declassify(&p, sizeof p);
  }
}

}  // namespace

void ct_publish(std::span<G1> points) { publish<Fp>(points); }
void ct_publish(std::span<G2> points) { publish<Fp2>(points); }

G1 G1::add_ct(const G1& o) const { return from_jac(add_complete(to_jac(*this), to_jac(o))); }

G2 G2::add_ct(const G2& o) const { return from_jac(add_complete(to_jac(*this), to_jac(o))); }

std::array<std::uint8_t, 48> G1::to_compressed_ct() const {
  Fp x, y;
  u64 inf = 0;
  affine_ct(to_jac(*this), x, y, inf);
  std::array<std::uint8_t, 48> out = x.to_bytes_be();
  out[0] |= flags(inf, ct_largest_mask(y));
  ct_wipe(&y, sizeof y);
  return out;
}

std::array<std::uint8_t, 96> G2::to_compressed_ct() const {
  Fp2 x, y;
  u64 inf = 0;
  affine_ct(to_jac(*this), x, y, inf);
  std::array<std::uint8_t, 96> out{};
  const auto c1 = x.c1.to_bytes_be();
  const auto c0 = x.c0.to_bytes_be();
  std::copy(c1.begin(), c1.end(), out.begin());
  std::copy(c0.begin(), c0.end(), out.begin() + 48);
  // y is ordered by its c1 part, and by c0 when c1 is zero.
  const u64 c1_zero = ct_zero_mask(y.c1);
  const u64 largest = (ct_largest_mask(y.c1) & ~c1_zero) | (ct_largest_mask(y.c0) & c1_zero);
  out[0] |= flags(inf, largest);
  ct_wipe(&y, sizeof y);
  return out;
}

}  // namespace uc::bls12_381
