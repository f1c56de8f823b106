// The readers of identity objects of both versions; the first byte picks the version. An
// object that reads writes back to a file that reads to the same object.
#include "fuzz_common.hpp"
#include "uc/client_server_helpers/io.hpp"
#include "uc/id/types.hpp"

namespace {

using namespace uc;

template <class T, class Read>
void reread(fuzz::MemoryFile& file, std::string_view text, Read read) {
  auto v = read(file.hold(text));
  if (!v) {
    fuzz::check(!v.error().message.empty(), "empty error");
    return;
  }
  const std::string written = json::to_pretty(json::versioned_to_json(json::Version{0}, id::to_json(*v)));
  auto back = read(file.hold(written));
  fuzz::check(back.has_value(), "written object does not read back");
  fuzz::check(*back == *v, "written object reads to another object");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  if (size == 0) return 0;
  const std::string_view text = fuzz::as_text({data + 1, size - 1});
  if (data[0] % 2 == 0)
    reread<id::IdentityObject>(file, text, [](const Path& p) { return read_id_object(p); });
  else
    reread<id::IdentityObjectV1>(file, text, [](const Path& p) { return read_id_object_v1(p); });
  return 0;
}
