// Seed phrases read word by word and passwords read with confirmation.
#include "uc/client_server_helpers/terminal_io.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "uc/terminal/scripted_terminal.hpp"
#include "uc/test_support/screen.hpp"
#include "uc/test_support/temp_dir.hpp"

namespace uc {

using client_server_helpers::Bip39Map, client_server_helpers::PasswordSource,
    client_server_helpers::PhraseLayout, client_server_helpers::ScreenProbe,
    client_server_helpers::SecretPhrase, client_server_helpers::ask_for_encryption_password,
    client_server_helpers::ask_for_password_confirm, client_server_helpers::ask_until_written_down,
    client_server_helpers::bip39_map, client_server_helpers::bip39_rejection,
    client_server_helpers::confirm_fresh_phrase, client_server_helpers::decrypt_input,
    client_server_helpers::not_one_word_message, client_server_helpers::output_possibly_encrypted,
    client_server_helpers::phrase_layout, client_server_helpers::read_bip39_word,
    client_server_helpers::read_file_text, client_server_helpers::read_words_from_terminal,
    client_server_helpers::show_fresh_phrase;

using crypto_common::Error, crypto_common::SecretBuffer;
namespace encryption = crypto_common::encryption;
namespace json = crypto_common::json;

namespace {

using terminal::ScriptedTerminal;
using Kind = ScriptedTerminal::Kind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Built on the first call and shared by the tests, so the word list is not loaded again for each
// one.
const Bip39Map& word_map() {
  static const Bip39Map map = bip39_map();
  return map;
}

// The phrase of 32 zero bytes of entropy (BIP-39): 23 times "abandon", then "art".
std::vector<ScriptedTerminal::Entry> zero_phrase_24() {
  std::vector<ScriptedTerminal::Entry> lines(23, std::string("abandon"));
  lines.emplace_back(std::string("art"));
  return lines;
}

// Gives one text for each prompt, so a question repeated after a refusal inside the same prompt
// does not appear twice.
std::vector<std::string> prompt_texts(const ScriptedTerminal& t) {
  std::vector<std::string> out;
  for (const auto& p : t.prompts()) out.push_back(p.text);
  return out;
}

// The match is exact: capitals are refused as well as a wrong spelling. All three lines go to one
// prompt, whose number stays 7.
TEST(ReadBip39Word, RefusesWordsOutsideTheListAndAsksAgainAtTheSamePosition) {
  ScriptedTerminal t({"ABANDON", "abandonn", "abandon"});
  auto w = read_bip39_word(t, 7, true, word_map());
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->expose_text(), "abandon");
  ASSERT_EQ(t.prompts().size(), 1u);
  EXPECT_EQ(t.prompts()[0].kind, Kind::secret_input);
  EXPECT_EQ(t.prompts()[0].text, "Word 7");
  EXPECT_THAT(
      t.prompts()[0].rejections,
      ElementsAre("The word \"ABANDON\" is not in the BIP39 word list. Please try again.",
                  "The word \"abandonn\" is not in the BIP39 word list. Please try again."));
  // The rejection goes where prompts go, followed by the same prompt.
  EXPECT_EQ(t.transcript(),
            "Word 7: The word \"ABANDON\" is not in the BIP39 word list. Please try again.\n"
            "Word 7: The word \"abandonn\" is not in the BIP39 word list. Please try again.\n"
            "Word 7: ");
}

// A refused entry is normally quoted in the message, which would put a whole pasted phrase on the
// screen or send control bytes to it. For such entries a fixed text takes its place, and comparing
// the full transcript shows that no part of the entry slipped in.
TEST(ReadBip39Word, NeverShowsBackAnEntryThatCannotBeOneWord) {
  std::string pasted;
  for (int i = 0; i < 23; ++i) pasted += "abandon ";
  pasted += "art";
  const std::string entries[] = {
      pasted,                  // the whole phrase on one line
      "abandon art",           // two words
      "abandon ",              // a word and a blank
      "\tabandon",             // a tab
      "abandonabandon",        // longer than any list word
      "ab\x1b[2Jc",            // a control sequence for the terminal
      "abc\x7f",               // delete
  };
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry);
    ScriptedTerminal t({entry, "zoo"});
    auto w = read_bip39_word(t, 3, true, word_map());
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->expose_text(), "zoo");
    EXPECT_THAT(t.prompts()[0].rejections, ElementsAre(std::string(not_one_word_message)));
    EXPECT_EQ(t.transcript(), "Word 3: " + std::string(not_one_word_message) + "\nWord 3: ");
  }
  // The longest list words are words: a single unknown word of that length is quoted.
  ScriptedTerminal t({"abstrcts", "abstract"});
  // "abstrcts" has eight letters, as many as "abstract", so it is not too long to be a word and
  // gets the message that quotes it.
  EXPECT_EQ(read_bip39_word(t, 1, true, word_map()).value().expose_text(), "abstract");
  EXPECT_THAT(t.prompts()[0].rejections, ElementsAre(bip39_rejection("abstrcts")));
}

// With the check off, even blanks and capitals pass, so the caller gets the line just as it was
// typed.
TEST(ReadBip39Word, AcceptsAnyTextWithoutTheCheckAndFailsAtEndOfInput) {
  ScriptedTerminal t({"Not A Word"});
  EXPECT_EQ(read_bip39_word(t, 1, false, word_map()).value().expose_text(), "Not A Word");
  auto ended = read_bip39_word(t, 2, true, word_map());
  ASSERT_FALSE(ended.has_value());
  EXPECT_TRUE(terminal::is_end_of_input(ended.error()));
}

TEST(ReadWordsFromTerminal, ReadsAValidPhraseWordByWord) {
  auto lines = zero_phrase_24();
  // The extra line comes after five good ones, so the sixth prompt, index 5, uses two lines: 25
  // lines answer 24 prompts.
  lines.insert(lines.begin() + 5, std::string("Abandon"));  // refused, then asked again
  ScriptedTerminal t(lines);
  auto phrase = read_words_from_terminal(t, 24, true, word_map());
  ASSERT_TRUE(phrase.has_value()) << phrase.error().message;
  ASSERT_EQ(phrase->size(), 24u);
  EXPECT_EQ(phrase->words()[23], "art");
  std::string joined;
  for (int i = 0; i < 23; ++i) joined += "abandon ";
  EXPECT_EQ(phrase->joined().expose_text(), joined + "art");
  ASSERT_EQ(t.prompts().size(), 24u);
  EXPECT_EQ(t.prompts()[0].text, "Word 1");
  EXPECT_EQ(t.prompts()[23].text, "Word 24");
  EXPECT_EQ(t.prompts()[5].rejections.size(), 1u);
  EXPECT_EQ(t.remaining(), 0u);
}

// The number of prompts shows how early each fault is found: a wrong count before the first
// question, a wrong checksum only after all 24 words, and an ended input at the word after the
// last one given, which is the sixth after five.
TEST(ReadWordsFromTerminal, FailsWithTheMessageOfEachFault) {
  struct Case {
    std::string name;
    std::uint8_t count;
    bool check;
    std::vector<ScriptedTerminal::Entry> lines;
    std::string error;
    std::size_t prompts;
  };
  // "abandon" is index 0 in the list, so 24 of them end in eight zero checksum bits. The SHA-256
  // of 32 zero bytes begins with 0x66, which is 102, the index of "art", so only "art" completes
  // this phrase.
  std::vector<ScriptedTerminal::Entry> wrong_checksum(24, std::string("abandon"));
  std::vector<ScriptedTerminal::Entry> five(5, std::string("abandon"));
  const std::vector<Case> cases = {
      {"count no phrase has", 13, true, zero_phrase_24(),
       "The input length was set to 13, but it must be in {12, 15, 18, 21, 24} for a valid "
       "BIP39 sentence.",
       0},
      {"count zero with the check",
       0,
       true,
       {},
       "The input length was set to 0, but it must be in {12, 15, 18, 21, 24} for a valid BIP39 "
       "sentence.",
       0},
      {"wrong checksum", 24, true, wrong_checksum,
       "The input does not constitute a valid BIP39 sentence.", 24},
      {"end of input after five words", 24, true, five,
       "Could not read input from user because the end of the input was reached", 6},
      {"terminal failure",
       12,
       true,
       {std::string("abandon"), Error{"the terminal went away"}},
       "Could not read input from user because the terminal went away",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTerminal t(c.lines);
    auto r = read_words_from_terminal(t, c.count, c.check, word_map());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.error);
    // The reason is already part of the message after "because"; a cause listed as well would be
    // reported twice.
    EXPECT_THAT(r.error().causes, IsEmpty());
    EXPECT_EQ(t.prompts().size(), c.prompts);
  }
}

TEST(ReadWordsFromTerminal, WithoutTheCheckTakesAnyWordsAndZeroAsksNothing) {
  // Three words is not a valid BIP-39 length, so this also shows that the count is not tested when
  // the check is off.
  ScriptedTerminal t({"one", "Two", "3"});
  auto r = read_words_from_terminal(t, 3, false, word_map());
  ASSERT_TRUE(r.has_value());
  EXPECT_THAT(r->words(), ElementsAre("one", "Two", "3"));

  // The line stays unread: a count of zero succeeds with an empty phrase and without a prompt.
  ScriptedTerminal none({"unused"});
  auto empty = read_words_from_terminal(none, 0, false, word_map());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_THAT(none.prompts(), IsEmpty());

  // 16 zero bytes of entropy: eleven times "abandon", then "about".
  std::vector<ScriptedTerminal::Entry> twelve(11, std::string("abandon"));
  twelve.emplace_back(std::string("about"));
  ScriptedTerminal short_phrase(twelve);
  EXPECT_TRUE(read_words_from_terminal(short_phrase, 12, true, word_map()).has_value());
}

// The near misses each break one rule: the same words in another order, a last word that only
// begins like the right one, and a list that is a mere prefix of the phrase.
TEST(SecretPhrase, MatchesOnlyTheSameWordsInTheSameOrder) {
  SecretPhrase p(std::vector<std::string>{"abandon", "art"});
  EXPECT_TRUE(p.matches(std::vector<std::string>{"abandon", "art"}));
  EXPECT_FALSE(p.matches(std::vector<std::string>{"art", "abandon"}));
  EXPECT_FALSE(p.matches(std::vector<std::string>{"abandon", "arts"}));
  EXPECT_FALSE(p.matches(std::vector<std::string>{"abandon"}));
  SecretPhrase moved = std::move(p);
  // Moving must leave the source empty, so that the words live in one place only.
  EXPECT_TRUE(p.empty());
  EXPECT_EQ(moved.joined().expose_text(), "abandon art");
}

// An empty first entry ends the questions at once if it is allowed, also after a mismatch;
// otherwise it has to be repeated like any other password. After a mismatch both entries are asked
// for again, so four lines are used in "mismatch then match", and the notice goes to the output
// stream rather than into a prompt.
TEST(AskForPasswordConfirm, AsksAgainUntilBothEntriesAgree) {
  struct Case {
    std::string name;
    bool allow_empty;
    std::vector<ScriptedTerminal::Entry> lines;
    std::string password;
    std::vector<std::string> prompts;
    std::string out;
  };
  const std::string p = "Enter password: ";
  const std::string r = "Re-enter password: ";
  const std::string differ = "Passwords were not equal. Try again.\n";
  const std::vector<Case> cases = {
      {"empty allowed", true, {""}, "", {p}, ""},
      {"same twice", true, {"pw", "pw"}, "pw", {p, r}, ""},
      {"mismatch then match", true, {"pw", "pW", "new", "new"}, "new", {p, r, p, r}, differ},
      {"empty after a mismatch", true, {"a", "b", ""}, "", {p, r, p}, differ},
      {"empty must be confirmed when not allowed", false, {"", ""}, "", {p, r}, ""},
      {"two mismatches",
       false,
       {"a", "b", "c", "d", "e", "e"},
       "e",
       {p, r, p, r, p, r},
       differ + differ},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTerminal t(c.lines);
    std::ostringstream out;
    auto got = ask_for_password_confirm(t, out, p, c.allow_empty);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->expose_text(), c.password);
    EXPECT_EQ(prompt_texts(t), c.prompts);
    EXPECT_EQ(out.str(), c.out);
    for (const auto& prompt : t.prompts()) EXPECT_EQ(prompt.kind, Kind::password);
  }
}

// A closed input ends the confirmation instead of asking forever.
TEST(AskForPasswordConfirm, EndsWithTheTerminalErrorWhenTheInputEnds) {
  // The scripts stop at different places: before the first entry, before its repetition, after a
  // mismatch and in the middle of the second round; the last one fails with an error instead of
  // ending.
  const std::vector<std::vector<ScriptedTerminal::Entry>> scripts = {
      {}, {"a"}, {"a", "b"}, {"a", "b", "c"}, {"a", Error{"broken"}}};
  for (const auto& lines : scripts) {
    SCOPED_TRACE(lines.size());
    ScriptedTerminal t(lines);
    std::ostringstream out;
    auto got = ask_for_password_confirm(t, out, "P: ", true);
    ASSERT_FALSE(got.has_value());
    // At most one prompt may find no answer. With three lines the first two differ, the third
    // opens a new round, and the fourth prompt fails.
    EXPECT_LE(t.prompts().size(), lines.size() + 1);
  }
}

TEST(AskForEncryptionPassword, EmptyMeansPlainTextAfterTheNotice) {
  ScriptedTerminal plain({""});
  std::ostringstream out;
  auto none = ask_for_encryption_password(plain, out);
  ASSERT_TRUE(none.has_value());
  // Two levels are kept apart: the outer result tells whether the reading worked, the inner one
  // whether there is a password. Here the reading worked and the answer was to have none.
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(out.str(), "No password supplied, so output will not be encrypted.\n");
  EXPECT_THAT(prompt_texts(plain),
              ElementsAre("Enter password to encrypt (leave empty for no encryption): "));

  ScriptedTerminal encrypted({"pw", "pw"});
  std::ostringstream out2;
  auto some = ask_for_encryption_password(encrypted, out2);
  ASSERT_TRUE(some.has_value());
  ASSERT_TRUE(some->has_value());
  EXPECT_EQ((*some)->expose_text(), "pw");
  EXPECT_EQ(out2.str(), "");

  ScriptedTerminal ended({});
  std::ostringstream out3;
  // An ended input must not pass for an empty password, or secrets would be written as plain text
  // without anyone having chosen that; the missing notice confirms it.
  EXPECT_FALSE(ask_for_encryption_password(ended, out3).has_value());
  EXPECT_EQ(out3.str(), "");
}

}  // namespace
}  // namespace uc

namespace uc {
namespace {

using terminal::ScriptedTerminal;

// Each refusal writes the reminder once and leads to a new prompt: two refusals give two reminders
// and three prompts. With "n" alone, the second prompt meets the end of the input and its error
// ends the loop.
TEST(AskUntilWrittenDown, AsksAgainAfterNoAndStopsAtTheEndOfTheInput) {
  ScriptedTerminal t({"n", "no", "y"});
  std::ostringstream out;
  ASSERT_TRUE(ask_until_written_down(t, out).has_value());
  EXPECT_EQ(out.str(), "Please write down all words.\nPlease write down all words.\n");
  EXPECT_EQ(t.prompts().size(), 3u);
  EXPECT_EQ(t.prompts()[0].text, "Have you written down all words?");

  ScriptedTerminal ended({"n"});
  std::ostringstream out2;
  auto r = ask_until_written_down(ended, out2);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "Could not read input from user because the end of the input was reached");
  EXPECT_EQ(ended.prompts().size(), 2u);
}

TEST(ConfirmFreshPhrase, AWrongChecksumIsAMismatchAndTheWordsAreAskedForAgain) {
  std::vector<std::string> words(23, "abandon");
  words.emplace_back("art");
  // Made from a copy, because words is still needed to script both rounds.
  SecretPhrase fresh{std::vector<std::string>(words)};
  std::vector<ScriptedTerminal::Entry> lines;
  // First round: two words swapped, which breaks the checksum; second round: right.
  for (std::size_t i = 0; i < 24; ++i)
    lines.emplace_back(i == 22 ? "art" : i == 23 ? "abandon" : words[i]);
  for (const auto& w : words) lines.emplace_back(w);
  ScriptedTerminal t(lines);
  std::ostringstream out;
  // A phrase with a bad checksum is an error for read_words_from_terminal, but here it has to
  // count as a typing mistake and start another round instead of ending the command.
  ASSERT_TRUE(confirm_fresh_phrase(t, out, fresh, bip39_map()).has_value());
  EXPECT_EQ(out.str(),
            "\x1b[2JPlease enter recovery phrase again to confirm.\n"
            "\x1b[2JRecovery phrases do not match. Try again.\n");
  // Two full rounds of 24 lines were used, so the second round starts again at the first word and
  // not at the wrong one.
  EXPECT_EQ(t.remaining(), 0u);
}

// The checksum of the other phrase is right, so the reading itself succeeds and only the
// comparison with the fresh phrase can refuse it.
TEST(ConfirmFreshPhrase, AValidButDifferentPhraseIsAskedForAgain) {
  // Both are valid 12-word phrases (16 zero bytes, and 16 bytes of 0x7f).
  std::vector<std::string> fresh_words(11, "abandon");
  fresh_words.emplace_back("about");
  const std::vector<std::string> other = {"legal", "winner", "thank", "year",   "wave",  "sausage",
                                          "worth", "useful", "legal", "winner", "thank", "yellow"};
  SecretPhrase fresh{std::vector<std::string>(fresh_words)};
  std::vector<ScriptedTerminal::Entry> lines(other.begin(), other.end());
  lines.insert(lines.end(), fresh_words.begin(), fresh_words.end());
  ScriptedTerminal t(lines);
  std::ostringstream out;
  ASSERT_TRUE(confirm_fresh_phrase(t, out, fresh, bip39_map()).has_value());
  EXPECT_EQ(out.str(),
            "\x1b[2JPlease enter recovery phrase again to confirm.\n"
            "\x1b[2JRecovery phrases do not match. Try again.\n");
  EXPECT_EQ(t.remaining(), 0u);

  // The end of the input ends the rounds with the reading error.
  ScriptedTerminal ended(std::vector<ScriptedTerminal::Entry>(other.begin(), other.end()));
  std::ostringstream out2;
  auto r = confirm_fresh_phrase(ended, out2, fresh, bip39_map());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "Error: Could not read input from user because the end of the input was reached");
}

// The BIP-39 phrase of 32 bytes of 0x7f: words of four to seven letters.
const std::vector<std::string> legal_winner = {
    "legal", "winner", "thank", "year",   "wave",  "sausage", "worth", "useful",
    "legal", "winner", "thank", "year",   "wave",  "sausage", "worth", "useful",
    "legal", "winner", "thank", "year",   "wave",  "sausage", "worth", "title"};

// Stands for a terminal of a fixed size. The size is captured by value, so the probe can outlive
// the argument; calls that pass no probe get the output meant for a pipe.
ScreenProbe screen_of(terminal::ScreenSize size) {
  return [size] { return std::optional<terminal::ScreenSize>(size); };
}

// The first two numbers are columns and words per column, with 0 columns for the plain list of one
// word per line. A column is 12 wide, four for the number and eight for the longest word, with
// gaps of 4 between columns: four need 4 * 12 + 3 * 4 = 60, three 44 and two 28. Six rows of words
// take ten lines with heading, blanks and message, and the question makes eleven, which is why the
// last value changes between 80x11 and 80x10.
TEST(PhraseLayout, LinesWhenTheTerminalIsTallEnoughOtherwiseAsManyColumnsAsTheWidthTakes) {
  struct Case {
    terminal::ScreenSize size;
    PhraseLayout layout;
  };
  for (const auto& c : {
           Case{{80, 27}, {0, 24, true}},  // header, 24 lines, a message and the question
           Case{{80, 26}, {4, 6, true}},
           Case{{80, 24}, {4, 6, true}},
           Case{{59, 24}, {3, 8, true}},  // four columns need 60
           Case{{43, 24}, {2, 12, true}},  // three need 44
           Case{{27, 24}, {1, 24, false}},  // two need 28
           Case{{80, 11}, {4, 6, true}},
           Case{{80, 10}, {4, 6, false}},
       }) {
    // Names the size, such as "80x27", so a failure shows which case it belongs to.
    SCOPED_TRACE(std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows));
    EXPECT_EQ(phrase_layout(c.size, 24), c.layout);
  }
}

TEST(ShowFreshPhrase, OnATerminalThePageStartsAtTheTopAndKeepsEveryWordInViewAfterANo) {
  SecretPhrase fresh{std::vector<std::string>(legal_winner)};
  // "n" makes the page appear a second time, so the screen below shows the state after a redraw
  // and not just the first page.
  ScriptedTerminal t({"n", "y"});
  std::ostringstream out;
  ASSERT_TRUE(show_fresh_phrase(t, out, fresh, screen_of({80, 24})).has_value());
  EXPECT_EQ(t.prompts().size(), 2u);
  // The cursor goes home before the clear, because clearing alone leaves it where it was and the
  // page would start in the middle of the screen.
  EXPECT_THAT(out.str(), ::testing::StartsWith("\x1b[H\x1b[2JPlease write down"));
  test::Screen screen(80, 24);
  // As the terminal shows it: its driver turns each "\n" into "\r\n".
  std::string shown;
  // The emulated screen keeps its column on a bare "\n", so without the added "\r" each line would
  // start where the one before ended.
  for (char c : out.str()) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  screen.feed(shown);
  // The second page, with room left below it for the question.
  EXPECT_THAT(screen.lines(),
              ElementsAre("Please write down your recovery phrase on paper.", "",
                          " 1. legal        7. worth       13. wave        19. thank",
                          " 2. winner       8. useful      14. sausage     20. year",
                          " 3. thank        9. legal       15. worth       21. wave",
                          " 4. year        10. winner      16. useful      22. sausage",
                          " 5. wave        11. thank       17. legal       23. worth",
                          " 6. sausage     12. year        18. winner      24. title",
                          "", "Please write down all words."));
}

// Without a probe the words are written once, one to a line, and "no" adds only the reminder.
// Scripts that read this output rely on its exact form, so the whole text is compared.
TEST(ShowFreshPhrase, ThroughAPipeTheOutputIsOneLinePerWordAsScriptsReadIt) {
  SecretPhrase fresh{std::vector<std::string>(legal_winner)};
  ScriptedTerminal t({"no", "y"});
  std::ostringstream out;
  ASSERT_TRUE(show_fresh_phrase(t, out, fresh).has_value());
  std::string expected = "\x1b[2JPlease write down your recovery phrase on paper.\n";
  for (std::size_t i = 0; i < legal_winner.size(); ++i)
    expected += "Word " + std::to_string(i + 1) + ": " + legal_winner[i] + "\n";
  EXPECT_EQ(out.str(), expected + "Please write down all words.\n");

  // Also the end of the input at the question: the command ends, as before.
  ScriptedTerminal ended({"n"});
  std::ostringstream out2;
  auto r = show_fresh_phrase(ended, out2, fresh, screen_of({80, 24}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "Could not read input from user because the end of the input was reached");
}

// With a terminal each clear also moves the cursor home and erases the scrollback with "\x1b[3J",
// so the phrase shown earlier cannot be reached by scrolling up. There are three: before the first
// round, after the mismatch, and after the match, where no text follows.
TEST(ConfirmFreshPhrase, OnATerminalEveryClearDropsTheScrollbackAndTheMatchClearsOnceMore) {
  SecretPhrase fresh{std::vector<std::string>(legal_winner)};
  std::vector<ScriptedTerminal::Entry> lines(24, std::string("abandon"));  // a wrong checksum
  // The right words follow the wrong round, so 48 lines answer the two rounds.
  lines.insert(lines.end(), legal_winner.begin(), legal_winner.end());
  ScriptedTerminal t(lines);
  std::ostringstream out;
  ASSERT_TRUE(confirm_fresh_phrase(t, out, fresh, bip39_map(), screen_of({80, 24})).has_value());
  EXPECT_EQ(out.str(),
            "\x1b[H\x1b[2J\x1b[3JPlease enter recovery phrase again to confirm.\n"
            "\x1b[H\x1b[2J\x1b[3JRecovery phrases do not match. Try again.\n"
            "\x1b[H\x1b[2J\x1b[3J");
}

TEST(ConfirmFreshPhrase, AFailedScreenClearIsReportedWithItsCause) {
  SecretPhrase fresh{std::vector<std::string>{"abandon"}};
  // The script is empty, so a prompt would fail with the end of the input. The message checked
  // below therefore also shows that the clear is tried before any question.
  ScriptedTerminal t({});
  std::ostringstream out;
  // With badbit set every write to the stream fails, which stands for an output that has gone
  // away.
  out.setstate(std::ios::badbit);
  auto r = confirm_fresh_phrase(t, out, fresh, bip39_map());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "Could not clear screen");
  EXPECT_EQ(r.error().causes.size(), 1u);
}

}  // namespace
}  // namespace uc

namespace uc {
namespace {

using terminal::ScriptedTerminal;

using test::TempDir;

// The keys are given in descending order on purpose, so a test can see that writing them sorts
// them.
json::Json sample_keys() {
  return json::Json{{"encryptionSecretKey", "00ff"}, {"accountKeys", {{"threshold", 1}}}};
}

TEST(OutputPossiblyEncrypted, AnEmptyPasswordWritesPlainIndentedJsonAndAsksNothingElse) {
  TempDir dir;
  // The second line is there to catch a needless repetition prompt: an empty password must be
  // settled after one question.
  ScriptedTerminal t({"", "unused"});
  std::ostringstream out;
  auto r = output_possibly_encrypted(t, out, dir.file("keys.json"), sample_keys());
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The value tells whether the file was encrypted, apart from whether the writing worked.
  EXPECT_FALSE(*r);
  EXPECT_EQ(out.str(), "No password supplied, so output will not be encrypted.\n");
  EXPECT_EQ(t.prompts().size(), 1u);
  auto text = read_file_text(dir.file("keys.json"));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, json::to_pretty(sample_keys()));
  // Generic trees come out with their keys in ascending order.
  EXPECT_LT(text->find("accountKeys"), text->find("encryptionSecretKey"));
}

TEST(OutputPossiblyEncrypted, APasswordWritesTheCompactJsonEncrypted) {
  TempDir dir;
  // The first pair differs and is thrown away; only "s3cret", typed twice, may open the file.
  ScriptedTerminal t({"first", "typo", "s3cret", "s3cret"});
  std::ostringstream out;
  // The ordered type keeps the order of insertion, so "zeta" has to stay before "alpha" in the
  // decrypted text; a sorting type would hide a change of order.
  json::OrderedJson record;
  record["v"] = 0;
  record["value"] = {{"zeta", 1}, {"alpha", 2}};
  auto path = dir.file("data.json");
  auto r = output_possibly_encrypted(t, out, path, record);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_TRUE(*r);
  EXPECT_EQ(out.str(), "Passwords were not equal. Try again.\n");

  auto text = read_file_text(path);
  ASSERT_TRUE(text.has_value());
  auto container_json = json::parse(*text);
  ASSERT_TRUE(container_json.has_value());
  auto container = encryption::encrypted_data_from_json(*container_json);
  ASSERT_TRUE(container.has_value());
  // Decrypted here step by step, without the helper that reads private data, so the container is
  // checked independently of the code that commands use.
  auto plain = encryption::decrypt(encryption::Password(std::string("s3cret")), *container);
  ASSERT_TRUE(plain.has_value());
  std::string decrypted(plain->expose().begin(), plain->expose().end());
  EXPECT_EQ(decrypted, "{\"v\":0,\"value\":{\"zeta\":1,\"alpha\":2}}");
  // The password from the refused round must not open the file, which would happen if the first
  // entry were kept after a mismatch.
  EXPECT_FALSE(encryption::decrypt(encryption::Password(std::string("first")), *container));

  // Read back as the commands read private data: the same password gives the same value.
  PasswordSource ask = [](std::string_view) -> std::expected<SecretBuffer, Error> {
    return SecretBuffer(std::string("s3cret"));
  };
  // Plays the part of a typed reader: it gets the decrypted JSON and refuses anything but an
  // object with a "v", so success below means that the record itself came back.
  auto versioned = [](const json::Json& j) -> json::Result<json::Json> {
    if (!j.is_object() || !j.contains("v")) return std::unexpected(json::missing_field("v"));
    return j;
  };
  auto back = decrypt_input<json::Json>(path, ask, versioned);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ((*back)["value"]["zeta"], 1);
}

TEST(OutputPossiblyEncrypted, ATerminalFailureWritesNothing) {
  TempDir dir;
  // The empty script ends at the first question and {"pw"} at its repetition. In both cases the
  // password is not settled, so no file may appear, neither an empty one nor one in plain text.
  for (const auto& lines : std::vector<std::vector<ScriptedTerminal::Entry>>{{}, {"pw"}}) {
    ScriptedTerminal t(lines);
    std::ostringstream out;
    auto path = dir.file("never.json");
    auto r = output_possibly_encrypted(t, out, path, sample_keys());
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(terminal::is_end_of_input(r.error()));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace uc
