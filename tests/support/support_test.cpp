// The harness that the end-to-end tests run binaries with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "uc/test_support/process.hpp"
#include "uc/test_support/pty_session.hpp"
#include "uc/test_support/screen.hpp"

namespace uc::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

const std::string sh = "/bin/sh";

// The input has no newline at its end and must come back that way, which shows that nothing is
// added on the way in or out.
TEST(RunProcess, FeedsStandardInputAndCapturesBothStreamsAndTheStatus) {
  auto r = run_process(sh, {"-c", "cat; echo oops >&2; exit 3"}, with_input("line 1\nline 2"));
  EXPECT_EQ(r.out, "line 1\nline 2");
  EXPECT_EQ(r.err, "oops\n");
  EXPECT_TRUE(r.status.exited_with(3));
}

// One mebibyte is more than a pipe normally buffers. If the parent wrote everything before it
// began to read, cat would block on its full output and the parent on its full input.
TEST(RunProcess, MovesLargeInputAndOutputWithoutBlocking) {
  std::string big(1 << 20, 'x');
  auto r = run_process(sh, {"-c", "cat; cat /dev/null >&2"}, with_input(big));
  EXPECT_EQ(r.out.size(), big.size());
  EXPECT_TRUE(r.status.exited_with(0));
}

TEST(RunProcess, AppliesEnvironmentAndWorkingDirectory) {
  RunOptions o;
  o.working_directory = "/";
  o.environment = {"UC_PROBE=probe value"};
  auto r = run_process(sh, {"-c", "echo \"$UC_PROBE\"; pwd"}, o);
  EXPECT_EQ(r.out, "probe value\n/\n");
}

TEST(RunProcess, ReportsSignalsTimeoutsAndMissingPrograms) {
  // The shell sends the signal to itself, so the status must carry the signal and not look like an
  // exit with code 0.
  auto killed = run_process(sh, {"-c", "kill -TERM $$"});
  EXPECT_EQ(killed.status.signal, SIGTERM);
  EXPECT_FALSE(killed.status.exited_with(0));

  RunOptions quick;
  quick.timeout = 200ms;
  auto slow = run_process(sh, {"-c", "sleep 30"}, quick);
  EXPECT_TRUE(slow.status.timed_out);

  // 127 is the code shells use for a command that is not found, so a failed start reads like any
  // other exit.
  auto missing = run_process("/nonexistent/program", {});
  EXPECT_TRUE(missing.status.exited_with(127));

  // A program that ignores its input still gets it closed, so it sees the end.
  auto closed = run_process(sh, {"-c", "read x || echo end"});
  EXPECT_EQ(closed.out, "end\n");
}

TEST(PtySession, SendsKeysAndReadsTheScreenOfAProgram) {
  auto pty = PtySession::spawn(sh, {"-c", "printf 'name? '; read x; echo \"got $x\"; exit 4"});
  ASSERT_NE(pty, nullptr);
  ASSERT_TRUE(pty->expect("name? "));
  // The Enter key sends "\r", which the terminal turns into the newline that read waits for.
  pty->send("bob\r");
  ASSERT_TRUE(pty->expect("got bob"));
  EXPECT_TRUE(pty->wait().exited_with(4));
  // The terminal echoes the typed keys, so "bob" stands behind the prompt although the program did
  // not print it there.
  EXPECT_THAT(pty->screen().lines(), ElementsAre("name? bob", "got bob"));
  EXPECT_FALSE(pty->expect("never printed", 50ms));
}

TEST(PtySession, KillsAChildThatOutlivesTheTimeout) {
  auto pty = PtySession::fork([] {
    // The child never ends by itself, so wait can return only through its time limit.
    for (;;) pause();
    return 0;
  });
  auto status = pty->wait(100ms);
  EXPECT_TRUE(status.timed_out);
}

// Each case runs on 10 columns and 4 rows. In the erase-below case three line feeds lead to row 3,
// two up to row 1, and the erasure from there leaves only "1". In the scrolling case five lines
// meet four rows, so the first is lost.
TEST(Screen, AppliesCursorMovesAndErasures) {
  struct Case {
    std::string name, bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"carriage return and erase line", "abcdef\r\x1b[Kxy", {"xy"}},
      {"erase below after moving up", "1\r\n2\r\n3\r\n\x1b[2A\r\x1b[J", {"1"}},
      {"overwrite", "hello\rj", {"jello"}},
      {"backspace", "ab\bc", {"ac"}},
      {"wraps at the width", "0123456789ab", {"0123456789", "ab"}},
      {"clear screen keeps the cursor", "abc\x1b[2Jd", {"   d"}},
      {"other sequences skipped", "\x1b[1mbold\x1b[0m\x1b[?25l", {"bold"}},
      {"utf-8 is one column", "h\xc3\xa9llo\rH", {"H\xc3\xa9llo"}},
      {"scrolls at the bottom", "1\n\r2\n\r3\n\r4\n\r5", {"2", "3", "4", "5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(10, 4);
    // Fed in two halves, so sequences split across reads are handled.
    s.feed(c.bytes.substr(0, c.bytes.size() / 2));
    s.feed(c.bytes.substr(c.bytes.size() / 2));
    EXPECT_EQ(s.lines(), c.lines);
  }
  Screen hidden(10, 4);
  hidden.feed("\x1b[?25l");
  EXPECT_FALSE(hidden.cursor_visible());
  EXPECT_EQ(strip_escapes("\x1b[2Ka\r\nb\x1b[?25h"), "a\nb");
}

}  // namespace
}  // namespace uc::test

#include "uc/test_support/temp_dir.hpp"

namespace uc::test {
namespace {

TEST(TempDir, HoldsFilesUntilItIsRemoved) {
  std::filesystem::path kept;
  {
    // The inner block ends the life of dir while kept still holds its path, so the removal can be
    // checked afterwards.
    TempDir dir;
    kept = dir.path();
    ASSERT_TRUE(std::filesystem::is_directory(kept));
    ASSERT_TRUE(write_file(dir.file("a.json"), "{\n}"));
    EXPECT_EQ(read_file(dir.file("a.json")), "{\n}");
    EXPECT_EQ(read_file(dir.file("missing.json")), std::nullopt);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace uc::test
