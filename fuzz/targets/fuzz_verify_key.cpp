// Account verification keys from JSON (the object form or a bare hex string) and the
// credential key sets that hold them: a decoded value writes and reads back equal, and its
// binary form round-trips.
#include "fuzz_common.hpp"
#include "uc/crypto_common/account_keys.hpp"
#include "uc/crypto_common/json.hpp"

namespace {

template <class T>
void json_round_trip(const uc::crypto_common::json::Json& j) {
  auto v = T::from_json(j);
  if (!v) {
    uc::fuzz::check(!uc::crypto_common::json::describe(v.error()).empty(), "empty error");
    return;
  }
  auto back = T::from_json(uc::crypto_common::json::Json::parse(uc::crypto_common::json::to_compact(v->to_json())));
  uc::fuzz::check(back.has_value() && *back == *v, "JSON round trip");
  auto bytes = uc::crypto_common::to_bytes(*v);
  uc::fuzz::binary_round_trip<T>(bytes, "binary round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace uc;
  using crypto_common::CredentialPublicKeys, crypto_common::VerifyKey;
  namespace json = crypto_common::json;
  auto j = json::parse(fuzz::as_text({data, size}));
  if (!j) return 0;
  json_round_trip<VerifyKey>(*j);
  json_round_trip<CredentialPublicKeys>(*j);
  return 0;
}
