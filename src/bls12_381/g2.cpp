// The group G2: points of y^2 = x^3 + 4(u + 1) over Fp2 in the order-r subgroup.
#include <algorithm>

#include "detail/ct.hpp"
#include "detail/endo.hpp"
#include "detail/fr.hpp"

namespace uc::bls12_381 {

using namespace detail;

namespace detail {

bool g2_in_subgroup_reference(const G2Jac& p) {
  return mul_double_and_add(p, FrParams::modulus).is_identity();
}

G2Jac g2_mul_reference(const G2Jac& p, const Scalar& k) {
  return mul_double_and_add(p, k.to_u256());
}

}  // namespace detail

namespace {
const G2Jac& g2_generator_jac() {
  static const G2Jac g{
      Fp2{Fp::from_canonical(limbs_from_hex("024aa2b2f08f0a91260805272dc51051c6e47ad4fa403b02b4510b6"
                                            "47ae3d1770bac0326a805bbefd48056c8c121bdb8")),
          Fp::from_canonical(limbs_from_hex("13e02b6052719f607dacd3a088274f65596bd0d09920b61ab5da61b"
                                            "bdc7f5049334cf11213945d57e5ac7d055d042b7e"))},
      Fp2{Fp::from_canonical(limbs_from_hex("0ce5d527727d6e118cc9cdc6da2e351aadfd9baa8cbdd3a76d429a6"
                                            "95160d12c923ac9cc3baca289e193548608b82801")),
          Fp::from_canonical(limbs_from_hex("0606c4a02ea734cc32acd2b02bc28b99cb3e287e85a763af267492a"
                                            "b572e99ab3f370d275cec1da1aaa9075ff05f79be"))},
      Fp2::one()};
  return g;
}
}  // namespace

namespace detail {

const PsiConstants& g2_psi_constants() {
  static const PsiConstants c = [] {
    constexpr Limbs<6> e = limbs_div_small(limbs_sub_small(FpParams::modulus, 1), 6);
    const Fp2 g = Fp2{Fp::one(), Fp::one()}.pow_vartime(e);  // xi^((p-1)/6)
    const Fp2 g2 = g.square();
    return PsiConstants{g2.inverse(), (g2 * g).inverse()};
  }();
  return c;
}

}  // namespace detail

namespace {

// Scott (eprint 2021/1130): Q is in G2 exactly when psi(Q) = x Q.
bool g2_in_subgroup_fast(const G2Jac& p) {
  if (p.is_identity()) return true;
  return g2_psi(p).equals(mul_by_x_abs(p).neg());
}

// Width of the signed digits; the table holds the 2^(w-2) odd multiples below 2^(w-1).
constexpr unsigned g2_window = 4;  // 5 measured no faster: the larger table costs what it saves
constexpr std::size_t g2_table = std::size_t{1} << (g2_window - 2);

inline G2Jac add_digit(const G2Jac& acc, const std::array<G2Affine, g2_table>& t, int d) {
  if (d > 0) return acc.add_affine(t[static_cast<std::size_t>(d / 2)]);
  G2Affine n = t[static_cast<std::size_t>(-d / 2)];
  n.y = -n.y;
  return acc.add_affine(n);
}

// GLS (Galbraith, Lin, Scott, EUROCRYPT 2009): with X = |x|, k = d0 + d1 X + d2 X^2 + d3 X^3
// (digits below 2^64, since r < X^4), and psi acting as x = -X on G2, k Q is
// d0 Q - d1 psi(Q) + d2 psi^2(Q) - d3 psi^3(Q), evaluated by interleaved width-4 NAF.
// Precondition: Q in G2.
G2Jac g2_mul_gls(const G2Jac& p, const Scalar& k) {
  if (p.is_identity()) return p;
  Limbs<4> cur = k.to_u256();
  std::array<u64, 4> digit{};
  for (std::size_t j = 0; j < 4; ++j) {
    u128 rem = 0;
    for (std::size_t i = 4; i-- > 0;) {
      const u128 c = (rem << 64) | cur[i];
      cur[i] = static_cast<u64>(c / bls_x_abs);
      rem = c % bls_x_abs;
    }
    digit[j] = static_cast<u64>(rem);
  }
  // Odd multiples with one common Z (co-Z table), made affine with a single inversion: psi
  // involves the Frobenius map, so the loop cannot run on an isomorphic curve as in G1.
  std::array<std::array<G2Affine, g2_table>, 4> tables;
  Fp2 zc;
  if (!odd_multiples_coz(p, tables[0], zc)) return g2_mul_reference(p, k);  // not in G2
  const Fp2 zi = zc.inverse_vartime();
  const Fp2 zi2 = zi.square();
  const Fp2 zi3 = zi2 * zi;
  for (auto& e : tables[0]) {
    e.x = e.x * zi2;
    e.y = e.y * zi3;
  }
  for (std::size_t j = 1; j < 4; ++j) {
    for (std::size_t i = 0; i < g2_table; ++i) tables[j][i] = g2_psi(tables[j - 1][i]);
  }
  for (std::size_t j = 1; j < 4; j += 2) {
    for (auto& e : tables[j]) e.y = -e.y;
  }
  std::array<std::vector<int>, 4> naf;
  std::size_t len = 0;
  for (std::size_t j = 0; j < 4; ++j) {
    naf[j] = wnaf_u128(digit[j], g2_window);
    len = std::max(len, naf[j].size());
  }
  G2Jac acc = G2Jac::identity();
  for (std::size_t i = len; i-- > 0;) {
    if (!acc.is_identity()) acc = acc.dbl();
    for (std::size_t j = 0; j < 4; ++j) {
      if (i < naf[j].size() && naf[j][i]) acc = add_digit(acc, tables[j], naf[j][i]);
    }
  }
  return acc;
}

}  // namespace

G2::G2() = default;
G2 G2::identity() { return G2{}; }
G2 G2::generator() { return from_jac(g2_generator_jac()); }
bool G2::is_identity() const { return to_jac(*this).is_identity(); }
G2 G2::dbl() const { return from_jac(to_jac(*this).dbl()); }
G2 G2::operator+(const G2& o) const { return from_jac(to_jac(*this).add(to_jac(o))); }
G2 G2::operator-(const G2& o) const { return from_jac(to_jac(*this).add(to_jac(o).neg())); }
G2 G2::operator-() const { return from_jac(to_jac(*this).neg()); }
G2 G2::mul(const Scalar& k) const { return from_jac(g2_mul_ct(to_jac(*this), k)); }
G2 G2::mul_vartime(const Scalar& k) const { return from_jac(g2_mul_gls(to_jac(*this), k)); }
bool G2::operator==(const G2& o) const { return to_jac(*this).equals(to_jac(o)); }
bool G2::is_in_subgroup() const { return g2_in_subgroup_fast(to_jac(*this)); }
bool G2::is_on_curve() const { return to_jac(*this).on_curve(g2_b); }

namespace {
std::array<std::uint8_t, 96> encode_affine(const G2Affine& a) {
  std::array<std::uint8_t, 96> out{};
  if (a.infinity) {
    out[0] = 0xc0;
    return out;
  }
  auto c1 = a.x.c1.to_bytes_be();
  auto c0 = a.x.c0.to_bytes_be();
  std::copy(c1.begin(), c1.end(), out.begin());
  std::copy(c0.begin(), c0.end(), out.begin() + 48);
  out[0] |= 0x80;
  if (a.y.lexicographically_largest()) out[0] |= 0x20;
  return out;
}
}  // namespace

std::array<std::uint8_t, 96> G2::to_compressed() const { return encode_affine(to_jac(*this).to_affine()); }

std::vector<std::array<std::uint8_t, 96>> batch_to_compressed(std::span<const G2> points) {
  std::vector<G2Jac> j(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) j[i] = to_jac(points[i]);
  const auto a = batch_to_affine<Fp2>(j);
  std::vector<std::array<std::uint8_t, 96>> out(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) out[i] = encode_affine(a[i]);
  return out;
}

std::expected<G2, DecodeError> G2::from_compressed_unchecked(const std::array<std::uint8_t, 96>& b) {
  if (!(b[0] & 0x80)) return std::unexpected(DecodeError::not_compressed);
  if (b[0] & 0x40) {
    bool rest_zero = (b[0] & 0x3f) == 0;
    for (std::size_t i = 1; i < 96; ++i) rest_zero = rest_zero && b[i] == 0;
    if (!rest_zero) return std::unexpected(DecodeError::bad_identity);
    return G2::identity();
  }
  const bool want_largest = (b[0] & 0x20) != 0;
  std::array<std::uint8_t, 96> xb = b;
  xb[0] &= 0x1f;
  auto x1 = Fp::from_bytes_be(xb.data());
  if (!x1) return std::unexpected(DecodeError::not_in_field);
  auto x0 = Fp::from_bytes_be(xb.data() + 48);
  if (!x0) return std::unexpected(DecodeError::not_in_field);
  std::optional<Fp2> x = Fp2{*x0, *x1};
  auto y = (x->square() * *x + g2_b).sqrt();
  if (!y) return std::unexpected(DecodeError::not_on_curve);
  if (y->lexicographically_largest() != want_largest) *y = -*y;
  return from_jac(G2Jac{*x, *y, Fp2::one()});
}

std::expected<G2, DecodeError> G2::from_compressed(const std::array<std::uint8_t, 96>& b) {
  auto p = from_compressed_unchecked(b);
  if (!p) return p;
  if (!p->is_in_subgroup()) return std::unexpected(DecodeError::not_in_subgroup);
  return p;
}

void batch_normalize(std::span<G2> points) {
  std::vector<G2Jac> j(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) j[i] = to_jac(points[i]);
  auto a = batch_to_affine<Fp2>(j);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = from_jac(G2Jac::from_affine(a[i]));
}

}  // namespace uc::bls12_381
