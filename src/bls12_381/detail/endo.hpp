// Endomorphisms of G1 and G2, the scalar decompositions they allow, and width-w NAF digits.
#pragma once

#include <vector>

#include "detail/groups.hpp"

namespace uc::bls12_381::detail {

// [|x|] P by double-and-add over the six set bits of 0xd201000000010000. A point with Z != 1
// is the affine point (X, Y) of the isomorphic curve y^2 = x^3 + b Z^6, where the a = 0
// formulas (which never read b) apply unchanged: the chain runs there with mixed additions,
// and its result comes back by multiplying its Z by Z.
template <class F>
Jac<F> mul_by_x_abs(const Jac<F>& p) {
  if (p.is_identity()) return p;
  const Affine<F> pa{p.x, p.y, false};
  Jac<F> acc{p.x, p.y, F::one()};
  for (int b = 62; b >= 0; --b) {
    acc = acc.dbl();
    if ((bls_x_abs >> b) & 1) acc = acc.add_affine(pa);
  }
  if (!p.is_normalized()) acc.z = acc.z * p.z;
  return acc;
}

// phi(x, y) = (beta x, y) with beta the cube root of unity for which phi acts on G1 as
// multiplication by -x^2 (the other root acts as x^2 - 1 = (-x^2)^2 mod r).
const Fp& g1_beta();
inline G1Jac g1_phi(const G1Jac& p) { return G1Jac{p.x * g1_beta(), p.y, p.z}; }

// psi = untwist, Frobenius, twist: (x, y) -> (conj(x) cx, conj(y) cy), cx = xi^(-(p-1)/3),
// cy = xi^(-(p-1)/2). On G2 it acts as multiplication by p = x mod r.
struct PsiConstants {
  Fp2 cx, cy;
};
const PsiConstants& g2_psi_constants();
inline G2Jac g2_psi(const G2Jac& p) {
  const auto& c = g2_psi_constants();
  return G2Jac{p.x.conjugate() * c.cx, p.y.conjugate() * c.cy, p.z.conjugate()};
}
inline G2Affine g2_psi(const G2Affine& p) {
  if (p.infinity) return p;
  const auto& c = g2_psi_constants();
  return G2Affine{p.x.conjugate() * c.cx, p.y.conjugate() * c.cy, false};
}

// k = k0 + k1 lambda with lambda = x^2 - 1, the eigenvalue of phi^2 on G1; k0, k1 < 2^128.
void glv_decompose(const Scalar& k, u128& k0, u128& k1);

// Signed digits of width w (each 0 or odd with |d| < 2^(w-1)), least significant first, of
// an integer below 2^128 - 2^w.
std::vector<int> wnaf_u128(u128 k, unsigned w);

}  // namespace uc::bls12_381::detail
