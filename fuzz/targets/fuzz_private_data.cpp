// The private data as the credential command reads it: plain JSON read strictly (a repeated
// key is an error), or an encrypted container that is decrypted with the password "fuzz"
// and then read. Containers that ask for more than a few PBKDF2 rounds are only parsed: the
// key derivation would dominate every run. A record that reads writes back to text that
// reads to the same record.
#include "fuzz_common.hpp"
#include "uc/client_server_helpers/io.hpp"
#include "uc/id/types.hpp"

namespace {

using namespace uc;

constexpr std::uint32_t max_rounds = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  const std::string_view text = fuzz::as_text({data, size});
  bool asked = false;
  PasswordSource ask = [&asked](std::string_view prompt) -> std::expected<SecretString, Error> {
    fuzz::check(prompt.starts_with(decrypt_prompt_prefix), "password prompt");
    asked = true;
    return SecretString(std::string("fuzz"));
  };
  // Decide up front whether decrypting would be cheap; the reader itself accepts any count.
  if (auto plain = json::parse_strict(text); !plain || !id::IdObjectUseData::from_json(*plain)) {
    if (auto c = detail::parse_container(text); c && c->metadata.iterations > max_rounds) return 0;
  }
  auto v = decrypt_input<id::IdObjectUseData>(file.hold(text), ask);
  if (!v) {
    fuzz::check(!v.error().message.empty(), "empty error");
    return 0;
  }
  const std::string written = json::to_pretty(id::to_json(*v));
  auto back = decrypt_input<id::IdObjectUseData>(file.hold(written), ask);
  fuzz::check(back.has_value(), "written private data does not read back");
  fuzz::check(json::to_compact(id::to_json(*back)) == json::to_compact(id::to_json(*v)),
              "written private data reads to other secrets");
  (void)asked;
  return 0;
}
