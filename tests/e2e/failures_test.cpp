// The failures that a user meets: each ends the command with its sentence and causes on the
// error stream and exit status 1, and leaves no output file behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e_support.hpp"

namespace uc::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using Strings = std::vector<std::string>;

// One run of the program and the report it must give. The expected texts are written with the same
// placeholders as the arguments, and the test puts the real paths in before comparing.
struct Case {
  const char* name;
  // Placeholders in the arguments: IP, ARS, GLOBAL (the good files), BAD_JSON, IP_V1,
  // GLOBAL_V1, MISSING, OUT (the request path, which must stay unwritten), KEYS (a key file
  // that must stay unwritten), NODIR.
  Strings args;
  std::string input;
  std::string error_start;  // the report begins with this
  std::string error_part;   // and contains this (may be empty)
};

// All tests of the suite share one Layer, so the kit creates its files only once. Tests must leave
// the good files unchanged: damaged variants are written as separate files beside them.
class Failures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { layer_ = new Layer(); }
  static void TearDownTestSuite() {
    delete layer_;
    layer_ = nullptr;
  }

  // Turns a placeholder into a path, creating the damaged file on the way where one is needed.
  // Only a whole argument matches, so options and plain values such as "--ars" or "1" come back
  // unchanged. Calling it again for the same name rewrites the same file and returns the same
  // path.
  static std::string subst(const std::string& a) {
    const Layer& l = *layer_;
    if (a == "IP") return l.ip_info;
    if (a == "ARS") return l.ars;
    if (a == "GLOBAL") return l.global;
    if (a == "MISSING") return l.file("missing.json");
    if (a == "OUT") return l.file("out.json");
    if (a == "KEYS") return l.file("keys-out.json");
    if (a == "NODIR") return l.file("no-such-dir/out.json");
    if (a == "BAD_JSON") {
      // The text stops right after the key, so the parser meets the end of the input where a value
      // should begin.
      test::write_file(l.file("bad.json"), "{\"v\": 0, \"value\": ");
      return l.file("bad.json");
    }
    if (a == "IP_V1" || a == "GLOBAL_V1" || a == "ARS_V1") {
      const std::string& src = a == "IP_V1" ? l.ip_info : a == "ARS_V1" ? l.ars : l.global;
      auto text = *test::read_file(src);
      // Replaces the first version field, six characters including the space after the colon. The
      // source file must be written with exactly that spacing: otherwise find returns npos and
      // replace throws.
      text.replace(text.find("\"v\": 0"), 6, "\"v\": 1");
      const std::string dst = l.file(a + ".json");
      test::write_file(dst, text);
      return dst;
    }
    return a;
  }
  static inline Layer* layer_ = nullptr;
};

// The search goes on behind the inserted text, because the replacement may contain the searched
// name: IP_V1 becomes a path ending in IP_V1.json, and searching from the same place again would
// never end. For the same reason `from` must not be empty.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

TEST_F(Failures, EachEndsTheCommandWithItsMessageAndWritesNothing) {
  const Strings v1 = {"generate-request-v1", "--request-out", "OUT", "--ip-info", "IP",
                      "--ars", "ARS", "--cryptographic-parameters", "GLOBAL"};
  // Works on a copy of the base command, so v1 stays intact for the next case. Whole arguments are
  // exchanged: {"IP", "MISSING"} changes the value after --ip-info but not the option itself. The
  // new value is again a placeholder, which subst resolves later.
  auto with = [&](Strings base, const std::map<std::string, std::string>& replace,
                  Strings extra = {}) {
    for (auto& a : base)
      if (auto it = replace.find(a); it != replace.end()) a = it->second;
    base.insert(base.end(), extra.begin(), extra.end());
    return base;
  };
  // Every word is in the list, but the checksum does not match; with 23 times "abandon" the last
  // word would have to be one such as "art".
  const std::string zeros = phrase_lines(Strings(24, "abandon"));
  // Cases with empty input must fail without needing an answer. The two expiry cases name a
  // missing identity object and still expect the expiry error, so the expiry has to be checked
  // before that file is read. 18446744073709551615 is 2^64 - 1, so adding the current time
  // overflows 64 bits. 9223372036854775000 lies 807 below 2^63 - 1: the sum still fits in an
  // unsigned 64-bit number, but is far beyond any calendar date.
  const Case cases[] = {
      {"missing identity-provider file", with(v1, {{"IP", "MISSING"}}), "",
       "Error: Could not read the identity provider information from MISSING.\n\nCaused by:\n    ",
       "No such file or directory"},
      {"malformed revoker list", with(v1, {{"ARS", "BAD_JSON"}}), "",
       "Error: Could not read anonymity revokers from BAD_JSON.\n\nCaused by:\n    ", "line"},
      {"identity-provider file of version 1", with(v1, {{"IP", "IP_V1"}}), "",
       "Error: Could not read the identity provider information from IP_V1.\n\nCaused by:\n    "
       "Invalid identity provider version 1.\n",
       ""},
      {"revoker list of version 1", with(v1, {{"ARS", "ARS_V1"}}), "",
       "Error: Could not read anonymity revokers from ARS_V1.\n\nCaused by:\n    Invalid "
       "anonymity revokers version 1.\n",
       ""},
      {"parameters of version 1", with(v1, {{"GLOBAL", "GLOBAL_V1"}}), "",
       "Error: Could not read cryptographic parameters from GLOBAL_V1.\n\nCaused by:\n    Invalid "
       "cryptographic parameters version 1.\n",
       ""},
      {"revoker zero", with(v1, {}, {"--selected-ars", "0", "--ar-threshold", "1"}), "",
       "Error: Incorrect anonymity revoker identities: Zero is not a valid ArIdentity.\n", ""},
      {"unknown revoker", with(v1, {}, {"--selected-ars", "1", "9", "--ar-threshold", "1"}), "",
       "Error: Chosen anonymity revoker 9 does not exist in the given list.\n", ""},
      {"no revoker chosen", v1, "none\n",
       "Error: You need to select at least one anonymity revoker.\n", ""},
      {"threshold above the chosen revokers",
       with(v1, {}, {"--selected-ars", "1", "--ar-threshold", "2"}), "",
       "Error: Failed to generate the identity object request.\n\nCaused by:\n    The revocation "
       "threshold must be between 1 and the number of chosen anonymity revokers (1), but it is "
       "2.\n",
       ""},
      {"threshold zero", with(v1, {}, {"--selected-ars", "1", "--ar-threshold", "0"}), "",
       "Error: Failed to generate the identity object request.\n\nCaused by:\n    ", ""},
      {"wrong checksum",
       with(v1, {}, {"--use-existing-phrase", "--selected-ars", "1", "--ar-threshold", "1"}),
       "y\n" + zeros,
       "Error: Error: The input does not constitute a valid BIP39 sentence.\n", ""},
      {"phrase entry ends with the input",
       with(v1, {}, {"--use-existing-phrase", "--selected-ars", "1", "--ar-threshold", "1"}),
       "y\nabandon\n",
       "Error: Error: Could not read input from user because the end of the input was "
       "reached\n",
       ""},
      {"fresh phrase never matched",
       with(v1, {}, {"--selected-ars", "1", "--ar-threshold", "1"}),
       "n\ny\n" + phrase_lines(known_phrase()),
       "Error: Error: Could not read input from user because the end of the input was "
       "reached\n",
       ""},
      {"recovery with a wrong checksum",
       {"recover-identity", "--ip-info", "IP", "--cryptographic-parameters", "GLOBAL",
        "--request-out", "OUT"},
       "n\n" + zeros, "Error: Error: The input does not constitute a valid BIP39 sentence.\n",
       ""},
      {"missing identity object",
       {"create-credential", "--id-object", "MISSING", "--id-use-data", "MISSING",
        "--credential-out", "OUT", "--keys-out", "KEYS"},
       "", "Error: Could not read the identity object from MISSING.\n\nCaused by:\n    ", ""},
      {"missing identity object (seed)",
       {"create-credential-v1", "--id-object", "MISSING", "--ip-info", "IP", "--ars", "ARS",
        "--cryptographic-parameters", "GLOBAL", "--credential-out", "OUT", "--keys-out", "KEYS"},
       "", "Error: Could not read the identity object from MISSING.\n\nCaused by:\n    ", ""},
      {"expiry beyond the range of the time",
       {"create-credential", "--id-object", "MISSING", "--id-use-data", "MISSING",
        "--credential-out", "OUT", "--keys-out", "OUT", "--message-expiry",
        "18446744073709551615"},
       "",
       "Error: The message expiry of 18446744073709551615 seconds from now is too large: the "
       "expiry time does not fit in 64 bits.\n",
       ""},
      {"expiry without a calendar date",
       {"create-credential-v1", "--id-object", "MISSING", "--ip-info", "IP", "--ars", "ARS",
        "--cryptographic-parameters", "GLOBAL", "--credential-out", "OUT", "--keys-out", "OUT",
        "--message-expiry", "9223372036854775000"},
       "",
       "Error: The message expiry of 9223372036854775000 seconds from now is too large: the "
       "expiry time cannot be shown as a calendar date.\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Strings args;
    // Resolving the arguments also writes the damaged files, so it has to happen before the
    // program starts.
    for (const auto& a : c.args) args.push_back(subst(a));
    auto r = run_cli(args, c.input);
    EXPECT_TRUE(r.status.exited_with(1)) << r.err;
    std::string expected = c.error_start;
    // IP, ARS and GLOBAL are left out on purpose: the expected texts do not name the good files,
    // and replacing "IP" would damage the word "BIP39" in the checksum sentence.
    for (const char* p : {"NODIR", "MISSING", "BAD_JSON", "IP_V1", "ARS_V1", "GLOBAL_V1"})
      expected = replace_all(expected, p, subst(p));
    // Prompts may come before the report on the error stream, so the comparison starts at the
    // first "Error: ". For a report that begins "Error: Error: " this is the outer one. Without
    // the assertion, a missing report would make substr throw.
    const auto report = r.err.find("Error: ");
    ASSERT_NE(report, std::string::npos) << r.err;
    EXPECT_THAT(r.err.substr(report), StartsWith(expected));
    if (!c.error_part.empty()) {
      EXPECT_THAT(r.err.substr(report), HasSubstr(c.error_part));
    }
    // The output paths are the same for every case, so a file left by one case makes the later
    // ones fail too; the first failure is the one to look at.
    EXPECT_FALSE(exists(subst("OUT")));
    EXPECT_FALSE(exists(subst("KEYS")));
    EXPECT_FALSE(exists(subst("NODIR")));
  }
}

// The input goes on with an index after the bad phrase, so the missing prompt shows that the
// checksum stopped the command, not that the input ran out.
TEST_F(Failures, AWrongChecksumEndsTheCommandBeforeTheIdentityIndexIsAsked) {
  auto r = run_cli({"recover-identity", "--ip-info", layer_->ip_info,
                    "--cryptographic-parameters", layer_->global, "--request-out",
                    layer_->file("never.json")},
                   "y\n" + phrase_lines(Strings(24, "abandon")) + "0\n");
  EXPECT_TRUE(r.status.exited_with(1));
  EXPECT_THAT(r.err, Not(HasSubstr("Identity index")));
  // A word outside the list is refused and asked again at the same position.
  auto words = known_phrase();
  // The refused word is followed by all 24 words of the valid phrase and the index 0. The command
  // can only succeed if "Abandon" took no position, since otherwise every later word would move by
  // one. The capital letter alone makes the word unknown, so entries are compared with their case.
  r = run_cli({"recover-identity", "--ip-info", layer_->ip_info, "--cryptographic-parameters",
               layer_->global, "--request-out", layer_->file("recovered.json")},
              "y\nAbandon\n" + phrase_lines(words) + "0\n");
  EXPECT_TRUE(r.status.exited_with(0)) << r.err;
  EXPECT_THAT(r.err, HasSubstr("The word \"Abandon\" is not in the BIP39 word list. Please try "
                               "again."));
}

}  // namespace
}  // namespace uc::e2e
