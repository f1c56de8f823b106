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

}  // namespace uc::bls12_381::detail
