// Account addresses from text: a parsed address formats back to the same text (Base58 is a
// bijection between texts and byte strings), and every failure has its message.
#include "fuzz_common.hpp"
#include "uc/account_address/account_address.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace uc;
  const std::string_view text = fuzz::as_text({data, size});
  auto a = account_address::AccountAddress::parse(text);
  if (a) {
    fuzz::check(a->to_string() == text, "address does not format back to its text");
    auto again = account_address::AccountAddress::parse(a->to_string());
    fuzz::check(again.has_value() && *again == *a, "formatted address does not parse back");
  } else {
    fuzz::check(!to_string(a.error()).empty(), "empty address error");
  }
  return 0;
}
