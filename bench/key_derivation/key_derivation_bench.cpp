// The seed of a 24-word phrase against OpenSSL's own PBKDF2 with the same inputs: the wrapper
// should add nothing measurable to the 2048 HMAC-SHA512 rounds.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "uc/key_derivation/key_derivation.hpp"

namespace {

namespace key_derivation = uc::key_derivation;

// Times the step from phrase to seed in two ways and then the step from seed to key. One row goes
// through words_to_seed, the next calls OpenSSL directly on the same phrase with every parameter
// written out, so their difference is the cost of the wrapper. The last row computes its seed
// before the loop and measures derivation along a five-element path alone.
constexpr std::string_view phrase =
    "void come effort suffer camp survey warrior heavy shoot primary clutch crush open amazing "
    "screen patrol group space point ten exist slush involve unfold";

void BM_words_to_seed(benchmark::State& state) {
  for (auto _ : state) {
    auto seed = key_derivation::words_to_seed(phrase);
    benchmark::DoNotOptimize(seed.data());
  }
}
BENCHMARK(BM_words_to_seed);

void BM_openssl_pbkdf2_hmac_sha512(benchmark::State& state) {
  std::array<std::uint8_t, 64> out{};
  // Salt, 2048 rounds and 64 output bytes follow BIP-39; changing one here would end the
  // comparison with words_to_seed.
  const std::string_view salt = "mnemonic";
  for (auto _ : state) {
    // 64 bytes is exactly one SHA-512 output, so PBKDF2 runs its rounds once; a longer output
    // would repeat them for a second block.
    int ok = PKCS5_PBKDF2_HMAC(phrase.data(), static_cast<int>(phrase.size()),
                               reinterpret_cast<const unsigned char*>(salt.data()),
                               static_cast<int>(salt.size()), 2048, EVP_sha512(),
                               static_cast<int>(out.size()), out.data());
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_openssl_pbkdf2_hmac_sha512);

void BM_derive_from_parsed_path(benchmark::State& state) {
  const auto seed = key_derivation::words_to_seed(phrase);
  // 44'/919'/0'/0'/2', the path of idCredSec.
  const std::array<std::uint32_t, 5> path{key_derivation::harden(44), key_derivation::harden(919),
                                          key_derivation::harden(0), key_derivation::harden(0),
                                          key_derivation::harden(2)};
  for (auto _ : state) {
    auto keys = key_derivation::derive_from_parsed_path(path, seed.expose());
    benchmark::DoNotOptimize(keys->key.expose().data());
  }
}
BENCHMARK(BM_derive_from_parsed_path);

}  // namespace
