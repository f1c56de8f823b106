// What the program holds in secret stays there: no core file at a prompt, no phrase shown
// back, no decrypted content in a message; and an identity object that another holder owns
// or that the provider did not sign as it stands is refused before any prompt about the
// credential.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e_support.hpp"
#include "uc/crypto_common/encryption.hpp"
#include "uc/crypto_common/json.hpp"

namespace uc::e2e {

using crypto_common::as_bytes;
namespace encryption = crypto_common::encryption;
namespace json = crypto_common::json;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Strings = std::vector<std::string>;

// A valid phrase other than known_phrase(): 32 bytes 0xff of entropy.
Strings other_phrase() {
  // A 24-word phrase carries 264 bits, 11 per word: 256 of entropy and 8 of checksum. "zoo" is the
  // last word of the list, so its 11 bits are all ones, and 23 of them give 253 one bits. The last
  // word supplies the remaining 3 entropy bits and the checksum, which is why it differs from the
  // rest.
  Strings words(23, "zoo");
  words.push_back("vote");
  return words;
}

// Forks and execs by hand instead of using run_cli, because the signal has to arrive while the
// program is still blocked at a prompt. The parent learns that the prompt was reached by polling
// the file that receives the child's stderr.
TEST(Secrets, QuitAtAPromptAfterThePhraseWritesNoCoreFile) {
  Layer layer;
  const auto dir = layer.dir.path();
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  const std::string err_path = (dir / "stderr.txt").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Each way out of this branch is execl or _exit, so the forked copy of the test process never
  // unwinds the stack or goes on to run tests.
  if (child == 0) {
    // As a user whose shell allows core files, in a folder where one would be written.
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    // A process may raise its soft limit up to the hard one without privileges.
    core.rlim_cur = core.rlim_max;
    ::setrlimit(RLIMIT_CORE, &core);
    // 126 here and 127 after execl are ordinary exits, so a failed setup shows up below as
    // WIFSIGNALED being false.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in[0], 0);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int out = ::open("/dev/null", O_WRONLY);
    ::dup2(err, 2);
    ::dup2(out, 1);
    ::close(in[1]);
    // These strings must outlive the execl call, which takes raw pointers into them.
    const std::string ip = layer.ip_info, global = layer.global, req = (dir / "req.json").string();
    ::execl(cli.c_str(), cli.c_str(), "recover-identity", "--ip-info", ip.c_str(),
            "--cryptographic-parameters", global.c_str(), "--request-out", req.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  // The input stops after the phrase and gives no identity index. The write end stays open until
  // the child has been reaped, since end of input would let the program leave the prompt by
  // itself.
  const std::string typed = "y\n" + phrase_lines(known_phrase());
  ASSERT_EQ(::write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // Waits at the identity-index prompt, with the seed in memory.
  bool waiting = false;
  // Polls for at most 400 * 50 ms = 20 s. The file may not exist yet on the first rounds, hence
  // value_or("").
  for (int i = 0; i < 400 && !waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waiting = test::read_file(err_path).value_or("").find("Identity index") != std::string::npos;
  }
  // Not an ASSERT: returning here would leave the child running, without the kill and waitpid that
  // follow.
  EXPECT_TRUE(waiting) << test::read_file(err_path).value_or("");
  ::kill(child, SIGQUIT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(in[1]);
  // WTERMSIG and WCOREDUMP have meaning only for a child ended by a signal, so the test stops here
  // otherwise.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGQUIT);
  // The kernel's flag also covers a core that the system is configured to store elsewhere; the
  // directory scan covers names such as "core" and "core.1234" in the working folder.
  EXPECT_FALSE(WCOREDUMP(status));
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_THAT(entry.path().filename().string(), Not(::testing::StartsWith("core")));
}

TEST(Secrets, APhrasePastedOnOneLineIsNotShownBack) {
  Layer layer;
  // All the words go in as a single entry for word 1. The program rejects it, asks for word 1
  // again, then meets the end of the input and exits with 1.
  std::string line;
  for (const auto& w : known_phrase()) line += w + " ";
  auto r = run_cli({"recover-identity", "--ip-info", layer.ip_info, "--cryptographic-parameters",
                    layer.global, "--request-out", layer.file("req.json")},
                   "y\n" + line + "\n");
  EXPECT_TRUE(r.status.exited_with(1));
  EXPECT_THAT(r.err, HasSubstr("Word 1: The entry is not a word of the BIP39 word list. Enter "
                               "one word at a time.\nWord 1: "));
  // Both streams are joined, so an echo on either one fails the test.
  EXPECT_THAT(r.err + r.out, Not(HasSubstr("abandon")));
  EXPECT_FALSE(exists(layer.file("req.json")));
}

TEST(Secrets, DecryptedPrivateDataOfTheWrongShapeIsNotQuoted) {
  Layer layer;
  const std::string use_data = layer.file("use-data.json");
  // The inner quotes make this a valid JSON string. Decryption and JSON parsing therefore succeed,
  // and the failure comes from the type check, whose message could otherwise quote the value.
  const std::string secret = "\"e4c1d2f0a9b8 my private data\"";
  const auto container = encryption::encrypt_with(encryption::Password("pw"), as_bytes(secret),
                                                  std::vector<std::uint8_t>(16, 7), {}, 1);
  test::write_file(use_data, json::to_pretty(encryption::to_json(container)));
  // The identity object is read first; any valid one will do.
  const std::string request = layer.file("request.json"), id_object = layer.file("id.json");
  auto made = run_cli(concat({"generate-request", "--selected-ars", "1", "--ar-threshold", "1",
                              "--request-out", request, "--id-use-data-out",
                              layer.file("plain-use-data.json"), "--initial-keys-out",
                              layer.file("initial.json")},
                             layer.public_args()),
                      "\n\n");
  ASSERT_TRUE(made.status.exited_with(0)) << made.err;
  layer.issue(request, id_object);
  auto r = run_cli({"create-credential", "--id-object", id_object, "--id-use-data", use_data,
                    "--keys-out", layer.file("keys.json"), "--credential-out",
                    layer.file("cred.json")},
                   "pw\n");
  EXPECT_TRUE(r.status.exited_with(1));
  // The match ends at "expected ", leaving the wording of the expected type open. "string" names
  // only the kind of value found.
  EXPECT_THAT(r.err, HasSubstr("Error: Could not read identity object use data from " + use_data +
                               ".\n\nCaused by:\n    Could not parse decrypted data.\n    invalid "
                               "type: string, expected "));
  // The two fragments come from different parts of the secret, so a partial quote is caught as
  // well.
  EXPECT_THAT(r.err, Not(HasSubstr("private")));
  EXPECT_THAT(r.err, Not(HasSubstr("e4c1")));
  EXPECT_FALSE(exists(layer.file("keys.json")));
  EXPECT_FALSE(exists(layer.file("cred.json")));
}

// --------------------------------------------------------------------------------------------
// Identity objects.

// The object with the field at `pointer` (a JSON pointer into the file) set to `value`.
std::string changed(const Layer& layer, const std::string& id_object, const std::string& name,
                    const std::string& pointer, const nlohmann::ordered_json& value) {
  // The source file is left as it was, so several cases can start from the same object. The
  // pointer must name an existing field: operator[] would add a missing key instead of failing.
  // Each call needs its own name, because all the changed files are written while the case table
  // is built, before the first case runs.
  auto j = read_json(id_object);
  j[nlohmann::ordered_json::json_pointer(pointer)] = value;
  const std::string path = layer.file(name);
  test::write_file(path, j.dump(2));
  return path;
}

// One refused run. The args leave out the identity object and the output paths, which
// expect_refused appends; input is the whole of stdin, and cause is the full text of the cause
// without its final newline.
struct Refusal {
  const char* name;
  Strings args;
  std::string input;
  std::string id_object;
  std::string cause;
};

// The cases share the same two output paths, so this relies on no earlier run having created them.
// A successful run may use them only after the last case.
void expect_refused(const Layer& layer, const Refusal& c) {
  SCOPED_TRACE(c.name);
  const std::string keys = layer.file("keys.json"), credential = layer.file("cred.json");
  auto r = run_cli(concat(c.args, {"--id-object", c.id_object, "--keys-out", keys,
                                   "--credential-out", credential}),
                   c.input);
  EXPECT_TRUE(r.status.exited_with(1)) << r.err;
  // The newline after the cause pins its end, so a longer message does not match.
  EXPECT_THAT(r.err, HasSubstr("Error: The identity object in " + c.id_object +
                               " cannot be used to create a credential.\n\nCaused by:\n    " +
                               c.cause + "\n"));
  EXPECT_THAT(r.err + r.out, Not(HasSubstr("Select which attributes")));
  EXPECT_THAT(r.err + r.out, Not(HasSubstr("This transaction will create an account")));
  EXPECT_FALSE(exists(keys));
  EXPECT_FALSE(exists(credential));
}

const std::string signature_cause =
    "The identity provider's signature at `signature` does not verify on the identity object's "
    "attributes, revokers and the holder's secrets: the object was changed after it was issued, "
    "or another identity provider issued it.";

TEST(Secrets, AnIdentityObjectOfAnotherHolderOrChangedIsRefusedBeforeThePrompts) {
  Layer layer;
  // Two holders of version-0 identities, and one of a seed phrase.
  std::string use[2], id[2];
  // Both holders use the same revoker and threshold. The use data is stored without a password, so
  // later runs can open it with no input.
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i);
    const std::string request = layer.file("request" + n + ".json");
    use[i] = layer.file("use" + n + ".json");
    auto r = run_cli(concat({"generate-request", "--selected-ars", "1", "--ar-threshold", "1",
                             "--request-out", request, "--id-use-data-out", use[i],
                             "--initial-keys-out", layer.file("initial" + n + ".json")},
                            layer.public_args()),
                     "\n\n");
    ASSERT_TRUE(r.status.exited_with(0)) << r.err;
    id[i] = layer.file("id" + n + ".json");
    layer.issue(request, id[i]);
  }
  const std::string request_v1 = layer.file("request-v1.json"), id_v1 = layer.file("id-v1.json");
  // The final "0" is the identity index; the cases below must repeat both phrase and index to be
  // the same holder.
  auto r = run_cli(concat({"generate-request-v1", "--use-existing-phrase", "--selected-ars", "1",
                           "2", "--ar-threshold", "1", "--request-out", request_v1},
                          layer.public_args()),
                   "y\n" + phrase_lines(known_phrase()) + "0\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  layer.issue(request_v1, id_v1);

  const auto v0 = [&](const std::string& use_data) {
    return Strings{"create-credential", "--id-use-data", use_data};
  };
  const Strings v1 = concat({"create-credential-v1"}, layer.public_args());
  // A well-formed signature, but made over the other holder's object, so it can fail only at
  // verification and not at parsing.
  const auto signature_of_other = read_json(id[1])["value"]["signature"];
  // The holder cases pair an untouched object with the wrong secrets: other use data, another
  // phrase, or index 1 where the object was issued for 0. The signature cases keep the right
  // secrets and change one field, so the holder check passes and the signature check is the one
  // that refuses.
  const Refusal cases[] = {
      {"another holder's object", v0(use[1]), "", id[0],
       "The identity object was issued to another holder: its idCredPub at "
       "`preIdentityObject.pubInfoForIp.idCredPub` does not match the holder's idCredSec."},
      {"a changed attribute", v0(use[0]), "",
       changed(layer, id[0], "attr.json", "/value/attributeList/chosenAttributes/firstName",
               "Adb"),
       signature_cause},
      {"a raised maxAccounts", v0(use[0]), "",
       changed(layer, id[0], "max.json", "/value/attributeList/maxAccounts", 200), signature_cause},
      {"another object's signature", v0(use[0]), "",
       changed(layer, id[0], "sig.json", "/value/signature", signature_of_other), signature_cause},
      {"another phrase", v1, "y\n" + phrase_lines(other_phrase()) + "0\n", id_v1,
       "The identity object was issued to another holder: its idCredPub at "
       "`preIdentityObject.idCredPub` does not match the holder's idCredSec."},
      {"another identity index", v1, "y\n" + phrase_lines(known_phrase()) + "1\n", id_v1,
       "The identity object was issued to another holder: its idCredPub at "
       "`preIdentityObject.idCredPub` does not match the holder's idCredSec."},
      {"a later validTo", v1, "y\n" + phrase_lines(known_phrase()) + "0\n",
       changed(layer, id_v1, "valid-to.json", "/value/attributeList/validTo", "203112"),
       signature_cause},
  };
  for (const auto& c : cases) expect_refused(layer, c);

  // The objects as issued still make credentials that the test kit accepts.
  const std::string keys = layer.file("keys.json"), credential = layer.file("cred.json");
  // This shows that the refusals above come from the changes and not from the setup. With --index
  // on the command line, the input needs only "none" for the attributes and an empty password.
  r = run_cli({"create-credential", "--id-object", id[0], "--id-use-data", use[0], "--keys-out",
               keys, "--credential-out", credential, "--index", "1"},
              "none\n\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  layer.kit_ok(concat({"verify-credential", "--credential", credential}, layer.public_args()));
  // Here the phrase and identity index 0 come first on stdin; --index 2 is a separate number, that
  // of the credential.
  r = run_cli(concat(v1, {"--id-object", id_v1, "--keys-out", layer.file("keys-v1.json"),
                          "--credential-out", layer.file("cred-v1.json"), "--index", "2"}),
              "y\n" + phrase_lines(known_phrase()) + "0\nnone\n\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  layer.kit_ok(concat({"verify-credential", "--credential", layer.file("cred-v1.json")},
                      layer.public_args()));
}

}  // namespace
}  // namespace uc::e2e
