// The raw-mode widgets, driven through a pseudo-terminal as a user would drive them.
#include "uc/terminal/tty_terminal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "uc/terminal/line_terminal.hpp"
#include "uc/test_support/pty_session.hpp"

namespace uc::terminal {

using crypto_common::Error, crypto_common::SecretBuffer;

namespace {

using test::PtySession;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs prompts in a forked child on a pseudo-terminal while the parent plays the user: it waits
// for drawn text, sends keys, then compares the answer, the screen and the terminal mode. Widget
// holds the child and the pipe its answer comes back on, and the describe overloads turn an answer
// or an error into the text for that pipe. Tests whose child should end with a status other than 0
// fork a session directly, because Widget::result() expects 0. Waiting before sending matters,
// since early keys could arrive before the prompt has set its mode.
constexpr std::string_view up = "\x1b[A";
constexpr std::string_view down = "\x1b[B";

// A widget running in a child process on a pseudo-terminal; the child reports the answer
// through a pipe, so the terminal carries only what the widget draws.
class Widget {
 public:
  // The body runs in the child's own copy of memory, so changes it makes to captured variables
  // don't reach the parent; what it has to report must be in the returned string.
  explicit Widget(const std::function<std::string(Terminal&)>& body,
                  const test::PtyOptions& options = {}) {
    int p[2];
    if (::pipe(p) != 0) return;
    pty = PtySession::fork(
        [&] {
          ::close(p[0]);
          TtyTerminal t(TtyOptions{0, 2, &std::cout, {}});
          std::string r = body(t);
          [[maybe_unused]] auto n = ::write(p[1], r.data(), r.size());
          return 0;
        },
        options);
    ::close(p[1]);
    // With the parent's write end closed, the child's exit leaves no writer, so the read loop in
    // result() meets the end of the pipe instead of blocking.
    result_fd_ = p[0];
  }
  ~Widget() {
    if (result_fd_ >= 0) ::close(result_fd_);
  }

  // Waits for the child to end and returns what it reported.
  std::string result() {
    // Waiting comes before reading, so the answer has to fit in the pipe's buffer; a larger one
    // would block the child in write and this wait with it.
    auto status = pty->wait();
    EXPECT_TRUE(status.exited_with(0)) << "code " << status.code << " signal " << status.signal;
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(result_fd_, buf, sizeof buf)) > 0)
      out.append(buf, static_cast<std::size_t>(n));
    return out;
  }

  std::unique_ptr<PtySession> pty;

 private:
  // Stays -1 when no pipe was opened, and the destructor then closes nothing.
  int result_fd_ = -1;
};

// Lists zero-based indices, each followed by a semicolon: beta and gamma give "1;2;". An empty
// selection gives an empty string, distinct from the "error: " text of a failure.
std::string describe(const std::expected<std::vector<std::size_t>, Error>& r) {
  if (!r) return "error: " + r.error().message;
  std::string s;
  for (auto i : *r) s += std::to_string(i) + ";";
  return s;
}

// bool needs its own branch before the last one, because std::to_string would accept it and give
// "1" or "0".
template <class T>
std::string describe(const std::expected<T, Error>& r) {
  if (!r) return "error: " + r.error().message;
  if constexpr (std::is_same_v<T, bool>)
    return *r ? "yes" : "no";
  else if constexpr (std::is_same_v<T, SecretBuffer>)
    return std::string(r->expose_text());
  else if constexpr (std::is_same_v<T, std::string>)
    return *r;
  else
    return std::to_string(*r);
}

const std::vector<std::string> abc = {"alpha", "beta", "gamma"};

// A missing mode fails both this check and cooked_mode, and so does a mode with just some of the
// three flags changed, so a partial switch passes for neither.
bool raw_mode(const std::optional<struct termios>& m) {
  return m && (m->c_lflag & (ICANON | ECHO | ISIG)) == 0;
}
bool cooked_mode(const std::optional<struct termios>& m) {
  return m && (m->c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
}

TEST(TtyConfirm, TakesYOrNInEitherCaseIgnoresOtherKeysAndShowsTheAnswer) {
  struct Case {
    std::string keys, answer;
  };
  // Two cases put x or Enter before the answer: neither key ends the prompt, and the one-line
  // screen check shows that they leave no trace.
  for (const auto& c : {Case{"xY", "yes"}, Case{"y", "yes"}, Case{"\rN", "no"}, Case{"n", "no"}}) {
    SCOPED_TRACE(c.keys);
    Widget w([](Terminal& t) { return describe(t.confirm("Mainnet?")); });
    ASSERT_TRUE(w.pty->expect("Mainnet? [y/n] "));
    w.pty->send(c.keys);
    EXPECT_EQ(w.result(), c.answer);
    EXPECT_THAT(w.pty->screen().lines(), ElementsAre("Mainnet? [y/n] " + c.answer));
  }
}

TEST(TtySelect, ArrowsAndJKMoveTheMarkerAndEnterConfirms) {
  Widget w([](Terminal& t) { return describe(t.select("Pick one", abc, 1)); });
  // Wait for the last line of the drawing before reading the screen.
  ASSERT_TRUE(w.pty->expect("  gamma"));
  EXPECT_THAT(w.pty->screen().lines(), ElementsAre("Pick one", "  alpha", "> beta", "  gamma"));
  // The list hides the cursor while it is up, which is why its return is checked once the answer
  // is in.
  EXPECT_FALSE(w.pty->screen().cursor_visible());
  w.pty->send(down);  // gamma
  ASSERT_TRUE(w.pty->expect("> gamma"));
  w.pty->send(down);  // wraps to alpha
  ASSERT_TRUE(w.pty->expect("> alpha"));
  w.pty->send("k");  // wraps back to gamma
  ASSERT_TRUE(w.pty->expect("> gamma"));
  w.pty->send(std::string("jj") + std::string(up));  // alpha, beta, then alpha
  w.pty->send(" \r");                                // Space does nothing in a single choice
  EXPECT_EQ(w.result(), "0");
  // The list collapsed to one line with the answer.
  EXPECT_THAT(w.pty->screen().lines(), ElementsAre("Pick one: alpha"));
  EXPECT_TRUE(w.pty->screen().cursor_visible());
}

TEST(TtyMultiSelect, SpaceTogglesStartingFromThePreselection) {
  Widget w([](Terminal& t) {
    const std::vector<bool> pre = {true, false, true};
    return describe(t.multi_select("Pick some", abc, pre));
  });
  ASSERT_TRUE(w.pty->expect("gamma"));
  EXPECT_THAT(w.pty->screen().lines(), ElementsAre("Pick some (Space toggles, Enter confirms)",
                                                   "> [x] alpha", "  [ ] beta", "  [x] gamma"));
  w.pty->send(" ");  // alpha off
  ASSERT_TRUE(w.pty->expect("> [ ] alpha"));
  w.pty->send("\x1bOB");  // Down in application cursor mode
  ASSERT_TRUE(w.pty->expect("> [ ] beta"));
  // alpha went off and beta comes on while gamma keeps its preselection, which leaves indices 1
  // and 2.
  w.pty->send(" \r");  // beta on
  EXPECT_EQ(w.result(), "1;2;");
  EXPECT_THAT(w.pty->screen().lines(), ElementsAre("Pick some: beta, gamma"));
}

TEST(TtyMultiSelect, DeselectingEverythingGivesNone) {
  Widget w([](Terminal& t) {
    const std::vector<bool> pre = {true, true, true};
    return describe(t.multi_select("Choose anonymity revokers", abc, pre));
  });
  ASSERT_TRUE(w.pty->expect("gamma"));
  // Space clears alpha, j and Space clear beta, then gamma; Enter accepts the empty selection as a
  // valid answer.
  w.pty->send(" j j \r");
  EXPECT_EQ(w.result(), "");
  EXPECT_THAT(w.pty->screen().lines(), ElementsAre("Choose anonymity revokers: none"));
}

// A list taller than the terminal scrolls within a window; lines wider than it are cut, so the
// widget can always erase exactly what it drew.
TEST(TtySelect, ScrollsALongListAndCutsWideLinesOnASmallTerminal) {
  // Six rows hold the title and a window of four items, with one row to spare.
  test::PtyOptions small;
  small.columns = 20;
  small.rows = 6;
  Widget w(
      [](Terminal& t) {
        std::vector<std::string> items;
        for (int i = 1; i <= 10; ++i) items.push_back("item " + std::to_string(i));
        items[9] = "a very long item name indeed";
        return describe(t.select("Choose", items, 0));
      },
      small);
  ASSERT_TRUE(w.pty->expect("  item 4"));
  EXPECT_THAT(w.pty->screen().lines(),
              ElementsAre("Choose", "> item 1", "  item 2", "  item 3", "  item 4"));
  // The window scrolls to items 7 to 10. The last name has 28 characters and is cut so that 18
  // columns show, marker included, within the width of 20.
  w.pty->send(up);  // wraps to the last item
  ASSERT_TRUE(w.pty->expect("> a very long item"));
  EXPECT_THAT(w.pty->screen().lines(),
              ElementsAre("Choose", "  item 7", "  item 8", "  item 9", "> a very long item"));
  w.pty->send(down);  // wraps to the first again
  ASSERT_TRUE(w.pty->expect("> item 1"));
  w.pty->send(std::string(down) + "\r");
  EXPECT_EQ(w.result(), "1");
  EXPECT_THAT(w.pty->screen().lines(), ElementsAre("Choose: item 2"));
}

TEST(TtyInput, EditsTheLineAndAsksAgainWhileTheValidatorRefuses) {
  Widget w([](Terminal& t) {
    // A validator accepts by returning nullopt and refuses by returning the message to show. The
    // comparison is case-sensitive, so "Abandon" is refused.
    Validator v = [](std::string_view s) -> std::optional<std::string> {
      if (s == "abandon") return std::nullopt;
      return "The word \"" + std::string(s) + "\" is not in the list.";
    };
    return describe(t.input("Word 1", v));
  });
  ASSERT_TRUE(w.pty->expect("Word 1: "));
  w.pty->send("Abandon\r");
  ASSERT_TRUE(w.pty->expect("The word \"Abandon\" is not in the list."));
  ASSERT_TRUE(w.pty->expect("Word 1: "));
  // The literal is split after \x15 because a hex escape takes in any hex digits that follow, and
  // "aba" would become part of it. The edits leave "abandom", then "abando", then "abandon".
  w.pty->send(
      "xyz\x15"
      "abandom\x7f"
      "n\r");  // Ctrl-U clears, Backspace removes one
  EXPECT_EQ(w.result(), "abandon");
  EXPECT_THAT(w.pty->screen().lines(),
              ElementsAre("Word 1: Abandon", "The word \"Abandon\" is not in the list.",
                          "Word 1: abandon"));
}

TEST(TtyNumber, EmptyTakesTheShownDefaultAndOtherTextIsRefused) {
  Widget w([](Terminal& t) {
    auto a = t.number("Credential number (between 0 and 5)", 255, 1);
    auto b = t.number("Identity index", 0xFFFFFFFF, std::nullopt);
    return describe(a) + "," + describe(b);
  });
  ASSERT_TRUE(w.pty->expect("Credential number (between 0 and 5) [1]: "));
  w.pty->send("\r");
  ASSERT_TRUE(w.pty->expect("Identity index: "));
  // This prompt has no default, so the empty line is refused just as "x7" is, and the message is
  // awaited once for each.
  w.pty->send("\rx7\r");
  ASSERT_TRUE(w.pty->expect("Please enter a whole number from 0 to 4294967295."));
  ASSERT_TRUE(w.pty->expect("Please enter a whole number from 0 to 4294967295."));
  w.pty->send("42\r");
  EXPECT_EQ(w.result(), "1,42");
  auto lines = w.pty->screen().lines();
  ASSERT_FALSE(lines.empty());
  // The default that was taken is drawn after the prompt as if it had been typed.
  EXPECT_EQ(lines.front(), "Credential number (between 0 and 5) [1]: 1");
  EXPECT_EQ(lines.back(), "Identity index: 42");
}

TEST(TtyPassword, IsNotEchoedAndTheModeIsRestoredAfterwards) {
  Widget w([](Terminal& t) {
    // This prompt already ends in a colon and the screen shows just one, while a plain "Password"
    // elsewhere in these tests gets its colon added.
    auto a = t.password("Enter password: ");
    return describe(a);
  });
  ASSERT_TRUE(w.pty->expect("Enter password: "));
  EXPECT_TRUE(raw_mode(w.pty->mode()));
  w.pty->send("hunter2x\x7f\r");
  EXPECT_EQ(w.result(), "hunter2");
  // Looking for the shorter "hunter" also catches an echo that misses the last characters.
  EXPECT_THAT(w.pty->output(), Not(HasSubstr("hunter")));
  EXPECT_THAT(w.pty->screen().lines(), ElementsAre("Enter password:"));
  EXPECT_TRUE(cooked_mode(w.pty->mode()));
}

TEST(TtyTerminal, CtrlDOnAnEmptyLineIsTheEndOfTheInput) {
  Widget w([](Terminal& t) {
    auto a = t.input("Word 1", {});
    auto b = t.confirm("Q?");
    return describe(a) + "|" + describe(b);
  });
  ASSERT_TRUE(w.pty->expect("Word 1: "));
  // The end of the input fails this prompt alone: the next one is still drawn, reads its own
  // Ctrl-D and reports its own error.
  w.pty->send("\x04");
  ASSERT_TRUE(w.pty->expect("Q? [y/n] "));
  w.pty->send("\x04");
  EXPECT_EQ(w.result(),
            "error: the end of the input was reached|error: the end of the input was reached");
  EXPECT_TRUE(cooked_mode(w.pty->mode()));
}

TEST(TtyConfirm, CtrlDAtAQuestionWithASafeAnswerTakesItAndShowsIt) {
  // Where plain confirm gives an error on Ctrl-D, confirm_or answers with its second argument, so
  // both values are tried.
  for (bool taken_as : {false, true}) {
    SCOPED_TRACE(taken_as);
    Widget w([&](Terminal& t) { return describe(t.confirm_or("Mainnet?", taken_as)); });
    ASSERT_TRUE(w.pty->expect("Mainnet? [y/n] "));
    w.pty->send("\x04");
    const std::string shown = taken_as ? "yes" : "no";
    EXPECT_EQ(w.result(), shown);
    EXPECT_THAT(w.pty->screen().lines(), ElementsAre("Mainnet? [y/n] " + shown));
    EXPECT_TRUE(cooked_mode(w.pty->mode()));
  }
  // A typed answer still wins.
  Widget w([](Terminal& t) { return describe(t.confirm_or("Mainnet?", false)); });
  ASSERT_TRUE(w.pty->expect("Mainnet? [y/n] "));
  // The fallback here is no, so a yes can come just from the key.
  w.pty->send("y");
  EXPECT_EQ(w.result(), "yes");
}

// Ctrl-C in any widget: the terminal mode comes back and the process ends with 130, before
// the code after the prompt (which would write a file) runs.
TEST(TtyTerminal, CtrlCRestoresTheTerminalAndExits130) {
  struct Case {
    std::string name, prompt;
    std::function<void(Terminal&)> ask;
  };
  // Each prompt text is something the widget draws, awaited before any key is sent; for the
  // multi-select it is the last item of the list.
  const std::vector<Case> cases = {
      {"confirm", "[y/n]", [](Terminal& t) { (void)t.confirm("Q?"); }},
      {"select", "> beta", [](Terminal& t) { (void)t.select("S", abc, 1); }},
      {"multi", "gamma", [](Terminal& t) { (void)t.multi_select("M", abc, {}); }},
      {"input", "Word 1: ", [](Terminal& t) { (void)t.input("Word 1", {}); }},
      {"password", "Password: ", [](Terminal& t) { (void)t.password("Password"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pty = PtySession::fork([&] {
      TtyTerminal t(TtyOptions{0, 2, &std::cout, {}});
      c.ask(t);
      std::cout << "AFTER THE PROMPT" << std::endl;
      return 0;
    });
    ASSERT_TRUE(pty->expect(c.prompt));
    EXPECT_TRUE(raw_mode(pty->mode()));
    // The letters come first so that Ctrl-C is also tried on a line that already holds text.
    pty->send("ab\x03");
    auto status = pty->wait();
    EXPECT_TRUE(status.exited_with(interrupted_exit_status))
        << "code " << status.code << " signal " << status.signal;
    EXPECT_TRUE(cooked_mode(pty->mode()));
    EXPECT_THAT(pty->output(), Not(HasSubstr("AFTER THE PROMPT")));
    EXPECT_TRUE(pty->screen().cursor_visible());
  }
}

TEST(TtyTerminal, ASignalDuringAPromptRestoresTheTerminal) {
  auto pty = PtySession::fork([] {
    TtyTerminal t(TtyOptions{0, 2, &std::cout, {}});
    (void)t.select("S", abc, 0);
    return 0;
  });
  ASSERT_TRUE(pty->expect("> alpha"));
  EXPECT_TRUE(raw_mode(pty->mode()));
  ::kill(pty->pid(), SIGTERM);
  auto status = pty->wait();
  // The child ends by a normal exit with 128 + 15 = 143, not by the signal itself. SIGTERM's
  // default action would end it at once and leave the terminal raw, since the mode outlives the
  // process.
  EXPECT_TRUE(status.exited_with(128 + SIGTERM));
  EXPECT_TRUE(cooked_mode(pty->mode()));
  EXPECT_TRUE(pty->screen().cursor_visible());
}

TEST(TtyTerminal, AnInterruptHookSeesTheRestoredModeAndThePromptFails) {
  Widget w([](Terminal&) {
    bool restored = false;
    // With a hook set, Ctrl-C calls it and the prompt returns an error instead of ending the
    // process. The hook reads the mode itself, which shows that the restore comes before the call.
    TtyTerminal t(TtyOptions{0, 2, &std::cout, [&] {
                               struct termios m {};
                               restored = ::tcgetattr(0, &m) == 0 && (m.c_lflag & ICANON) != 0;
                             }});
    auto r = t.confirm("Q?");
    return describe(r) + (restored ? " restored" : " raw");
  });
  ASSERT_TRUE(w.pty->expect("Q? [y/n] "));
  w.pty->send("\x03");
  EXPECT_EQ(w.result(), "error: the prompt was interrupted restored");
}

TEST(MakeTerminal, DrawsWidgetsOnATerminalAndSpeaksTheLineProtocolOnAPipe) {
  Widget w([](Terminal&) {
    std::string kinds;
    // Standard input is still the pseudo-terminal here; the dup2 below puts a pipe in its place,
    // and the second call picks the other class although standard error hasn't changed.
    auto on_tty = make_terminal(std::cout);
    kinds += dynamic_cast<TtyTerminal*>(on_tty.get()) != nullptr ? "tty" : "line";
    int p[2];
    if (::pipe(p) != 0) return std::string("pipe failed");
    ::dup2(p[0], 0);
    auto on_pipe = make_terminal(std::cout);
    kinds += dynamic_cast<LineTerminal*>(on_pipe.get()) != nullptr ? ",line" : ",tty";
    return kinds;
  });
  EXPECT_EQ(w.result(), "tty,line");
}

}  // namespace
}  // namespace uc::terminal
