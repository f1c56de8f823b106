// The view of prime-order groups that the protocols are written against, its BLS12-381
// instance (G1 and G2), the binary encodings of points and scalars, multi-exponentiation,
// random scalars and the zeroing holders of secret scalars.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "uc/bls12_381/bls12_381.hpp"
#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/secret.hpp"
#include "uc/crypto_common/secure_memory.hpp"
#include "uc/crypto_common/serialize.hpp"

namespace uc::curve_arithmetic {

using Scalar = bls12_381::Scalar;
using G1 = bls12_381::G1;
using G2 = bls12_381::G2;
using Gt = bls12_381::Gt;

// A source of random bytes. Product code uses SystemRng; tests inject a deterministic one.
class Rng {
 public:
  virtual ~Rng() = default;
  virtual void fill(std::span<std::uint8_t> out) = 0;
};

// The operating system's cryptographically secure source (OpenSSL RAND_bytes). Short requests
// are served from a block drawn ahead in one call: a command draws thousands of 32-byte
// scalars, and every call of the source costs microseconds of locking and reseed checks, far
// more than its bytes. The block lives in secure memory; bytes handed out are wiped from it at
// once, and the rest when the source goes. One thread at a time, like every Rng.
class SystemRng final : public Rng {
 public:
  void fill(std::span<std::uint8_t> out) override;

 private:
  static constexpr std::size_t block_bytes = 4096;
  crypto_common::SecretVector<std::uint8_t> block_;
  std::size_t used_ = 0;  // bytes of block_ handed out (and wiped) so far
};

// ---------------------------------------------------------------------------------------------
// Encodings: scalars 32 bytes big-endian (rejected when not below r); points compressed, 48
// and 96 bytes, decoded with every check; target-group elements 576 bytes, encode only.

std::string decode_error_text(bls12_381::DecodeError e);


void serial_ext(crypto_common::Buffer& out, const Scalar& s);
std::expected<Scalar, crypto_common::Error> deserial_ext(crypto_common::Source& in, std::type_identity<Scalar>);
void serial_ext(crypto_common::Buffer& out, const G1& p);
std::expected<G1, crypto_common::Error> deserial_ext(crypto_common::Source& in, std::type_identity<G1>);
void serial_ext(crypto_common::Buffer& out, const G2& p);
std::expected<G2, crypto_common::Error> deserial_ext(crypto_common::Source& in, std::type_identity<G2>);
void serial_ext(crypto_common::Buffer& out, const Gt& t);

// ---------------------------------------------------------------------------------------------
// The curve interface. `C` is G1 or G2.

template <class C>
struct Curve {
  using Point = C;
  static C zero_point() { return C::identity(); }
  static C one_point() { return C::generator(); }
  static C double_point(const C& p) { return p.dbl(); }
  static C plus_point(const C& p, const C& q) { return p + q; }
  static C minus_point(const C& p, const C& q) { return p + (-q); }
  // k * P in constant time: for every scalar that is not published.
  static C mul_by_scalar(const C& p, const Scalar& k) { return p.mul(k); }
  // The same for a public k (verification, public challenges); faster, variable time.
  static C mul_by_scalar_vartime(const C& p, const Scalar& k) { return p.mul_vartime(k); }
  static Scalar scalar_from_u64(std::uint64_t v) { return Scalar::from_u64(v); }
  static bool is_zero_point(const C& p) { return p.is_identity(); }
};

// The first (at most) 32 bytes read little-endian with bits 254 and 255 cleared, taken as the
// scalar without reduction (the value is below 2^254 < r). This is how hash output becomes a
// Fiat-Shamir challenge.
[[nodiscard]] Scalar scalar_from_bytes_helper(std::span<const std::uint8_t> bytes);

// A uniform scalar in [0, r), written into `out` (a slot of a holder of secrets).
void generate_scalar_in_place(Rng& rng, Scalar& out);
// A uniform non-zero scalar, written into `out`.
void generate_non_zero_scalar_in_place(Rng& rng, Scalar& out);
// The same, returned: for scalars that are published (test keys, random points).
[[nodiscard]] Scalar generate_scalar(Rng& rng);
[[nodiscard]] Scalar generate_non_zero_scalar(Rng& rng);
// The same, born inside a holder.
[[nodiscard]] crypto_common::Secret<Scalar> secret_scalar(Rng& rng);
[[nodiscard]] crypto_common::Secret<Scalar> secret_non_zero_scalar(Rng& rng);

// Sum of scalars[i] * points[i] with window `window` (1 <= window <= 61; every caller uses 4).
// The window is part of the algorithm's definition, not of its result, which always equals the
// plain sum. These sums are constant time in the scalars (which are secret wherever they are
// used); multiexp_vartime is the fast form for sums over public scalars. Large sums are cut
// into consecutive pieces summed on the worker pool and added in order (the same group element,
// so the same encoding, with any number of threads); the cut depends on the sizes and the form
// only. The variable-time form is cut from parallel_multiexp_terms terms on; the constant-time
// forms, whose cost per term does not fall with length, from much shorter sums.
inline constexpr std::size_t parallel_multiexp_terms = 128;
template <class C>
struct MultiexpTable {
  std::vector<C> points;  // the bases, made affine (z = 1) when the table is built
  std::size_t window = 4;
  // The constant-time sums' own tables of the bases, made once for every sum over them.
  bls12_381::MsmTable prepared;
};

[[nodiscard]] G1 multiexp_worker(std::span<const G1> points, std::span<const Scalar> scalars,
                                 std::size_t window);
// The table of the constant-time sums over these bases, made in pieces on the pool. The last
// table made is kept: asking again for the same points gives it without new work.
[[nodiscard]] MultiexpTable<G1> multiexp_table(std::span<const G1> points, std::size_t window);
[[nodiscard]] G1 multiexp_worker_given_table(std::span<const Scalar> scalars,
                                             const MultiexpTable<G1>& table, std::size_t window);
// Several independent sums (window 4), computed together:
// each is cut into pieces as above, and the pieces of all of them share the pool. results[k]
// is the sum of sums[k].
// A sum's own form (constant time over secrets unless its name says otherwise) for the terms of
// one piece.
using MultiexpSum = G1 (*)(std::span<const G1> points, std::span<const Scalar> scalars);
struct MultiexpTerms {
  std::span<const G1> points;
  std::span<const Scalar> scalars;  // paired with points up to the shorter list
  MultiexpSum sum = nullptr;        // nullptr: the constant-time sum of multiexp_worker
};
void multiexp_several(std::span<const MultiexpTerms> sums, std::span<G1> results);
// multiexp_worker with window 4.
[[nodiscard]] G1 multiexp(std::span<const G1> points, std::span<const Scalar> scalars);
[[nodiscard]] G2 multiexp(std::span<const G2> points, std::span<const Scalar> scalars);
// The sum over public scalars only: variable time, by a bucket method for many terms.
[[nodiscard]] G1 multiexp_vartime(std::span<const G1> points, std::span<const Scalar> scalars);
[[nodiscard]] G2 multiexp_vartime(std::span<const G2> points, std::span<const Scalar> scalars);

// The pairing interface.
struct Pairing {
  static Gt pair(const G1& p, const G2& q) { return bls12_381::pair(p, q); }
};

// ---------------------------------------------------------------------------------------------
// Decoding the points of a whole file in parallel.

// While one is alive on this thread, point decoders record their inputs instead of decoding
// them (collecting); decode_collected() then decodes every recorded point on the worker pool,
// and the decoders that run after it take each result in order (replaying), decoding directly
// any point that was not recorded. With one thread, or inside another batch, it does nothing.
class ParallelPointDecoding {
 public:
  ParallelPointDecoding();
  ~ParallelPointDecoding();
  ParallelPointDecoding(const ParallelPointDecoding&) = delete;
  ParallelPointDecoding& operator=(const ParallelPointDecoding&) = delete;

  [[nodiscard]] bool collecting() const;
  void decode_collected();

 private:
  bool active_ = false;
};

// The result of `decode()` (a pure function of its input that decodes points through Deserial)
// with the points decoded in parallel: `decode` runs once to collect the point encodings, with
// stand-in points (distinct, in the subgroup) for their values, and once more on the decoded
// points. The second run is the plain sequential decoder, so its result and its errors (the
// first bad point in file order) are exactly those of a single run.
template <class F>
auto decode_points_in_parallel(F&& decode) -> decltype(decode()) {
  ParallelPointDecoding batch;
  if (batch.collecting()) {
    (void)decode();
    batch.decode_collected();
  }
  return decode();
}

// ---------------------------------------------------------------------------------------------
// Secret scalars.

// A shared handle to one secret scalar. Copies share the scalar; the holder count is not
// atomic (the program is single-threaded), and the last holder zeroes the scalar before its
// memory is freed.
class Value {
 public:
  explicit Value(const Scalar& s);
  // A second holder of a scalar that a Secret holds.
  explicit Value(const crypto_common::Secret<Scalar>& s);
  // Drawn in place.
  static Value generate(Rng& rng);
  static Value generate_non_zero(Rng& rng);

  Value(const Value& o) noexcept;
  Value(Value&& o) noexcept;
  Value& operator=(const Value& o) noexcept;
  Value& operator=(Value&& o) noexcept;
  ~Value();

  [[nodiscard]] const Scalar& expose() const { return node_->scalar; }
  // Holder count; for tests.
  [[nodiscard]] std::size_t holders() const { return node_ ? node_->count : 0; }

  void serial(crypto_common::Buffer& out) const { crypto_common::serial(out, expose()); }
  static std::expected<Value, crypto_common::Error> deserial(crypto_common::Source& in);

 private:
  // Nodes live in secure memory (out of core dumps, locked where allowed), which is wiped as
  // the node is freed.
  struct Node {
    Scalar scalar;
    std::size_t count;
    static void* operator new(std::size_t n) { return crypto_common::secure_allocate(n); }
    static void operator delete(void* p, std::size_t n) noexcept { crypto_common::secure_deallocate(p, n); }
  };
  void release() noexcept;
  Node* node_ = nullptr;
};

}  // namespace uc::curve_arithmetic

// The pairing library's types carry no members of ours and their namespace is the library's,
// so the encoders reach them through the serializer's hook for external encodings.
namespace uc {

template <class T>
  requires std::same_as<T, bls12_381::Scalar> || std::same_as<T, bls12_381::G1> ||
           std::same_as<T, bls12_381::G2>
struct crypto_common::ExternalEncoding<T> {
  static void serial(Buffer& out, const T& v) { curve_arithmetic::serial_ext(out, v); }
  static std::expected<T, Error> deserial(Source& in) {
    return curve_arithmetic::deserial_ext(in, std::type_identity<T>{});
  }
};

// Encode only: target-group elements are never read back.
template <>
struct crypto_common::ExternalEncoding<bls12_381::Gt> {
  static void serial(Buffer& out, const bls12_381::Gt& v) { curve_arithmetic::serial_ext(out, v); }
};

}  // namespace uc
