// The scripted terminal that in-process tests of the commands answer prompts with.
#include "uc/terminal/scripted_terminal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace uc::terminal {

using crypto_common::Error;

namespace {

using Kind = ScriptedTerminal::Kind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ScriptedTerminal, AnswersEveryPromptKindFromItsLinesAndRecordsThem) {
  const std::vector<std::string> items = {"AR-1", "AR-2", "AR-3"};
  // The lines are used up in the order of the calls. The two empty ones take the offered value,
  // index 1 for the selection and 1 for the number, and "1,3" gives the indexes 0 and 2.
  ScriptedTerminal t({"n", "", "1,3", "abandon", "", "secret"});
  EXPECT_EQ(t.confirm("Mainnet?").value(), false);
  EXPECT_EQ(t.select("Revocation threshold", items, 1).value(), 1u);
  EXPECT_EQ(t.multi_select("Choose anonymity revokers", items, {}).value(),
            (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(t.input("Word 1", {}).value(), "abandon");
  EXPECT_EQ(t.number("Credential number (between 0 and 2)", 255, 1).value(), 1u);
  EXPECT_EQ(t.password("Password: ").value().expose_text(), "secret");
  EXPECT_EQ(t.remaining(), 0u);

  std::vector<Kind> kinds;
  for (const auto& p : t.prompts()) kinds.push_back(p.kind);
  EXPECT_THAT(kinds, ElementsAre(Kind::confirm, Kind::select, Kind::multi_select, Kind::input,
                                 Kind::number, Kind::password));
  // Index 2 is the third prompt, the multiple selection; the record keeps the items that were
  // offered, so a test can check what the user would have seen.
  EXPECT_EQ(t.prompts()[2].text, "Choose anonymity revokers");
  EXPECT_EQ(t.prompts()[2].items, items);
  EXPECT_THAT(t.transcript(), HasSubstr("Credential number (between 0 and 2) [1]: "));
}

// Asking again after a refusal is part of the same prompt: three lines are used, yet one prompt is
// recorded, with the two refusals in order.
TEST(ScriptedTerminal, RecordsValidatorRejectionsAndTakesTheNextLine) {
  ScriptedTerminal t({"ABANDON", "zzz", "abandon"});
  Validator v = [](std::string_view s) -> std::optional<std::string> {
    if (s == "abandon") return std::nullopt;
    return "The word \"" + std::string(s) + "\" is not in the BIP39 word list. Please try again.";
  };
  EXPECT_EQ(t.input("Word 4", v).value(), "abandon");
  ASSERT_EQ(t.prompts().size(), 1u);
  EXPECT_THAT(t.prompts()[0].rejections,
              ElementsAre("The word \"ABANDON\" is not in the BIP39 word list. Please try again.",
                          "The word \"zzz\" is not in the BIP39 word list. Please try again."));
}

// An Error in the script makes the prompt that reaches it fail with just that error. The next
// prompt finds the script used up and gets the end of the input, so a script that is too short
// fails instead of hanging. Both prompts are recorded although neither got an answer.
TEST(ScriptedTerminal, FailsWithAScriptedErrorAndAtTheEndOfTheScript) {
  ScriptedTerminal t({Error{"the terminal went away"}});
  auto a = t.confirm("Q?");
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().message, "the terminal went away");
  auto b = t.password("P");
  ASSERT_FALSE(b.has_value());
  EXPECT_TRUE(is_end_of_input(b.error()));
  EXPECT_EQ(t.prompts().size(), 2u);
}

}  // namespace
}  // namespace uc::terminal
