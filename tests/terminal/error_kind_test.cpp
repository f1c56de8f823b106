// Decisions on a failure follow its kind, so a reworded message cannot change what a prompt does.
#include <gtest/gtest.h>

#include "uc/terminal/scripted_terminal.hpp"
#include "uc/terminal/terminal.hpp"

namespace uc::terminal {

using crypto_common::Error, crypto_common::ErrorKind;

namespace {

TEST(ErrorKind, EndOfInputIsToldByItsKindAndSurvivesWrapping) {
  EXPECT_TRUE(is_end_of_input(end_of_input()));
  EXPECT_TRUE(is_end_of_input(wrap(end_of_input(), "Could not read input from user.")));
  // The same words from elsewhere are not the end of the input.
  EXPECT_FALSE(is_end_of_input(Error{std::string(end_of_input_text)}));
  EXPECT_FALSE(is_end_of_input(read_failure(5)));
  EXPECT_EQ(end_of_input().message, end_of_input_text);
}

TEST(ErrorKind, ConfirmOrTakesThePresetAnswerOnlyAtTheEndOfTheInput) {
  ScriptedTerminal ended({});
  EXPECT_EQ(ended.confirm_or("Q?", true).value(), true);

  ScriptedTerminal failed({Error{std::string(end_of_input_text)}});
  auto r = failed.confirm_or("Q?", true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, end_of_input_text);
}

}  // namespace
}  // namespace uc::terminal
