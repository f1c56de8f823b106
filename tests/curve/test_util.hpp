// Helpers shared by the curve tests: hex, the vector file, deterministic randomness.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "uc/bls12_381/bls12_381.hpp"

namespace curve_test {

inline std::vector<std::uint8_t> from_hex(const std::string& h) {
  std::vector<std::uint8_t> out(h.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(std::stoi(h.substr(2 * i, 2), nullptr, 16));
  return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> from_hex_n(const std::string& h) {
  auto v = from_hex(h);
  std::array<std::uint8_t, N> out{};
  if (v.size() == N) std::copy(v.begin(), v.end(), out.begin());
  return out;
}

template <class C>
std::string to_hex(const C& bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : bytes) {
    s.push_back(d[b >> 4]);
    s.push_back(d[b & 15]);
  }
  return s;
}

inline const nlohmann::json& vectors() {
  static const nlohmann::json j = [] {
    std::ifstream in(UC_TEST_DATA_DIR "/bls12_381.json");
    return nlohmann::json::parse(in);
  }();
  return j;
}

inline uc::bls12_381::G1 g1_hex(const std::string& h) {
  return *uc::bls12_381::G1::from_compressed(from_hex_n<48>(h));
}
inline uc::bls12_381::G2 g2_hex(const std::string& h) {
  return *uc::bls12_381::G2::from_compressed(from_hex_n<96>(h));
}
inline uc::bls12_381::Scalar scalar_hex(const std::string& h) {
  return *uc::bls12_381::Scalar::from_bytes_be(from_hex_n<32>(h));
}

// Deterministic pseudo-random inputs, so a failure reproduces.
struct TestRandom {
  std::mt19937_64 gen;
  explicit TestRandom(std::uint64_t seed) : gen(seed) {}
  std::uint64_t word() { return gen(); }
  uc::bls12_381::Scalar scalar() {
    return uc::bls12_381::Scalar::from_u256_reduced({word(), word(), word(), word()});
  }
  uc::bls12_381::G1 g1() { return uc::bls12_381::G1::generator().mul(scalar()); }
  uc::bls12_381::G2 g2() { return uc::bls12_381::G2::generator().mul(scalar()); }
};

// A scalar from a 128-bit value (the size of the decompositions' halves).
__extension__ inline uc::bls12_381::Scalar scalar_of_u128(unsigned __int128 v) {
  return uc::bls12_381::Scalar::from_u256_reduced(
      {static_cast<std::uint64_t>(v), static_cast<std::uint64_t>(v >> 64), 0, 0});
}

// The sum of the products one by one, by the variable-time product: the reference for the
// multi-scalar sums.
template <class G>
G naive_sum(const std::vector<G>& pts, const std::vector<uc::bls12_381::Scalar>& ks) {
  G acc = G::identity();
  for (std::size_t i = 0; i < pts.size(); ++i) acc += pts[i].mul_vartime(ks[i]);
  return acc;
}

}  // namespace curve_test
