/*
 * Prepares the files and runs the programs for the end-to-end tests. Constructing a Layer runs the
 * kit's genesis command into a temporary folder, records the paths of its files and adds two
 * attribute lists; the other methods build kit commands from those paths. The free functions run
 * the user program with scripted input and inspect what it left on disk.
 */
#include "e2e_support.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace uc::e2e {

std::vector<std::string> known_phrase() {
  // The last word also carries the checksum, so 24 times "abandon" would not be a valid phrase.
  std::vector<std::string> words(23, "abandon");
  words.push_back("art");
  return words;
}

std::string phrase_lines(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) s += w + "\n";
  return s;
}

Layer::Layer() {
  const auto out = dir.path().string();
  kit_ok({"genesis", "--out", out, "--ars", "3", "--seed", "user_cli end-to-end tests"});
  ip_info = file("ip-info.json");
  ars = file("ars.json");
  global = file("cryptographic-parameters.json");
  ip_secret = file("ip-secret.json");
  attributes = file("attributes.json");
  no_attributes = file("no-attributes.json");
  test::write_file(attributes, R"({
  "validTo": "203012",
  "createdAt": "202405",
  "maxAccounts": 25,
  "chosenAttributes": {
    "firstName": "Ada",
    "lastName": "Lovelace",
    "countryOfResidence": "GB",
    "dob": "18151210"
  }
})");
  test::write_file(no_attributes, R"({
  "validTo": "203012",
  "createdAt": "202405",
  "maxAccounts": 25,
  "chosenAttributes": {}
})");
}

std::vector<std::string> Layer::public_args(bool with_ars) const {
  std::vector<std::string> a{"--ip-info", ip_info, "--cryptographic-parameters", global};
  if (with_ars) {
    a.push_back("--ars");
    a.push_back(ars);
  }
  return a;
}

// A failed run is recorded without ending the test, and the caller still gets the result. The
// arguments must start with the subcommand, which the failure message reads.
test::RunResult Layer::kit_ok(std::vector<std::string> args) const {
  auto r = test::run_process(kit, args);
  EXPECT_TRUE(r.status.exited_with(0)) << "id_testkit " << args.at(0) << "\n" << r.out << r.err;
  return r;
}

// An empty attribute_file selects the layer's default list, the member named attributes.
void Layer::issue(const std::string& request, const std::string& out,
                  const std::string& attribute_file) const {
  std::vector<std::string> args{"issue",       "--request", request,   "--attributes",
                                attribute_file.empty() ? attributes : attribute_file,
                                "--ip-secret", ip_secret,   "--out",   out};
  for (auto& a : public_args()) args.push_back(a);
  kit_ok(args);
}

test::RunResult run_cli(std::vector<std::string> args, std::string input,
                        std::vector<std::string> env) {
  // The time limit turns a program that waits forever into a failure.
  test::RunOptions o = test::with_input(std::move(input));
  o.timeout = std::chrono::seconds(60);
  o.environment = std::move(env);
  return test::run_process(cli, args, o);
}

nlohmann::ordered_json read_json(const std::string& path) {
  auto text = test::read_file(path);
  if (!text) return nullptr;
  // Malformed text gives a discarded value instead of an exception, while an unreadable file gives
  // null.
  return nlohmann::ordered_json::parse(*text, nullptr, false);
}

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  if (!object.is_object()) return keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

unsigned permissions(const std::string& path) {
  struct stat st {};
  // A file that cannot be examined also gives 0, so compare with the exact mode expected.
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

}  // namespace uc::e2e
