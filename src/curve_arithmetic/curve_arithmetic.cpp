// The BLS12-381 instance of the curve interface: encodings, scalars from bytes and from the
// random source, and multi-exponentiation.
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

#include <algorithm>

#include "uc/crypto_common/hashes.hpp"

namespace uc {

std::string decode_error_text(bls12_381::DecodeError e) {
  switch (e) {
    case bls12_381::DecodeError::not_compressed:
      return "Invalid point encoding: the compression flag is not set.";
    case bls12_381::DecodeError::bad_identity:
      return "Invalid point encoding: the identity flag is set but the encoding is not the "
             "identity.";
    case bls12_381::DecodeError::not_in_field:
      return "Invalid encoding: a value is not below its modulus.";
    case bls12_381::DecodeError::not_on_curve:
      return "Invalid point encoding: the point is not on the curve.";
    case bls12_381::DecodeError::not_in_subgroup:
      return "Invalid point encoding: the point is not in the prime-order subgroup.";
  }
  return "Invalid encoding.";
}

void SystemRng::fill(std::span<std::uint8_t> out) { random_bytes(out); }

Scalar scalar_from_bytes_helper(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> be{};
  const std::size_t n = std::min<std::size_t>(bytes.size(), 32);
  // Little-endian input: byte i is the coefficient of 256^i.
  for (std::size_t i = 0; i < n; ++i) be[31 - i] = bytes[i];
  be[0] &= 0x3f;
  auto s = Scalar::from_bytes_be(be);
  invariant(s.has_value(), "The scalar with top two bits erased should be valid.");
  secure_wipe(be.data(), be.size());
  return *s;
}

Scalar generate_scalar(Rng& rng) {
  // Rejection sampling over 255-bit integers: r > 2^254, so each draw is accepted with
  // probability above 1/2 and the accepted values are uniform in [0, r).
  std::array<std::uint8_t, 32> b{};
  for (;;) {
    rng.fill(b);
    b[0] &= 0x7f;
    auto s = Scalar::from_bytes_be(b);
    if (s) {
      secure_wipe(b.data(), b.size());
      return *s;
    }
  }
}

Scalar generate_non_zero_scalar(Rng& rng) {
  for (;;) {
    Scalar s = generate_scalar(rng);
    const bool zero = s.is_zero();
    bls12_381::ct_declassify(&zero, sizeof zero);
    if (!zero) return s;
  }
}

namespace {
void check_window(std::size_t window) {
  invariant(window >= 1, "assertion failed: window_size >= 1");
  invariant(window < 62, "assertion failed: window_size < 62");
}
}  // namespace

G1 multiexp_worker(std::span<const G1> points, std::span<const Scalar> scalars,
                   std::size_t window) {
  invariant(points.size() == scalars.size(),
            "assertion failed: the lists of points and scalars have the same length");
  check_window(window);
  return bls12_381::msm(points, scalars);
}

MultiexpTable<G1> multiexp_table(std::span<const G1> points, std::size_t window) {
  check_window(window);
  // The bases in affine form (one shared inversion): every sum over the table then skips the
  // conversion that each multi-exponentiation would otherwise make.
  std::vector<G1> bases(points.begin(), points.end());
  bls12_381::batch_normalize(bases);
  return MultiexpTable<G1>{std::move(bases), window};
}

G1 multiexp_worker_given_table(std::span<const Scalar> scalars, const MultiexpTable<G1>& table,
                               std::size_t window) {
  check_window(window);
  // Pairs up scalars and bases up to the shorter of the two lists.
  const std::size_t n = std::min(scalars.size(), table.points.size());
  return bls12_381::msm(std::span<const G1>(table.points).first(n), scalars.first(n));
}

G1 multiexp(std::span<const G1> points, std::span<const Scalar> scalars) {
  return multiexp_worker(points, scalars, 4);
}

G2 multiexp(std::span<const G2> points, std::span<const Scalar> scalars) {
  invariant(points.size() == scalars.size(),
            "assertion failed: the lists of points and scalars have the same length");
  return bls12_381::msm(points, scalars);
}

G1 multiexp_vartime(std::span<const G1> points, std::span<const Scalar> scalars) {
  invariant(points.size() == scalars.size(),
            "assertion failed: the lists of points and scalars have the same length");
  return bls12_381::msm_vartime(points, scalars);
}

G2 multiexp_vartime(std::span<const G2> points, std::span<const Scalar> scalars) {
  invariant(points.size() == scalars.size(),
            "assertion failed: the lists of points and scalars have the same length");
  return bls12_381::msm_vartime(points, scalars);
}

}  // namespace uc

namespace uc::bls12_381 {

namespace {
template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, Error> read_fixed(Source& in) {
  auto b = in.read(N);
  if (!b) return std::unexpected(std::move(b.error()));
  std::array<std::uint8_t, N> out{};
  std::copy(b->begin(), b->end(), out.begin());
  return out;
}
}  // namespace

void serial_ext(Buffer& out, const Scalar& s) {
  auto b = s.to_bytes_be();
  out.write(b);
  secure_wipe(b.data(), b.size());
}

std::expected<Scalar, Error> deserial_ext(Source& in, std::type_identity<Scalar>) {
  auto b = read_fixed<32>(in);
  if (!b) return std::unexpected(std::move(b.error()));
  auto s = Scalar::from_bytes_be(*b);
  secure_wipe(b->data(), b->size());
  if (!s)
    return std::unexpected(
        Error{ErrorKind::decoding, "Invalid scalar: the value is not below the group order."});
  return *s;
}

void serial_ext(Buffer& out, const G1& p) { out.write(p.to_compressed()); }

std::expected<G1, Error> deserial_ext(Source& in, std::type_identity<G1>) {
  auto b = read_fixed<g1_compressed_bytes>(in);
  if (!b) return std::unexpected(std::move(b.error()));
  auto p = G1::from_compressed(*b);
  if (!p) return std::unexpected(Error{ErrorKind::decoding, decode_error_text(p.error())});
  return *p;
}

void serial_ext(Buffer& out, const G2& p) { out.write(p.to_compressed()); }

std::expected<G2, Error> deserial_ext(Source& in, std::type_identity<G2>) {
  auto b = read_fixed<g2_compressed_bytes>(in);
  if (!b) return std::unexpected(std::move(b.error()));
  auto p = G2::from_compressed(*b);
  if (!p) return std::unexpected(Error{ErrorKind::decoding, decode_error_text(p.error())});
  return *p;
}

void serial_ext(Buffer& out, const Gt& t) { out.write(t.to_bytes()); }

}  // namespace uc::bls12_381
