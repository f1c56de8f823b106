// The five command handlers run in-process with a scripted terminal and string streams; what
// they write is judged by the test kit, as in the end-to-end runs of the real binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../e2e/e2e_support.hpp"
#include "command_steps.hpp"
#include "handlers.hpp"
#include "uc/terminal/scripted_terminal.hpp"

namespace uc::cli {
namespace {

using e2e::Layer;
using e2e::read_json;
using ::testing::HasSubstr;
using terminal::ScriptedTerminal;
using Strings = std::vector<std::string>;
using Script = std::vector<ScriptedTerminal::Entry>;

// Takes the first list by value and appends to that copy. It joins a kit command with the
// arguments for the public files.
Strings concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Puts the words of the known phrase between two groups of answers, one entry for each word,
// because the handler asks for them one at a time. The order of the script has to match the order
// of the prompts.
Script with_phrase(Script before, const Script& after) {
  for (const auto& w : e2e::known_phrase()) before.emplace_back(w);
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

// One handler run: the scripted answers, then what it wrote to its two streams.
struct Session {
  explicit Session(Script script) : term(std::move(script)) {}
  ScriptedTerminal term;
  std::ostringstream out, err;
  // Declared last because members are initialised in the order of their declaration, and this one
  // is built from the three above it.
  Io io{term, out, err};
};

// Follows one seed phrase through three commands. The request goes to the kit, which issues the
// identity object that the credential command reads; the recovery at the end needs just the phrase
// and public files. The same phrase has to be entered each time.
TEST(Handlers, SeedPhraseRequestCredentialAndRecoveryInProcess) {
  const Layer layer;
  const std::string request = layer.file("request.json");
  // Threshold and revokers are set in the record, so the script below has no answers for them.
  StartIpV1 start{.recover = true, .ip_info = layer.ip_info, .anonymity_revokers = layer.ars,
                  .public_ = request, .cryptographic_parameters = layer.global,
                  .ar_threshold = 2, .selected_ars = {2, 1}};
  Session s1(with_phrase({"y"}, {"2"}));
  ASSERT_TRUE(handle_start_ip_v1(start, s1.io).has_value());
  // The whole output is compared, so an additional message would fail too.
  EXPECT_EQ(s1.out.str(), "Please enter existing phrase below.\nWrote the identity object "
                          "request to " + request + ". Send it to the identity provider.\n");
  // Answers left over would mean that a prompt was skipped.
  EXPECT_EQ(s1.term.remaining(), 0u);
  layer.kit_ok(concat({"verify-request", "--request", request}, layer.public_args()));
  const std::string id_object = layer.file("id-object.json");
  // Must come before the credential step, which opens the file written here.
  layer.issue(request, id_object);

  const std::string keys = layer.file("keys.json"), credential = layer.file("credential.json");
  // No account is set, so the command creates a new one, as its message confirms.
  CreateCredentialV1 create{.id_object = id_object, .ip_info = layer.ip_info,
                            .anonymity_revokers = layer.ars,
                            .cryptographic_parameters = layer.global, .out = credential,
                            .keys_out = keys};
  Session s2(with_phrase({"y"}, {"2", "1 3", "", ""}));
  ASSERT_TRUE(handle_create_credential_v1(create, s2.io).has_value());
  EXPECT_THAT(s2.out.str(), HasSubstr("Wrote the account creation transaction to " + credential));
  layer.kit_ok(concat({"verify-credential", "--credential", credential}, layer.public_args()));

  const std::string recovery = layer.file("recovery.json");
  RecoverIdentity recover{.ip_info = layer.ip_info, .request_file = recovery,
                          .cryptographic_parameters = layer.global};
  Session s3(with_phrase({"y"}, {"2"}));
  ASSERT_TRUE(handle_recover_identity(recover, s3.io).has_value());
  EXPECT_EQ(s3.out.str(), "Please enter existing phrase below.\nIdentity recovery request was "
                          "generated for Mainnet.\n");
  layer.kit_ok({"verify-recovery", "--request", recovery, "--ip-info", layer.ip_info,
                "--cryptographic-parameters", layer.global});
}

// The same course without a seed phrase: the secrets pass from the first command to the second in
// the use-data file, which is why its password has to be remembered.
TEST(Handlers, RandomSecretRequestAndCredentialInProcess) {
  const Layer layer;
  const std::string request = layer.file("request.json"), use_data = layer.file("use-data.json"),
                    initial = layer.file("initial-keys.json");
  StartIp start{.ip_info = layer.ip_info, .initial_keys = initial,
                .anonymity_revokers = layer.ars, .private_ = use_data, .public_ = request,
                .cryptographic_parameters = layer.global};
  // Revokers 1 and 3, the preselected threshold, no password for the keys, one for the data.
  Session s1({"1 3", "", "", "pw", "pw"});
  ASSERT_TRUE(handle_start_ip(start, s1.io).has_value());
  EXPECT_THAT(s1.out.str(), HasSubstr("Wrote the identity object request to " + request));
  EXPECT_EQ(s1.term.remaining(), 0u);
  // The answer "1 3" has to arrive in the request as the two revokers in that order.
  EXPECT_EQ(read_json(request)["value"]["choiceArData"]["arIdentities"],
            nlohmann::ordered_json::parse("[1,3]"));
  layer.kit_ok(concat({"verify-request", "--request", request}, layer.public_args()));
  const std::string id_object = layer.file("id-object.json");
  layer.issue(request, id_object);

  const std::string keys = layer.file("keys.json"), credential = layer.file("credential.json");
  CreateCredential create{.id_object = id_object, .id_use_data = use_data, .out = credential,
                          .keys_out = keys};
  // The first answer is the password given twice in the previous session; it opens the use-data
  // file.
  Session s2({"pw", "2", "", ""});
  ASSERT_TRUE(handle_create_credential(create, s2.io).has_value());
  EXPECT_THAT(s2.out.str(), HasSubstr("This transaction will create an account with address "));
  layer.kit_ok(concat({"verify-credential", "--credential", credential}, layer.public_args()));

  // A wrong password ends the command before anything is written.
  const std::string keys3 = layer.file("keys3.json"), credential3 = layer.file("credential3.json");
  // New output names are needed, because the successful run above has already written keys and
  // credential and the checks for absent files would fail.
  CreateCredential wrong{.id_object = id_object, .id_use_data = use_data, .out = credential3,
                         .keys_out = keys3};
  // One answer is enough: the command has to stop at the password and ask nothing more.
  Session s3({"wrong"});
  auto failed = handle_create_credential(wrong, s3.io);
  ASSERT_FALSE(failed.has_value());
  // Compares the outermost message alone; the causes beneath it are left open.
  EXPECT_EQ(failed.error().message, "Could not read identity object use data from " + use_data +
                                        ".");
  EXPECT_FALSE(e2e::exists(keys3));
  EXPECT_FALSE(e2e::exists(credential3));
}

}  // namespace
}  // namespace uc::cli
