// The optimal Ate pairing of BLS12-381: a Miller loop over |x| = 0xd201000000010000 with the
// twist point in homogeneous projective coordinates, then the final exponentiation.
#include <span>
#include <vector>

#include "detail/check.hpp"
#include "detail/groups.hpp"

namespace uc::bls12_381 {

using namespace detail;

namespace {

// b' = 4 (u + 1) is the constant of the twist E': y^2 = x^3 + b'; multiplying by it takes
// additions only.

struct Proj {
  Fp2 x, y, z;
};

// The coordinates of P as the line values use them, formed once per pair.
struct LinePoint {
  Fp neg_3x;  // -3 xP
  Fp twice_y; // 2 yP
  Fp neg_x;   // -xP
  Fp y;       // yP
  static LinePoint of(const G1Affine& p) {
    const Fp neg_x = -p.x;
    return LinePoint{neg_x.dbl() + neg_x, p.y.dbl(), neg_x, p.y};
  }
};

// Tangent at T evaluated at P, and T <- 2T. With T = (X : Y : Z) the tangent, scaled by
// 2 Y Z^2 / Z (an Fp2 factor, removed by the final exponentiation) and multiplied by w^3
// (an Fp4 element, likewise removed), is (Y^2 - 3 b' Z^2) + (-3 X^2 xP) v + (2 Y Z yP) v w.
// Doubling (Costello, Lange, Naehrig, "Faster pairing computations on curves with high-degree
// twists", PKC 2010), every coordinate scaled by 4 to avoid halving, with e = 3 b' Z^2:
// X3 = 2 X Y (Y^2 - 3 e), Y3 = (Y^2 + 3 e)^2 - 3 (2 e)^2, Z3 = 8 Y^3 Z.
void doubling_step(Fp12& f, Proj& t, const LinePoint& p, bool first) {
  Fp2 x2 = t.x.square();
  Fp2 y2 = t.y.square();
  Fp2 z2 = t.z.square();
  Fp2 bz2 = z2.mul_by_nonresidue().dbl().dbl();  // b' Z^2 = 4 (u + 1) Z^2
  Fp2 e = bz2.dbl() + bz2;                       // 3 b' Z^2
  Fp2 e3 = e.dbl() + e;
  Fp2 yz = t.y * t.z;
  Fp2 l0 = y2 - e;
  Fp2 l1 = x2.mul_fp(p.neg_3x);
  Fp2 l4 = yz.mul_fp(p.twice_y);
  Fp2 nx = (t.x * t.y).dbl() * (y2 - e3);
  Fp2 q = e.dbl().square();
  Fp2 ny = (y2 + e3).square() - (q.dbl() + q);
  Fp2 nz = (y2 * yz).dbl().dbl().dbl();
  t = Proj{nx, ny, nz};
  f = first ? Fp12{Fp6{l0, l1, Fp2::zero()}, Fp6{Fp2::zero(), l4, Fp2::zero()}} : f.mul_by_014(l0, l1, l4);
}

// Chord through T and the affine Q evaluated at P, and T <- T + Q. With theta = Y - yQ Z and
// lambda = X - xQ Z, the chord scaled by lambda is (theta xQ - lambda yQ) + (-theta xP) v +
// (lambda yP) v w; the sum is X3 = lambda H, Y3 = theta (G - H) - Y E, Z3 = Z E with E =
// lambda^3, G = X lambda^2, H = theta^2 Z + E - 2 G.
void addition_step(Fp12& f, Proj& t, const Fp2& xq, const Fp2& yq, const LinePoint& p) {
  Fp2 theta = t.y - yq * t.z;
  Fp2 lambda = t.x - xq * t.z;
  Fp2 l0 = theta * xq - lambda * yq;
  Fp2 l1 = theta.mul_fp(p.neg_x);
  Fp2 l4 = lambda.mul_fp(p.y);
  Fp2 l2 = lambda.square();
  Fp2 e = l2 * lambda;
  Fp2 g = t.x * l2;
  Fp2 h = theta.square() * t.z + e - g.dbl();
  t = Proj{lambda * h, theta * (g - h) - t.y * e, t.z * e};
  f = f.mul_by_014(l0, l1, l4);
}

// f_{|x|} for all the pairs at once, the pairs with an identity point skipped: the loop
// squares the shared accumulator once per bit and multiplies in each pair's line.
Fp12 miller_loop_multi(std::span<const G1Affine> ps, std::span<const G2Affine> qs) {
  std::vector<std::size_t> live;
  std::vector<Proj> ts;
  std::vector<LinePoint> lps;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    if (ps[i].infinity || qs[i].infinity) continue;
    live.push_back(i);
    ts.push_back(Proj{qs[i].x, qs[i].y, Fp2::one()});
    lps.push_back(LinePoint::of(ps[i]));
  }
  Fp12 f = Fp12::one();
  if (live.empty()) return f;
  for (int b = 62; b >= 0; --b) {
    // The first step starts from f = 1, where squaring and the sparse product are the identity.
    if (b != 62) f = f.square();
    for (std::size_t k = 0; k < live.size(); ++k) doubling_step(f, ts[k], lps[k], b == 62 && k == 0);
    if ((bls_x_abs >> b) & 1) {
      for (std::size_t k = 0; k < live.size(); ++k) {
        const G2Affine& q = qs[live[k]];
        addition_step(f, ts[k], q.x, q.y, lps[k]);
      }
    }
  }
  // x < 0: f_{x} = 1 / f_{|x|} up to factors the final exponentiation removes.
  return f.conjugate();
}

Fp12 miller_loop_affine(const G1Affine& p, const G2Affine& q) {
  return miller_loop_multi(std::span<const G1Affine>(&p, 1), std::span<const G2Affine>(&q, 1));
}

// a^|x| in the cyclotomic subgroup by plain cyclotomic squarings.
Fp12 cyclotomic_pow_x_abs_plain(const Fp12& a) {
  Fp12 acc = a;
  for (int b = 62; b >= 0; --b) {
    acc = acc.cyclotomic_square();
    if ((bls_x_abs >> b) & 1) acc = acc * a;
  }
  return acc;
}

// a^|x| = a^(2^16) a^(2^48) a^(2^57) a^(2^60) a^(2^62) a^(2^63): 63 compressed squarings
// (two thirds of the work of full ones), the six powers recovered with one inversion, then
// multiplied. The plain chain covers the inputs whose compressed form cannot be inverted.
Fp12 cyclotomic_pow_x_abs(const Fp12& a) {
  static_assert(bls_x_abs == (u64{1} << 63 | u64{1} << 62 | u64{1} << 60 | u64{1} << 57 |
                              u64{1} << 48 | u64{1} << 16));
  CyclotomicCompressed powers[6];
  std::size_t k = 0;
  CyclotomicCompressed c = cyclotomic_compress(a);
  for (int i = 1; i <= 63; ++i) {
    c = compressed_square(c);
    if ((bls_x_abs >> i) & 1) powers[k++] = c;
  }
  Fp12 full[6];
  if (!cyclotomic_decompress(powers, full)) return cyclotomic_pow_x_abs_plain(a);
  Fp12 acc = full[0];
  for (std::size_t i = 1; i < 6; ++i) acc = acc * full[i];
  return acc;
}

// a^x for the negative x; a^-1 is the conjugate in the cyclotomic subgroup.
Fp12 pow_x(const Fp12& a) { return cyclotomic_pow_x_abs(a).conjugate(); }

}  // namespace

namespace detail {
Fp12 final_exponentiation_fp12(const Fp12& f) {
  precondition(!f.is_zero(), "Cannot perform final exponentiation on 0.");
  // Easy part: f^((p^6 - 1)(p^2 + 1)).
  Fp12 t = f.conjugate() * f.inverse();
  t = t.frobenius_map(2) * t;
  // Hard part: t^(3 (p^4 - p^2 + 1) / r), with 3 (p^4 - p^2 + 1)/r =
  // (x - 1)^2 (x + p)(x^2 + p^2 - 1) + 3 (Hayashida, Hayasaka, Teruya, eprint 2020/875).
  Fp12 a = pow_x(t) * t.conjugate();          // t^(x-1)
  a = pow_x(a) * a.conjugate();               // t^((x-1)^2)
  a = pow_x(a) * a.frobenius_map(1);          // ...^(x+p)
  a = pow_x(pow_x(a)) * a.frobenius_map(2) * a.conjugate();  // ...^(x^2+p^2-1)
  return a * t.cyclotomic_square() * t;
}
}  // namespace detail

Gt miller_loop(const G1& p, const G2& q) {
  return from_fp12(miller_loop_affine(to_jac(p).to_affine(), to_jac(q).to_affine()));
}

Gt multi_pairing(std::span<const G1> ps, std::span<const G2> qs) {
  detail::precondition(ps.size() == qs.size(),
                       "multi_pairing needs as many G2 points as G1 points.");
  std::vector<G1Jac> pj;
  std::vector<G2Jac> qj;
  pj.reserve(ps.size());
  qj.reserve(qs.size());
  for (const G1& p : ps) pj.push_back(to_jac(p));
  for (const G2& q : qs) qj.push_back(to_jac(q));
  // One inversion per group for all the affine forms.
  const std::vector<G1Affine> pa = batch_to_affine(std::span<const G1Jac>(pj));
  const std::vector<G2Affine> qa = batch_to_affine(std::span<const G2Jac>(qj));
  const Fp12 f = miller_loop_multi(pa, qa);
  if (f == Fp12::one()) return Gt::one();
  return from_fp12(final_exponentiation_fp12(f));
}

Gt final_exponentiation(const Gt& f) { return from_fp12(final_exponentiation_fp12(to_fp12(f))); }

Gt pair(const G1& p, const G2& q) {
  G1Affine pa = to_jac(p).to_affine();
  G2Affine qa = to_jac(q).to_affine();
  if (pa.infinity || qa.infinity) return Gt::one();
  return from_fp12(final_exponentiation_fp12(miller_loop_affine(pa, qa)));
}

}  // namespace uc::bls12_381
