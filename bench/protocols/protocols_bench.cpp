// The identity-layer protocols as the commands run them: the public files (and the identity
// object) are decoded from disk in every iteration, with all their point checks, and then the
// protocol runs. Parameters: 256 generator pairs, threshold = number of revokers, every
// attribute hidden, a provider key of 30 message generators.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include "uc/client_server_helpers/io.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/id/account_holder.hpp"
#include "uc/id/types.hpp"
#include "uc/id_testkit/deterministic_rng.hpp"
#include "uc/id_testkit/identity_layer.hpp"

namespace {

namespace tk = uc::id_testkit;
namespace id = uc::id;
using uc::client_server_helpers::Path;

// Public files with `ars` revokers and a key of 30 message generators, in a fresh folder.
struct Files {
  // Named after the revoker count, so sets with different counts sit side by side and do not
  // overwrite each other's files.
  Path dir;
  // Kept in memory beside the written files because issuing an identity object needs the
  // provider's secret, which is in none of them.
  tk::Genesis gen;

  static tk::Genesis make(std::uint32_t ars) {
    tk::GenesisParameters p;
    p.anonymity_revokers = ars;
    // The division rounds up: 1 or 3 revokers take one slot and leave 23 attributes, 10 take two
    // and leave 22. The subtraction is what holds the key at 30 message generators while the
    // revoker count varies.
    p.max_attributes = 30 - 6 - (ars + 6) / 7;
    tk::DeterministicRng rng("bench genesis " + std::to_string(ars));
    return std::move(*tk::make_genesis(p, rng));
  }
  // The folder has to exist before the first write. An existing one is accepted, and files of the
  // same name are replaced.
  explicit Files(std::uint32_t ars)
      : dir(std::filesystem::temp_directory_path() / ("uc_bench_protocols_" + std::to_string(ars))),
        gen(make(ars)) {
    std::filesystem::create_directories(dir);
    write("cryptographic-parameters.json", id::to_json(gen.global));
    write("ip-info.json", id::to_json(gen.ip_info));
    write("ars.json", id::to_json(gen.ars));
  }
  // Wraps the value in a version 0 envelope. It is const so that credential_input can add identity
  // objects through the shared const reference.
  void write(const std::string& name, uc::crypto_common::json::OrderedJson v) const {
    (void)uc::client_server_helpers::write_json_to_file(dir / name, uc::crypto_common::json::versioned_to_json(uc::crypto_common::json::Version{0}, std::move(v)));
  }
  // Takes the identity objects written later along with the public files. A copy of this struct
  // would delete the folder when it dies, so the cache holds one instance per count behind a
  // pointer.
  ~Files() { std::filesystem::remove_all(dir); }
};

// Builds a set on first request and reuses it, since the benchmark library may call a benchmark
// function several times while it settles the iteration count. References stay valid until the
// cache is destroyed at exit.
const Files& files(std::uint32_t ars) {
  static std::map<std::uint32_t, std::unique_ptr<Files>> cache;
  auto& f = cache[ars];
  if (!f) f = std::make_unique<Files>(ars);
  return *f;
}

// Braced initialisation evaluates left to right, so the three draws from the generator come in a
// fixed order.
id::IdObjectUseData use_data(uc::curve_arithmetic::Rng& rng) {
  return id::IdObjectUseData{
      id::AccCredentialInfo{id::CredentialHolderInfo{id::IdCredentials::generate(rng)},
                            uc::dodis_yampolskiy_prf::SecretKey::generate(rng)},
      uc::ps_sig::SigRetrievalRandomness::generate_non_zero(rng)};
}

// Key generation and file writing happen before the loop and are not timed. The generator is
// shared by the iterations, so each request is made with further randomness.
void BM_generate_pio_v1(benchmark::State& state) {
  const auto ars = static_cast<std::uint32_t>(state.range(0));
  const Files& f = files(ars);
  tk::DeterministicRng rng("bench pio");
  const auto use = use_data(rng);
  for (auto _ : state) {
    auto ip = uc::client_server_helpers::read_ip_info(f.dir / "ip-info.json");
    auto ar_infos = uc::client_server_helpers::read_anonymity_revokers(f.dir / "ars.json");
    auto global = uc::client_server_helpers::read_global_context(f.dir / "cryptographic-parameters.json");
    const id::IpContext ctx{*ip, ar_infos->anonymity_revokers, *global};
    auto pio = id::generate_pio_v1(ctx, id::Threshold{static_cast<std::uint8_t>(ars)}, use, rng);
    benchmark::DoNotOptimize(pio);
  }
}
// Wall-clock time also counts waiting for files and work done on other threads.
BENCHMARK(BM_generate_pio_v1)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// An identity object with `n` attributes from revokers 1..3, written beside the public files.
struct CredentialInput {
  Path object_file;
  // The same secrets the request was made with; a credential from the stored object has to be
  // created with these.
  id::IdObjectUseData use;
};

const CredentialInput& credential_input(std::size_t n) {
  static std::map<std::size_t, std::unique_ptr<CredentialInput>> cache;
  auto& c = cache[n];
  if (c) return *c;
  const Files& f = files(3);
  tk::DeterministicRng rng("bench credential " + std::to_string(n));
  // Not const, because it is moved into the cache once the request has been generated from it.
  auto use = use_data(rng);
  const id::IpContext ctx{f.gen.ip_info, f.gen.ars.anonymity_revokers, f.gen.global};
  auto pio = id::generate_pio_v1(ctx, id::Threshold{3}, use, rng);
  id::AttributeList attrs;
  attrs.valid_to = *id::YearMonth::create(2030, 12);
  attrs.created_at = *id::YearMonth::create(2025, 1);
  attrs.max_accounts = 20;
  // Tags run from 0 to n - 1, so 14 attributes use tags 0 to 13, within the 23 that a set with
  // three revokers allows.
  for (std::size_t t = 0; t < n; ++t)
    attrs.chosen_attributes.emplace(id::AttributeTag{static_cast<std::uint8_t>(t)},
                                    *id::AttributeKind::create("value " + std::to_string(t)));
  const tk::PublicContext pub{f.gen.ip_info, f.gen.ars.anonymity_revokers, f.gen.global};
  auto obj = tk::issue_identity_object_v1(pub, f.gen.ip_secret, pio->first, attrs, rng);
  const std::string name = "id-object-" + std::to_string(n) + ".json";
  f.write(name, id::to_json(*obj));
  c = std::make_unique<CredentialInput>(CredentialInput{f.dir / name, std::move(use)});
  return *c;
}

// The object comes from the set with three revokers whatever the first argument says, so that
// argument must stay 3 for the public files to match it.
void BM_create_credential(benchmark::State& state) {
  const auto ars = static_cast<std::uint32_t>(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(1));
  const Files& f = files(ars);
  const CredentialInput& input = credential_input(n);
  tk::DeterministicRng rng("bench cdi");
  id::CredentialData keys;
  keys.keys.emplace(uc::crypto_common::KeyIndex{0}, uc::crypto_common::KeyPair::generate(rng));
  for (auto _ : state) {
    auto ip = uc::client_server_helpers::read_ip_info(f.dir / "ip-info.json");
    auto ar_infos = uc::client_server_helpers::read_anonymity_revokers(f.dir / "ars.json");
    auto global = uc::client_server_helpers::read_global_context(f.dir / "cryptographic-parameters.json");
    auto obj = uc::client_server_helpers::read_id_object_v1(input.object_file);
    const id::IpContext ctx{*ip, ar_infos->anonymity_revokers, *global};
    // The dates are copied from the object; the empty last member reveals no attribute.
    id::Policy policy{obj->attribute_list.valid_to, obj->attribute_list.created_at, {}};
    id::SystemAttributeRandomness attribute_randomness(rng);
    auto cdi = id::create_credential(ctx, id::view(*obj), input.use, 1, policy, keys, attribute_randomness,
                                     id::NewAccount{1'800'000'000}, rng);
    benchmark::DoNotOptimize(cdi);
  }
}
BENCHMARK(BM_create_credential)->Args({3, 5})->Args({3, 14})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
