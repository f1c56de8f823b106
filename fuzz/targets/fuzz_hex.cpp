// Hex text: decoding succeeds exactly for an even number of hex digits (either case) and
// gives bytes whose lower-case hex is the input in lower case; base16_decode of a point is
// the hex decoding followed by the binary decoder.
#include <cctype>

#include "fuzz_common.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace uc;
  using crypto_common::from_bytes;
  using curve_arithmetic::G1;
  namespace json = crypto_common::json;
  const std::string text(fuzz::as_text({data, size}));
  auto bytes = json::hex_decode(text);
  const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  fuzz::check(bytes.has_value() == (text.size() % 2 == 0 && digits), "hex accepted exactly for digit pairs");
  if (bytes) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fuzz::check(json::hex_encode(*bytes) == lower, "hex does not encode back");
  } else if (text.size() % 2 != 0) {
    fuzz::check(bytes.error() == "Odd number of digits", "odd length message");
  } else {
    fuzz::check(bytes.error().starts_with("Invalid character "), "invalid character message");
  }
  auto point = json::base16_decode<G1>(json::Json(text));
  if (point) {
    fuzz::check(bytes.has_value(), "base16_decode accepts bad hex");
    fuzz::check(*from_bytes<G1>(*bytes) == *point, "base16_decode gives another point");
  } else {
    fuzz::check(!point.error().message.empty(), "empty base16_decode message");
  }
  return 0;
}
