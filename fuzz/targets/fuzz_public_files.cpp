// The readers of the published files: identity-provider information, anonymity revokers and
// cryptographic parameters. The first byte picks the reader (and, for a few values, grows the
// file past the readers' bounds: deeper nesting, the size limit, more revokers than a list may
// hold), the rest is the file. A file that reads writes back (versioned, as the tool stores it)
// to a file that reads to the same record; a failure always carries a message.
#include "fuzz_common.hpp"
#include "uc/client_server_helpers/io.hpp"
#include "uc/id/types.hpp"

namespace {

using namespace uc;

using uc::client_server_helpers::Path, uc::client_server_helpers::max_input_file_bytes,
    uc::client_server_helpers::read_anonymity_revokers,
    uc::client_server_helpers::read_global_context, uc::client_server_helpers::read_ip_info;

namespace json = uc::crypto_common::json;

template <class T, class Read>
void reread(fuzz::MemoryFile& file, const fuzz::Grown& grown, Read read) {
  auto v = read(file.hold(grown.text));
  fuzz::check_grown(grown, v ? nullptr : &v.error());
  if (!v) return;
  const std::string written = json::to_pretty(json::versioned_to_json(json::Version{0}, id::to_json(*v)));
  auto back = read(file.hold(written));
  fuzz::check(back.has_value(), "written file does not read back");
  fuzz::check(*back == *v, "written file reads to another record");
}

// A revoker list of 4090 to 4105 entries, each the fuzzed text as its value: the count bound
// is judged before any entry is decoded.
void many_revokers(fuzz::MemoryFile& file, std::uint8_t how, std::string_view entry) {
  const std::size_t n = 4090 + (how & 0x0f);
  std::string text = "{\"v\": 0, \"value\": {";
  for (std::size_t i = 1; i <= n; ++i) {
    if (i > 1) text += ",";
    text += "\"" + std::to_string(i) + "\": ";
    text += entry.empty() ? std::string_view("{}") : entry;
  }
  text += "}}";
  auto r = read_anonymity_revokers(file.hold(text));
  if (n > id::max_anonymity_revokers_in_list) {
    fuzz::check(!r.has_value(), "a revoker list beyond the bound was read");
    fuzz::check(r.error().message.find("at most 4096 are accepted") != std::string::npos ||
                    r.error().message.find("nested deeper") != std::string::npos ||
                    r.error().message.find(" at line ") != std::string::npos,
                "a revoker list beyond the bound refused for another reason");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  if (size == 0) return 0;
  const std::string_view text = fuzz::as_text({data + 1, size - 1});
  if (data[0] >= 0xd0 && data[0] < 0xe0) {
    many_revokers(file, data[0], text.substr(0, 256));
    return 0;
  }
  const fuzz::Grown grown = fuzz::grow(data[0], text, max_input_file_bytes);
  switch (data[0] % 3) {
    case 0:
      reread<id::IpInfo>(file, grown, [](const Path& p) {
        auto r = read_ip_info(p);
        if (!r) fuzz::check(!r.error().message.empty(), "empty error");
        return r;
      });
      break;
    case 1:
      reread<id::ArInfos>(file, grown, [](const Path& p) {
        auto r = read_anonymity_revokers(p);
        if (!r) fuzz::check(!r.error().message.empty(), "empty error");
        return r;
      });
      break;
    default:
      reread<id::GlobalContext>(file, grown, [](const Path& p) {
        auto r = read_global_context(p);
        if (!r) fuzz::check(!r.error().message.empty(), "empty error");
        return r;
      });
      break;
  }
  return 0;
}
