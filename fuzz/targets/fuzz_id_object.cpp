// The readers of identity objects of both versions; the first byte picks the version (and, for
// a few values, grows the file past the readers' bounds: deeper nesting, the size limit). An
// object that reads writes back to a file that reads to the same object, and holds only what
// the readers promise: a threshold between 1 and the chosen revokers, at most 255 of them, one
// share and one range proof per revoker, one coefficient commitment per threshold step.
#include "fuzz_common.hpp"
#include "uc/client_server_helpers/io.hpp"
#include "uc/id/types.hpp"

namespace {

using namespace uc;

using uc::client_server_helpers::Path, uc::client_server_helpers::max_input_file_bytes,
    uc::client_server_helpers::read_id_object, uc::client_server_helpers::read_id_object_v1;

namespace json = uc::crypto_common::json;

template <class Pio>
void check_counts(const Pio& p, std::size_t range_proofs) {
  const auto& choice = p.choice_ar_data;
  fuzz::check(choice.ar_identities.size() <= id::max_chosen_revokers, "more revokers than a threshold counts");
  fuzz::check(choice.threshold.value >= 1 && choice.threshold.value <= choice.ar_identities.size(),
              "threshold outside 1..revokers");
  fuzz::check(p.ip_ar_data.size() == choice.ar_identities.size(), "shares and chosen revokers differ");
  for (const auto& [id, data] : p.ip_ar_data) fuzz::check(choice.ar_identities.contains(id), "share of another revoker");
  fuzz::check(p.prf_key_sharing_coeff_commitments.size() == choice.threshold.value, "coefficients and threshold differ");
  fuzz::check(range_proofs == choice.ar_identities.size(), "range proofs and revokers differ");
}

template <class T, class Read>
void reread(fuzz::MemoryFile& file, const fuzz::Grown& grown, Read read) {
  auto v = read(file.hold(grown.text));
  fuzz::check_grown(grown, v ? nullptr : &v.error());
  if (!v) {
    fuzz::check(!v.error().message.empty(), "empty error");
    return;
  }
  if constexpr (std::is_same_v<T, id::IdentityObject>)
    check_counts(v->pre_identity_object, v->pre_identity_object.proofs_of_knowledge.common.range_proofs.size());
  else
    check_counts(v->pre_identity_object, v->pre_identity_object.proofs_of_knowledge.range_proofs.size());
  const std::string written = json::to_pretty(json::versioned_to_json(json::Version{0}, id::to_json(*v)));
  auto back = read(file.hold(written));
  fuzz::check(back.has_value(), "written object does not read back");
  fuzz::check(*back == *v, "written object reads to another object");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  if (size == 0) return 0;
  const fuzz::Grown grown = fuzz::grow(data[0], fuzz::as_text({data + 1, size - 1}), max_input_file_bytes);
  if (data[0] % 2 == 0)
    reread<id::IdentityObject>(file, grown, [](const Path& p) { return read_id_object(p); });
  else
    reread<id::IdentityObjectV1>(file, grown, [](const Path& p) { return read_id_object_v1(p); });
  return 0;
}
