// The public scalar type over Fr.
#include "detail/ct.hpp"
#include "detail/fr.hpp"
#include "detail/safegcd.hpp"
#include "uc/bls12_381/bls12_381.hpp"

namespace uc::bls12_381 {

[[gnu::weak, gnu::noinline]] void ct_declassify(const void* p, std::size_t n) {
  asm volatile("" : : "r"(p), "r"(n) : "memory");
}

using detail::FrMont;
using detail::FrParams;
using detail::Limbs;
using detail::u64;

Limbs<4> detail::fr_mul_portable(const Limbs<4>& a, const Limbs<4>& b) { return FrMont::mul(a, b); }

namespace {
Scalar make(const Limbs<4>& mont) { return detail::Access::scalar_of_limbs(mont); }
}  // namespace

Scalar Scalar::zero() { return Scalar{}; }
Scalar Scalar::one() { return make(FrMont::r1); }
Scalar Scalar::from_u64(std::uint64_t v) { return make(FrMont::to_mont(Limbs<4>{v, 0, 0, 0})); }

Scalar Scalar::from_u256_reduced(const std::array<std::uint64_t, 4>& w) {
  // w < 2^256 < 3r: two masked subtractions make it canonical (the words may be secret).
  Limbs<4> a = w;
  for (int i = 0; i < 2; ++i) {
    Limbs<4> s{};
    u64 borrow = 0;
    for (std::size_t j = 0; j < 4; ++j) s[j] = detail::sbb(a[j], FrParams::modulus[j], borrow);
    detail::ct_cmov(a, s, detail::ct_mask(borrow ^ 1));
    detail::ct_wipe(s.data(), sizeof s);
  }
  const Scalar out = make(FrMont::to_mont(a));
  detail::ct_wipe(a.data(), sizeof a);
  return out;
}

Scalar Scalar::from_be_bytes_reduced(std::span<const std::uint8_t> bytes) {
  // Horner over bytes: acc = acc * 256 + b, all in Fr.
  Scalar acc;
  const Scalar b256 = from_u64(256);
  for (std::uint8_t b : bytes) acc = acc * b256 + from_u64(b);
  return acc;
}

std::optional<Scalar> Scalar::from_bytes_be(const std::array<std::uint8_t, 32>& bytes) {
  Limbs<4> a{};
  for (std::size_t i = 0; i < 32; ++i) a[i / 8] |= static_cast<u64>(bytes[31 - i]) << (8 * (i % 8));
  // The comparison runs over every limb; only its outcome (which the caller learns anyway)
  // decides the branch.
  const bool canonical = detail::ct_less(a, FrParams::modulus) != 0;
  ct_declassify(&canonical, sizeof canonical);
  const Scalar out = make(FrMont::to_mont(a));
  detail::ct_wipe(a.data(), sizeof a);
  if (!canonical) return std::nullopt;
  return out;
}

std::array<std::uint8_t, 32> Scalar::to_bytes_be() const {
  Limbs<4> a = FrMont::from_mont(limbs);
  std::array<std::uint8_t, 32> out{};
  for (std::size_t i = 0; i < 32; ++i) out[31 - i] = static_cast<std::uint8_t>(a[i / 8] >> (8 * (i % 8)));
  return out;
}

std::array<std::uint64_t, 4> Scalar::to_u256() const { return FrMont::from_mont(limbs); }

bool Scalar::is_zero() const { return detail::ct_zero_mask(limbs) != 0; }
Scalar Scalar::square() const { return make(detail::fr_mul(limbs, limbs)); }

Scalar Scalar::inverse() const {
  // Constant-time divsteps, which map zero to zero; starting from R^2 gives
  // (a R)^-1 R^2 = a^-1 R.
  using FrGcd = detail::SafeGcd<FrParams>;
  static_assert(FrGcd::K == 5 && FrGcd::batches == 12);
  return make(FrGcd::inverse_ct(limbs, FrMont::r2));
}

Scalar Scalar::pow_vartime(const std::array<std::uint64_t, 4>& e) const {
  // Square and multiply from the top bit, the exponent being public.
  Limbs<4> acc = FrMont::r1;
  for (std::size_t i = 4; i-- > 0;) {
    for (int b = 63; b >= 0; --b) {
      acc = detail::fr_mul(acc, acc);
      if ((e[i] >> b) & 1) acc = detail::fr_mul(acc, limbs);
    }
  }
  return make(acc);
}

Scalar Scalar::operator+(const Scalar& o) const { return make(FrMont::add(limbs, o.limbs)); }
Scalar Scalar::operator-(const Scalar& o) const { return make(FrMont::sub(limbs, o.limbs)); }
Scalar Scalar::operator-() const { return make(FrMont::neg(limbs)); }
bool Scalar::operator==(const Scalar& o) const {
  u64 d = 0;
  for (std::size_t i = 0; i < 4; ++i) d |= limbs[i] ^ o.limbs[i];
  return detail::ct_eq_mask(d, 0) != 0;
}

}  // namespace uc::bls12_381
