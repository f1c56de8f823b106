// The command-line grammar, driven in-process: accepted command lines become the expected
// record, rejected ones are usage errors on the error stream, help and version go to standard
// output.
#include "grammar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Args = std::vector<std::string>;
using namespace uc::cli;

// Base58Check texts: a valid address, and one text for each way of failing to be one.
constexpr std::string_view address_text = "2xVJJuWRavfEpYymRrukxhvvdLbQ3MAypgnkMbPyDu4gnCSt7B";
// This text decodes, but its version byte is 0 where an address needs 1, so it gets past the
// encoding check and fails at the next one.
constexpr std::string_view version_0_text = "1jzCb1eyQVoYCpL6K7NSF3XvThGKRG9CBtwMYUHRhVQJtTKyTR";
// This text carries 31 bytes where an address needs 32, so it reaches the length check.
constexpr std::string_view bytes_31_text = "ZPiUUP8FeD8QrG69nbCcNnmL3D4ihYWLBBuM2GyKD4WKJdgn";

// Gives the decoded address that the expected records hold. The result of parse is dereferenced
// unchecked, so address_text has to stay a valid address if it is ever replaced.
uc::account_address::AccountAddress address() {
  return *uc::account_address::AccountAddress::parse(address_text);
}

// What one run of the parser left behind. Both streams are kept, so that a test can check that the
// wrong one stayed empty as well as what the right one received.
struct Parsed {
  ParseOutcome outcome;
  std::string out, err;
};

// Runs the parser on string streams in place of the process's own. The outcome is stored before
// the streams are read, so the two texts hold what the parser wrote during the call.
Parsed parse(const Args& args) {
  std::ostringstream out, err;
  auto outcome = parse_command_line(args, out, err);
  return {std::move(outcome), out.str(), err.str()};
}

// The first list is taken by value, so the shared constants below are copied and never changed.
// The extra arguments land after the required ones, which is also where a trailing value list such
// as the one of --selected-ars has to end.
Args concat(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The shortest command line that generate-request accepts. The file names match those in
// start_ip_base, so the two have to be changed together. The rejected cases extend these lists
// too, which keeps a missing-option error from hiding the error they are after.
const Args start_ip_required = {"generate-request",   "--ip-info",          "ip.json",
                                "--initial-keys-out", "keys.json",          "--ars",
                                "ars.json",           "--id-use-data-out",  "private.json",
                                "--request-out",      "request.json",       "--cryptographic-parameters",
                                "global.json"};
const Args start_ip_v1_required = {"generate-request-v1", "--ip-info", "ip.json",
                                   "--ars", "ars.json", "--request-out", "request.json",
                                   "--cryptographic-parameters", "global.json"};
const Args create_credential_required = {"create-credential", "--id-object", "id.json",
                                         "--id-use-data", "use.json", "--credential-out",
                                         "cred.json", "--keys-out", "keys.json"};
const Args create_credential_v1_required = {
    "create-credential-v1", "--id-object",     "id.json",
    "--ip-info",            "ip.json",         "--ars",
    "ars.json",             "--cryptographic-parameters", "global.json",
    "--credential-out",     "cred.json",       "--keys-out",
    "keys.json"};
const Args recover_identity_required = {"recover-identity", "--ip-info", "ip.json",
                                        "--request-out", "recovery.json",
                                        "--cryptographic-parameters", "global.json"};

// The record expected from start_ip_required. The revokers and the threshold are not named here,
// so they keep the defaults of the record, and a comparison with it also checks that the parser
// leaves absent options alone.
StartIp start_ip_base() {
  return {.ip_info = "ip.json",
          .initial_keys = "keys.json",
          .anonymity_revokers = "ars.json",
          .private_ = "private.json",
          .public_ = "request.json",
          .cryptographic_parameters = "global.json"};
}
// Unlike start_ip_base this has no files for initial keys or private data, since
// generate-request-v1 does not take them. The flag for an existing phrase stays at its default,
// which stands for a fresh phrase.
StartIpV1 start_ip_v1_base() {
  return {.ip_info = "ip.json",
          .anonymity_revokers = "ars.json",
          .public_ = "request.json",
          .cryptographic_parameters = "global.json"};
}
// The expiry is left out on purpose: the record's own default has to equal what the parser stores
// when --message-expiry is absent.
CreateCredential create_credential_base() {
  return {.id_object = "id.json",
          .id_use_data = "use.json",
          .out = "cred.json",
          .keys_out = "keys.json"};
}
CreateCredentialV1 create_credential_v1_base() {
  return {.id_object = "id.json",
          .ip_info = "ip.json",
          .anonymity_revokers = "ars.json",
          .cryptographic_parameters = "global.json",
          .out = "cred.json",
          .keys_out = "keys.json"};
}

// Derives an expected record from a base one. The record comes in by value, so the change works on
// a copy; the lambda has to take it by reference, or its edits would be lost before the return.
template <class F>
auto with(auto record, F change) {
  change(record);
  return record;
}

// ---------------------------------------------------------------------------------------------

struct AcceptCase {
  // Printed through SCOPED_TRACE when a row fails, since the rows share the same assertions.
  std::string name;
  Args args;
  // A variant with one alternative for each subcommand, so it fixes which command was chosen as
  // well as the values of its options.
  UserClient expected;
};

// The table of command lines that must parse, with the record each one yields. To add an option,
// put it in a row here and set the matching field through with; the fields that are not set keep
// the values of the base record.
std::vector<AcceptCase> accepted() {
  // Args holds std::string, and a string_view does not convert to one implicitly, so the text is
  // copied once for the rows that need it.
  const std::string a(address_text);
  return {
      {"generate-request without revoker choice", start_ip_required, start_ip_base()},
      {"generate-request with three revokers in order",
       concat(start_ip_required, {"--selected-ars", "1", "2", "3", "--ar-threshold", "2"}),
       with(start_ip_base(),
            [](StartIp& r) {
              // One --selected-ars takes several values: 1, 2 and 3 are read until --ar-threshold,
              // the next option, ends the list.
              r.selected_ars = {1, 2, 3};
              r.ar_threshold = 2;
            })},
      {"repeated --selected-ars keeps command-line order, zero and u32 max pass",
       concat(start_ip_required, {"--ar-threshold", "0", "--selected-ars", "4294967295",
                                  "--selected-ars", "0", "7"}),
       with(start_ip_base(),
            [](StartIp& r) {
              // The first --selected-ars gives 4294967295, which is 2^32 - 1, and the second adds
              // 0 and 7. The values are joined in the order typed, neither sorted nor replaced by
              // the later option. The threshold comes first on this command line, so the pair may
              // appear in either order.
              r.selected_ars = {4294967295u, 0, 7};
              r.ar_threshold = 0;
            })},
      {"options in any order, --opt=value form",
       {"generate-request", "--cryptographic-parameters=global.json", "--request-out",
        "request.json", "--id-use-data-out", "private.json", "--ars=ars.json",
        "--initial-keys-out", "keys.json", "--ip-info", "ip.json"},
       start_ip_base()},
      {"generate-request-v1 fresh phrase", start_ip_v1_required, start_ip_v1_base()},
      {"generate-request-v1 existing phrase and revokers",
       concat(start_ip_v1_required,
              {"--use-existing-phrase", "--selected-ars", "5", "--ar-threshold", "255"}),
       with(start_ip_v1_base(),
            [](StartIpV1& r) {
              // --use-existing-phrase is a flag and takes no value, so the argument after it is
              // read as the next option. A threshold of 255 with a single revoker passes: the
              // parser checks the range of the number and does not compare it with the count of
              // revokers.
              r.recover = true;
              r.selected_ars = {5};
              r.ar_threshold = 255;
            })},
      {"create-credential new account: expiry defaults to 900", create_credential_required,
       create_credential_base()},
      {"create-credential with explicit expiry and index",
       concat(create_credential_required,
              {"--message-expiry", "18446744073709551615", "--index", "255"}),
       with(create_credential_base(),
            [](CreateCredential& r) {
              // This is 2^64 - 1, the largest value that --message-expiry takes. The u suffix is
              // needed because the number fits no signed 64-bit type. The matching row in rejected
              // is one higher.
              r.expiry = 18446744073709551615u;
              r.index = 255;
            })},
      {"create-credential existing account",
       concat(create_credential_required, {"--account", a, "--key-index", "3", "--index", "0"}),
       with(create_credential_base(),
            [](CreateCredential& r) {
              // The record holds the decoded address and not its text, so the text is decoded
              // during parsing and a bad address is already a usage error. --index may be given
              // along with an account; --message-expiry may not, so the expiry stays at its
              // default here.
              r.account = address();
              r.key_index = 3;
              r.index = 0;
            })},
      {"create-credential-v1 new account", create_credential_v1_required,
       create_credential_v1_base()},
      {"create-credential-v1 existing account, leading zeros are decimal",
       concat(create_credential_v1_required, {"--key-index", "007", "--account", a}),
       with(create_credential_v1_base(),
            [](CreateCredentialV1& r) {
              r.account = address();
              // "007" is stored as the number 7; leading zeros are no reason to reject a value.
              // The account follows its key index here, while the row for create-credential has
              // them the other way round.
              r.key_index = 7;
            })},
      {"create-credential-v1 explicit expiry",
       concat(create_credential_v1_required, {"--message-expiry", "0", "--index", "12"}),
       with(create_credential_v1_base(),
            [](CreateCredentialV1& r) {
              // A zero typed by the user has to arrive as zero and must not be taken for an absent
              // option that gets the default.
              r.expiry = 0;
              r.index = 12;
            })},
      {"recover-identity", recover_identity_required,
       RecoverIdentity{.ip_info = "ip.json",
                       .request_file = "recovery.json",
                       .cryptographic_parameters = "global.json"}},
      {"paths are taken as given",
       {"recover-identity", "--ip-info", "does/not/exist.json", "--request-out",
        "with space.json", "--cryptographic-parameters", ""},
       RecoverIdentity{.ip_info = "does/not/exist.json",
                       .request_file = "with space.json",
                       .cryptographic_parameters = ""}},
      {"a value may start with a hyphen in the --opt=value form, or be a lone hyphen",
       {"recover-identity", "--ip-info=-odd.json", "--request-out", "-",
        "--cryptographic-parameters=--", "--"},
       RecoverIdentity{.ip_info = "-odd.json",
                       .request_file = "-",
                       .cryptographic_parameters = "--"}},
  };
}

// Parses each row and compares the whole record, so a value stored in the wrong field fails just
// as a missing one does.
TEST(Grammar, AcceptedCommandLinesBecomeTheirRecord) {
  for (const auto& c : accepted()) {
    // Adds the row's name to any failure below; without it the message would not tell which
    // command line went wrong.
    SCOPED_TRACE(c.name);
    auto p = parse(c.args);
    // A successful parse writes nothing. Output from the parser would otherwise mix with what the
    // handler prints afterwards.
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.out, "");
    // This has to be an ASSERT, because the next lines dereference the optional. It leaves the
    // whole test, so the rows after a failing one are not run.
    ASSERT_TRUE(p.outcome.command.has_value());
    // Compared ahead of the records because a wrong subcommand then shows up as two differing
    // numbers, whereas the check below can report no more than false.
    EXPECT_EQ(p.outcome.command->index(), c.expected.index());
    EXPECT_TRUE(*p.outcome.command == c.expected);
  }
}

// ---------------------------------------------------------------------------------------------

struct RejectCase {
  // Names the row in a failure message, as in AcceptCase.
  std::string name;
  Args args;
  std::string message;  // part of the parser's message
};

// The table of command lines that must fail. Rows that test a value supply whatever partner the
// option needs, as with --key-index beside a bad --account, so the pairing rule does not fail
// first. Numeric limits are tested one past the largest value: 256, 4294967296 and
// 18446744073709551616. The texts are fragments, long where the wording matters and just an option
// name where it is enough to say what was at fault.
std::vector<RejectCase> rejected() {
  const std::string a(address_text);
  return {
      {"unknown subcommand", {"generate"}, "generate"},
      {"unknown option", concat(recover_identity_required, {"--verbose"}), "--verbose"},
      {"missing required option", {"recover-identity", "--ip-info", "ip.json"}, "--request-out"},
      {"option without its value", {"recover-identity", "--ip-info"}, "--ip-info"},
      {"--account without --key-index", concat(create_credential_required, {"--account", a}),
       "--account requires --key-index"},
      {"--key-index without --account", concat(create_credential_required, {"--key-index", "1"}),
       "--key-index requires --account"},
      {"--account, --key-index and --message-expiry together",
       concat(create_credential_required,
              {"--account", a, "--key-index", "1", "--message-expiry", "900"}),
       "excludes"},
      {"v1: --account, --key-index and --message-expiry together",
       concat(create_credential_v1_required,
              {"--message-expiry", "10", "--account", a, "--key-index", "1"}),
       "excludes"},
      {"--index 256", concat(create_credential_required, {"--index", "256"}),
       "--index: invalid value '256': number too large to fit in target type (at most 255)"},
      {"--key-index 256", concat(create_credential_v1_required, {"--account", a, "--key-index", "256"}),
       "--key-index: invalid value '256': number too large"},
      {"--ar-threshold 256",
       concat(start_ip_required, {"--selected-ars", "1", "--ar-threshold", "256"}),
       "--ar-threshold: invalid value '256': number too large"},
      {"--selected-ars beyond u32",
       concat(start_ip_v1_required, {"--ar-threshold", "1", "--selected-ars", "1", "4294967296"}),
       "--selected-ars: invalid value '4294967296': number too large"},
      {"--message-expiry beyond u64",
       concat(create_credential_required, {"--message-expiry", "18446744073709551616"}),
       "--message-expiry: invalid value '18446744073709551616': number too large"},
      {"non-decimal integer", concat(create_credential_required, {"--index", "0x1"}),
       "--index: invalid value '0x1': invalid digit found in string"},
      {"signed integer", concat(create_credential_required, {"--index", "+1"}),
       "invalid digit found in string"},
      {"empty integer", concat(create_credential_required, {"--index="}),
       "--index"},
      {"--selected-ars without --ar-threshold",
       concat(start_ip_required, {"--selected-ars", "1", "2"}),
       "--selected-ars requires --ar-threshold"},
      {"--ar-threshold without --selected-ars",
       concat(start_ip_v1_required, {"--ar-threshold", "1"}),
       "--ar-threshold requires --selected-ars"},
      {"--account that is no Base58Check",
       concat(create_credential_required, {"--account", "0OIl", "--key-index", "1"}),
       "--account: Invalid Base58Check encoding."},
      {"--account with version byte 0",
       concat(create_credential_required,
              {"--account", std::string(version_0_text), "--key-index", "1"}),
       "--account: Invalid version byte, expected 1, but got 0."},
      {"--account with 31 bytes",
       concat(create_credential_v1_required,
              {"--account", std::string(bytes_31_text), "--key-index", "1"}),
       "--account: Invalid number of bytes, expected 32, but got 31."},
      {"an option given twice", concat(create_credential_required, {"--index", "1", "--index", "2"}),
       "--index"},
      {"a second subcommand", concat(recover_identity_required, {"create-credential"}),
       "create-credential"},
      {"option of another subcommand",
       concat(create_credential_required, {"--ip-info", "ip.json"}), "--ip-info"},
      {"short forms do not exist", {"recover-identity", "-i", "ip.json"}, "-i"},
      {"help for an unknown subcommand", {"help", "generate"}, "generate"},
      {"an option where a value belongs",
       {"recover-identity", "--ip-info", "--request-out", "recovery.json",
        "--cryptographic-parameters", "global.json"},
       "--ip-info: a value is required but none was supplied (found --request-out"},
      {"a short flag where a value belongs", concat(recover_identity_required, {"--ip-info", "-h"}),
       "--ip-info: a value is required"},
      {"an option where the revokers belong",
       concat(start_ip_required, {"--selected-ars", "--ar-threshold", "1"}),
       "--selected-ars: a value is required"},
      {"a negative number", concat(create_credential_required, {"--message-expiry", "-1"}),
       "--message-expiry: invalid value '-1': invalid digit found in string"},
  };
}

// One set of checks covers every kind of rejection, so a new kind of usage error has to follow the
// same form: a message that starts with "error: ", then a usage line, with nothing on standard
// output.
TEST(Grammar, UsageErrorsGoToStderrWithAUsageLineAndExitOne) {
  for (const auto& c : rejected()) {
    SCOPED_TRACE(c.name);
    auto p = parse(c.args);
    EXPECT_FALSE(p.outcome.command.has_value());
    // The exit code counts when there is no command to run. It is 1 here and 0 for help, which is
    // how a caller tells a mistake from a request for information. The row with -h after --ip-info
    // belongs here: the missing value is reported and help is not shown.
    EXPECT_EQ(p.outcome.exit_code, 1);
    EXPECT_EQ(p.out, "");
    EXPECT_THAT(p.err, StartsWith("error: "));
    // The fragment may stand anywhere in the error text, so rows need not repeat the prefix or the
    // full wording.
    EXPECT_THAT(p.err, HasSubstr(c.message));
    // The leading line break makes sure that the usage text begins a line of its own after the
    // message and is not part of it.
    EXPECT_THAT(p.err, HasSubstr("\nUsage: user_cli"));
  }
}

// An out-of-range --index is just a way to get a usage error after the subcommand is known. The
// line then names that subcommand instead of the general form.
TEST(Grammar, UsageLineNamesTheSubcommandAndItsRequiredOptions) {
  auto p = parse(concat(create_credential_required, {"--index", "256"}));
  // Required options appear in full with their value names, while optional ones such as --index
  // are folded into [OPTIONS]. The value name can differ from the option, as in --credential-out
  // <out>; help_table lists the same names.
  EXPECT_THAT(p.err, HasSubstr("Usage: user_cli create-credential [OPTIONS] --id-object "
                               "<id-object> --id-use-data <id-use-data> --credential-out <out> "
                               "--keys-out <keys-out>\n"));
}

// An empty command line gets the general help, as --help does, but on the error stream and with
// exit code 1, because no command was given. The output begins with the version line, so the
// "error: " prefix of other usage errors is absent.
TEST(Grammar, NoSubcommandShowsHelpOnStderrAndFails) {
  auto p = parse({});
  EXPECT_FALSE(p.outcome.command.has_value());
  EXPECT_EQ(p.outcome.exit_code, 1);
  EXPECT_EQ(p.out, "");
  EXPECT_THAT(p.err, StartsWith("User CLI 2.1.0\n"));
  EXPECT_THAT(p.err, HasSubstr("generate-request"));
}

// ---------------------------------------------------------------------------------------------

TEST(Grammar, HelpAndVersionGoToStdoutAndSucceed) {
  // These cover the long and short flags and the help subcommand, both for the application and
  // behind a subcommand.
  const std::vector<Args> requests = {
      {"--help"}, {"-h"}, {"help"}, {"-V"}, {"--version"},
      {"help", "create-credential"}, {"create-credential", "--help"},
      {"generate-request-v1", "-h"}, {"recover-identity", "-V"},
      {"create-credential-v1", "--version"},
      // Help wins over missing required options and unmet requirements.
      {"create-credential", "--account", std::string(address_text), "--help"},
  };
  for (const auto& args : requests) {
    // The rows have no names, so the argument list itself is printed to identify the failing one.
    SCOPED_TRACE(testing::PrintToString(args));
    auto p = parse(args);
    EXPECT_FALSE(p.outcome.command.has_value());
    // No command together with exit code 0 means that the request was fully answered by the parser
    // and no handler should run.
    EXPECT_EQ(p.outcome.exit_code, 0);
    EXPECT_EQ(p.err, "");
    // Checks just that something was printed. The exact texts are covered by the tests below.
    EXPECT_NE(p.out, "");
  }
}

// Subcommands have no version of their own: asking one for it prints the same line as the
// application. The comparison is exact, so no subcommand name may creep in, although the help of a
// subcommand does put it before the number.
TEST(Grammar, VersionOfTheApplicationAndEverySubcommand) {
  for (const auto& args : std::vector<Args>{{"--version"},
                                            {"generate-request", "-V"},
                                            {"generate-request-v1", "-V"},
                                            {"create-credential", "-V"},
                                            {"create-credential-v1", "-V"},
                                            {"recover-identity", "--version"}}) {
    // The first argument is enough to tell these rows apart, since each subcommand occurs once.
    SCOPED_TRACE(args.front());
    EXPECT_EQ(parse(args).out, "User CLI 2.1.0\n");
  }
}

// The start of the help is fixed text: version line, author line and description in that order,
// each ended by a line break.
TEST(Grammar, ApplicationHelpShowsIdentityAndSubcommandAbouts) {
  const auto out = parse({"--help"}).out;
  EXPECT_THAT(out, StartsWith("User CLI 2.1.0\nQuorvane\nCommand line client to request "
                              "identity objects, create credentials and generate id recovery "
                              "requests.\n"));
  // Name and description are checked separately because the padding between them depends on the
  // layout of the columns.
  const std::pair<std::string_view, std::string_view> abouts[] = {
      {"generate-request",
       "Generate data to send to the identity provider to obtain an identity object."},
      {"generate-request-v1",
       "Generate data to send to the identity provider to obtain a version 1 identity "
       "object."},
      {"create-credential",
       "Take the identity object and create a credential object to deploy on chain to create "
       "an account."},
      {"create-credential-v1",
       "Take the identity object and create a credential object to deploy on chain to create "
       "an account."},
      {"recover-identity", "Generate id recovery request."},
  };
  for (const auto& [name, about] : abouts) {
    SCOPED_TRACE(name);
    // The trailing space matters: without it "generate-request" would also be found inside
    // "generate-request-v1", and the check would pass with the shorter entry gone.
    EXPECT_THAT(out, HasSubstr(std::string(name) + " "));
    // The line break after the text shows that it ends its line, so a long description is neither
    // wrapped nor followed by more text there.
    EXPECT_THAT(out, HasSubstr(std::string(about) + "\n"));
  }
  // The help subcommand without a name has to print exactly what --help prints, which makes the
  // checks above count for both.
  EXPECT_EQ(parse({"help"}).out, out);
}

// The two commands share one description, so the note is what tells a user which of them fits the
// identity object at hand. It has to appear in the general listing and in the help of the command
// itself.
TEST(Grammar, TheTwoCredentialCommandsSayWhichIdentityObjectEachNeeds) {
  const std::pair<std::string, std::string> notes[] = {
      {"create-credential",
       "For a version 0 identity object, with the private data file of generate-request."},
      {"create-credential-v1",
       "For a version 1 identity object, with the seed phrase of generate-request-v1."},
  };
  // Taken once before the loop, since the same listing has to contain both notes.
  const auto listing = parse({"--help"}).out;
  for (const auto& [name, note] : notes) {
    SCOPED_TRACE(name);
    // Under the about text in the listing, in the description column.
    EXPECT_THAT(listing, HasSubstr("create an account.\n" + std::string(30, ' ') + note + "\n"));
    // In the command's own help the note starts at the left margin instead, directly below the
    // description, and an empty line separates it from what follows.
    EXPECT_THAT(parse({name, "--help"}).out, HasSubstr("create an account.\n" + note + "\n\n"));
  }
}

// A user who forgot several options should learn of them in one run. Options that were given are
// left out of the message, and the rest keep the order in which the usage line shows them.
TEST(Grammar, EveryMissingRequiredOptionIsNamedInOneMessage) {
  struct Case {
    Args args;
    std::string message;
  };
  // Four, two and one missing options exercise the joining of names: commas with a final "and", a
  // bare "and", and a single name with "is" in place of "are". The type is spelled out on each
  // element because a range-for cannot deduce it from nested braces.
  for (const auto& c : {
           Case{{"create-credential"},
                "error: --id-object, --id-use-data, --credential-out and --keys-out are "
                "required\n"},
           Case{{"recover-identity", "--request-out", "r.json"},
                "error: --ip-info and --cryptographic-parameters are required\n"},
           Case{{"recover-identity", "--ip-info", "ip.json", "--request-out", "r.json"},
                "error: --cryptographic-parameters is required\n"},
       }) {
    SCOPED_TRACE(c.message);
    auto p = parse(c.args);
    EXPECT_EQ(p.outcome.exit_code, 1);
    // StartsWith and not equality, because the usage line comes after the message.
    EXPECT_THAT(p.err, StartsWith(c.message));
  }
}

// The expected help entry of one option. The views point to string literals, which live as long as
// the program, so nothing has to own the text. An empty value_name marks a flag that takes no
// value.
struct OptionHelp {
  std::string_view option, value_name, help;
};
struct SubcommandHelp {
  std::string_view subcommand;
  // The order of the entries is not checked; each is looked up in the output on its own.
  std::vector<OptionHelp> options;
};

// Built on the first call and then shared by reference. The texts are written out in full even
// where subcommands repeat them, because some differ slightly, such as those of --key-index and
// --index in the two credential commands. A changed option text has to be changed here for each
// subcommand that shows it.
const std::vector<SubcommandHelp>& help_table() {
  static const std::vector<SubcommandHelp> table = {
      {"generate-request",
       {{"--ip-info", "ip-info", "File with information about the identity provider."},
        {"--initial-keys-out", "initial-keys",
         "File to write the private keys of the user's initial account."},
        {"--ars", "anonymity-revokers", "File with a list of anonymity revokers."},
        {"--id-use-data-out", "private",
         "File to write the identity object use data to. This contains some private keys."},
        {"--request-out", "public",
         "File to write the request to that is to be sent to the identity provider."},
        {"--cryptographic-parameters", "cryptographic-parameters",
         "File with cryptographic parameters."},
        {"--ar-threshold", "ar-threshold", "Anonymity revocation threshold."},
        {"--selected-ars", "selected-ars",
         "Indices of selected ars. If none are provided an interactive choice will be "
         "presented."}}},
      {"generate-request-v1",
       {{"--use-existing-phrase", "",
         "Use existing seed phrase. Otherwise, fresh keys are generated."},
        {"--ip-info", "ip-info", "File with information about the identity provider."},
        {"--ars", "anonymity-revokers", "File with a list of anonymity revokers."},
        {"--request-out", "public",
         "File to write the request to that is to be sent to the identity provider."},
        {"--cryptographic-parameters", "cryptographic-parameters",
         "File with cryptographic parameters."},
        {"--ar-threshold", "ar-threshold", "Anonymity revocation threshold."},
        {"--selected-ars", "selected-ars",
         "Indices of selected ars. If none are provided an interactive choice will be "
         "presented."}}},
      {"create-credential",
       {{"--id-object", "id-object", "File with the JSON encoded identity object."},
        {"--id-use-data", "id-use-data", "File with private identity object data."},
        {"--account", "account", "Account address onto which the credential should be deployed."},
        {"--message-expiry", "expiry",
         "Expiry time of the credential message. In seconds from __now__."},
        {"--key-index", "key-index", "Credential index of the new credential."},
        {"--credential-out", "out", "File to output the credential to."},
        {"--keys-out", "keys-out", "File to output account keys to."},
        {"--index", "index", "Index of the account to be created."}}},
      {"create-credential-v1",
       {{"--id-object", "id-object", "File with the JSON encoded identity object."},
        {"--ip-info", "ip-info", "File with information about the identity provider."},
        {"--ars", "anonymity-revokers", "File with a list of anonymity revokers."},
        {"--cryptographic-parameters", "cryptographic-parameters",
         "File with cryptographic parameters."},
        {"--account", "account", "Account address onto which the credential should be deployed."},
        {"--message-expiry", "expiry",
         "Expiry time of the credential message. In seconds from __now__."},
        {"--key-index", "key-index", "Credential key index of the new credential."},
        {"--credential-out", "out", "File to output the credential to."},
        {"--keys-out", "keys-out", "File to output account keys to."},
        {"--index", "index", "Index of the account/credential to be created."}}},
      {"recover-identity",
       {{"--ip-info", "ip-info", "File with information about the identity provider."},
        {"--request-out", "request-file",
         "File to write the request to that is to be sent to the identity provider."},
        {"--cryptographic-parameters", "cryptographic-parameters",
         "File with cryptographic parameters."}}},
  };
  return table;
}

// Compares the help of the subcommands with help_table. An option listed there but absent from the
// output fails; one that exists in the program but not in the table goes unnoticed, so new options
// need a row.
TEST(Grammar, SubcommandHelpListsEveryOptionWithValueNameAndText) {
  for (const auto& sub : help_table()) {
    SCOPED_TRACE(sub.subcommand);
    const auto out = parse({std::string(sub.subcommand), "--help"}).out;
    // The heading puts the subcommand between the program name and the version, unlike the plain
    // version line.
    EXPECT_THAT(out, StartsWith("user_cli " + std::string(sub.subcommand) + " 2.1.0\n"));
    // "help" followed by a name and the name followed by --help must give the same text, so the
    // checks below need to look at one of them.
    EXPECT_EQ(parse({"help", std::string(sub.subcommand)}).out, out);
    for (const auto& o : sub.options) {
      SCOPED_TRACE(o.option);
      // Builds the left part of an entry, for example "  --ip-info <ip-info>". It does not end in
      // a space, because a default may follow the value name directly. A flag has no angle
      // brackets, so its expected text ends with the space after the option.
      std::string shown = "  ";
      shown.append(o.option).append(" ");
      if (!o.value_name.empty()) shown.append("<").append(o.value_name).append(">");
      // The space in front and the line break behind pin the description as the last thing on its
      // line. It is a separate search because the width of the padding before it varies.
      std::string text = " ";
      text.append(o.help).append("\n");
      EXPECT_THAT(out, HasSubstr(shown));
      EXPECT_THAT(out, HasSubstr(text));
    }
    // No option has a short form: the only single-hyphen names are -h and -V.
    std::istringstream lines(out);
    // The line is declared in the loop header so that it is gone after the loop; reading stops
    // when the text runs out.
    for (std::string line; std::getline(lines, line);) {
      // Long options also begin with a hyphen, so the second condition drops them. What remains
      // are the entries that lead with a short name, and those may be nothing but help and
      // version.
      if (line.starts_with("  -") && !line.starts_with("  --")) {
        EXPECT_TRUE(line.starts_with("  -h,--help") || line.starts_with("  -V,--version"))
            << line;
      }
    }
  }
}

// The default is attached to the value name without a space. The number has to agree with the
// default expiry in the record, which the accepted cases compare with the parser's result.
TEST(Grammar, HelpShowsTheExpiryDefault) {
  EXPECT_THAT(parse({"create-credential", "--help"}).out,
              HasSubstr("--message-expiry <expiry>=900"));
}

}  // namespace
