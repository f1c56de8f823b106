// The commands on a real terminal (a pseudo-terminal): the raw-mode widgets, the fresh phrase
// shown and typed back, attributes chosen with the keys, a password confirmed after a
// mismatch, and Ctrl-C.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <cctype>

#include "e2e_support.hpp"
#include "uc/test_support/pty_session.hpp"
#include "uc/test_support/screen.hpp"

namespace uc::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using Strings = std::vector<std::string>;

void type_phrase(test::PtySession& pty, const Strings& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_TRUE(pty.expect("Word " + std::to_string(i + 1))) << pty.output();
    pty.send(words[i] + "\r");
  }
}

TEST(OnATerminal, AFreshPhraseFitsAnEightyByTwentyFourScreenAndIsTypedBackAfterMistakes) {
  Layer layer;
  const std::string request = layer.file("request.json");
  auto pty = test::PtySession::spawn(cli, concat({"generate-request-v1", "--request-out", request},
                                                 layer.public_args()));
  ASSERT_NE(pty, nullptr);
  ASSERT_TRUE(pty->expect("Choose anonymity revokers"));
  ASSERT_TRUE(pty->expect("[x]"));
  pty->send("\r");  // all three, as preselected
  ASSERT_TRUE(pty->expect("Revocation threshold"));
  ASSERT_TRUE(pty->expect("> 2"));  // n - 1 preselected
  pty->send("\r");
  ASSERT_TRUE(pty->expect("[y/n]"));
  pty->send("n");
  ASSERT_TRUE(pty->expect("Please write down your recovery phrase on paper."));
  ASSERT_TRUE(pty->expect("Have you written down all words? [y/n] "));
  // The page starts at the top, and the header, all 24 words and the question are on the
  // 24 rows together, the words in cells of "N. word".
  EXPECT_THAT(pty->output(), HasSubstr("\x1b[H\x1b[2JPlease write down your recovery phrase"));
  const Strings page = pty->screen().lines();
  ASSERT_LE(page.size(), 24u);
  EXPECT_EQ(page.front(), "Please write down your recovery phrase on paper.");
  EXPECT_EQ(page.back(), "Have you written down all words? [y/n]");
  Strings words(24);
  // Cells are "N. word"; scanned by hand because <regex> trips GCC 12's
  // maybe-uninitialized warning in the sanitizer build.
  for (const auto& line : page)
    for (std::size_t i = 0; i < line.size();) {
      std::size_t j = i;
      while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
      if (j == i || j + 2 > line.size() || line.compare(j, 2, ". ") != 0) {
        i = j == i ? i + 1 : j;
        continue;
      }
      std::size_t k = j + 2;
      while (k < line.size() && line[k] >= 'a' && line[k] <= 'z') ++k;
      if (k > j + 2) {
        const auto n = std::stoul(line.substr(i, j - i));
        ASSERT_TRUE(n >= 1 && n <= 24) << line;
        words[n - 1] = line.substr(j + 2, k - j - 2);
      }
      i = k;
    }
  for (std::size_t i = 0; i < words.size(); ++i)
    EXPECT_FALSE(words[i].empty()) << "word " << (i + 1) << " is not on the screen";
  pty->send("y");
  ASSERT_TRUE(pty->expect("Please enter recovery phrase again to confirm."));
  // From here on every clear also drops the scrollback, so the words leave the history.
  EXPECT_THAT(pty->output(),
              HasSubstr("\x1b[H\x1b[2J\x1b[3JPlease enter recovery phrase again to confirm."));
  // A wrong checksum is a mismatch like any other, not the end of the command.
  type_phrase(*pty, Strings(24, "abandon"));
  ASSERT_TRUE(pty->expect("Recovery phrases do not match. Try again."));
  type_phrase(*pty, known_phrase());
  ASSERT_TRUE(pty->expect("Recovery phrases do not match. Try again."));
  EXPECT_FALSE(exists(request));
  type_phrase(*pty, words);
  ASSERT_TRUE(pty->expect("Identity index: "));
  // The words typed back were cleared with the history before the next prompt.
  const std::string& raw = pty->output();
  EXPECT_NE(raw.find("\x1b[H\x1b[2J\x1b[3J", raw.rfind("Word 24")), std::string::npos);
  EXPECT_THAT(pty->screen().lines(), ElementsAre("Identity index:"));
  pty->send("7\r");
  // The proofs come now; the sanitizer build takes well over the default wait for them.
  ASSERT_TRUE(pty->expect("Wrote the identity object request to ", std::chrono::seconds(120)));
  EXPECT_TRUE(pty->wait().exited_with(0)) << pty->output();
  const auto req = read_json(request);
  EXPECT_EQ(req["value"]["choiceArData"]["arIdentities"], nlohmann::ordered_json::parse("[1,2,3]"));
  EXPECT_EQ(req["value"]["choiceArData"]["threshold"], 2);
  layer.kit_ok(concat({"verify-request", "--request", request}, layer.public_args()));
  auto mode = pty->mode();
  ASSERT_TRUE(mode.has_value());
  EXPECT_EQ(mode->c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

TEST(OnATerminal, AttributesAreChosenWithTheKeysAndTheKeysEncryptedAfterAMismatch) {
  Layer layer;
  const std::string request = layer.file("request.json"), use_data = layer.file("use-data.json"),
                    initial = layer.file("initial.json"), id_object = layer.file("id-object.json");
  auto r = run_cli(concat({"generate-request", "--selected-ars", "1", "--ar-threshold", "1",
                           "--request-out", request, "--id-use-data-out", use_data,
                           "--initial-keys-out", initial},
                          layer.public_args()),
                   "\n\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  layer.issue(request, id_object);

  const std::string keys = layer.file("keys.json"), credential = layer.file("credential.json");
  auto pty = test::PtySession::spawn(
      cli, {"create-credential", "--id-object", id_object, "--id-use-data", use_data,
            "--keys-out", keys, "--credential-out", credential});
  ASSERT_NE(pty, nullptr);
  ASSERT_TRUE(pty->expect("Select which attributes you wish to reveal"));
  ASSERT_TRUE(pty->expect("countryOfResidence"));
  // Items in tag order: firstName, lastName, dob, countryOfResidence. Toggle the first and
  // the third.
  pty->send(" jj \r");
  ASSERT_TRUE(pty->expect("Credential number (between 0 and 25)"));
  pty->send("\r");
  ASSERT_TRUE(pty->expect("Enter password to encrypt (leave empty for no encryption): "));
  pty->send("first\r");
  ASSERT_TRUE(pty->expect("Re-enter password: "));
  pty->send("second\r");
  ASSERT_TRUE(pty->expect("Passwords were not equal. Try again."));
  ASSERT_TRUE(pty->expect("Enter password to encrypt (leave empty for no encryption): "));
  pty->send("same\r");
  ASSERT_TRUE(pty->expect("Re-enter password: "));
  pty->send("same\r");
  ASSERT_TRUE(pty->expect("Keys are encrypted. DO NOT LOSE THIS FILE."));
  EXPECT_TRUE(pty->wait().exited_with(0)) << pty->output();
  EXPECT_THAT(pty->output(), Not(HasSubstr("same")));
  const auto cred = read_json(credential);
  EXPECT_THAT(keys_of(cred["value"]["credential"]["contents"]["policy"]["revealedAttributes"]),
              ElementsAre("dob", "firstName"));
  EXPECT_THAT(*test::read_file(keys), Not(HasSubstr("accountKeys")));
  layer.kit_ok(concat({"verify-credential", "--credential", credential}, layer.public_args()));
}

TEST(OnATerminal, CtrlCRestoresTheTerminalAndEndsWith130WithoutWritingAnything) {
  Layer layer;
  const std::string request = layer.file("request.json");
  auto pty = test::PtySession::spawn(cli, concat({"generate-request-v1", "--request-out", request},
                                                 layer.public_args()));
  ASSERT_NE(pty, nullptr);
  ASSERT_TRUE(pty->expect("Choose anonymity revokers"));
  ASSERT_TRUE(pty->expect("[x]"));
  pty->send("\x03");
  EXPECT_TRUE(pty->wait().exited_with(130));
  auto mode = pty->mode();
  ASSERT_TRUE(mode.has_value());
  EXPECT_EQ(mode->c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
  EXPECT_FALSE(exists(request));
}

}  // namespace
}  // namespace uc::e2e
