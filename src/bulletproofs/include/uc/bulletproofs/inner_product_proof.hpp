// The inner-product argument of Bulletproofs (Bünz, Bootle, Boneh, Poelstra, Wuille, Maxwell,
// "Bulletproofs: Short Proofs for Confidential Transactions and More", IEEE S&P 2018,
// protocol 2), made non-interactive on the caller's random-oracle transcript.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/random_oracle/random_oracle.hpp"

namespace uc::bulletproofs {

// One (L, R) pair per halving round, then the two scalars left when the vectors have length 1.
// Encoding: the number of pairs as u32, each pair as L then R, then a, then b.
struct InnerProductProof {
  std::vector<std::pair<curve_arithmetic::G1, curve_arithmetic::G1>> lr_vec;
  curve_arithmetic::Scalar a;
  curve_arithmetic::Scalar b;

  bool operator==(const InnerProductProof&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<InnerProductProof, crypto_common::Error> deserial(crypto_common::Source& in);
};

// Proves knowledge of vectors a, b with P = <a, G> + <b, H'> + <a, b> Q, where H'_i = s_i H_i:
// the weights s fold the change of basis of the range proof (H_i scaled by y^-i) into the
// first round instead of scaling every H_i up front. Each round absorbs "Lj" L and "Rj" R and
// draws the challenge "uj".
//
// a and b are taken as public: the argument only compresses them, and its sums over them are
// variable time. A caller with secret vectors must not use it as it is (the range proof's l
// and r are public in this sense: see there).
//
// Nothing is returned when the lengths differ, the length is not a power of two (at least 1),
// or a round challenge has no inverse.
[[nodiscard]] std::optional<InnerProductProof> prove_inner_product_with_scalars(
    random_oracle::RandomOracle& transcript, std::span<const curve_arithmetic::G1> G_vec, std::span<const curve_arithmetic::G1> H_vec,
    std::span<const curve_arithmetic::Scalar> H_weights, const curve_arithmetic::G1& Q, std::span<const curve_arithmetic::Scalar> a_vec,
    std::span<const curve_arithmetic::Scalar> b_vec);

// Sum of a_i * b_i over the shorter of the two lengths.
[[nodiscard]] curve_arithmetic::Scalar inner_product(std::span<const curve_arithmetic::Scalar> a, std::span<const curve_arithmetic::Scalar> b);

// The powers 1, z, z^2, ..., z^(k-1).
[[nodiscard]] std::vector<curve_arithmetic::Scalar> z_vec(const curve_arithmetic::Scalar& z, std::size_t k);

}  // namespace uc::bulletproofs
