// The line protocol of the prompts, as a script sees it through a pipe or a stream.
#include "uc/terminal/line_terminal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

namespace uc::terminal {

using crypto_common::Error, crypto_common::SecretBuffer;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A line terminal over fixed input, keeping what it wrote.
struct Fixture {
  // Members are built in the order of their declaration, so in and err exist before term is built
  // from them. Moving term above them would hand it streams that are not constructed yet.
  explicit Fixture(std::string input) : in(std::move(input)), term(stream_line_source(in), err) {}
  std::istringstream in;
  std::ostringstream err;
  LineTerminal term;
};

// Three items, so the typed numbers 1 to 3 stand for the indexes 0 to 2 that the calls return.
const std::vector<std::string> abc = {"alpha", "beta", "gamma"};

// In the last case the empty line and "yep" are both refused, which gives two hints, and the "n"
// counts although no newline follows it.
TEST(LineConfirm, AcceptsYesAndNoInAnyCaseAndAsksAgainOtherwise) {
  struct Case {
    std::string input;
    bool answer;
    int hints;  // how many times it asked again
  };
  const Case cases[] = {
      {"y\n", true, 0},   {"Y\n", true, 0},          {"yes\n", true, 0},     {"YeS\n", true, 0},
      {"n\n", false, 0},  {"N\n", false, 0},         {"no\n", false, 0},     {"nO\r\n", false, 0},
      {" y \n", true, 0}, {"maybe\nyes\n", true, 1}, {"\nyep\nn", false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Fixture f(c.input);
    auto r = f.term.confirm("Continue?");
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, c.answer);
    std::string text = f.err.str();
    int hints = 0;
    // Searching on from at + 1 finds each further hint, so the count equals the number of refused
    // lines.
    for (auto at = text.find("Please answer y or n."); at != std::string::npos;
         at = text.find("Please answer y or n.", at + 1))
      ++hints;
    EXPECT_EQ(hints, c.hints);
    EXPECT_THAT(text, HasSubstr("Continue? [y/n] "));
  }
}

TEST(LineConfirm, EndOfInputIsAFailure) {
  // The second input holds a line that is refused, so the end is met on the repeated question and
  // not only on the first.
  for (std::string input : {"", "maybe\n"}) {
    Fixture f(input);
    auto r = f.term.confirm("Continue?");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(is_end_of_input(r.error()));
    EXPECT_EQ("Could not read input from user because " + r.error().message,
              "Could not read input from user because the end of the input was reached");
  }
}

// Three outcomes are kept apart: an ended input gives the preset answer, whichever it is; a typed
// answer wins over the preset; and a failed read stays an error, so a broken input is not taken
// for an answer.
TEST(LineConfirm, TheEndOfTheInputTakesTheSafeAnswerSilentlyAndAReadErrorStaysAFailure) {
  for (bool taken_as : {false, true}) {
    Fixture f("");
    EXPECT_EQ(f.term.confirm_or("Continue?", taken_as).value(), taken_as);
  }
  Fixture typed("y\n");
  EXPECT_TRUE(typed.term.confirm_or("Continue?", false).value());
  std::ostringstream err;
  LineTerminal broken(fd_line_source(-1), err);  // not a descriptor: EBADF
  auto r = broken.confirm_or("Continue?", false);
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(is_end_of_input(r.error()));
}

// Index 1 is preselected, so an empty line gives 1, as does the typed number 2. Blanks around a
// number are ignored, while 0, 4, a sign, a letter and a decimal point are refused until "1" gives
// index 0.
TEST(LineSelect, TakesAnItemNumberFromOneOrThePreselectedItem) {
  struct Case {
    std::string input;
    std::size_t chosen;
  };
  const Case cases[] = {
      {"\n", 1},  {"\r\n", 1},  {"1\n", 0},
      {"3\n", 2}, {" 2 \n", 1}, {"0\n4\nx\n-1\n1.0\n1\n", 0},  // refused answers, then 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Fixture f(c.input);
    auto r = f.term.select("Pick one", abc, 1);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, c.chosen);
  }
}

// The preselected index 2 is shown as 3. After the refused 9 only the hint and the choice line are
// written again, not the title and the list.
TEST(LineSelect, ShowsTitleItemsAndPreselectionAndFailsAtEndOfInput) {
  Fixture f("9\n");
  auto r = f.term.select("Revocation threshold", abc, 2);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is_end_of_input(r.error()));
  EXPECT_EQ(f.err.str(),
            "Revocation threshold\n"
            "  1. alpha\n"
            "  2. beta\n"
            "  3. gamma (preselected)\n"
            "Choice [3]: "
            "Please enter a number from 1 to 3, or nothing for the preselected item.\n"
            "Choice [3]: ");
}

// Results are ascending indexes without duplicates, whatever the typed order: "3,1" gives {0, 2}
// and "2, 2 ,3" gives {1, 2}. An empty line keeps the preselected items, while "none" in any case
// clears them. A doubled comma between numbers is accepted, but a line with only a comma is
// refused.
TEST(LineMultiSelect, ReadsNumberListsEmptyAndNone) {
  const std::vector<bool> preselected = {true, false, true};
  struct Case {
    std::string input;
    std::vector<std::size_t> chosen;
  };
  const Case cases[] = {
      {"\n", {0, 2}},         {"none\n", {}},
      {"NONE\n", {}},         {"2\n", {1}},
      {"3,1\n", {0, 2}},      {"3 1\n", {0, 2}},
      {"2, 2 ,3\n", {1, 2}},  {" 1,,2\r\n", {0, 1}},
      {"1 2 3\n", {0, 1, 2}}, {",\n0\n4\n2;3\nnone of them\n2\n", {1}},  // refused answers, then 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Fixture f(c.input);
    auto r = f.term.multi_select("Pick some", abc, preselected);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, c.chosen);
  }
}

// An empty preselection list stands for nothing selected, although its length differs from that of
// the items. The prompt then names "none" as what an empty line means.
TEST(LineMultiSelect, WithoutPreselectionEmptyMeansNone) {
  Fixture f("\n");
  auto r = f.term.multi_select("Select which attributes you wish to reveal", abc, {});
  ASSERT_TRUE(r.has_value());
  EXPECT_THAT(*r, IsEmpty());
  EXPECT_EQ(f.err.str(),
            "Select which attributes you wish to reveal\n"
            "  1. [ ] alpha\n"
            "  2. [ ] beta\n"
            "  3. [ ] gamma\n"
            "Choices (numbers separated by spaces or commas, \"none\" for none) [none]: ");
}

TEST(LineMultiSelect, EmptyListAsksNothingAndEndOfInputFails) {
  // The input is already at its end, so success here shows that no line is read when there is
  // nothing to choose from.
  Fixture none("");
  auto r = none.term.multi_select("Pick some", {}, {});
  ASSERT_TRUE(r.has_value());
  EXPECT_THAT(*r, IsEmpty());
  EXPECT_EQ(none.err.str(), "");

  Fixture ended("x\n");
  auto e = ended.term.multi_select("Pick some", abc, {});
  ASSERT_FALSE(e.has_value());
  EXPECT_TRUE(is_end_of_input(e.error()));
}

TEST(LineInput, ReturnsTheLineAndAsksAgainWhileTheValidatorRefuses) {
  // A validator returns the message to show when it refuses a text, and nullopt when it accepts.
  Validator only_lower = [](std::string_view s) -> std::optional<std::string> {
    for (char c : s)
      if (c < 'a' || c > 'z') return "The word \"" + std::string(s) + "\" is not lower case.";
    return std::nullopt;
  };
  // The carriage return of a "\r\n" ending is gone before the validator runs; otherwise
  // "abandon\r" would be refused and the message for "ab c" would carry it.
  Fixture f("Abandon\nab c\r\nabandon\r\n");
  auto r = f.term.input("Word 1", only_lower);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "abandon");
  EXPECT_EQ(f.err.str(),
            "Word 1: The word \"Abandon\" is not lower case.\n"
            "Word 1: The word \"ab c\" is not lower case.\n"
            "Word 1: ");
}

// Blanks belong to the answer here, unlike in the number and choice prompts. Text before the end
// of the input counts as a line even without a newline, and what follows the first newline is left
// for the next prompt.
TEST(LineInput, KeepsTheLineAsItIs) {
  struct Case {
    std::string input, line;
  };
  const Case cases[] = {
      {"\n", ""},
      {"  spaced  \n", "  spaced  "},
      {"last line without newline", "last line without newline"},
      {"a\r\r\n", "a\r"},  // only one trailing carriage return is dropped
      {"first\nsecond\n", "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Fixture f(c.input);
    auto r = f.term.input("Name", {});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.line);
  }
  // No line at all is a failure, while the empty line in the first case is a valid answer.
  Fixture ended("");
  EXPECT_FALSE(ended.term.input("Name", {}).has_value());
}

// Only plain digits count: a sign, a hexadecimal prefix and an exponent are refused, and "007" is
// decimal 7. 4294967296 is one above the 32-bit maximum, and the number of 23 digits does not fit
// 64 bits either, so it must be refused rather than wrap to a smaller value. A typed 0 is a value
// and does not fall back to the default.
TEST(LineNumber, ParsesDecimalsWithinRangeAndTakesTheDefaultOnEmpty) {
  struct Case {
    std::string input;
    std::uint64_t max;
    std::optional<std::uint64_t> def;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"\n", 255, 1, 1},
      {"  \r\n", 255, 1, 1},
      {"0\n", 255, 1, 0},
      {"255\n", 255, 1, 255},
      {"256\n-1\n+3\n0x10\n1e2\n 42 \n", 255, 1, 42},
      {"\n7\n", 0xFFFFFFFF, std::nullopt, 7},  // no default: empty is refused
      {"4294967296\n4294967295\n", 0xFFFFFFFF, std::nullopt, 4294967295},
      {"99999999999999999999999\n007\n", 0xFFFFFFFF, std::nullopt, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Fixture f(c.input);
    auto r = f.term.number("Identity index", c.max, c.def);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, c.value);
  }
}

TEST(LineNumber, ShowsTheDefaultInBracketsAndFailsAtEndOfInput) {
  Fixture f("x\n");
  // The range in the hint comes from the limit of 255 that is passed in, not from the words of the
  // prompt, which speak of 25.
  auto r = f.term.number("Credential number (between 0 and 25)", 255, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is_end_of_input(r.error()));
  EXPECT_EQ(f.err.str(),
            "Credential number (between 0 and 25) [1]: "
            "Please enter a whole number from 0 to 255.\n"
            "Credential number (between 0 and 25) [1]: ");
  Fixture plain("3\n");
  ASSERT_TRUE(plain.term.number("Identity index", 0xFFFFFFFF, std::nullopt).has_value());
  EXPECT_EQ(plain.err.str(), "Identity index: ");
}

// The second line is empty and gives an empty password; the third call finds no line and fails. A
// caller can therefore tell "no password" from an input that has ended.
TEST(LinePassword, ReturnsTheLineIncludingAnEmptyOne) {
  Fixture f("s3cret pass\r\n\n");
  auto a = f.term.password("Enter password to encrypt (leave empty for no encryption): ");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->expose_text(), "s3cret pass");
  auto b = f.term.password("Re-enter password: ");
  ASSERT_TRUE(b.has_value());
  EXPECT_TRUE(b->empty());
  auto c = f.term.password("Re-enter password: ");
  ASSERT_FALSE(c.has_value());
  EXPECT_TRUE(is_end_of_input(c.error()));
  // A prompt that ends in a blank is shown as given.
  EXPECT_EQ(f.err.str(),
            "Enter password to encrypt (leave empty for no encryption): Re-enter password: "
            "Re-enter password: ");
}

// Counts flushes, to see that standard output is flushed before the program waits.
class CountingBuf : public std::stringbuf {
 public:
  int syncs = 0;
  // An ostream calls this when it is flushed, so syncs grows by one for each flush; the base call
  // keeps the normal behaviour.
  int sync() override {
    ++syncs;
    return std::stringbuf::sync();
  }
};

// Hands out the given lines and notes, at the moment of each read, how often the output had been
// flushed. That moment is what matters: a flush after the read would come too late for a user who
// is waiting.
class RecordingSource : public LineSource {
 public:
  RecordingSource(CountingBuf& out, std::vector<std::string> lines)
      : out_(out), lines_(std::move(lines)) {}
  std::expected<SecretBuffer, Error> read_line() override {
    syncs_seen.push_back(out_.syncs);
    if (next_ == lines_.size()) return std::unexpected(end_of_input());
    return SecretBuffer(lines_[next_++]);
  }
  // Gets one entry for each read, also for a read that fails at the end of the lines.
  std::vector<int> syncs_seen;

 private:
  CountingBuf& out_;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

TEST(LineTerminal, FlushesStandardOutputBeforeEachPrompt) {
  CountingBuf buf;
  std::ostream out(&buf);
  auto source = std::make_unique<RecordingSource>(buf, std::vector<std::string>{"y", "maybe", "n"});
  // Taken before the source is moved into the terminal; it stays usable because term lives until
  // the end of the test.
  auto* seen = source.get();
  std::ostringstream err;
  LineTerminal term(std::move(source), err, &out);
  out << "message before the first prompt\n";
  ASSERT_TRUE(term.confirm("One?").has_value());
  out << "another message\n";
  ASSERT_TRUE(term.confirm("Two?").has_value());
  // "One?" reads once, and "Two?" reads twice because "maybe" is refused. The counts 1, 2, 3 show
  // one flush before each of the three reads, the repeated question included.
  EXPECT_THAT(seen->syncs_seen, ElementsAre(1, 2, 3));
  EXPECT_EQ(buf.str(), "message before the first prompt\nanother message\n");
}

// The same protocol over a file descriptor, as the program reads a pipe.
TEST(LineTerminal, ReadsAPipeLineByLineAndReportsItsEnd) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  // One line for each of the seven prompts below, in their order. The script is short enough for
  // the pipe to take it whole before anyone reads, and the writing end is closed so that the
  // eighth prompt meets the end instead of waiting.
  std::string script = "yes\n2\n1 3\nword\r\nzoo\n12\npw\n";
  ASSERT_EQ(::write(p[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::close(p[1]);
  std::ostringstream err;
  LineTerminal term(fd_line_source(p[0]), err);
  EXPECT_EQ(term.confirm("Q?").value(), true);
  EXPECT_EQ(term.select("S", abc, 0).value(), 1u);
  EXPECT_EQ(term.multi_select("M", abc, {}).value(), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(term.input("Word 1", {}).value(), "word");
  EXPECT_EQ(term.secret_input("Word 2", {}).value().expose_text(), "zoo");
  EXPECT_EQ(term.number("N", 255, std::nullopt).value(), 12u);
  EXPECT_EQ(term.password("P").value().expose_text(), "pw");
  auto ended = term.confirm("Q?");
  ASSERT_FALSE(ended.has_value());
  EXPECT_TRUE(is_end_of_input(ended.error()));
  ::close(p[0]);
}

TEST(LineTerminal, AReadErrorIsAFailureWithTheSystemsReason) {
  std::ostringstream err;
  LineTerminal term(fd_line_source(-1), err);  // not a descriptor: EBADF
  auto r = term.input("Word 1", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(is_end_of_input(r.error()));
  // Only the fixed beginning is compared, since the text of the system's reason differs between
  // platforms.
  EXPECT_THAT(r.error().message, HasSubstr("reading the input failed: "));
}

}  // namespace
}  // namespace uc::terminal
