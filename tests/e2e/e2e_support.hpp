// What the end-to-end tests share: the paths of the two programs, a local identity layer made
// by the test kit in a fresh folder, and small readers of the files the programs write.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "uc/test_support/process.hpp"
#include "uc/test_support/temp_dir.hpp"

namespace uc::e2e {

inline const std::string cli = UC_PROGRAM_USER_CLI;
inline const std::string kit = UC_PROGRAM_ID_TESTKIT;

// A valid 24-word phrase (32 zero bytes of entropy).
[[nodiscard]] std::vector<std::string> known_phrase();

// The words of a, then those of b (command lines built from parts).
[[nodiscard]] inline std::vector<std::string> concat(std::vector<std::string> a,
                                                     const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Each word on its own line, as the line protocol reads them.
[[nodiscard]] std::string phrase_lines(const std::vector<std::string>& words);

// The public files of a provider with three revokers, its test-only secrets and an attribute
// list, in a temporary folder that the test's other files share.
class Layer {
 public:
  Layer();
  [[nodiscard]] std::string file(std::string_view name) const { return dir.file(name); }
  // --ip-info, --ars and --cryptographic-parameters with their values.
  [[nodiscard]] std::vector<std::string> public_args(bool with_ars = true) const;
  // Runs the kit; the test fails when it does not exit with 0.
  test::RunResult kit_ok(std::vector<std::string> args) const;
  // `issue` for `request` with the attribute list, writing the identity object to `out`.
  void issue(const std::string& request, const std::string& out,
             const std::string& attributes = "") const;
  test::TempDir dir;
  std::string ip_info, ars, global, ip_secret, attributes, no_attributes;
};

[[nodiscard]] test::RunResult run_cli(std::vector<std::string> args, std::string input,
                                      std::vector<std::string> env = {});

[[nodiscard]] nlohmann::ordered_json read_json(const std::string& path);
[[nodiscard]] std::vector<std::string> keys_of(const nlohmann::ordered_json& object);
[[nodiscard]] bool exists(const std::string& path);
[[nodiscard]] unsigned permissions(const std::string& path);

}  // namespace uc::e2e
