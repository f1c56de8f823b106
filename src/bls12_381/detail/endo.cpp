// Endomorphism constants, scalar decompositions and the endomorphism-accelerated
// multiplications and subgroup checks of G1 and G2.
#include "detail/endo.hpp"

#include <array>

namespace uc::bls12_381::detail {

std::vector<int> wnaf_u128(u128 k, unsigned w) {
  std::vector<int> out;
  out.reserve(130);
  const u128 mask = (u128{1} << w) - 1;
  const int half = 1 << (w - 1);
  while (k != 0) {
    int d = 0;
    if (k & 1) {
      d = static_cast<int>(k & mask);
      if (d >= half) d -= 1 << w;
      // k - d: k + |d| for negative d stays below 2^128 by the precondition.
      k = d >= 0 ? k - static_cast<u128>(d) : k + static_cast<u128>(-d);
    }
    out.push_back(d);
    k >>= 1;
  }
  return out;
}

}  // namespace uc::bls12_381::detail
