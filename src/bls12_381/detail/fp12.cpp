// Frobenius maps and cyclotomic squaring of Fp12.
#include "detail/fp12.hpp"

#include <array>

namespace uc::bls12_381::detail {

namespace {

// gamma[k][i] = xi^(i (p^k - 1) / 6): (a w^i)^(p^k) = a^(p^k) w^i gamma[k][i], since w^6 = xi.
struct FrobeniusConstants {
  std::array<std::array<Fp2, 6>, 12> gamma;
  FrobeniusConstants() {
    constexpr Limbs<6> p_minus_1_div_6 = limbs_div_small(limbs_sub_small(FpParams::modulus, 1), 6);
    Fp2 xi{Fp::one(), Fp::one()};
    Fp2 g1 = xi.pow_vartime(p_minus_1_div_6);
    for (unsigned i = 0; i < 6; ++i) gamma[0][i] = Fp2::one();
    Fp2 acc = Fp2::one();
    for (unsigned i = 0; i < 6; ++i) {
      gamma[1][i] = acc;
      acc = acc * g1;
    }
    // (p^k - 1)/6 = p (p^(k-1) - 1)/6 + (p - 1)/6.
    for (unsigned k = 2; k < 12; ++k) {
      for (unsigned i = 0; i < 6; ++i) gamma[k][i] = gamma[k - 1][i].conjugate() * gamma[1][i];
    }
  }
};

const FrobeniusConstants& frobenius_constants() {
  static const FrobeniusConstants c;
  return c;
}

// (a + b s)^2 in Fp4 = Fp2[s]/(s^2 - xi): a^2 + xi b^2 + ((a + b)^2 - a^2 - b^2) s, the
// three squares unreduced and four reductions. With squares in [0, 2 p^2) per coefficient,
// r0 stays within (-2, 6) p^2 and r1 within (-4, 2) p^2.
inline void fp4_square(Fp2& r0, Fp2& r1, const Fp2& a, const Fp2& b) {
  Fp2W t0, t1, w;
  square_wide(t0, a);
  square_wide(t1, b);
  add_mul_by_nonresidue(w, t0, t1);
  reduce(r0, w);
  square_wide(w, a + b);
  sub(w, w, t0);
  sub(w, w, t1);
  reduce(r1, w);
}

}  // namespace

Fp12 Fp12::frobenius_map(unsigned k) const {
  k %= 12;
  if (k == 0) return *this;
  const auto& g = frobenius_constants().gamma[k];
  Fp12 r;
  r.c0.c0 = c0.c0.frobenius_map(k) * g[0];
  r.c1.c0 = c1.c0.frobenius_map(k) * g[1];
  r.c0.c1 = c0.c1.frobenius_map(k) * g[2];
  r.c1.c1 = c1.c1.frobenius_map(k) * g[3];
  r.c0.c2 = c0.c2.frobenius_map(k) * g[4];
  r.c1.c2 = c1.c2.frobenius_map(k) * g[5];
  return r;
}

Fp12 Fp12::cyclotomic_square() const {
  Fp2 z0 = c0.c0, z4 = c0.c1, z3 = c0.c2;
  Fp2 z2 = c1.c0, z1 = c1.c1, z5 = c1.c2;
  Fp2 t0, t1, t2, t3;
  fp4_square(t0, t1, z0, z1);
  // 3 t0 - 2 z0 and 3 t1 + 2 z1
  z0 = t0 - z0;
  z0 = z0.dbl() + t0;
  z1 = t1 + z1;
  z1 = z1.dbl() + t1;
  fp4_square(t0, t1, z2, z3);
  fp4_square(t2, t3, z4, z5);
  z4 = t0 - z4;
  z4 = z4.dbl() + t0;
  z5 = t1 + z5;
  z5 = z5.dbl() + t1;
  t0 = t3.mul_by_nonresidue();
  z2 = t0 + z2;
  z2 = z2.dbl() + t0;
  z3 = t2 - z3;
  z3 = z3.dbl() + t2;
  return Fp12{Fp6{z0, z4, z3}, Fp6{z2, z1, z5}};
}

CyclotomicCompressed cyclotomic_compress(const Fp12& a) { return {a.c1.c0, a.c0.c2, a.c0.c1, a.c1.c2}; }

// The same formulas as the Granger-Scott squaring for these four coefficients.
CyclotomicCompressed compressed_square(const CyclotomicCompressed& g) {
  Fp2 t0, t1, t2, t3;
  fp4_square(t0, t1, g.z2, g.z3);
  fp4_square(t2, t3, g.z4, g.z5);
  CyclotomicCompressed r;
  r.z4 = t0 - g.z4;
  r.z4 = r.z4.dbl() + t0;
  r.z5 = t1 + g.z5;
  r.z5 = r.z5.dbl() + t1;
  t0 = t3.mul_by_nonresidue();
  r.z2 = t0 + g.z2;
  r.z2 = r.z2.dbl() + t0;
  r.z3 = t2 - g.z3;
  r.z3 = r.z3.dbl() + t2;
  return r;
}

// Write a = A + B w with A = a0 + a2 v + a4 v^2, B = a1 + a3 v + a5 v^2. Elements of the
// cyclotomic subgroup satisfy a^(p^6 + 1) = (A + B w)(A - B w) = A^2 - v B^2 = 1; its
// coefficients of v and v^2 are linear in the missing a0, a3:
//   2 a4 a0 - 2 a1 a3 = xi a5^2 - a2^2 =: r1,   2 a2 a0 - 2 xi a5 a3 = a1^2 - xi a4^2 =: r2,
// so with d = 2 (a1 a2 - xi a4 a5): a0 = (a1 r2 - xi a5 r1)/d and a3 = (a4 r2 - a2 r1)/d.
bool cyclotomic_decompress(std::span<const CyclotomicCompressed> in, std::span<Fp12> out) {
  const std::size_t n = in.size();
  constexpr std::size_t max_n = 8;
  if (n > max_n || out.size() != n) return false;
  Fp2 num0[max_n], num3[max_n], den[max_n], prefix[max_n];
  Fp2 acc = Fp2::one();
  for (std::size_t i = 0; i < n; ++i) {
    const Fp2 &a1 = in[i].z2, &a4 = in[i].z3, &a2 = in[i].z4, &a5 = in[i].z5;
    const Fp2 r1 = a5.square().mul_by_nonresidue() - a2.square();
    const Fp2 r2 = a1.square() - a4.square().mul_by_nonresidue();
    num0[i] = a1 * r2 - (a5 * r1).mul_by_nonresidue();
    num3[i] = a4 * r2 - a2 * r1;
    den[i] = (a1 * a2 - (a4 * a5).mul_by_nonresidue()).dbl();
    if (den[i].is_zero()) return false;
    prefix[i] = acc;
    acc = acc * den[i];
  }
  // Montgomery's trick: one inversion for all denominators.
  Fp2 inv = acc.inverse_vartime();
  for (std::size_t i = n; i-- > 0;) {
    const Fp2 di = inv * prefix[i];
    inv = inv * den[i];
    out[i] = Fp12{Fp6{num0[i] * di, in[i].z4, in[i].z3}, Fp6{in[i].z2, num3[i] * di, in[i].z5}};
  }
  return true;
}

}  // namespace uc::bls12_381::detail
