// The scalar of an attribute value, kept apart from the attribute codecs so that reading and
// writing attributes does not pull in the scalar field.
#include <array>

#include "uc/id/types_attributes.hpp"

namespace uc::id {

Scalar to_field_element(const AttributeKind& v) {
  std::array<std::uint8_t, 32> buf{};
  const auto& s = v.value();
  const std::size_t n = s.size();  // <= 31 by construction
  for (std::size_t i = 0; i < n; ++i) buf[32 - n + i] = static_cast<std::uint8_t>(s[i]);
  buf[0] = static_cast<std::uint8_t>(n);
  auto scalar = Scalar::from_bytes_be(buf);
  invariant(scalar.has_value(), "An attribute value below 2^253 is always a scalar.");
  return *scalar;
}

}  // namespace uc::id
