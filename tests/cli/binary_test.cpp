// The real program: exit statuses and which stream each kind of output goes to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

struct Outcome {
  // Stays -1 when no exit status could be read, which no real status from 0 to 255 can match.
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Binary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directories.
    dir_ = fs::temp_directory_path() /
           ("user_cli_binary_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // The program runs in this subdirectory while its captured output goes one level up, so
    // work_dir_empty() sees just the files that the program made.
    fs::create_directories(dir_ / "work");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program in an empty working directory with no standard input.
  Outcome run_cli(const std::string& args) {
    const auto out = dir_ / "stdout";
    const auto err = dir_ / "stderr";
    // The arguments are pasted unquoted for the shell to split, so a test must quote special
    // characters itself. Reading from /dev/null makes a prompt meet end of file instead of
    // waiting.
    const std::string cmd = "cd '" + (dir_ / "work").string() + "' && '" UC_USER_CLI_BINARY "' " +
                            args + " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    Outcome r;
    // system() returns a wait status, not the exit code, so it has to be unpacked first.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  bool work_dir_empty() const { return fs::is_empty(dir_ / "work"); }

  fs::path dir_;
};

TEST_F(Binary, NoArgumentsPrintsHelpOnStderrExitsOneAndTouchesNoFile) {
  auto r = run_cli("");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("User CLI 2.1.0\nQuorvane\n"));
  EXPECT_TRUE(work_dir_empty());
}

TEST_F(Binary, UnknownSubcommandIsAUsageError) {
  auto r = run_cli("request-identity --ip-info x");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("request-identity"));
  EXPECT_THAT(r.err, HasSubstr("Usage: user_cli"));
  EXPECT_TRUE(work_dir_empty());
}

TEST_F(Binary, HelpAndVersionExitZeroOnStdout) {
  for (const char* args : {"--help", "help", "create-credential --help"}) {
    SCOPED_TRACE(args);
    auto r = run_cli(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr("Usage: user_cli"));
  }
  auto v = run_cli("-V");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "User CLI 2.1.0\n");
}

TEST_F(Binary, ConversionErrorExitsOneOnStderr) {
  // The index is one above the largest 8-bit value. Neither a nor b exists in the working
  // directory, yet the message is about the number.
  auto r = run_cli("create-credential --id-object a --id-use-data b --credential-out c "
               "--keys-out d --index 256");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("number too large to fit in target type"));
  EXPECT_TRUE(work_dir_empty());
}

TEST_F(Binary, FailedCommandReportsOnStderrAndExitsOne) {
  // The output path is writable, so an empty directory shows that nothing was created there before
  // the inputs failed to load.
  auto r = run_cli("recover-identity --ip-info missing.json --request-out out.json "
               "--cryptographic-parameters missing-too.json");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("Error: "));
  EXPECT_TRUE(work_dir_empty());
}

}  // namespace
