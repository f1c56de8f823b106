// Dispatch of a parsed record to its handler and the report of a failed command.
#include "cli.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using ::testing::StartsWith;

// An error built from a message alone has an empty list of causes, so the exact comparison also
// shows that no "Caused by:" heading and no empty line are printed.
TEST(Report, MessageAloneWhenThereAreNoCauses) {
  std::ostringstream err;
  uc::cli::report(err, uc::crypto_common::Error{"Could not read the identity provider information from ip.json."});
  EXPECT_EQ(err.str(), "Error: Could not read the identity provider information from ip.json.\n");
}

TEST(Report, CausesFollowAnEmptyLineIndentedByFourSpaces) {
  // The error is built from the inside out. Each wrap puts a new message in front and moves the
  // old one to the head of the causes, so the report lists the latest wrapping first and the
  // original failure last.
  auto inner = uc::crypto_common::wrap(uc::crypto_common::Error{"missing field `ipIdentity` at line 3 column 1"},
                        "Could not parse the file.");
  std::ostringstream err;
  uc::cli::report(err, uc::crypto_common::wrap(std::move(inner), "Could not read the identity provider "
                                                  "information from ip.json."));
  EXPECT_EQ(err.str(),
            "Error: Could not read the identity provider information from ip.json.\n"
            "\n"
            "Caused by:\n"
            "    Could not parse the file.\n"
            "    missing field `ipIdentity` at line 3 column 1\n");
}

TEST(Report, ACauseOfSeveralLinesStaysIndented) {
  std::ostringstream err;
  // This is one cause with a line break in it, not two causes. The indent goes on each line of the
  // text, or "second line" would start at the left margin.
  uc::cli::report(err, uc::crypto_common::Error{"Outer.", {"first line\nsecond line"}});
  EXPECT_EQ(err.str(), "Error: Outer.\n\nCaused by:\n    first line\n    second line\n");
}

TEST(Run, AFailedCommandIsReportedAndExitsOne) {
  // Input files that do not exist make the command fail before it asks anything.
  std::ostringstream out, err;
  // The arguments start with the subcommand; there is no program name in front.
  const int status = uc::cli::run({"recover-identity", "--ip-info", "no/such/ip-info.json",
                                   "--request-out", "no/such/dir/out.json",
                                   "--cryptographic-parameters", "no/such/global.json"},
                                  out, err);
  EXPECT_EQ(status, 1);
  // The capital letter matters: report writes "Error: ", while the parser's usage errors start
  // with "error: ". The prefix shows that parsing succeeded and the failure came from the command.
  EXPECT_THAT(err.str(), StartsWith("Error: "));
}

TEST(Run, UsageErrorsAndHelpNeverReachAHandler) {
  std::ostringstream out, err;
  EXPECT_EQ(uc::cli::run({"recover-identity", "--ip-info"}, out, err), 1);
  EXPECT_THAT(err.str(), StartsWith("error: "));
  // New streams are needed here, because err still holds the usage error and the check for an
  // empty error stream would fail.
  std::ostringstream out2, err2;
  EXPECT_EQ(uc::cli::run({"recover-identity", "--help"}, out2, err2), 0);
  EXPECT_EQ(err2.str(), "");
}

}  // namespace
