// Endomorphism constants, scalar decompositions and the endomorphism-accelerated
// multiplications and subgroup checks of G1 and G2.
#include "detail/endo.hpp"

#include <array>

namespace uc::bls12_381::detail {

void glv_decompose(const Scalar& k, u128& k0, u128& k1) {
  const Limbs<4> kk = k.to_u256();
  constexpr u128 lambda = static_cast<u128>(bls_x_abs) * bls_x_abs - 1;
  // Binary long division of k by lambda; r is about lambda^2, so the quotient fits 128 bits.
  u128 q = 0, rem = 0;
  for (int i = 255; i >= 0; --i) {
    const u64 bit = (kk[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1;
    const bool top = (rem >> 127) != 0;
    rem = (rem << 1) | bit;
    q <<= 1;
    if (top || rem >= lambda) {
      rem -= lambda;
      q |= 1;
    }
  }
  k0 = rem;
  k1 = q;
}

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
