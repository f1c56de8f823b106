// The target group: elements of Fp12 and their 576-byte encoding.
#include "detail/groups.hpp"

namespace uc::bls12_381 {

using namespace detail;

// The other eleven coefficients are already zero from the member initializer.
Gt::Gt() { c[0][0][0] = Fp::one().l; }
Gt Gt::one() { return from_fp12(Fp12::one()); }
bool Gt::is_one() const { return to_fp12(*this) == Fp12::one(); }
Gt Gt::operator*(const Gt& o) const { return from_fp12(to_fp12(*this) * to_fp12(o)); }
// Compares Montgomery limbs directly, so equal values must have identical limbs.
bool Gt::operator==(const Gt& o) const { return c == o.c; }
// The exponent is k's canonical integer, not its Montgomery limbs.
Gt Gt::pow_vartime(const Scalar& k) const { return from_fp12(to_fp12(*this).pow_vartime(k.to_u256())); }
Gt Gt::inverse() const { return from_fp12(to_fp12(*this).inverse()); }

std::array<std::uint8_t, 576> Gt::to_bytes() const {
  std::array<std::uint8_t, 576> out{};
  std::size_t pos = 0;
  // c[1][2][1] fills bytes 0 to 47 and c[0][0][0] bytes 528 to 575.
  for (int i = 1; i >= 0; --i) {
    for (int j = 2; j >= 0; --j) {
      for (int k = 1; k >= 0; --k) {
        Limbs<6> v = Fp{c[i][j][k]}.to_canonical();
        // Least significant word first, each word big-endian.
        for (u64 w : v) {
          // For one, the only nonzero byte is out[535], the end of the last coefficient's first
          // word.
          for (int b = 7; b >= 0; --b) out[pos++] = static_cast<std::uint8_t>(w >> (8 * b));
        }
      }
    }
  }
  return out;
}

}  // namespace uc::bls12_381
