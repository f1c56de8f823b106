// A real process answering prompts through its standard streams.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <termios.h>

#include "uc/terminal/terminal.hpp"
#include "uc/test_support/process.hpp"
#include "uc/test_support/pty_session.hpp"

namespace uc::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Launches the probe with its input piped in and on a pseudo-terminal, then checks what it prints,
// its exit status and the terminal mode it leaves behind. The probe asks its prompts in a fixed
// order, so the bytes sent must follow it: confirm, select, multi-select, number, password, input.
// On the pseudo-terminal the tests wait for drawn text before sending the keys that answer it.
const std::string probe = UC_PROGRAM_TERMINAL_PROBE;

TEST(TerminalProbe, AnswersEveryPromptThroughAPipeWithPromptsOnStandardError) {
  // After the refused "maybe", one line answers each prompt: Y confirms, the empty line takes
  // preset index 1 (beta), "3 1" picks by one-based number and comes back in list order, and
  // "\r\n" counts as empty and gives the default 1.
  auto r = run_process(probe, {}, with_input("maybe\nY\n\n3 1\n\r\nhunter2\nAda\n"));
  EXPECT_TRUE(r.status.exited_with(0)) << r.err;
  EXPECT_EQ(r.out,
            "started\n"
            "confirm yes\n"
            "select beta\n"
            "multi alpha gamma\n"
            "number 1\n"
            "password of 7 bytes\n"
            "input Ada\n");
  EXPECT_THAT(r.err, HasSubstr("Proceed? [y/n] Please answer y or n.\nProceed? [y/n] "));
  EXPECT_THAT(r.err, HasSubstr("Count [1]: Password: Name: "));
  EXPECT_THAT(r.err, Not(HasSubstr("hunter2")));
}

TEST(TerminalProbe, TheEndOfThePipedInputFailsThePrompt) {
  // The one-based 2 picks beta; the multi-select then finds no line left, so the probe exits with
  // 1 before printing "multi".
  auto r = run_process(probe, {}, with_input("n\n2\n"));
  EXPECT_TRUE(r.status.exited_with(1));
  EXPECT_EQ(r.out, "started\nconfirm no\nselect beta\n");
  EXPECT_THAT(r.err, HasSubstr("Error: the end of the input was reached\n"));
}

TEST(TerminalProbe, DrawsWidgetsOnATerminalAndShowsMessagesBeforeEachPrompt) {
  auto pty = PtySession::spawn(probe, {});
  ASSERT_NE(pty, nullptr);
  ASSERT_TRUE(pty->expect("started"));
  ASSERT_TRUE(pty->expect("Proceed? [y/n] "));
  pty->send("y");
  ASSERT_TRUE(pty->expect("confirm yes"));
  ASSERT_TRUE(pty->expect("> beta"));
  pty->send("\x1b[A\r");
  ASSERT_TRUE(pty->expect("select alpha"));
  ASSERT_TRUE(pty->expect("[ ] gamma"));
  // alpha and beta start selected; two moves reach gamma and Space adds it.
  pty->send("jj \r");
  ASSERT_TRUE(pty->expect("multi alpha beta gamma"));
  ASSERT_TRUE(pty->expect("Count [1]: "));
  pty->send("12\r");
  ASSERT_TRUE(pty->expect("Password: "));
  pty->send("hunter2\r");
  ASSERT_TRUE(pty->expect("Name: "));
  pty->send("Ada\r");
  EXPECT_TRUE(pty->wait().exited_with(0));
  EXPECT_THAT(pty->output(), Not(HasSubstr("hunter2")));
  auto lines = pty->screen().lines();
  const std::vector<std::string> expected = {
      "started",
      "Proceed? [y/n] yes",
      "confirm yes",
      "Pick one: alpha",
      "select alpha",
      "Pick some: alpha, beta, gamma",
      "multi alpha beta gamma",
      "Count [1]: 12",
      "number 12",
      "Password:",
      "password of 7 bytes",
      "Name: Ada",
      "input Ada",
  };
  EXPECT_EQ(lines, expected);
}

TEST(TerminalProbe, CtrlCEndsTheProgramWith130AndRestoresTheTerminal) {
  auto pty = PtySession::spawn(probe, {});
  ASSERT_NE(pty, nullptr);
  ASSERT_TRUE(pty->expect("Proceed? [y/n] "));
  pty->send("y");
  ASSERT_TRUE(pty->expect("> beta"));
  // In raw mode ISIG is off, so this byte reaches the program as input and raises no SIGINT.
  pty->send("\x03");
  auto status = pty->wait();
  EXPECT_TRUE(status.exited_with(terminal::interrupted_exit_status));
  auto mode = pty->mode();
  ASSERT_TRUE(mode.has_value());
  EXPECT_EQ(mode->c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
  EXPECT_THAT(pty->output(), Not(HasSubstr("select")));
}

}  // namespace
}  // namespace uc::test
