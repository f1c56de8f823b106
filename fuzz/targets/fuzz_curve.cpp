// Points of G1 and G2 and scalars from their binary encodings. The first byte picks the kind,
// the rest is the encoding. A decoded point lies on the curve and in the prime-order
// subgroup and encodes back to the same bytes; the checked decoder agrees with the unchecked
// one followed by the subgroup check; a scalar decodes exactly when it is below r.
#include <algorithm>
#include <array>

#include "fuzz_common.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace {

using namespace uc;

using uc::curve_arithmetic::G1, uc::curve_arithmetic::G2, uc::curve_arithmetic::Scalar;

using uc::crypto_common::from_bytes;

template <class P, std::size_t N>
void point(std::span<const std::uint8_t> data) {
  if (data.size() < N) {
    fuzz::check(!from_bytes<P>(data).has_value(), "short point input decodes");
    return;
  }
  std::array<std::uint8_t, N> b{};
  std::copy_n(data.begin(), N, b.begin());
  auto checked = P::from_compressed(b);
  auto unchecked = P::from_compressed_unchecked(b);
  auto via_serial = from_bytes<P>(data);
  fuzz::check(checked.has_value() == via_serial.has_value(), "serial decoder disagrees");
  if (checked) {
    fuzz::check(checked->is_on_curve(), "decoded point off the curve");
    fuzz::check(checked->is_in_subgroup(), "decoded point outside the subgroup");
    fuzz::check(unchecked.has_value() && *unchecked == *checked, "unchecked decoder disagrees");
    fuzz::check(*via_serial == *checked, "serial decoder gives another point");
    fuzz::check(checked->to_compressed() == b, "point does not encode back to its bytes");
  } else if (unchecked) {
    fuzz::check(unchecked->is_on_curve(), "unchecked decoder accepts a point off the curve");
    fuzz::check(!unchecked->is_in_subgroup(), "subgroup point rejected");
  }
  fuzz::binary_round_trip<P>(data, "point round trip");
}

// r, big-endian.
constexpr std::array<std::uint8_t, 32> group_order = {
    0x73, 0xed, 0xa7, 0x53, 0x29, 0x9d, 0x7d, 0x48, 0x33, 0x39, 0xd8, 0x08, 0x09, 0xa1, 0xd8, 0x05,
    0x53, 0xbd, 0xa4, 0x02, 0xff, 0xfe, 0x5b, 0xfe, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01};

void scalar(std::span<const std::uint8_t> data) {
  auto s = from_bytes<Scalar>(data);
  if (data.size() < 32) {
    fuzz::check(!s.has_value(), "short scalar input decodes");
    return;
  }
  const bool below_r = std::lexicographical_compare(data.begin(), data.begin() + 32, group_order.begin(),
                                                    group_order.end());
  fuzz::check(s.has_value() == below_r, "scalar accepted exactly when below r");
  fuzz::binary_round_trip<Scalar>(data, "scalar round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: point<G1, 48>(rest); break;
    case 1: point<G2, 96>(rest); break;
    default: scalar(rest); break;
  }
  return 0;
}
