// Conversions between the public point and target types and the internal field types, and
// the curve constants.
#pragma once

#include "detail/curve.hpp"
#include "detail/fp12.hpp"
#include "uc/bls12_381/bls12_381.hpp"

namespace uc::bls12_381::detail {

constexpr int hex_digit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10;
}

// A 96-hex-digit big-endian integer as six little-endian limbs.
constexpr Limbs<6> limbs_from_hex(const char (&h)[97]) {
  Limbs<6> out{};
  for (std::size_t i = 0; i < 96; ++i) {
    std::size_t bit = 4 * (95 - i);
    out[bit / 64] |= static_cast<u64>(hex_digit(h[i])) << (bit % 64);
  }
  return out;
}

using G1Jac = Jac<Fp>;
using G2Jac = Jac<Fp2>;
using G1Affine = Affine<Fp>;
using G2Affine = Affine<Fp2>;

// y^2 = x^3 + 4 and y^2 = x^3 + 4 (u + 1).
inline constexpr Fp g1_b = Fp::from_u64(4);
inline constexpr Fp2 g2_b = Fp2{Fp::from_u64(4), Fp::from_u64(4)};

// |x| for the curve parameter x = -0xd201000000010000.
inline constexpr u64 bls_x_abs = 0xd201000000010000;

inline Fp2 fp2_of(const std::array<std::array<u64, 6>, 2>& a) { return Fp2{Fp{a[0]}, Fp{a[1]}}; }
inline std::array<std::array<u64, 6>, 2> arr_of(const Fp2& a) { return {a.c0.l, a.c1.l}; }

// The representation of the public types, private to everything but the implementation (and
// the tests of the implementation, which reach it through here).
struct Access {
  static Limbs<4>& limbs(Scalar& s) { return s.limbs; }
  static const Limbs<4>& limbs(const Scalar& s) { return s.limbs; }
  static Scalar scalar_of_limbs(const Limbs<4>& mont) {
    Scalar s;
    s.limbs = mont;
    return s;
  }

  static G1Jac to_jac(const G1& p) { return G1Jac{Fp{p.x}, Fp{p.y}, Fp{p.z}}; }
  static G1 from_jac(const G1Jac& j) {
    G1 p;
    p.x = j.x.l;
    p.y = j.y.l;
    p.z = j.z.l;
    return p;
  }
  static G2Jac to_jac(const G2& p) { return G2Jac{fp2_of(p.x), fp2_of(p.y), fp2_of(p.z)}; }
  static G2 from_jac(const G2Jac& j) {
    G2 p;
    p.x = arr_of(j.x);
    p.y = arr_of(j.y);
    p.z = arr_of(j.z);
    return p;
  }

  static const auto& coefficients(const Gt& t) { return t.c; }

  static Fp12 to_fp12(const Gt& t) {
    Fp12 f;
    Fp6* parts[2] = {&f.c0, &f.c1};
    for (int i = 0; i < 2; ++i) {
      Fp2* q[3] = {&parts[i]->c0, &parts[i]->c1, &parts[i]->c2};
      for (int j = 0; j < 3; ++j) *q[j] = fp2_of(t.c[i][j]);
    }
    return f;
  }
  static Gt from_fp12(const Fp12& f) {
    Gt t;
    const Fp6* parts[2] = {&f.c0, &f.c1};
    for (int i = 0; i < 2; ++i) {
      const Fp2* q[3] = {&parts[i]->c0, &parts[i]->c1, &parts[i]->c2};
      for (int j = 0; j < 3; ++j) t.c[i][j] = arr_of(*q[j]);
    }
    return t;
  }
};

inline G1Jac to_jac(const G1& p) { return Access::to_jac(p); }
inline G1 from_jac(const G1Jac& j) { return Access::from_jac(j); }
inline G2Jac to_jac(const G2& p) { return Access::to_jac(p); }
inline G2 from_jac(const G2Jac& j) { return Access::from_jac(j); }
inline Fp12 to_fp12(const Gt& t) { return Access::to_fp12(t); }
inline Gt from_fp12(const Fp12& f) { return Access::from_fp12(f); }

// Subgroup checks and scalar multiplications by plain double-and-add, kept as the reference
// that the fast paths are tested against.
bool g1_in_subgroup_reference(const G1Jac& p);
bool g2_in_subgroup_reference(const G2Jac& p);
G1Jac g1_mul_reference(const G1Jac& p, const Scalar& k);
G2Jac g2_mul_reference(const G2Jac& p, const Scalar& k);

// f^(3 (p^12 - 1) / r), the value of the widely used libraries. Precondition: f != 0.
Fp12 final_exponentiation_fp12(const Fp12& f);

}  // namespace uc::bls12_381::detail
