// Known values: encodings, multiples, sums, invalid encodings, scalars, pairings.
#include <gtest/gtest.h>

#include "detail/fp.hpp"
#include "detail/groups.hpp"
#include "test_util.hpp"

namespace {

using namespace curve_test;
using uc::bls12_381::DecodeError;
using uc::bls12_381::G1;
using uc::bls12_381::G2;
using uc::bls12_381::Gt;
using uc::bls12_381::Scalar;

// Both groups are checked through their compressed form, and the identity is also decoded again,
// because it has an encoding of its own that a round trip through ordinary points would not reach.
// The comparisons are on text: to_hex writes lowercase digits, so the vector file must hold
// lowercase hex.
TEST(G1Vectors, GeneratorAndIdentityEncodings) {
  const auto& v = vectors();
  EXPECT_EQ(to_hex(G1::generator().to_compressed()), v["g1_generator"]);
  EXPECT_EQ(to_hex(G1::identity().to_compressed()), v["g1_identity"]);
  auto xy = G1::generator().affine_xy_be();
  EXPECT_EQ(to_hex(xy[0]), v["g1_generator_affine"]["x"]);
  EXPECT_EQ(to_hex(xy[1]), v["g1_generator_affine"]["y"]);
  // The result is kept and asserted first, so a refused encoding ends the test here instead of
  // being dereferenced on the next line.
  auto id = G1::from_compressed(from_hex_n<48>(v["g1_identity"]));
  ASSERT_TRUE(id.has_value());
  EXPECT_TRUE(id->is_identity());
  EXPECT_EQ(to_hex(G2::generator().to_compressed()), v["g2_generator"]);
  EXPECT_EQ(to_hex(G2::identity().to_compressed()), v["g2_identity"]);
  EXPECT_TRUE(G2::from_compressed(from_hex_n<96>(v["g2_identity"]))->is_identity());
}

// Each entry is checked in both directions: the computed multiple must encode to the stored hex,
// and the stored hex must decode to the computed point. An error in only one of encoding and
// decoding therefore still shows.
TEST(GroupVectors, MultiplesOfTheGenerators) {
  for (const auto& c : vectors()["g1_multiples"]) {
    SCOPED_TRACE(c["k_dec"].get<std::string>());
    // scalar_hex dereferences the decoded value without a check, so k_hex32 must be 32 big-endian
    // bytes that from_bytes_be accepts.
    Scalar k = scalar_hex(c["k_hex32"]);
    G1 p = G1::generator().mul(k);
    EXPECT_EQ(to_hex(p.to_compressed()), c["point"]);
    EXPECT_EQ(g1_hex(c["point"]), p);
  }
  for (const auto& c : vectors()["g2_multiples"]) {
    SCOPED_TRACE(c["k_dec"].get<std::string>());
    Scalar k = scalar_hex(c["k_hex32"]);
    G2 p = G2::generator().mul(k);
    EXPECT_EQ(to_hex(p.to_compressed()), c["point"]);
    EXPECT_EQ(g2_hex(c["point"]), p);
  }
}

// Sum and difference come from the same two decoded points. The difference is a - b, so swapping
// the operands would give the negated point and fail wherever the two points differ.
TEST(GroupVectors, SumsAndDifferences) {
  for (const auto& c : vectors()["g1_sums"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    G1 a = g1_hex(c["a"]), b = g1_hex(c["b"]);
    EXPECT_EQ(to_hex((a + b).to_compressed()), c["sum"]);
    EXPECT_EQ(to_hex((a - b).to_compressed()), c["difference_a_minus_b"]);
  }
  for (const auto& c : vectors()["g2_sums"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    G2 a = g2_hex(c["a"]), b = g2_hex(c["b"]);
    EXPECT_EQ(to_hex((a + b).to_compressed()), c["sum"]);
    EXPECT_EQ(to_hex((a - b).to_compressed()), c["difference_a_minus_b"]);
  }
}

// The stored negation is compared once as a decoded point and once as encoded bytes, so the flag
// has to be read and written consistently.
TEST(GroupVectors, SortFlagSelectsTheNegation) {
  for (const auto& c : vectors()["g1_negation_by_sort_flag"]) {
    EXPECT_EQ(g1_hex(c["negation"]), -g1_hex(c["point"]));
    EXPECT_EQ(to_hex((-g1_hex(c["point"])).to_compressed()), c["negation"]);
  }
  for (const auto& c : vectors()["g2_negation_by_sort_flag"]) {
    EXPECT_EQ(g2_hex(c["negation"]), -g2_hex(c["point"]));
    EXPECT_EQ(to_hex((-g2_hex(c["point"])).to_compressed()), c["negation"]);
  }
}

// A category that matches none of the names above the last return is treated as not_in_field. A
// new kind of error in the vector file needs its own line here, or its entries will be expected to
// fail with the wrong code.
DecodeError expected_error(const std::string& category) {
  if (category == "not_compressed") return DecodeError::not_compressed;
  if (category == "bad_identity") return DecodeError::bad_identity;
  if (category == "not_on_curve") return DecodeError::not_on_curve;
  if (category == "not_in_subgroup") return DecodeError::not_in_subgroup;
  return DecodeError::not_in_field;  // x_ge_p, x_c1_ge_p, x_c0_ge_p
}

// The error code has to match as well as the refusal. The assertion comes before error() is read,
// since there is no error to read when decoding succeeds; it also ends the whole test at the first
// encoding that is wrongly accepted. Entries must have the full length of 48 or 96 bytes, as
// from_hex_n turns any other length into zeros.
TEST(GroupDecoding, RejectsEveryInvalidClass) {
  for (const auto& c : vectors()["g1_invalid"]) {
    SCOPED_TRACE(c["reason"].get<std::string>());
    auto p = G1::from_compressed(from_hex_n<48>(c["hex"]));
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error(), expected_error(c["category"]));
  }
  for (const auto& c : vectors()["g2_invalid"]) {
    SCOPED_TRACE(c["reason"].get<std::string>());
    auto p = G2::from_compressed(from_hex_n<96>(c["hex"]));
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error(), expected_error(c["category"]));
  }
}

// Valid scalars must come back byte for byte, which rules out silent reduction or a change of byte
// order. For the invalid ones only the refusal is checked, not its reason.
TEST(ScalarVectors, ValidAndInvalidEncodings) {
  for (const auto& c : vectors()["scalars_valid"]) {
    auto s = Scalar::from_bytes_be(from_hex_n<32>(c["hex"]));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(to_hex(s->to_bytes_be()), c["hex"]);
  }
  for (const auto& c : vectors()["scalars_invalid"]) {
    SCOPED_TRACE(c["reason"].get<std::string>());
    EXPECT_FALSE(Scalar::from_bytes_be(from_hex_n<32>(c["hex"])).has_value());
  }
}

// Points and scalars are matched by index, so both arrays of an entry must have the same length
// and order.
TEST(MsmVectors, MultiexpG1) {
  for (const auto& c : vectors()["multiexp_g1"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    std::vector<G1> pts;
    std::vector<Scalar> ks;
    for (const auto& p : c["points"]) pts.push_back(g1_hex(p));
    for (const auto& s : c["scalars"]) ks.push_back(scalar_hex(s));
    EXPECT_EQ(to_hex(uc::bls12_381::msm(pts, ks).to_compressed()), c["result"]);
  }
}

TEST(PairingVectors, UnitEncoding) {
  EXPECT_EQ(to_hex(Gt::one().to_bytes()), vectors()["gt_unit"]);
}

TEST(PairingVectors, ValuesInTheLibraryConvention) {
  for (const auto& c : vectors()["pairings"]) {
    SCOPED_TRACE(c["note"].get<std::string>());
    Gt t = uc::bls12_381::pair(g1_hex(c["g1"]), g2_hex(c["g2"]));
    EXPECT_EQ(to_hex(t.to_bytes()), c["gt"]);
    // Where the file gives two different values, the result must equal the first and differ from
    // the second. Where they coincide the check is skipped, since it would contradict the equality
    // just tested.
    if (c["gt"] != c["gt_literal_exponent"]) {
      EXPECT_NE(to_hex(t.to_bytes()), c["gt_literal_exponent"]);
    }
  }
}

// Compares the 2 * 3 * 2 = 12 base-field coefficients one by one, so a failure names the
// coefficient that is wrong, which the comparison of whole encodings cannot do.
TEST(PairingVectors, TowerCoefficientsOfTheGeneratorPairing) {
  Gt t = uc::bls12_381::pair(G1::generator(), G2::generator());
  const auto& coeffs = vectors()["pairing_g1_g2_tower_coefficients_hex"];
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 2; ++k) {
        // The three digits sit at positions 1, 4 and 7 of the template: i = 1, j = 2, k = 0 gives
        // "c1.c2.c0", the key in the vector file.
        std::string name = "c0.c0.c0";
        name[1] = static_cast<char>('0' + i);
        name[4] = static_cast<char>('0' + j);
        name[7] = static_cast<char>('0' + k);
        SCOPED_TRACE(name);
        uc::bls12_381::detail::Fp f{uc::bls12_381::detail::Access::coefficients(t)[i][j][k]};
        EXPECT_EQ(to_hex(f.to_bytes_be()), coeffs[name]);
      }
    }
  }
}

}  // namespace
