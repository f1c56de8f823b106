// The group G1: points of y^2 = x^3 + 4 over Fp in the order-r subgroup.
#include <array>

#include "detail/ct.hpp"
#include "detail/endo.hpp"
#include "detail/fr.hpp"

namespace uc::bls12_381 {

using namespace detail;

namespace detail {

bool g1_in_subgroup_reference(const G1Jac& p) {
  return mul_double_and_add(p, FrParams::modulus).is_identity();
}

G1Jac g1_mul_reference(const G1Jac& p, const Scalar& k) {
  return mul_double_and_add(p, k.to_u256());
}

}  // namespace detail

namespace {
const G1Jac& g1_generator_jac() {
  static const G1Jac g{
      Fp::from_canonical(limbs_from_hex("17f1d3a73197d7942695638c4fa9ac0fc3688c4f9774b905a14e3a3f1"
                                        "71bac586c55e83ff97a1aeffb3af00adb22c6bb")),
      Fp::from_canonical(limbs_from_hex("08b3f481e3aaa0f1a09e30ed741d8ae4fcf5e095d5d00af600db18cb2"
                                        "c04b3edd03cc744a2888ae40caa232946c5e7e1")),
      Fp::one()};
  return g;
}
}  // namespace

namespace detail {

const Fp& g1_beta() {
  static const Fp beta = [] {
    // g^((p-1)/3) for the first g that is not a cube: a primitive cube root of unity.
    constexpr Limbs<6> e = limbs_div_small(limbs_sub_small(FpParams::modulus, 1), 3);
    Fp b = Fp::one();
    for (u64 g = 2; b == Fp::one(); ++g) b = Fp::from_u64(g).pow_vartime(e);
    const G1Jac& gen = g1_generator_jac();
    // Of the two roots b and b^2, take the one for which phi(G) = -x^2 G.
    if (!G1Jac{gen.x * b, gen.y, gen.z}.equals(mul_by_x_abs(mul_by_x_abs(gen)).neg())) b = b.square();
    return b;
  }();
  return beta;
}

}  // namespace detail

namespace {

// Scott, "A note on group membership tests for G1, G2 and GT on BLS pairing-friendly curves"
// (eprint 2021/1130): P is in G1 exactly when phi(P) = -x^2 P.
bool g1_in_subgroup_fast(const G1Jac& p) {
  if (p.is_identity()) return true;
  return g1_phi(p).equals(mul_by_x_abs(mul_by_x_abs(p)).neg());
}

// Adds the table entry for the odd digit d: t[(|d| - 1) / 2], negated for d < 0.
template <class F, std::size_t N>
inline Jac<F> add_digit(const Jac<F>& acc, const std::array<Affine<F>, N>& t, int d) {
  if (d > 0) return acc.add_affine(t[static_cast<std::size_t>(d / 2)]);
  Affine<F> n = t[static_cast<std::size_t>(-d / 2)];
  n.y = -n.y;
  return acc.add_affine(n);
}

// GLV (Gallant, Lambert, Vanstone, CRYPTO 2001): k = k0 + k1 lambda with lambda = x^2 - 1,
// the eigenvalue of phi^2 (x -> beta^2 x); both halves are below 2^128 because r is about
// lambda^2. Then k P = k0 P + k1 phi^2(P) by interleaved width-5 NAF. The odd multiples
// share one Z (co-Z table), so the loop runs on the isomorphic curve where they are affine
// and phi^2 acts there the same way (it commutes with the scaling of x and y).
// Precondition: P in G1 (phi acts as lambda only there).
G1Jac g1_mul_glv(const G1Jac& p, const Scalar& k) {
  if (p.is_identity()) return p;
  std::array<G1Affine, 8> t0;
  Fp zc;
  if (!odd_multiples_coz(p, t0, zc)) return g1_mul_reference(p, k);  // small order: not in G1
  u128 rem, q;
  glv_decompose(k, rem, q);
  const auto n0 = wnaf_u128(rem, 5);
  const auto n1 = wnaf_u128(q, 5);
  std::array<G1Affine, 8> t1;
  const Fp beta2 = g1_beta().square();
  for (std::size_t i = 0; i < 8; ++i) t1[i] = G1Affine{t0[i].x * beta2, t0[i].y, false};
  G1Jac acc = G1Jac::identity();
  for (std::size_t i = std::max(n0.size(), n1.size()); i-- > 0;) {
    if (!acc.is_identity()) acc = acc.dbl();
    if (i < n0.size() && n0[i]) acc = add_digit(acc, t0, n0[i]);
    if (i < n1.size() && n1[i]) acc = add_digit(acc, t1, n1[i]);
  }
  acc.z = acc.z * zc;
  return acc;
}

}  // namespace

G1::G1() = default;
G1 G1::identity() { return G1{}; }
G1 G1::generator() { return from_jac(g1_generator_jac()); }
bool G1::is_identity() const { return to_jac(*this).is_identity(); }
G1 G1::dbl() const { return from_jac(to_jac(*this).dbl()); }
G1 G1::operator+(const G1& o) const { return from_jac(to_jac(*this).add(to_jac(o))); }
G1 G1::operator-(const G1& o) const { return from_jac(to_jac(*this).add(to_jac(o).neg())); }
G1 G1::operator-() const { return from_jac(to_jac(*this).neg()); }
G1 G1::mul(const Scalar& k) const { return from_jac(g1_mul_ct(to_jac(*this), k)); }
G1 G1::mul_vartime(const Scalar& k) const { return from_jac(g1_mul_glv(to_jac(*this), k)); }
bool G1::operator==(const G1& o) const { return to_jac(*this).equals(to_jac(o)); }
bool G1::is_in_subgroup() const { return g1_in_subgroup_fast(to_jac(*this)); }
bool G1::is_on_curve() const { return to_jac(*this).on_curve(g1_b); }

namespace {
std::array<std::uint8_t, 48> encode_affine(const G1Affine& a) {
  std::array<std::uint8_t, 48> out{};
  if (a.infinity) {
    out[0] = 0xc0;
    return out;
  }
  out = a.x.to_bytes_be();
  out[0] |= 0x80;
  if (a.y.lexicographically_largest()) out[0] |= 0x20;
  return out;
}
}  // namespace

std::array<std::uint8_t, 48> G1::to_compressed() const { return encode_affine(to_jac(*this).to_affine()); }

std::vector<std::array<std::uint8_t, 48>> batch_to_compressed(std::span<const G1> points) {
  std::vector<G1Jac> j(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) j[i] = to_jac(points[i]);
  const auto a = batch_to_affine<Fp>(j);
  std::vector<std::array<std::uint8_t, 48>> out(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) out[i] = encode_affine(a[i]);
  return out;
}

std::expected<G1, DecodeError> G1::from_compressed_unchecked(const std::array<std::uint8_t, 48>& b) {
  if (!(b[0] & 0x80)) return std::unexpected(DecodeError::not_compressed);
  if (b[0] & 0x40) {
    bool rest_zero = (b[0] & 0x3f) == 0;
    for (std::size_t i = 1; i < 48; ++i) rest_zero = rest_zero && b[i] == 0;
    if (!rest_zero) return std::unexpected(DecodeError::bad_identity);
    return G1::identity();
  }
  const bool want_largest = (b[0] & 0x20) != 0;
  std::array<std::uint8_t, 48> xb = b;
  xb[0] &= 0x1f;
  auto x = Fp::from_bytes_be(xb.data());
  if (!x) return std::unexpected(DecodeError::not_in_field);
  auto y = (x->square() * *x + g1_b).sqrt();
  if (!y) return std::unexpected(DecodeError::not_on_curve);
  if (y->lexicographically_largest() != want_largest) *y = -*y;
  return from_jac(G1Jac{*x, *y, Fp::one()});
}

std::expected<G1, DecodeError> G1::from_compressed(const std::array<std::uint8_t, 48>& b) {
  auto p = from_compressed_unchecked(b);
  if (!p) return p;
  if (!p->is_in_subgroup()) return std::unexpected(DecodeError::not_in_subgroup);
  return p;
}

std::array<std::array<std::uint8_t, 48>, 2> G1::affine_xy_be() const {
  G1Affine a = to_jac(*this).to_affine();
  if (a.infinity) return {};
  return {a.x.to_bytes_be(), a.y.to_bytes_be()};
}

void batch_normalize(std::span<G1> points) {
  std::vector<G1Jac> j(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) j[i] = to_jac(points[i]);
  auto a = batch_to_affine<Fp>(j);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = from_jac(G1Jac::from_affine(a[i]));
}

}  // namespace uc::bls12_381
