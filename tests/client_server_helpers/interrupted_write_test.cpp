// Output files under signals: a write that a signal interrupts leaves either the old file or
// the complete new one, and never its temporary file; a write past the file-size limit is an
// error, not the end of the process.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "uc/client_server_helpers/io.hpp"

namespace {

namespace fs = std::filesystem;

class InterruptedWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "uc_interrupt_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    return out;
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
};

TEST_F(InterruptedWrite, FileSizeLimitIsAnErrorAndLeavesTheOldFile) {
  const fs::path target = dir_ / "keys.json";
  std::ofstream(target) << "old content";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);  // the default ends the process
    rlimit small{};
    ::getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto r = uc::client_server_helpers::write_text_to_file(target, std::string(1000, 'a'), uc::client_server_helpers::FileMode::private_file);
    ::_exit(r ? 3 : (r.error().message == "File too large (os error 27)" ? 0 : 4));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(target), "old content");
  EXPECT_EQ(names(), std::vector<std::string>{"keys.json"});
}

// A process that rewrites a private file over and over is stopped by each of the signals that
// end a process, at varying moments. Whenever it stops, the folder holds the target alone,
// complete and owner-only.
TEST_F(InterruptedWrite, SignalDuringRewritesNeverLeavesATemporaryFile) {
  const fs::path target = dir_ / "private.json";
  const std::string text(1 << 20, 'x');
  struct Case {
    int signal;
    int delay_ms;
  };
  for (Case c : {Case{SIGINT, 0}, Case{SIGINT, 7}, Case{SIGTERM, 3}, Case{SIGHUP, 11}}) {
    fs::remove(target);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
      for (;;) {
        if (!uc::client_server_helpers::write_text_to_file(target, text, uc::client_server_helpers::FileMode::private_file)) ::_exit(5);
      }
    }
    // Wait for the first complete file, then interrupt one of the following writes.
    for (int i = 0; i < 5000 && !fs::exists(target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delay_ms));
    ASSERT_EQ(::kill(child, c.signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(names(), std::vector<std::string>{"private.json"}) << "signal " << c.signal;
    EXPECT_EQ(fs::file_size(target), text.size());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

}  // namespace
