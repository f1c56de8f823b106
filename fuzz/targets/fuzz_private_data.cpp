// The private data as the credential command reads it: plain JSON read strictly (a repeated
// key is an error), or an encrypted container that is decrypted with the password "fuzz" and
// then read. The first byte may grow the file past the readers' bounds (deeper nesting, the
// size limit); the rest is the file. Containers whose count is allowed but above a few PBKDF2
// rounds are only parsed: the key derivation would dominate every run. A count above the
// bound must be refused without asking for the password, as must a container whose lengths
// cannot decrypt. A record that reads writes back to text that reads to the same record.
#include "fuzz_common.hpp"
#include "uc/client_server_helpers/io.hpp"
#include "uc/id/types.hpp"

namespace {

using namespace uc;

using uc::client_server_helpers::PasswordSource, uc::client_server_helpers::decrypt_input,
    uc::client_server_helpers::decrypt_prompt_prefix,
    uc::client_server_helpers::max_input_file_bytes;

using uc::crypto_common::Error, uc::crypto_common::SecretBuffer;
namespace json = uc::crypto_common::json;

constexpr std::uint32_t max_rounds = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  if (size == 0) return 0;
  const fuzz::Grown grown = fuzz::grow(data[0], fuzz::as_text({data + 1, size - 1}), max_input_file_bytes);
  const std::string_view text = grown.text;
  bool asked = false;
  PasswordSource ask = [&asked](std::string_view prompt) -> std::expected<SecretBuffer, Error> {
    fuzz::check(prompt.starts_with(decrypt_prompt_prefix), "password prompt");
    asked = true;
    return SecretBuffer(std::string("fuzz"));
  };
  // Decide up front whether decrypting would be cheap; the reader refuses counts above its
  // bound by itself.
  bool container_refused = false;
  if (grown.kind == fuzz::Grown::Kind::as_is) {
    if (auto plain = json::parse_strict(text); !plain || !id::IdObjectUseData::from_json(*plain)) {
      auto c = client_server_helpers::detail::parse_container(text);
      if (c && c->metadata.iterations > max_rounds) return 0;
      container_refused = !c.has_value();
    }
  }
  auto v = decrypt_input<id::IdObjectUseData>(file.hold(text), ask);
  fuzz::check_grown(grown, v ? nullptr : &v.error());
  if (!v) {
    fuzz::check(!v.error().message.empty(), "empty error");
    // Whatever the container reader refuses (counts, lengths) is refused before the prompt.
    if (container_refused) fuzz::check(!asked, "a refused container asked for the password");
    return 0;
  }
  const std::string written = json::to_pretty(id::to_json(*v));
  auto back = decrypt_input<id::IdObjectUseData>(file.hold(written), ask);
  fuzz::check(back.has_value(), "written private data does not read back");
  fuzz::check(json::to_compact(id::to_json(*back)) == json::to_compact(id::to_json(*v)),
              "written private data reads to other secrets");
  return 0;
}
