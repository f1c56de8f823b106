// Inversion by divsteps, square roots and exponentiation in Fp and Fr against OpenSSL BIGNUM,
// Fermat's little theorem and the bit-by-bit power, on edge values and random values, on both
// multiplication paths.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>

#include <memory>
#include <vector>

#include "detail/fp.hpp"
#include "detail/fr.hpp"
#include "detail/groups.hpp"
#include "detail/safegcd.hpp"
#include "bignum_util.hpp"
#include "test_util.hpp"

namespace {

using namespace uc::bls12_381::detail;
using uc::bls12_381::Scalar;
using curve_test::BnPtr;
using CtxPtr = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

using curve_test::bn_of;
using curve_test::limbs_of;

// k must stay below 64 * N, because k / 64 indexes the limb array directly. For k = 65 this sets
// bit 1 of limb 1.
template <std::size_t N>
Limbs<N> pow2(unsigned k) {
  Limbs<N> a{};
  a[k / 64] = u64{1} << (k % 64);
  return a;
}

// The borrow runs from the lowest limb up and the last one is dropped, so the result is exact only
// for a >= b; otherwise it wraps modulo 2^(64 N).
template <std::size_t N>
Limbs<N> sub(Limbs<N> a, const Limbs<N>& b) {
  u64 borrow = 0;
  for (std::size_t i = 0; i < N; ++i) a[i] = sbb(a[i], b[i], borrow);
  return a;
}

// Values below m that stress the divsteps: tiny ones (many leading zero bits), powers of two
// and their neighbours at limb and radix-2^62 boundaries, values next to m and m/2, values with
// long runs of ones, and random values of every length.
template <class P>
std::vector<Limbs<P::n>> edge_and_random_values(std::uint64_t seed) {
  constexpr std::size_t n = P::n;
  const Limbs<n> m = P::modulus;
  const unsigned bits = SafeGcd<P>::bits;
  std::vector<Limbs<n>> out;
  Limbs<n> one{};
  one[0] = 1;
  out.push_back(Limbs<n>{});
  for (u64 s : {u64{1}, u64{2}, u64{3}, u64{5}, ~u64{0}}) out.push_back(Limbs<n>{s});
  out.push_back(limbs_sub_small(m, 1));
  out.push_back(limbs_sub_small(m, 2));
  // m is odd, so the shift gives (m - 1) / 2 and the next line (m + 1) / 2, which is the inverse
  // of 2.
  out.push_back(limbs_shr(m, 1));
  out.push_back(limbs_add_small(limbs_shr(m, 1), 1));
  for (unsigned k : {1u, 31u, 61u, 62u, 63u, 64u, 65u, 123u, 124u, 125u, 127u, 128u, 186u, 191u, 192u, 248u,
                     250u, 254u, 255u, 310u, 320u, 372u, 379u, 380u}) {
    // One list serves both moduli. Skipping k >= bits keeps 2^k below m, so sub(m, 2^k) cannot
    // wrap; for the 255-bit modulus, 254 is the last k used.
    if (k >= bits) continue;
    out.push_back(pow2<n>(k));
    out.push_back(sub(pow2<n>(k), one));
    out.push_back(limbs_add_small(pow2<n>(k), 1));
    out.push_back(sub(m, pow2<n>(k)));
  }
  curve_test::TestRandom rnd(seed);
  // The lengths run 1, 24, 47 and so on, up to 369 for the 381-bit modulus and 254 for the 255-bit
  // one.
  for (unsigned len = 1; len <= bits; len += 23) {
    for (int rep = 0; rep < 3; ++rep) {
      Limbs<n> a{};
      for (auto& w : a) w = rnd.word();
      // Clearing every bit from len upwards leaves a < 2^len; the bits below stay random, so the
      // value may be shorter still.
      for (unsigned b = len; b < 64 * n; ++b) a[b / 64] &= ~(u64{1} << (b % 64));
      // A single subtraction is enough to reduce, since a < 2^bits < 2m.
      if (limbs_geq(a, m)) a = sub(a, m);
      out.push_back(a);
    }
  }
  for (int rep = 0; rep < 100; ++rep) {
    Limbs<n> a{};
    for (auto& w : a) w = rnd.word();
    // The mask leaves bits - 1 bits in total, so a < 2^(bits - 1) < m and no reduction is needed.
    // The top limb keeps 60 bits for Fp and 62 for Fr.
    a[n - 1] &= (u64{1} << (bits - 1 - 64 * (n - 1))) - 1;
    out.push_back(a);
  }
  return out;
}

// Both multiplication paths where the assembly exists.
std::vector<bool> adx_settings() {
  // The flag is read as it stands at the call, so this must run before an AdxSetting changes it.
  // The range-for loops below call it once, ahead of their first iteration.
  std::vector<bool> s{false};
  if (fp_use_adx) s.push_back(true);
  return s;
}

// Switches the global multiplication path for one scope. The member initializer saves the old
// value before the constructor body overwrites it, and the destructor puts it back even when a
// failed ASSERT returns early, so later tests see the original setting.
struct AdxSetting {
  bool saved = fp_use_adx;
  explicit AdxSetting(bool on) { fp_use_adx = on; }
  ~AdxSetting() { fp_use_adx = saved; }
};

// The divsteps alone: c a^-1 mod m for plain integers, c = 1 and c = R^2.
template <class P>
void check_divsteps_against_bignum(std::uint64_t seed) {
  constexpr std::size_t n = P::n;
  using G = SafeGcd<P>;
  BnPtr m = bn_of(P::modulus), r(BN_new(), BN_free), t(BN_new(), BN_free);
  CtxPtr ctx(BN_CTX_new(), BN_CTX_free);
  Limbs<n> one{};
  one[0] = 1;
  // With c = R^2 a Montgomery representative aR is inverted straight into Montgomery form: (aR)^-1
  // R^2 = a^-1 R.
  const Limbs<n> r2 = Mont<P>::r2;
  BnPtr br2 = bn_of(r2);
  for (const auto& a : edge_and_random_values<P>(seed)) {
    SCOPED_TRACE(testing::Message() << "a[0] = " << a[0] << ", a[n-1] = " << a[n - 1]);
    const Limbs<n> ct = G::inverse_ct(a, one), var = G::inverse_vartime(a, one);
    const Limbs<n> ct2 = G::inverse_ct(a, r2), var2 = G::inverse_vartime(a, r2);
    // Zero has no inverse and BN_mod_inverse would fail on it, so the expected zero results are
    // checked here and the BIGNUM part is skipped.
    if (limbs_is_zero(a)) {
      EXPECT_TRUE(limbs_is_zero(ct) && limbs_is_zero(var) && limbs_is_zero(ct2) && limbs_is_zero(var2));
      continue;
    }
    BnPtr ba = bn_of(a);
    ASSERT_NE(BN_mod_inverse(r.get(), ba.get(), m.get(), ctx.get()), nullptr);
    EXPECT_EQ(ct, limbs_of<n>(r.get()));
    EXPECT_EQ(var, limbs_of<n>(r.get()));
    // r still holds a^-1 from the step above, so multiplying by R^2 gives the reference for the
    // second pair of results.
    ASSERT_EQ(BN_mod_mul(t.get(), r.get(), br2.get(), m.get(), ctx.get()), 1);
    EXPECT_EQ(ct2, limbs_of<n>(t.get()));
    EXPECT_EQ(var2, limbs_of<n>(t.get()));
  }
}

TEST(Divsteps, FpInverseMatchesBignum) { check_divsteps_against_bignum<FpParams>(21); }
TEST(Divsteps, FrInverseMatchesBignum) { check_divsteps_against_bignum<FrParams>(22); }

// For d = 381 the bound is 18726 / 17, rounded down to 1101; for d = 255 it is 12552 / 17, rounded
// down to 738.
TEST(Divsteps, BatchCountsCoverTheBound) {
  // floor((49 d + 57) / 17) divsteps for d-bit moduli, in batches of 62.
  EXPECT_EQ(SafeGcd<FpParams>::max_divsteps, 1101);
  // Only whole batches are run, so the total may exceed the bound but must not fall short: 1101
  // steps need at least 18 batches (1116 steps), 738 at least 12 (744).
  EXPECT_GE(62 * SafeGcd<FpParams>::batches, 1101);
  EXPECT_EQ(SafeGcd<FrParams>::max_divsteps, 738);
  EXPECT_GE(62 * SafeGcd<FrParams>::batches, 738);
}

// The variable-time steps compute the same matrix as the branch-free ones.
TEST(Divsteps, VariableTimeStepsEqualConstantTimeSteps) {
  curve_test::TestRandom rnd(23);
  for (int i = 0; i < 2000; ++i) {
    // Divsteps are defined for odd f only, so the low bit is forced; g may be even or odd.
    const u64 f = rnd.word() | 1;
    u64 g = rnd.word();
    // Small g has long runs of leading zeros, and the shift below gives at least 40 trailing ones.
    // When i is a multiple of 77 both apply, leaving a single byte at bit 40.
    if (i % 7 == 0) g &= 0xff;
    if (i % 11 == 0) g <<= 40;
    // The remainder is 0 to 40, so delta covers -20 to 20 and both signs are tried.
    const i64 delta = static_cast<i64>(rnd.word() % 41) - 20;
    DivstepMatrix a{}, b{};
    EXPECT_EQ(divsteps62_ct(delta, f, g, a), divsteps62_var(delta, f, g, b));
    EXPECT_EQ(a.u, b.u);
    EXPECT_EQ(a.v, b.v);
    EXPECT_EQ(a.q, b.q);
    EXPECT_EQ(a.r, b.r);
  }
}

TEST(FpInverse, ConstantTimeVariableTimeAndFermatAgree) {
  BnPtr m = bn_of(FpParams::modulus), r(BN_new(), BN_free);
  CtxPtr ctx(BN_CTX_new(), BN_CTX_free);
  for (bool adx : adx_settings()) {
    AdxSetting setting(adx);
    // Each value both as the Montgomery representative (what the divsteps see) and as the
    // canonical value.
    for (const auto& v : edge_and_random_values<FpParams>(24)) {
      for (Fp x : {Fp{v}, Fp::from_canonical(v)}) {
        const Fp ct = x.inverse(), var = x.inverse_vartime(), fermat = x.inverse_fermat();
        EXPECT_EQ(ct, fermat);
        EXPECT_EQ(var, fermat);
        // Zero has passed the comparisons above, as 0^(p-2) = 0, but x * ct = 1 cannot hold for
        // it.
        if (x.is_zero()) {
          EXPECT_TRUE(ct.is_zero());
          continue;
        }
        EXPECT_EQ(x * ct, Fp::one());
        BnPtr bx = bn_of(x.to_canonical());
        ASSERT_NE(BN_mod_inverse(r.get(), bx.get(), m.get(), ctx.get()), nullptr);
        EXPECT_EQ(ct.to_canonical(), limbs_of<6>(r.get()));
      }
    }
  }
}

TEST(FpPow, SlidingWindowsEqualTheBitByBitPower) {
  curve_test::TestRandom rnd(25);
  // The small top limb keeps the value below the 381-bit modulus, whose top limb is at least 2^60.
  const Fp a = Fp::from_canonical({rnd.word(), rnd.word(), rnd.word(), rnd.word(), rnd.word(), 0x1234});
  // The exponents cover the empty power, a run of five ones (31), a one followed by zeros (32),
  // runs split by zeros (0x1f1), the topmost bit of the limb array, and the Fermat exponent p - 2.
  std::vector<Limbs<6>> exps = {Limbs<6>{}, Limbs<6>{1}, Limbs<6>{2}, Limbs<6>{31}, Limbs<6>{32},
                                Limbs<6>{0x1f1}, Limbs<6>{~u64{0}, ~u64{0}, 0, 0, 0, u64{1} << 63},
                                limbs_sub_small(FpParams::modulus, 2)};
  for (int i = 0; i < 10; ++i) exps.push_back({rnd.word(), rnd.word(), rnd.word(), rnd.word(), rnd.word(), rnd.word()});
  for (bool adx : adx_settings()) {
    AdxSetting setting(adx);
    for (const auto& e : exps) EXPECT_EQ(a.pow_vartime(e), Fp{FpMont::pow(a.l, e)});
    // A one-limb exponent with only its two end bits set, so 62 zeros lie between them.
    EXPECT_EQ(a.pow_vartime(Limbs<1>{0x8000000000000001}), Fp{FpMont::pow(a.l, Limbs<1>{0x8000000000000001})});
  }
}

TEST(FpSqrt, SquaresNonSquaresAndTheChosenRoot) {
  // e = (p + 1) / 4, exact because p = 3 mod 4. For a square s, (s^e)^2 = s * s^((p-1)/2) = s, so
  // s^e is one of its roots.
  const Limbs<6> e = limbs_shr(limbs_add_small(FpParams::modulus, 1), 2);
  BnPtr m = bn_of(FpParams::modulus), r(BN_new(), BN_free);
  CtxPtr ctx(BN_CTX_new(), BN_CTX_free);
  for (bool adx : adx_settings()) {
    AdxSetting setting(adx);
    int squares = 0, non_squares = 0;
    for (const auto& v : edge_and_random_values<FpParams>(26)) {
      const Fp x = Fp::from_canonical(v);
      // x^2 is a square; -x^2 is not (p = 3 mod 4), unless zero.
      const Fp sq = x.square();
      auto s = sq.sqrt();
      ASSERT_TRUE(s.has_value());
      EXPECT_TRUE(*s == x || *s == -x);
      EXPECT_EQ(*s, Fp{FpMont::pow(sq.l, e)});  // the same root as before
      EXPECT_TRUE(sq.is_square());
      if (!x.is_zero()) {
        EXPECT_FALSE((-sq).sqrt().has_value());
        EXPECT_FALSE((-sq).is_square());
      }
      // x itself against BIGNUM.
      auto t = x.sqrt();
      BnPtr bx = bn_of(v);
      const bool bn_square = BN_mod_sqrt(r.get(), bx.get(), m.get(), ctx.get()) != nullptr;
      // BN_mod_sqrt queues an OpenSSL error for a non-square, an expected outcome here, so the
      // queue is emptied each time.
      ERR_clear_error();
      EXPECT_EQ(t.has_value(), bn_square);
      EXPECT_EQ(x.is_square(), bn_square);
      if (t) {
        EXPECT_EQ(t->square(), x);
        ++squares;
      } else {
        ++non_squares;
      }
    }
    // The counts restart for each multiplication path and show that both outcomes really occurred
    // on it.
    EXPECT_GT(squares, 10);
    EXPECT_GT(non_squares, 10);
  }
}

Scalar scalar_with_limbs(const Limbs<4>& l) { return Access::scalar_of_limbs(l); }

TEST(FrArithmetic, InverseAndProductMatchBignum) {
  BnPtr m = bn_of(FrParams::modulus), r(BN_new(), BN_free);
  CtxPtr ctx(BN_CTX_new(), BN_CTX_free);
  const auto values = edge_and_random_values<FrParams>(27);
  for (bool adx : adx_settings()) {
    AdxSetting setting(adx);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Each value is used twice: its limbs taken directly as the Montgomery representative, then
      // converted so that the value itself is the scalar.
      for (Scalar x : {scalar_with_limbs(values[i]), scalar_with_limbs(FrMont::to_mont(values[i]))}) {
        // The stride pairs values from different places in the list; for i = 0, zero meets the
        // entry at index 3, which is 3.
        const Scalar y = scalar_with_limbs(FrMont::to_mont(values[(i * 7 + 3) % values.size()]));
        BnPtr bx = bn_of(x.to_u256()), by = bn_of(y.to_u256());
        ASSERT_EQ(BN_mod_mul(r.get(), bx.get(), by.get(), m.get(), ctx.get()), 1);
        EXPECT_EQ((x * y).to_u256(), limbs_of<4>(r.get()));
        Scalar in_place = x, aliased = x;
        in_place *= y;
        // Both operands are the same object, so this fails if the product overwrites limbs it
        // still has to read.
        aliased *= aliased;
        EXPECT_EQ(in_place, x * y);
        EXPECT_EQ(aliased, x.square());
        ASSERT_EQ(BN_mod_mul(r.get(), bx.get(), bx.get(), m.get(), ctx.get()), 1);
        EXPECT_EQ(x.square().to_u256(), limbs_of<4>(r.get()));
        const Scalar inv = x.inverse();
        if (x.is_zero()) {
          EXPECT_TRUE(inv.is_zero());  // zero is reported through the result
          continue;
        }
        ASSERT_NE(BN_mod_inverse(r.get(), bx.get(), m.get(), ctx.get()), nullptr);
        EXPECT_EQ(inv.to_u256(), limbs_of<4>(r.get()));
        EXPECT_EQ(x * inv, Scalar::one());
      }
    }
  }
}

}  // namespace
