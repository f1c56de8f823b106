// Field arithmetic of Fp, Fr and the tower, against OpenSSL BIGNUM and algebraic laws.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>

#include <memory>
#include <vector>

#include "detail/fp12.hpp"
#include "detail/fr.hpp"
#include "bignum_util.hpp"
#include "test_util.hpp"

namespace {

using namespace uc::bls12_381::detail;
using curve_test::BnPtr;

using curve_test::bn_of;
using curve_test::limbs_of;

// Random canonical values, biased toward the edges 0, 1, m - 1 now and then.
template <class P>
Limbs<P::n> random_canonical(curve_test::TestRandom& rnd, std::size_t i) {
  // Index 0 gives zero, index 1 gives m - 1, and larger indices give random limbs, so a caller
  // picks the edge cases through i. Passing a constant such as 5 asks for random values only.
  Limbs<P::n> m = P::modulus;
  if (i == 0) return Limbs<P::n>{};
  if (i == 1) return limbs_sub_small(m, 1);
  Limbs<P::n> a{};
  for (auto& w : a) w = rnd.word();
  // The mask clears the highest set bit of m's top limb and everything above it, so the result is
  // below m without a rejection loop. For the 381-bit p the top limb has 61 bits, clz is 3 and the
  // mask is 2^60 - 1, which keeps values below 2^380. The top limb of the modulus must be
  // non-zero, because clz of zero is undefined.
  a[P::n - 1] &= (u64{1} << (63 - __builtin_clzll(m[P::n - 1]))) - 1;  // below the top bit of m
  return a;
}

// Runs the same operands through the Montgomery code and through BIGNUM on plain integers. Results
// are compared only after from_mont, so the BIGNUM side needs no knowledge of the Montgomery
// factor. The function must return void because the ASSERT macros leave it with a bare return.
template <class P>
void check_against_bignum(std::uint64_t seed) {
  using M = Mont<P>;
  curve_test::TestRandom rnd(seed);
  BnPtr m = bn_of(P::modulus);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  BnPtr r(BN_new(), BN_free);
  for (std::size_t i = 0; i < 200; ++i) {
    auto a = random_canonical<P>(rnd, i);
    // The offset keeps b past the edge indices, so a = 0 (i = 0) and a = m - 1 (i = 1) each meet a
    // random b.
    auto b = random_canonical<P>(rnd, i + 7);
    auto am = M::to_mont(a), bm = M::to_mont(b);
    BnPtr ba = bn_of(a), bb = bn_of(b);
    // This is an ASSERT because r is reused: after a failed call, the next comparison would read a
    // stale value.
    ASSERT_EQ(BN_mod_mul(r.get(), ba.get(), bb.get(), m.get(), ctx.get()), 1);
    EXPECT_EQ(M::from_mont(M::mul(am, bm)), limbs_of<P::n>(r.get()));
    ASSERT_EQ(BN_mod_add(r.get(), ba.get(), bb.get(), m.get(), ctx.get()), 1);
    EXPECT_EQ(M::from_mont(M::add(am, bm)), limbs_of<P::n>(r.get()));
    // BN_mod_sub returns a value in [0, m) even when a < b, so it matches the canonical form
    // directly. At i = 0 the expected result is m - b for a non-zero b.
    ASSERT_EQ(BN_mod_sub(r.get(), ba.get(), bb.get(), m.get(), ctx.get()), 1);
    EXPECT_EQ(M::from_mont(M::sub(am, bm)), limbs_of<P::n>(r.get()));
  }
}

TEST(FieldArithmetic, FpMatchesBignum) { check_against_bignum<FpParams>(1); }
TEST(FieldArithmetic, FrMatchesBignum) { check_against_bignum<FrParams>(2); }

TEST(FieldArithmetic, FpInverseAndSquareRootMatchBignum) {
  curve_test::TestRandom rnd(3);
  BnPtr m = bn_of(FpParams::modulus);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  BnPtr r(BN_new(), BN_free);
  int squares = 0;
  // The index passed on is at least 3, so the zero edge case is not drawn here. BN_mod_inverse has
  // no result for zero, which is why zero is checked separately after the loop.
  for (std::size_t i = 1; i < 60; ++i) {
    auto a = random_canonical<FpParams>(rnd, i + 2);
    Fp x = Fp::from_canonical(a);
    BnPtr ba = bn_of(a);
    ASSERT_NE(BN_mod_inverse(r.get(), ba.get(), m.get(), ctx.get()), nullptr);
    EXPECT_EQ(x.inverse().to_canonical(), limbs_of<6>(r.get()));
    EXPECT_EQ(x * x.inverse(), Fp::one());
    EXPECT_EQ(x.inverse_vartime(), x.inverse());
    auto s = x.sqrt();
    // BN_mod_sqrt returns null for a non-square, so the pointer serves as the squareness verdict.
    // Its root is not compared, since x and -x are both valid roots and the two sides may choose
    // differently.
    bool bn_square = BN_mod_sqrt(r.get(), ba.get(), m.get(), ctx.get()) != nullptr;
    // A non-square leaves an entry in OpenSSL's error queue, which would otherwise linger into
    // later calls.
    ERR_clear_error();
    EXPECT_EQ(s.has_value(), bn_square);
    EXPECT_EQ(x.is_square(), bn_square);
    if (s) {
      ++squares;
      EXPECT_EQ(s->square(), x);
    }
  }
  // Without this, a sqrt that found no root while BIGNUM agreed would leave the root check above
  // never executed.
  EXPECT_GT(squares, 0);
  // Zero has no inverse; both routines map it to zero by convention, and this pins that behaviour.
  EXPECT_TRUE(Fp::zero().inverse().is_zero());
  EXPECT_TRUE(Fp::zero().inverse_vartime().is_zero());
  EXPECT_EQ(Fp::one().inverse_vartime(), Fp::one());
  EXPECT_EQ((-Fp::one()).inverse_vartime(), -Fp::one());
}

// The chain behind the square roots against plain square-and-multiply, on both product paths:
// 0, 1, -1 and 2 (non-squares, p = 3 mod 8), a square, and random values.
TEST(FieldArithmetic, SquareRootChainEqualsPlainExponentiation) {
  // All three divisions are exact because p = 3 mod 4. With p = 11 the exponents would be 2, 3 and
  // 5: 9^5 = 1 mod 11 marks 9 as a square, and 9^3 = 3 is its root. They are related: x times
  // x^((p-3)/4) is x^((p+1)/4), the candidate root.
  const Limbs<6> p_minus_3_div_4 = limbs_shr(limbs_sub_small(FpParams::modulus, 3), 2);
  const Limbs<6> p_plus_1_div_4 = limbs_shr(limbs_add_small(FpParams::modulus, 1), 2);
  const Limbs<6> p_minus_1_div_2 = limbs_shr(limbs_sub_small(FpParams::modulus, 1), 1);
  curve_test::TestRandom rnd(31);
  std::vector<Fp> cases = {Fp::zero(), Fp::one(), -Fp::one(), Fp::from_u64(2), Fp::from_u64(9)};
  for (int i = 0; i < 12; ++i) cases.push_back(Fp::from_canonical(random_canonical<FpParams>(rnd, 5)));
  const bool saved = fp_use_adx;
  // The second pass uses the value found at entry and never forces true, so the ADX code is not
  // run on a processor without it. If the flag was already false, the portable path simply runs
  // twice.
  for (const bool adx : {false, saved}) {
    fp_use_adx = adx;
    int squares = 0;
    for (const Fp& x : cases) {
      EXPECT_EQ(x.pow_p_minus_3_div_4(), Fp{FpMont::pow(x.l, p_minus_3_div_4)});
      // Euler's criterion: the power is 1 for a non-zero square, -1 for a non-square and 0 for
      // zero. Zero counts as a square below because its root is zero.
      const Fp legendre{FpMont::pow(x.l, p_minus_1_div_2)};
      const bool square = legendre.is_zero() || legendre == Fp::one();
      squares += square;
      EXPECT_EQ(x.is_square(), square);
      const auto s = x.sqrt();
      ASSERT_EQ(s.has_value(), square);
      if (s) {
        EXPECT_EQ(*s, Fp{FpMont::pow(x.l, p_plus_1_div_4)});  // the same root as a^((p+1)/4)
      }
    }
    // 0, 1 and 9 already account for three squares, so passing needs at least one square among the
    // random values.
    EXPECT_GT(squares, 3);
    EXPECT_FALSE((-Fp::one()).sqrt().has_value());
    EXPECT_FALSE(Fp::from_u64(2).sqrt().has_value());
    EXPECT_EQ(Fp::zero().sqrt(), Fp::zero());
    EXPECT_EQ(Fp::from_u64(9).sqrt()->square(), Fp::from_u64(9));
  }
  // The flag is shared by the field code and the other tests, so the value found at entry is put
  // back.
  fp_use_adx = saved;
}

Fp random_fp(curve_test::TestRandom& rnd) { return Fp::from_canonical(random_canonical<FpParams>(rnd, 5)); }
// Braced initializers are evaluated left to right, so the draws keep a fixed order and a given
// random stream yields the same element.
Fp2 random_fp2(curve_test::TestRandom& rnd) { return {random_fp(rnd), random_fp(rnd)}; }
Fp6 random_fp6(curve_test::TestRandom& rnd) { return {random_fp2(rnd), random_fp2(rnd), random_fp2(rnd)}; }
Fp12 random_fp12(curve_test::TestRandom& rnd) { return {random_fp6(rnd), random_fp6(rnd)}; }

TEST(TowerArithmetic, Fp2SquareRootsAndInverse) {
  curve_test::TestRandom rnd(4);
  int non_squares = 0;
  for (int i = 0; i < 30; ++i) {
    Fp2 a = random_fp2(rnd);
    auto s = a.square().sqrt();
    ASSERT_TRUE(s.has_value());
    // The root may be a or -a, so the squares are compared rather than the roots.
    EXPECT_EQ(s->square(), a.square());
    EXPECT_EQ(a * a.inverse(), Fp2::one());
    EXPECT_EQ(a.square(), a * a);
    auto t = a.sqrt();
    if (t) {
      EXPECT_EQ(t->square(), a);
    } else {
      ++non_squares;
    }
  }
  EXPECT_GT(non_squares, 0);
  // Elements of Fp embedded in Fp2 are all squares there, including the non-squares of Fp.
  Fp2 four{Fp::from_u64(4), Fp::zero()};
  ASSERT_TRUE(four.sqrt().has_value());
  EXPECT_EQ(four.sqrt()->square(), four);
  // With u^2 = -1 the roots of -1 are u and -u, although -1 has no root in Fp.
  Fp2 minus_one = -Fp2::one();
  auto i = minus_one.sqrt();
  ASSERT_TRUE(i.has_value());
  EXPECT_EQ(i->square(), minus_one);
}

// The Fp2 root on both product paths: a + b u is a square exactly when its norm a^2 + b^2 is
// a square of Fp, and a root found must square back; 0, 1, -1, u, elements of Fp (squares in
// Fp2 whether or not they are in Fp), squares and random values.
TEST(TowerArithmetic, Fp2SquareRootsOnBothPaths) {
  curve_test::TestRandom rnd(41);
  std::vector<Fp2> cases = {Fp2::zero(), Fp2::one(), -Fp2::one(), Fp2{Fp::zero(), Fp::one()},
                            Fp2{Fp::from_u64(2), Fp::zero()}, Fp2{-Fp::one(), Fp::one()}};
  for (int i = 0; i < 6; ++i) {
    const Fp2 a = random_fp2(rnd);
    cases.push_back(a);
    cases.push_back(a.square());
  }
  const bool saved = fp_use_adx;
  for (const bool adx : {false, saved}) {
    fp_use_adx = adx;
    int non_squares = 0;
    for (const Fp2& a : cases) {
      // The norm decides squareness with Fp arithmetic alone, independently of the Fp2 root. For 2
      // + 0u the norm is 4, a square, though 2 is none in Fp; for -1 + u it is 2, a non-square.
      const bool square = (a.c0.square() + a.c1.square()).is_square();
      const auto s = a.sqrt();
      ASSERT_EQ(s.has_value(), square) << adx;
      if (s) {
        EXPECT_EQ(s->square(), a) << adx;
      } else {
        ++non_squares;
      }
    }
    // The case -1 + u guarantees this on each path, whatever the random values turn out to be.
    EXPECT_GT(non_squares, 0);
  }
  fp_use_adx = saved;
}

TEST(TowerArithmetic, Fp6AndFp12Laws) {
  curve_test::TestRandom rnd(5);
  for (int i = 0; i < 5; ++i) {
    Fp6 a = random_fp6(rnd), b = random_fp6(rnd), c = random_fp6(rnd);
    EXPECT_EQ(a * (b + c), a * b + a * c);
    EXPECT_EQ(a.square(), a * a);
    EXPECT_EQ(a * a.inverse(), Fp6::one());
    Fp12 x = random_fp12(rnd), y = random_fp12(rnd);
    EXPECT_EQ(x.square(), x * x);
    EXPECT_EQ(x * x.inverse(), Fp12::one());
    EXPECT_EQ((x * y).conjugate(), x.conjugate() * y.conjugate());
  }
}

// Compares the map with real exponentiation for the first two powers, then ties the higher ones to
// those by composition. The sixth power must be conjugation and the twelfth the identity, since
// Fp12 has degree 12 over Fp.
TEST(TowerArithmetic, FrobeniusEqualsPowerOfP) {
  curve_test::TestRandom rnd(6);
  Fp12 x = random_fp12(rnd);
  Fp12 xp = x.pow_vartime(FpParams::modulus);
  EXPECT_EQ(x.frobenius_map(1), xp);
  EXPECT_EQ(x.frobenius_map(2), xp.pow_vartime(FpParams::modulus));
  EXPECT_EQ(x.frobenius_map(3), x.frobenius_map(2).frobenius_map(1));
  EXPECT_EQ(x.frobenius_map(6), x.conjugate());
  EXPECT_EQ(x.frobenius_map(12), x);
}

TEST(TowerArithmetic, SparseLineProductEqualsFullProduct) {
  curve_test::TestRandom rnd(7);
  Fp12 x = random_fp12(rnd);
  Fp2 o0 = random_fp2(rnd), o1 = random_fp2(rnd), o4 = random_fp2(rnd);
  // Counting the six Fp2 coefficients as c0.c0 to c0.c2 and then c1.c0 to c1.c2, the non-zero ones
  // sit at positions 0, 1 and 4, which is the layout mul_by_014 takes for granted.
  Fp12 line{Fp6{o0, o1, Fp2::zero()}, Fp6{Fp2::zero(), o4, Fp2::zero()}};
  EXPECT_EQ(x.mul_by_014(o0, o1, o4), x * line);
}

TEST(TowerArithmetic, CyclotomicSquareEqualsSquareInTheSubgroup) {
  curve_test::TestRandom rnd(8);
  Fp12 x = random_fp12(rnd);
  // The easy part of the final exponentiation lands in the cyclotomic subgroup.
  Fp12 t = x.conjugate() * x.inverse();
  // The previous step gave x^(p^6 - 1); this one raises it to p^2 + 1. Both are needed, since the
  // cyclotomic squaring formula holds only inside the subgroup and would differ from square() for
  // a general element.
  t = t.frobenius_map(2) * t;
  EXPECT_EQ(t.cyclotomic_square(), t.square());
  EXPECT_EQ(t.cyclotomic_square().cyclotomic_square(), t.square().square());
}

}  // namespace

namespace {

#if defined(UC_BLS12_381_X86_ASM)
TEST(FieldArithmetic, AssemblyPathsEqualThePortableCode) {
  curve_test::TestRandom rnd(9);
  for (std::size_t i = 0; i < 300; ++i) {
    auto a = random_canonical<FpParams>(rnd, i);
    auto b = random_canonical<FpParams>(rnd, i + 3);
    if (i == 2) b = a;
    EXPECT_EQ(fp_add_x86(a, b), FpMont::add(a, b));
    EXPECT_EQ(fp_sub_x86(a, b), FpMont::sub(a, b));
    EXPECT_EQ(fp_sub_x86(b, a), FpMont::sub(b, a));
    if (fp_use_adx) {
      EXPECT_EQ(fp_mul_adx(a, b), FpMont::mul(a, b));
      EXPECT_EQ(fp_sqr_adx(a), FpMont::mul(a, a));
      EXPECT_EQ(Fp{a}.square(), Fp{FpMont::mul(a, a)});
      Wide w;
      fp_mul_wide_adx(w, a, b);
      EXPECT_EQ(fp_redc_adx(w), FpMont::mul(a, b));
      fp_sqr_wide_adx(w, a);
      EXPECT_EQ(w, wide_mul_portable(a, a));
      auto x = random_canonical<FrParams>(rnd, i), y = random_canonical<FrParams>(rnd, i + 5);
      EXPECT_EQ(fr_mul_adx(x, y), FrMont::mul(x, y));
      // The Fp2 product by two reduced sums of products against the lazy Karatsuba form.
      const Fp2 u{Fp{a}, Fp{b}}, v{Fp{random_canonical<FpParams>(rnd, i + 1)}, Fp{random_canonical<FpParams>(rnd, i + 2)}};
      fp_use_adx = false;
      const Fp2 portable = u * v, portable_swapped = v * u;
      fp_use_adx = true;
      EXPECT_EQ(u * v, portable);
      EXPECT_EQ(v * u, portable_swapped);
    }
  }
  // The wide squaring is also used on sums below 2^384 (not reduced), and the Fr reduction
  // takes its quotient by shifts: words with every bit set and low words of zero.
  if (fp_use_adx) {
    const u64 ones = ~u64{0};
    for (const Limbs<6>& a : {Limbs<6>{ones, ones, ones, ones, ones, ones}, Limbs<6>{0, 0, 0, 0, 0, ones},
                              Limbs<6>{ones, 0, ones, 0, ones, 0}}) {
      Wide w;
      fp_sqr_wide_adx(w, a);
      EXPECT_EQ(w, wide_mul_portable(a, a));
    }
    const Limbs<4> r1 = limbs_sub_small(FrParams::modulus, 1);
    for (const Limbs<4>& x : {Limbs<4>{0, 0, 0, 1}, Limbs<4>{1, 0, 0, 0}, r1, Limbs<4>{0, ones, ones, 0}}) {
      for (const Limbs<4>& y : {r1, Limbs<4>{0, 0, 1, 0}, FrMont::r1, FrMont::r2}) {
        EXPECT_EQ(fr_mul_adx(x, y), FrMont::mul(x, y));
      }
    }
  }
}

// The chain kernels without the final subtraction take and give values below 2p: against the
// portable product of the reduced inputs, with 0, p - 1, p, 2p - 1 and random values in both
// halves of [0, 2p).
TEST(FieldArithmetic, UnreducedChainKernelsStayBelowTwiceTheModulus) {
  if (!fp_use_adx) GTEST_SKIP() << "no BMI2/ADX";
  const Limbs<6>& p = FpParams::modulus;
  const Limbs<6> two_p = limbs_add(p, p);
  curve_test::TestRandom rnd(12);
  std::vector<Limbs<6>> cases = {Limbs<6>{}, limbs_sub_small(p, 1), p, limbs_sub_small(two_p, 1),
                                 limbs_add_small(p, 1)};
  for (std::size_t i = 0; i < 12; ++i) {
    const Limbs<6> r = random_canonical<FpParams>(rnd, i);
    cases.push_back(i % 2 ? limbs_add(r, p) : r);
  }
  for (const Limbs<6>& a : cases) {
    const Limbs<6> ar = FpMont::reduce_once(a);
    const Limbs<6> s = fp_sqr_lazy_adx(a);
    EXPECT_FALSE(limbs_geq(s, two_p));
    EXPECT_EQ(FpMont::reduce_once(s), FpMont::mul(ar, ar));
    for (const Limbs<6>& b : cases) {
      const Limbs<6> m = fp_mul_lazy_adx(a, b);
      EXPECT_FALSE(limbs_geq(m, two_p));
      EXPECT_EQ(FpMont::reduce_once(m), FpMont::mul(ar, FpMont::reduce_once(b)));
    }
  }
}
#endif

// The whole stack on the portable multiplication gives the same pairing value.
TEST(FieldArithmetic, PortableMultiplicationGivesTheSamePairing) {
  const bool saved = fp_use_adx;
  fp_use_adx = false;
  auto t = uc::bls12_381::pair(uc::bls12_381::G1::generator(), uc::bls12_381::G2::generator());
  // The flag is restored before the comparison, so a mismatch cannot leave later tests on the
  // portable path.
  fp_use_adx = saved;
  // Comparing with a stored vector, not with a second run, keeps the test meaningful on machines
  // where only the portable path exists.
  EXPECT_EQ(curve_test::to_hex(t.to_bytes()), curve_test::vectors()["pairings"][0]["gt"]);
}

}  // namespace

namespace {

// The lazily reduced Fp2 product against three reduced Fp products, edge values included.
TEST(TowerArithmetic, LazyFp2ProductEqualsReducedProducts) {
  curve_test::TestRandom rnd(10);
  const Fp top = -Fp::one();
  std::vector<Fp2> xs = {Fp2::zero(), Fp2::one(), Fp2{top, top}, Fp2{top, Fp::zero()},
                         Fp2{Fp::zero(), top}};
  for (int i = 0; i < 40; ++i) xs.push_back(random_fp2(rnd));
  for (const Fp2& a : xs) {
    // Each of the 45 values on the left meets every third one on the right, giving 15 partners and
    // 675 products. The element with both coefficients at -1 has index 2, so it appears only on
    // the left.
    for (std::size_t j = 0; j < xs.size(); j += 3) {
      const Fp2& b = xs[j];
      Fp2 expected{a.c0 * b.c0 - a.c1 * b.c1, a.c0 * b.c1 + a.c1 * b.c0};
      EXPECT_EQ(a * b, expected);
    }
  }
}

}  // namespace

namespace {

// Plain references for the lazily reduced tower: every product reduced on its own, schoolbook
// over each extension. The fast formulas must give the same limbs on both multiplication paths.
Fp2 ref_mul(const Fp2& a, const Fp2& b) { return {a.c0 * b.c0 - a.c1 * b.c1, a.c0 * b.c1 + a.c1 * b.c0}; }
// Multiplication by 1 + u: (a0 + a1 u)(1 + u) = (a0 - a1) + (a0 + a1) u, because u^2 = -1.
Fp2 ref_xi(const Fp2& a) { return {a.c0 - a.c1, a.c0 + a.c1}; }
Fp6 ref_mul(const Fp6& a, const Fp6& b) {
  const Fp2 x[3] = {a.c0, a.c1, a.c2}, y[3] = {b.c0, b.c1, b.c2};
  // Holds the coefficients of v^0 to v^4 of the unreduced product. They must start at zero because
  // the loop accumulates into them.
  Fp2 r[5] = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i + j] = r[i + j] + ref_mul(x[i], y[j]);
  }
  // Since v^3 = 1 + u, the v^3 term folds into the constant and the v^4 term into the v
  // coefficient, each multiplied by 1 + u.
  return {r[0] + ref_xi(r[3]), r[1] + ref_xi(r[4]), r[2]};
}
// Multiplying by v shifts the coefficients up by one place; the old c2 becomes a v^3 term and
// wraps round to the front times 1 + u.
Fp6 ref_mul_by_v(const Fp6& a) { return {ref_xi(a.c2), a.c0, a.c1}; }
Fp12 ref_mul(const Fp12& a, const Fp12& b) {
  // Fp12 is built with w^2 = v, so the product of the two upper halves returns to the lower half
  // multiplied by v.
  return {ref_mul(a.c0, b.c0) + ref_mul_by_v(ref_mul(a.c1, b.c1)), ref_mul(a.c0, b.c1) + ref_mul(a.c1, b.c0)};
}

// Values with every coefficient at the largest (p - 1), at 0 or 1, mixed with random ones:
// the largest magnitudes the unreduced sums can reach.
std::vector<Fp6> edge_fp6(curve_test::TestRandom& rnd) {
  const Fp top = -Fp::one();
  const Fp2 t2{top, top};
  std::vector<Fp6> xs = {Fp6::zero(), Fp6::one(), Fp6{t2, t2, t2}, Fp6{t2, Fp2::zero(), t2},
                         Fp6{Fp2{top, Fp::zero()}, Fp2{Fp::zero(), top}, Fp2{top, Fp::one()}}};
  for (int i = 0; i < 12; ++i) xs.push_back(random_fp6(rnd));
  xs.push_back(Fp6{t2, random_fp2(rnd), t2});
  return xs;
}

// Runs each test body under a chosen multiplication path. The parameter false forces the portable
// code, while true keeps whatever was detected and never switches ADX on. Restoring in TearDown
// also covers bodies that stop early on a fatal assertion.
class LazyTower : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    saved_ = fp_use_adx;
    if (!GetParam()) fp_use_adx = false;
  }
  void TearDown() override { fp_use_adx = saved_; }
  bool saved_ = false;
};

TEST_P(LazyTower, ProductsEqualTheSchoolbookReference) {
  curve_test::TestRandom rnd(11);
  const std::vector<Fp6> xs = edge_fp6(rnd);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    // The list has 18 elements, so all 324 ordered pairs are tried and each edge value appears on
    // both sides.
    for (std::size_t j = 0; j < xs.size(); ++j) {
      const Fp6& a = xs[i];
      const Fp6& b = xs[j];
      EXPECT_EQ(a * b, ref_mul(a, b)) << i << " " << j;
      EXPECT_EQ(a.c0 * b.c1, ref_mul(a.c0, b.c1));
      EXPECT_EQ(a.mul_by_01(b.c0, b.c1), ref_mul(a, Fp6{b.c0, b.c1, Fp2::zero()})) << i << " " << j;
      EXPECT_EQ(a.mul_by_1(b.c1), ref_mul(a, Fp6{Fp2::zero(), b.c1, Fp2::zero()}));
    }
    EXPECT_EQ(xs[i].square(), ref_mul(xs[i], xs[i])) << i;
  }
  // Neighbours form the Fp12 operands; the bound keeps i + 1 valid and the modulus wraps the last
  // index. At i = 16, x uses elements 16 and 17, and y uses 17 and 3.
  for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
    const Fp12 x{xs[i], xs[i + 1]}, y{xs[i + 1], xs[(i + 5) % xs.size()]};
    EXPECT_EQ(x * y, ref_mul(x, y)) << i;
    EXPECT_EQ(x.square(), ref_mul(x, x)) << i;
    // Taking the line coefficients from y carries the edge values into the sparse product as well.
    const Fp2 o0 = y.c0.c0, o1 = y.c0.c1, o4 = y.c1.c1;
    const Fp12 line{Fp6{o0, o1, Fp2::zero()}, Fp6{Fp2::zero(), o4, Fp2::zero()}};
    EXPECT_EQ(x.mul_by_014(o0, o1, o4), ref_mul(x, line)) << i;
  }
}

TEST_P(LazyTower, CyclotomicSquareEqualsTheReference) {
  curve_test::TestRandom rnd(12);
  for (int i = 0; i < 4; ++i) {
    Fp12 x = random_fp12(rnd);
    Fp12 t = x.conjugate() * x.inverse();
    t = t.frobenius_map(2) * t;
    EXPECT_EQ(t.cyclotomic_square(), ref_mul(t, t));
  }
}

// On a processor without ADX both instances run the portable code, so a pass of "Detected" there
// says nothing about the assembly.
INSTANTIATE_TEST_SUITE_P(BothPaths, LazyTower, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Detected" : "Portable"; });

}  // namespace

namespace {

// Compressed squarings followed by the decompression give the repeated cyclotomic squares; the
// identity (all four carried coefficients zero) is refused so that callers fall back.
TEST(TowerArithmetic, CompressedCyclotomicSquaringsDecompressToTheSquares) {
  curve_test::TestRandom rnd(13);
  std::vector<CyclotomicCompressed> in;
  std::vector<Fp12> expected;
  for (int i = 0; i < 3; ++i) {
    Fp12 x = random_fp12(rnd);
    Fp12 t = x.conjugate() * x.inverse();
    t = t.frobenius_map(2) * t;
    CyclotomicCompressed c = cyclotomic_compress(t);
    // The three inputs get 5, 12 and 19 squarings. Both forms advance in step, so t holds the full
    // element that c must decompress to, and the batch mixes unrelated elements.
    for (int k = 0; k < 5 + 7 * i; ++k) {
      c = compressed_square(c);
      t = t.cyclotomic_square();
    }
    in.push_back(c);
    expected.push_back(t);
  }
  // The output is sized to match the input beforehand, one slot for each compressed element.
  std::vector<Fp12> out(in.size());
  ASSERT_TRUE(cyclotomic_decompress(in, out));
  EXPECT_EQ(out, expected);
  std::vector<CyclotomicCompressed> one = {cyclotomic_compress(Fp12::one())};
  std::vector<Fp12> one_out(1);
  EXPECT_FALSE(cyclotomic_decompress(one, one_out));
}

}  // namespace
