// Public files that strangers write, made to crash, hang or mislead the program: nesting deep
// enough to overflow a recursive reader, inputs that never end, keys that are the identity
// point, a revoker list that names one revoker by two numbers. Each must end the command before
// any prompt with exit status 1, one report that names the file and the field, and no output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "e2e_support.hpp"

namespace uc::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using Strings = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// The compressed encoding of the identity point of G1: the compression and infinity flags,
// then zeros.
std::string g1_identity_hex() { return "c0" + std::string(94, '0'); }

std::string nested(std::size_t depth, bool objects) {
  std::string s;
  s.reserve(depth * 6 + 1);
  for (std::size_t i = 0; i < depth; ++i) s += objects ? "{\"a\":" : "[";
  s += "1";
  for (std::size_t i = 0; i < depth; ++i) s += objects ? "}" : "]";
  return s;
}

class HostileInputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { layer_ = new Layer(); }
  static void TearDownTestSuite() {
    delete layer_;
    layer_ = nullptr;
  }

  // generate-request-v1 with one of the three public files replaced by `path`.
  static test::RunResult request_with(const std::string& option, const std::string& path) {
    Strings args{"generate-request-v1", "--request-out", out(), "--selected-ars", "1", "--ar-threshold", "1"};
    for (const auto& [o, p] : {std::pair<std::string, std::string>{"--ip-info", layer_->ip_info},
                               {"--ars", layer_->ars},
                               {"--cryptographic-parameters", layer_->global}}) {
      args.push_back(o);
      args.push_back(o == option ? path : p);
    }
    return run_cli(args, "");
  }
  static std::string out() { return layer_->file("out.json"); }
  static std::string write(const std::string& name, const std::string& text) {
    const std::string p = layer_->file(name);
    test::write_file(p, text);
    return p;
  }
  static Json json_of(const std::string& path) { return read_json(path); }

  static inline Layer* layer_ = nullptr;
};

const char* sentence_of(const std::string& option) {
  if (option == "--ip-info") return "Could not read the identity provider information from ";
  if (option == "--ars") return "Could not read anonymity revokers from ";
  return "Could not read cryptographic parameters from ";
}

struct Case {
  const char* name;
  std::string option;
  std::function<std::string()> file;  // makes the damaged file, returns its path
  std::string cause;                  // a part of the first cause
};

TEST_F(HostileInputs, EachPublicFileIsRefusedBeforeAnyPromptNamingTheFileAndField) {
  auto damaged = [](const std::string& name, const std::string& source, auto change) {
    return [=] {
      Json j = json_of(source);
      change(j);
      return write(name, j.dump(2));
    };
  };
  const std::vector<Case> cases = {
      {"ip info nested 60000 objects deep", "--ip-info",
       [] { return write("deep-ip.json", "{\"v\":0,\"value\":" + nested(60000, true) + "}"); },
       "JSON nested deeper than 64 levels at line 1 column "},
      {"revokers nested 60000 arrays deep", "--ars", [] { return write("deep-ars.json", nested(60000, false)); },
       "JSON nested deeper than 64 levels at line 1 column 65"},
      {"parameters nested 60000 arrays deep", "--cryptographic-parameters",
       [] { return write("deep-global.json", nested(60000, false)); }, "JSON nested deeper than 64 levels"},
      {"parameters from an endless device", "--cryptographic-parameters", [] { return std::string("/dev/zero"); },
       "The file is larger than 16 MiB (16777216 bytes)."},
      {"parameters of version 1 say why", "--cryptographic-parameters",
       damaged("global-v1.json", layer_->global, [](Json& j) { j["v"] = 1; }),
       "Invalid cryptographic parameters version 1."},
      {"parameters with a missing field say which", "--cryptographic-parameters",
       damaged("global-missing.json", layer_->global, [](Json& j) { j["value"].erase("genesisString"); }),
       "missing field `genesisString` at `value`"},
      {"revoker key is the identity point", "--ars",
       damaged("ars-identity.json", layer_->ars,
               [](Json& j) {
                 std::string key = j["value"]["2"]["arPublicKey"];
                 j["value"]["2"]["arPublicKey"] = key.substr(0, 96) + g1_identity_hex();
               }),
       "The identity point is not allowed in an anonymity revoker's public key. at `value.2.arPublicKey`"},
      {"revoker key and identity disagree", "--ars",
       damaged("ars-mismatch.json", layer_->ars, [](Json& j) { j["value"]["1"]["arIdentity"] = 7; }),
       "The anonymity revoker under the key 1 has the arIdentity 7; the two must be equal. at "
       "`value.1.arIdentity`"},
      {"commitment key is the identity point", "--cryptographic-parameters",
       damaged("global-identity.json", layer_->global,
               [](Json& j) {
                 std::string key = j["value"]["onChainCommitmentKey"];
                 j["value"]["onChainCommitmentKey"] = key.substr(0, 96) + g1_identity_hex();
               }),
       "The identity point is not allowed in the commitment key. at `value.onChainCommitmentKey`"},
      {"a generator is the identity point", "--cryptographic-parameters",
       damaged("global-generator.json", layer_->global,
               [](Json& j) {
                 std::string g = j["value"]["bulletproofGenerators"];
                 // The count (8 digits), then pair 0: G then H; H of pair 0 replaced.
                 g.replace(8 + 96, 96, g1_identity_hex());
                 j["value"]["bulletproofGenerators"] = g;
               }),
       "The identity point is not allowed in bulletproof generator pair 0. at `value.bulletproofGenerators`"},
      {"provider key holds the identity point", "--ip-info",
       damaged("ip-identity.json", layer_->ip_info,
               [](Json& j) {
                 std::string k = j["value"]["ipVerifyKey"];
                 j["value"]["ipVerifyKey"] = g1_identity_hex() + k.substr(96);
               }),
       "The identity point is not allowed in the identity provider's public key. at `value.ipVerifyKey`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.file();
    auto r = request_with(c.option, path);
    EXPECT_TRUE(r.status.exited_with(1)) << r.err;
    EXPECT_THAT(r.err, StartsWith(std::string("Error: ") + sentence_of(c.option) + path +
                                  ".\n\nCaused by:\n    "));
    EXPECT_THAT(r.err, HasSubstr(c.cause));
    EXPECT_EQ(r.out.find("Choose"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(out()));
  }
}

// A FIFO whose writer never stops: the reader stops one byte past the limit.
TEST_F(HostileInputs, AnEndlessPipeEndsWithTheSizeError) {
  const std::string fifo = layer_->file("endless.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Blocked in this thread rather than ignored process-wide: run_process restores the
    // disposition it found when the child ends, which may be the default that kills us, while
    // this thread may still be writing into the pipe the child just closed.
    sigset_t pipe_signal;
    ::sigemptyset(&pipe_signal);
    ::sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string chunk(65536, ' ');
    while (!stop && ::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    ::close(fd);
  });
  auto r = request_with("--ars", fifo);
  stop = true;
  // Should the program never have opened the pipe, unblock the writer.
  if (const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); fd >= 0) ::close(fd);
  writer.join();
  EXPECT_TRUE(r.status.exited_with(1)) << r.err;
  EXPECT_THAT(r.err, StartsWith("Error: Could not read anonymity revokers from " + fifo +
                                ".\n\nCaused by:\n    The file is larger than 16 MiB (16777216 bytes).\n"));
  EXPECT_FALSE(exists(out()));
}

// The test kit reads the public files as the program does, so it refuses the same keys.
TEST_F(HostileInputs, TheTestKitRefusesAnIdentityRevokerKeyToo) {
  Json j = json_of(layer_->ars);
  std::string key = j["value"]["3"]["arPublicKey"];
  j["value"]["3"]["arPublicKey"] = key.substr(0, 96) + g1_identity_hex();
  const std::string ars = write("kit-ars.json", j.dump(2));
  auto r = test::run_process(kit, {"verify-request", "--ip-info", layer_->ip_info, "--ars", ars,
                                   "--cryptographic-parameters", layer_->global, "--request", layer_->ip_info});
  EXPECT_TRUE(r.status.exited_with(1)) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Could not read anonymity revokers from " + ars + "."));
  EXPECT_THAT(r.err, HasSubstr("The identity point is not allowed in an anonymity revoker's public key. at "
                               "`value.3.arPublicKey`"));
}

}  // namespace
}  // namespace uc::e2e
