// The JSON readers of credentials: a credential message, a credential of either kind, and a
// credential without proofs; the first byte picks the reader, the rest is the JSON text. A
// record that reads writes back to JSON that reads to the same record, and the parts the
// chain sees in binary (the values, commitments and proofs) encode and decode back: a reader
// must refuse what cannot be encoded (counts beyond their widths) instead of leaving it to
// fail when the record is encoded.
#include "fuzz_common.hpp"
#include "uc/id/types.hpp"

namespace {

using namespace uc;

using uc::crypto_common::to_bytes;
namespace json = uc::crypto_common::json;

template <class T>
void binary(const T& v) {
  auto bytes = to_bytes(v);
  fuzz::binary_round_trip<T>(bytes, typeid(T).name());
}

void binary_parts(const id::CredentialDeploymentInfo& c) {
  binary(c.values);
  binary(c.proofs);
}
void binary_parts(const id::InitialCredentialDeploymentInfo& c) {
  binary(c.values.credential_public_keys);
  binary(c.values.policy);
}
void binary_parts(const id::InitialCredentialDeploymentValues& v) {
  binary(v.credential_public_keys);
  binary(v.policy);
}
void binary_parts(const id::CredentialDeploymentValuesWithCommitments& c) {
  binary(c.values);
  binary(c.commitments);
}

template <class T>
void reread(const json::Json& j) {
  auto v = T::from_json(j);
  if (!v) {
    fuzz::check(!json::describe(v.error()).empty(), "empty error");
    return;
  }
  auto text = json::to_compact(id::to_json(*v));
  auto again = json::parse(text);
  fuzz::check(again.has_value(), "written credential is not JSON");
  auto back = T::from_json(*again);
  fuzz::check(back.has_value(), "written credential does not read back");
  fuzz::check(*back == *v, "written credential reads to another credential");
  if constexpr (std::is_same_v<T, id::AccountCredentialMessage>) {
    std::visit([](const auto& c) { binary_parts(c); }, v->credential.credential);
  } else {
    std::visit([](const auto& c) { binary_parts(c); }, v->credential);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto j = json::parse(fuzz::as_text({data + 1, size - 1}));
  if (!j) return 0;
  switch (data[0] % 3) {
    case 0: reread<id::AccountCredentialMessage>(*j); break;
    case 1: reread<id::AccountCredential>(*j); break;
    default: reread<id::AccountCredentialWithoutProofs>(*j); break;
  }
  return 0;
}
