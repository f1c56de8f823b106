// BLS12-381: the scalar field, the groups G1 and G2, the target group and the optimal Ate
// pairing, with the compressed point encodings of the Zcash serialization format.
//
// Representation invariants: field elements are held in Montgomery form on 64-bit limbs;
// points are held in projective (or Jacobian) coordinates and are always on the curve.
// Arithmetic cannot fail. Decoders validate everything (flags, canonical coordinates, on the
// curve, in the order-r subgroup).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "uc/bls12_381/detail/fr_product.hpp"

namespace uc::bls12_381 {

inline constexpr std::size_t scalar_bytes = 32;
inline constexpr std::size_t g1_compressed_bytes = 48;
inline constexpr std::size_t g2_compressed_bytes = 96;
inline constexpr std::size_t gt_bytes = 576;

namespace detail {
// The implementation's one door to the representation below (Montgomery limbs, coordinates).
struct Access;
struct MsmTableData;
struct FixedBaseTableData;
}  // namespace detail

// Marks bytes computed from secrets as published: an outcome that the caller reveals anyway
// (that an inverse was zero, that a sample was rejected) and may branch on from here. Does
// nothing; the constant-time checker (tests/ct) replaces it with a request to its memory
// checker, which otherwise reports every branch on a value derived from a secret.
void ct_declassify(const void* p, std::size_t n);

// Why a decoding failed, in the order the checks run.
enum class DecodeError {
  not_compressed,    // bit 7 of byte 0 clear
  bad_identity,      // identity flag set with any other bit set
  not_in_field,      // a coordinate (or scalar) not below its modulus
  not_on_curve,      // x^3 + b has no square root
  not_in_subgroup,   // on the curve, outside the order-r subgroup
};

// An element of Fr, r = 0x73eda753...00000001.
class Scalar {
 public:
  constexpr Scalar() = default;  // zero
  static Scalar zero();
  static Scalar one();
  static Scalar from_u64(std::uint64_t v);
  // A 256-bit integer given as little-endian 64-bit words, reduced mod r.
  static Scalar from_u256_reduced(const std::array<std::uint64_t, 4>& words);
  // A big-endian integer of up to 64 bytes, reduced mod r.
  static Scalar from_be_bytes_reduced(std::span<const std::uint8_t> bytes);
  // The canonical 32-byte big-endian form; values >= r are rejected.
  static std::optional<Scalar> from_bytes_be(const std::array<std::uint8_t, 32>& bytes);

  [[nodiscard]] std::array<std::uint8_t, 32> to_bytes_be() const;
  // Canonical value in [0, r) as little-endian 64-bit words.
  [[nodiscard]] std::array<std::uint64_t, 4> to_u256() const;

  [[nodiscard]] bool is_zero() const;
  [[nodiscard]] Scalar square() const;
  // The inverse, and zero for zero (the caller that must refuse zero checks the result). Runs
  // in the same time for every value, zero included.
  [[nodiscard]] Scalar inverse() const;
  [[nodiscard]] Scalar pow_vartime(const std::array<std::uint64_t, 4>& exponent) const;

  Scalar operator+(const Scalar& o) const;
  Scalar operator-(const Scalar& o) const;
  // Inline, so that the product's words go from the registers to where the caller wants them
  // (out of line, each product passed through a returned value in memory and a copy of it,
  // about a tenth of the product in a chain of them).
  Scalar operator*(const Scalar& o) const {
    Scalar s;
    s.limbs = detail::fr_mul(limbs, o.limbs);
    return s;
  }
  Scalar operator-() const;
  Scalar& operator+=(const Scalar& o) { return *this = *this + o; }
  Scalar& operator-=(const Scalar& o) { return *this = *this - o; }
  Scalar& operator*=(const Scalar& o) {
    limbs = detail::fr_mul(limbs, o.limbs);
    return *this;
  }
  bool operator==(const Scalar& o) const;


 private:
  friend struct detail::Access;
  // Montgomery-form limbs.
  std::array<std::uint64_t, 4> limbs{};
};

class G1 {
 public:
  G1();  // identity
  static G1 identity();
  static G1 generator();

  [[nodiscard]] bool is_identity() const;
  [[nodiscard]] G1 dbl() const;
  G1 operator+(const G1& o) const;
  G1 operator-(const G1& o) const;
  G1 operator-() const;
  G1& operator+=(const G1& o) { return *this = *this + o; }
  G1& operator-=(const G1& o) { return *this = *this - o; }
  // k * P, equal to plain double-and-add, in constant time: neither the sequence of
  // operations nor any memory address depends on k (nor on whether P is the identity).
  // Precondition: P in the order-r subgroup, which every point obtained from the generator,
  // the checked decoder or the group law is (only from_compressed_unchecked can give others).
  [[nodiscard]] G1 mul(const Scalar& k) const;
  // The same product, faster, in a time that depends on k (GLV with width-5 NAF): for public
  // scalars only (verification, subgroup checks, public challenges).
  [[nodiscard]] G1 mul_vartime(const Scalar& k) const;
  bool operator==(const G1& o) const;
  // The sum by complete formulas, in constant time: operator+ takes shortcuts for the
  // identity, for equal or opposite points and for Z = 1, which tell about the coordinates.
  // For sums where a point is derived from secrets (an unblinded signature, the pieces of a
  // secret sum).
  [[nodiscard]] G1 add_ct(const G1& o) const;

  [[nodiscard]] std::array<std::uint8_t, 48> to_compressed() const;
  // The same encoding, computed in constant time (the inversion of Z, the identity flag and
  // the sign of y by masks): for points computed from secrets, whose projective coordinates
  // depend on how they were computed and are not public even when the point is.
  [[nodiscard]] std::array<std::uint8_t, 48> to_compressed_ct() const;
  static std::expected<G1, DecodeError> from_compressed(const std::array<std::uint8_t, 48>& b);
  // Every check but the subgroup check; for callers that check membership themselves.
  static std::expected<G1, DecodeError> from_compressed_unchecked(
      const std::array<std::uint8_t, 48>& b);
  [[nodiscard]] bool is_in_subgroup() const;
  [[nodiscard]] bool is_on_curve() const;

  // Affine coordinates as 48-byte big-endian integers; for tests. Identity gives zeros.
  [[nodiscard]] std::array<std::array<std::uint8_t, 48>, 2> affine_xy_be() const;


 private:
  friend struct detail::Access;
  // Jacobian coordinates, Montgomery limbs.
  std::array<std::uint64_t, 6> x{}, y{}, z{};
};

class G2 {
 public:
  G2();  // identity
  static G2 identity();
  static G2 generator();

  [[nodiscard]] bool is_identity() const;
  [[nodiscard]] G2 dbl() const;
  G2 operator+(const G2& o) const;
  G2 operator-(const G2& o) const;
  G2 operator-() const;
  G2& operator+=(const G2& o) { return *this = *this + o; }
  G2& operator-=(const G2& o) { return *this = *this - o; }
  // k * Q, equal to double-and-add, in constant time (as G1::mul). Precondition: Q in the
  // order-r subgroup (as for G1::mul).
  [[nodiscard]] G2 mul(const Scalar& k) const;
  // The same by the endomorphism psi (GLS) with NAF digits; variable time, public k only.
  [[nodiscard]] G2 mul_vartime(const Scalar& k) const;
  bool operator==(const G2& o) const;
  // As for G1: the complete addition and the constant-time encoding.
  [[nodiscard]] G2 add_ct(const G2& o) const;

  [[nodiscard]] std::array<std::uint8_t, 96> to_compressed() const;
  [[nodiscard]] std::array<std::uint8_t, 96> to_compressed_ct() const;
  static std::expected<G2, DecodeError> from_compressed(const std::array<std::uint8_t, 96>& b);
  static std::expected<G2, DecodeError> from_compressed_unchecked(
      const std::array<std::uint8_t, 96>& b);
  [[nodiscard]] bool is_in_subgroup() const;
  [[nodiscard]] bool is_on_curve() const;


 private:
  friend struct detail::Access;
  // Jacobian coordinates, each as (c0, c1), c = c0 + c1*u.
  std::array<std::array<std::uint64_t, 6>, 2> x{}, y{}, z{};
};

// Marks points computed from secrets as published, at the point where they are published
// (hashed into a transcript, written out), for the checker of ct_declassify, after putting them into
// affine form (Z = 1) in constant time: only the affine form of a point is public, its
// projective coordinates depend on how it was computed. Work on them after this may take the
// variable-time paths. Same group elements, so the same encodings.
void ct_publish(std::span<G1> points);
void ct_publish(std::span<G2> points);

// Multi-scalar multiplication: sum of scalars[i] * points[i] over the shorter of the two
// lists. Precondition: points in the order-r subgroup (as for G1::mul).
// msm is constant time in the scalars (the points are taken as public: the number of identity
// points shows in its time); msm_vartime is much faster for many terms and depends on the
// scalars, for sums over public values only.
[[nodiscard]] G1 msm(std::span<const G1> points, std::span<const Scalar> scalars);
[[nodiscard]] G2 msm(std::span<const G2> points, std::span<const Scalar> scalars);
[[nodiscard]] G1 msm_vartime(std::span<const G1> points, std::span<const Scalar> scalars);
// Part `part` (0 <= part < parts) of msm_vartime: the parts add up to its sum. A long sum is
// cut by the bits of its scalars, not by its terms: every part sums all the terms over its own
// run of the bucket method's windows, so the parts together do about the work of the whole sum
// (pieces of fewer terms each pay their own buckets and lose the long sum's advantage). A sum
// short enough for the interleaved method is not cut: part 0 gives all of it, the others the
// identity.
[[nodiscard]] G1 msm_vartime_part(std::span<const G1> points, std::span<const Scalar> scalars,
                                  std::size_t part, std::size_t parts);
// The constant-time sum for scalars known (publicly) to be +-m with m < 2^bits, such as the
// bits b and b - 1 of a range proof: `bits` complete additions per term instead of a full
// multiplication's worth. Scalars outside the bound give a wrong sum.
[[nodiscard]] G1 msm_short(std::span<const G1> points, std::span<const Scalar> scalars, unsigned bits);
// start + the sum over i of (choose[i] ? if_set[i] : if_clear[i]), each choose[i] 0 or 1, in
// constant time in the choices and in start (the listed points are public): one masked select
// and one complete addition per term.
[[nodiscard]] G1 select_sum(const G1& start, std::span<const G1> if_set,
                            std::span<const G1> if_clear, std::span<const std::uint64_t> choose);
[[nodiscard]] G2 msm_vartime(std::span<const G2> points, std::span<const Scalar> scalars);

// Public points prepared for many constant-time sums over them, such as the range proofs'
// generators, which every proof of a command sums over: the odd multiples of each point and of
// its endomorphism image, in affine form, made once rather than in every sum. Preparing takes
// variable time (the points are public) and may be shared out: prepare(begin, end) makes the
// entries of points [begin, end), and disjoint ranges may be prepared on several threads at
// once. Copies share the entries. Precondition: points in the order-r subgroup.
class MsmTable {
 public:
  MsmTable() = default;
  explicit MsmTable(std::span<const G1> points);
  void prepare(std::size_t begin, std::size_t end);
  [[nodiscard]] std::size_t size() const;
  // The sum of scalars[i] * points[begin + i] over the prepared points, constant time in the
  // scalars as msm (the same group element); terms beyond size() are ignored.
  [[nodiscard]] G1 msm(std::size_t begin, std::span<const Scalar> scalars) const;

 private:
  std::shared_ptr<detail::MsmTableData> data_;
};

// A few public points prepared for many constant-time sums over exactly these points (a
// commitment key, an encryption key): the odd multiples of every point at every digit
// position, so that a sum takes one addition per digit and no doubling. Made at once, in
// variable time (the points are public); about as costly as two sums, and worth it from a
// few sums on. Copies share the entries. Precondition: points in the order-r subgroup.
class FixedBaseTable {
 public:
  FixedBaseTable() = default;
  explicit FixedBaseTable(std::span<const G1> points);
  [[nodiscard]] std::size_t size() const;
  // The sum of scalars[i] * points[i] up to the shorter list, constant time in the scalars as
  // msm (the same group element).
  [[nodiscard]] G1 msm(std::span<const Scalar> scalars) const;
  // The sum of scalars[i] times the first point of tables[i], up to the shorter list.
  [[nodiscard]] static G1 msm(std::span<const FixedBaseTable> tables,
                              std::span<const Scalar> scalars);

 private:
  std::shared_ptr<const detail::FixedBaseTableData> data_;
};

// Converts many points to affine form (z = 1, or the identity) with one field inversion.
void batch_normalize(std::span<G1> points);
void batch_normalize(std::span<G2> points);

// The compressed encodings of many points, equal to to_compressed of each, with one field
// inversion for all of them (points already in affine form need none).
[[nodiscard]] std::vector<std::array<std::uint8_t, 48>> batch_to_compressed(std::span<const G1> points);
[[nodiscard]] std::vector<std::array<std::uint8_t, 96>> batch_to_compressed(std::span<const G2> points);

// An element of Fq12 = Fq6[w]/(w^2 - v), Fq6 = Fq2[v]/(v^3 - (u + 1)), Fq2 = Fq[u]/(u^2 + 1).
class Gt {
 public:
  Gt();  // one
  static Gt one();
  [[nodiscard]] bool is_one() const;
  Gt operator*(const Gt& o) const;
  bool operator==(const Gt& o) const;
  [[nodiscard]] Gt pow_vartime(const Scalar& k) const;
  [[nodiscard]] Gt inverse() const;
  // Coefficients c1.c2.c1, c1.c2.c0, ..., c0.c0.c0, each as six 64-bit words of the canonical
  // value, least significant word first, every word big-endian.
  [[nodiscard]] std::array<std::uint8_t, 576> to_bytes() const;


 private:
  friend struct detail::Access;
  // c[i][j][k]: Fq12 part i, Fq6 part j, Fq2 part k, Montgomery limbs.
  std::array<std::array<std::array<std::array<std::uint64_t, 6>, 2>, 3>, 2> c{};
};

// The optimal Ate pairing, with the final exponentiation of the widely used libraries (whose
// value is the cube of f^((p^12-1)/r)). Identity inputs give one.
[[nodiscard]] Gt pair(const G1& p, const G2& q);
// The product of pair(ps[i], qs[i]) over all i, bit for bit, with one Miller loop for all the
// pairs (one Fp12 squaring per bit) and one final exponentiation: a check such as
// e(a, b) == e(c, d) is multi_pairing({a, -c}, {b, d}).is_one(). Pairs with an identity point
// contribute one. Precondition: ps.size() == qs.size().
[[nodiscard]] Gt multi_pairing(std::span<const G1> ps, std::span<const G2> qs);
// The two halves, for benchmarks and tests.
[[nodiscard]] Gt miller_loop(const G1& p, const G2& q);
[[nodiscard]] Gt final_exponentiation(const Gt& f);

}  // namespace uc::bls12_381
