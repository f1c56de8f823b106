// The readers of the published files: identity-provider information, anonymity revokers and
// cryptographic parameters. The first byte picks the reader, the rest is the file. A file that
// reads writes back (versioned, as the tool stores it) to a file that reads to the same
// record; a failure always carries a message.
#include "fuzz_common.hpp"
#include "uc/client_server_helpers/io.hpp"
#include "uc/id/types.hpp"

namespace {

using namespace uc;

template <class T, class Read>
void reread(fuzz::MemoryFile& file, std::string_view text, Read read) {
  auto v = read(file.hold(text));
  if (!v) return;
  const std::string written = json::to_pretty(json::versioned_to_json(json::Version{0}, id::to_json(*v)));
  auto back = read(file.hold(written));
  fuzz::check(back.has_value(), "written file does not read back");
  fuzz::check(*back == *v, "written file reads to another record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  if (size == 0) return 0;
  const std::string_view text = fuzz::as_text({data + 1, size - 1});
  switch (data[0] % 3) {
    case 0:
      reread<id::IpInfo>(file, text, [](const Path& p) {
        auto r = read_ip_info(p);
        if (!r) fuzz::check(!r.error().message.empty(), "empty error");
        return r;
      });
      break;
    case 1:
      reread<id::ArInfos>(file, text, [](const Path& p) {
        auto r = read_anonymity_revokers(p);
        if (!r) fuzz::check(!r.error().message.empty(), "empty error");
        return r;
      });
      break;
    default:
      reread<id::GlobalContext>(file, text, [](const Path& p) { return read_global_context(p); });
      break;
  }
  return 0;
}
