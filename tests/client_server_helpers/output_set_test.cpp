// Writing the outputs of one command as a set: all or none on a late failure, what a killed
// writer leaves is removed by the next write, two writers never mix their sets, a private file
// that changed after the check is not overwritten, and a link is followed to its target.
#include "uc/client_server_helpers/output_set.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using uc::client_server_helpers::FileMode, uc::client_server_helpers::OutputSet,
    uc::client_server_helpers::OutputSpec;
using uc::crypto_common::SecretBuffer;

class OutputSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "uc_output_set_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void put(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::ranges::sort(out);
    return out;
  }
  // Two private outputs, a and b.
  std::vector<OutputSpec> pair() const {
    return {{"--a", file("a.json"), FileMode::private_file, "Could not write a."},
            {"--b", file("b.json"), FileMode::private_file, "Could not write b."}};
  }
  static std::expected<void, uc::crypto_common::Error> write_pair(const std::vector<OutputSpec>& specs, std::string a,
                                                   std::string b) {
    auto set = OutputSet::check(specs);
    if (!set) return std::unexpected(set.error());
    set->set_text("--a", SecretBuffer(std::move(a)));
    set->set_text("--b", SecretBuffer(std::move(b)));
    return set->commit();
  }

  fs::path dir_;
};

// A full disk (here a file-size limit) on the second file: the first, written already, is
// taken back, and both old files are as they were.
TEST_F(OutputSetTest, ALateWriteFailureLeavesNoneOfTheSet) {
  std::signal(SIGXFSZ, SIG_IGN);
  struct Case {
    const char* name;
    bool old_files;
  };
  for (const Case c : {Case{"new files", false}, Case{"replacing files", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove(file("a.json"));
    fs::remove(file("b.json"));
    if (c.old_files) {
      put(file("a.json"), "old a");
      put(file("b.json"), "old b");
    }
    auto set = OutputSet::check(pair());
    ASSERT_TRUE(set) << set.error().message;
    set->set_text("--a", SecretBuffer("small"));
    set->set_text("--b", SecretBuffer(std::string(1000, 'b')));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = set->commit();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Could not write b.");
    EXPECT_EQ(r.error().causes, std::vector<std::string>{"File too large (os error 27)"});
    if (c.old_files) {
      EXPECT_EQ(slurp(file("a.json")), "old a");
      EXPECT_EQ(slurp(file("b.json")), "old b");
      EXPECT_EQ(names(), (std::vector<std::string>{"a.json", "b.json"}));
    } else {
      EXPECT_TRUE(names().empty());
    }
  }
}

TEST(TemporaryNames, AreRecognisedWithTheirProcess) {
  struct Case {
    const char* name;
    bool ours;
    pid_t pid;
  } cases[] = {
      {".user_cli-123-0123456789abcdef.tmp", true, 123},
      {".user_cli-7-ffffffffffffffff.old", true, 7},
      {".user_cli-123-0123456789abcdef.json", false, 0},
      {".user_cli-123-0123456789ABCDEF.tmp", false, 0},
      {".user_cli--0123456789abcdef.tmp", false, 0},
      {".user_cli-99999999999-0123456789abcdef.tmp", false, 0},
      {"user_cli-123-0123456789abcdef.tmp", false, 0},
      {".keys.json.tmp-0123456789abcdef", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t pid = 0;
    EXPECT_EQ(uc::client_server_helpers::is_temporary_name(c.name, &pid), c.ours);
    if (c.ours) {
      EXPECT_EQ(pid, c.pid);
    }
  }
}

pid_t a_dead_process() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// What a killed run left is removed by the next write into the folder; the temporaries of live
// processes and files that only look similar are kept.
TEST_F(OutputSetTest, TheNextWriteRemovesTheLeftoversOfDeadProcesses) {
  const pid_t dead = a_dead_process();
  const std::string dead_tmp = ".user_cli-" + std::to_string(dead) + "-0123456789abcdef.tmp";
  const std::string dead_old = ".user_cli-" + std::to_string(dead) + "-00000000000000ff.old";
  const std::string live = ".user_cli-1-0123456789abcdef.tmp";  // init never ends
  const std::string lookalike = ".user_cli-" + std::to_string(dead) + "-notours.tmp";
  for (const auto& n : {dead_tmp, dead_old, live, lookalike}) put(file(n), "secret keys");
  ASSERT_TRUE(uc::client_server_helpers::write_text_to_file(file("keys.json"), "new", FileMode::private_file));
  EXPECT_EQ(names(), (std::vector<std::string>{live, lookalike, "keys.json"}));
}

// kill -9 cannot be held off. Whenever it lands in a writer that rewrites a set over and over,
// the targets are complete, anything left is a 0600 temporary of that writer, and the next
// write removes it.
TEST_F(OutputSetTest, AKilledWriterLeavesOnlyTemporariesThatTheNextWriteRemoves) {
  const std::string text(1 << 19, 'k');
  for (int delay_ms : {0, 3, 7, 13}) {
    SCOPED_TRACE(delay_ms);
    fs::remove(file("a.json"));
    fs::remove(file("b.json"));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;)
        if (!write_pair(pair(), text, text)) ::_exit(5);
    }
    for (int i = 0; i < 5000 && !fs::exists(file("b.json")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    for (const auto& n : names()) {
      if (n == "a.json" || n == "b.json") {
        EXPECT_EQ(fs::file_size(file(n)), text.size());
        continue;
      }
      pid_t pid = 0;
      EXPECT_TRUE(uc::client_server_helpers::is_temporary_name(n, &pid)) << n;
      EXPECT_EQ(pid, child);
      struct stat st {};
      ASSERT_EQ(::stat(file(n).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u) << n;
    }
    ASSERT_TRUE(uc::client_server_helpers::write_text_to_file(file("a.json"), text, FileMode::private_file));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.json", "b.json"}));
  }
}

// Two writers of the same pair of files, and a reader that holds the folder's lock: the reader
// always sees both files from the same write, and so is the final state.
TEST_F(OutputSetTest, TwoWritersOfTheSameSetNeverMixIt) {
  // Public outputs: each writer replaces what the other wrote, as a public file is.
  const std::vector<OutputSpec> specs{{"--a", file("a.json"), FileMode::public_file, ""},
                                      {"--b", file("b.json"), FileMode::public_file, ""}};
  ASSERT_TRUE(write_pair(specs, "start", "start"));
  std::vector<pid_t> writers;
  for (const char* tag : {"one", "two"}) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < 40; ++i) {
        const std::string t = std::string(tag) + " " + std::to_string(i);
        if (!write_pair(specs, t, t)) ::_exit(5);
      }
      ::_exit(0);
    }
    writers.push_back(child);
  }
  int reads = 0, mixed = 0;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < deadline;) {
    {
      auto lock = uc::client_server_helpers::OutputFolderLock::acquire(dir_);
      ASSERT_TRUE(lock);
      ++reads;
      if (slurp(file("a.json")) != slurp(file("b.json"))) ++mixed;
    }
    int status = 0;
    bool running = false;
    for (pid_t w : writers) running |= ::waitpid(w, &status, WNOHANG) == 0;
    if (!running) break;
  }
  for (pid_t w : writers) {
    int status = 0;
    ::waitpid(w, &status, 0);
  }
  EXPECT_GT(reads, 0);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(slurp(file("a.json")), slurp(file("b.json")));
  EXPECT_EQ(names(), (std::vector<std::string>{"a.json", "b.json"}));
}

// Between the check (before the prompts) and the commit, another program writes the file. A
// private file is then left alone and nothing of the set is written; a public file is
// replaced, as it would have been anyway.
TEST_F(OutputSetTest, APrivateFileChangedAfterTheCheckIsNotOverwritten) {
  struct Case {
    const char* name;
    FileMode mode;
    bool exists_at_check;
    bool replaced_meanwhile;
    bool written;
  } cases[] = {
      {"private, created meanwhile", FileMode::private_file, false, true, false},
      {"private, replaced meanwhile", FileMode::private_file, true, true, false},
      {"private, unchanged", FileMode::private_file, true, false, true},
      {"public, created meanwhile", FileMode::public_file, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file("x.json"));
    fs::remove(file("other.json"));
    if (c.exists_at_check) put(file("x.json"), "before");
    auto set = OutputSet::check({{"--x", file("x.json"), c.mode, "Could not write x."},
                                 {"--other", file("other.json"), FileMode::public_file, ""}});
    ASSERT_TRUE(set) << set.error().message;
    if (c.replaced_meanwhile) {
      put(file("y.json"), "someone else");
      fs::rename(file("y.json"), file("x.json"));
    }
    set->set_text("--x", SecretBuffer("ours"));
    set->set_text("--other", SecretBuffer("ours"));
    auto r = set->commit();
    ASSERT_EQ(r.has_value(), c.written);
    if (c.written) {
      EXPECT_EQ(slurp(file("x.json")), "ours");
      EXPECT_EQ(slurp(file("other.json")), "ours");
      continue;
    }
    EXPECT_EQ(r.error().message, "Cannot write " + file("x.json") +
                                     " (--x): another program created or replaced it while this "
                                     "command ran; nothing was written.");
    EXPECT_EQ(slurp(file("x.json")), "someone else");
    EXPECT_EQ(names(), std::vector<std::string>{"x.json"});
  }
}

// A link, also a relative one into another folder, is followed: its target is replaced (owner
// only for a private file) and the link stays a link.
TEST_F(OutputSetTest, ALinkIsFollowedToItsTarget) {
  fs::create_directory(dir_ / "keys");
  fs::create_directory(dir_ / "links");
  put(dir_ / "keys" / "k.json", "old");
  ::chmod((dir_ / "keys" / "k.json").c_str(), 0644);
  fs::create_symlink("../keys/k.json", dir_ / "links" / "k.json");
  fs::create_symlink(dir_ / "links" / "k.json", dir_ / "chain.json");
  for (const char* via : {"links/k.json", "chain.json"}) {
    SCOPED_TRACE(via);
    ASSERT_TRUE(uc::client_server_helpers::write_text_to_file(file(via), via, FileMode::private_file));
    EXPECT_EQ(slurp(dir_ / "keys" / "k.json"), via);
    EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "k.json"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "chain.json"));
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "keys" / "k.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "links"), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "keys"), fs::directory_iterator()), 1);
}

}  // namespace
