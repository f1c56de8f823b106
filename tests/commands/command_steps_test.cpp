// The steps that the commands share, in-process with a scripted terminal: the expiry time as
// local date and time, expiries that cannot be used, and the revoker and threshold choices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <sstream>

#include "command_steps.hpp"
#include "uc/test_support/temp_dir.hpp"
#include "uc/terminal/scripted_terminal.hpp"

namespace uc::cli {

using client_server_helpers::FileMode, client_server_helpers::OutputSpec;

using crypto_common::Error, crypto_common::SecretBuffer;
namespace json = crypto_common::json;

namespace {

using ::testing::HasSubstr;

// Sets the TZ variable to the given zone while the object lives and puts the former state back at
// the end of the scope. The environment belongs to the whole process, so the object must be a
// named local that outlives the formatting, and other threads would see the change too.
class WithZone {
 public:
  explicit WithZone(const char* tz) {
    // The old value is copied into a string because the pointer from getenv may no longer be valid
    // after setenv.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // Makes the C library take over the new TZ value; not every conversion function has to look at
    // the variable again by itself.
    tzset();
  }
  ~WithZone() {
    // A TZ that was not set differs from one set to an empty text, so in that case the variable is
    // removed.
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// POSIX zone texts count the hours west of Greenwich, so their signs are opposite to the offsets
// shown: "CEST-2" is two hours ahead of UTC, and 11:45:00 becomes 13:45:00 +02:00. The zones of
// 5:30 and 5:45 check that the minutes of the offset are kept.
TEST(LocalTime, ShowsDateTimeAndTheOffsetOfTheZone) {
  struct Case {
    const char* tz;
    std::uint64_t seconds;
    const char* shown;
  } cases[] = {
      {"UTC0", 0, "1970-01-01 00:00:00 +00:00"},
      {"UTC0", 1714563900, "2024-05-01 11:45:00 +00:00"},
      {"CEST-2", 1714563900, "2024-05-01 13:45:00 +02:00"},
      {"XYZ-05:30", 1714563900, "2024-05-01 17:15:00 +05:30"},
      {"ABC+03", 1714563900, "2024-05-01 08:45:00 -03:00"},
      {"NPT-05:45", 59, "1970-01-01 05:45:59 +05:45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    // Destroyed at the end of each round, so every case starts from the zone the process had
    // before.
    WithZone zone(c.tz);
    EXPECT_EQ(format_local_time(c.seconds), std::optional<std::string>(c.shown));
  }
}

TEST(LocalTime, ATimeWithoutACalendarDateHasNoText) {
  WithZone zone("UTC0");
  // The largest value does not fit in a signed 64-bit time at all. 2^62 does, but its year, about
  // 146 thousand million, is too large for the int year field of std::tm.
  EXPECT_EQ(format_local_time(std::numeric_limits<std::uint64_t>::max()), std::nullopt);
  EXPECT_EQ(format_local_time(std::uint64_t{1} << 62), std::nullopt);
}

// The number given is added to the current time. With the largest value the sum leaves 64 bits;
// 2^62 plus the current time still fits, so that case passes the first check and stops at the
// calendar date.
TEST(AccountChoice, AnExpiryThatCannotBeUsedIsRefused) {
  auto overflow = choose_account(std::nullopt, std::numeric_limits<std::uint64_t>::max());
  ASSERT_FALSE(overflow.has_value());
  EXPECT_THAT(overflow.error().message, HasSubstr("does not fit in 64 bits"));
  auto no_date = choose_account(std::nullopt, std::uint64_t{1} << 62);
  ASSERT_FALSE(no_date.has_value());
  EXPECT_THAT(no_date.error().message, HasSubstr("cannot be shown as a calendar date"));

  // The clock is read before and after the call, so the expiry must lie between the two readings
  // plus 900, even if a second passes in between.
  const std::uint64_t before = now_seconds();
  auto fine = choose_account(std::nullopt, 900);
  ASSERT_TRUE(fine.has_value());
  const auto expiry = std::get<id::NewAccount>(*fine).message_expiry;
  EXPECT_GE(expiry, before + 900);
  EXPECT_LE(expiry, now_seconds() + 900);

  // An existing account has no expiry, so any value is accepted.
  account_address::AccountAddress address{};
  auto existing = choose_account(address, std::numeric_limits<std::uint64_t>::max());
  ASSERT_TRUE(existing.has_value());
  EXPECT_TRUE(std::holds_alternative<id::ExistingAccount>(*existing));
}

// With 3 revokers the preselected threshold is 2, with 5 it is 4. With 1 the subtraction would
// give 0, which is not a valid threshold, so it stays 1.
TEST(ThresholdChoice, PreselectsOneBelowTheNumberOfRevokers) {
  struct Case {
    std::size_t chosen;
    std::uint8_t expected;  // what an empty answer takes
  } cases[] = {{1, 1}, {2, 1}, {3, 2}, {5, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    // One empty answer stands for pressing Enter at the prompt. That differs from a script without
    // entries, which acts as the end of the input.
    terminal::ScriptedTerminal term({std::string("")});
    std::ostringstream out, err;
    Io io{term, out, err};
    auto t = choose_threshold(io, std::nullopt, c.chosen);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->value, c.expected);
    ASSERT_EQ(term.prompts().size(), 1u);
    EXPECT_EQ(term.prompts()[0].text, "Revocation threshold");
    // As many items as revokers, since a threshold above their number could not be met.
    EXPECT_EQ(term.prompts()[0].items.size(), c.chosen);
  }
  // A threshold given on the command line is taken as it is, without a prompt.
  terminal::ScriptedTerminal term({});
  std::ostringstream out, err;
  Io io{term, out, err};
  // 7 is more than the 2 revokers chosen and still comes back unchanged: a given value is not
  // compared with their number in this step.
  auto t = choose_threshold(io, std::uint8_t{7}, 2);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->value, 7);
  EXPECT_TRUE(term.prompts().empty());
}

// The threshold is one byte: a larger choice at the prompt is refused, never stored modulo 256
// (299 would become 43), and no more revokers than a byte counts can be chosen.
TEST(ThresholdChoice, ChoicesBeyondOneByteAreRefused) {
  // 255 is the largest answer that fits; 256 would become 0 in one byte. The true answer 43 out of
  // 300 shows that the refusal goes by the answer and not by the number of revokers.
  struct Case {
    std::size_t chosen;
    std::string answer;
    std::optional<std::uint8_t> expected;  // nothing: refused
  } cases[] = {{299, "299", std::nullopt}, {299, "256", std::nullopt}, {299, "255", 255}, {300, "43", 43}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    terminal::ScriptedTerminal term({c.answer});
    std::ostringstream out, err;
    Io io{term, out, err};
    auto t = choose_threshold(io, std::nullopt, c.chosen);
    if (c.expected) {
      ASSERT_TRUE(t.has_value()) << t.error().message;
      EXPECT_EQ(t->value, *c.expected);
    } else {
      ASSERT_FALSE(t.has_value());
      EXPECT_EQ(t.error().message, "The revocation threshold " + c.answer +
                                       " does not fit in one byte: at most 255 is possible.");
    }
  }

  id::ArInfos ars;
  std::vector<std::uint32_t> all;
  // Identities run from 1 to 256, one more than can be chosen. Zero is left out because
  // from_nonzero_unchecked is meant for nonzero numbers.
  for (std::uint32_t i = 1; i <= 256; ++i) {
    ars.anonymity_revokers.emplace(id::ArIdentity::from_nonzero_unchecked(i),
                                   id::ArInfo{id::ArIdentity::from_nonzero_unchecked(i), {}, {}});
    all.push_back(i);
  }
  // Both ways into choose_ars must meet the same limit: a list given beforehand, and an empty
  // list, which leads to the prompt.
  for (bool at_prompt : {false, true}) {
    SCOPED_TRACE(at_prompt);
    terminal::ScriptedTerminal term({std::string("")});  // the prompt preselects all
    std::ostringstream out, err;
    Io io{term, out, err};
    auto chosen = choose_ars(io, at_prompt ? std::vector<std::uint32_t>{} : all, ars);
    ASSERT_FALSE(chosen.has_value());
    EXPECT_EQ(chosen.error().message, "Too many anonymity revokers: at most 255 can be chosen.");
  }
  // Leaves exactly 255 revokers, the largest number accepted.
  all.pop_back();
  terminal::ScriptedTerminal term({});
  std::ostringstream out, err;
  Io io{term, out, err};
  auto chosen = choose_ars(io, all, ars);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->size(), 255u);
}

// Both identity requests end here: the request goes out versioned, and a folder that is not
// there is refused when the outputs are checked, naming the option and the path, before any
// prompt.
TEST(RequestWrite, WritesTheVersionedRequestAndTellsTheUser) {
  test::TempDir dir;
  terminal::ScriptedTerminal term({});
  std::ostringstream out, err;
  Io io{term, out, err};
  json::OrderedJson request = json::OrderedJson::object();
  request["idCredPub"] = "ab";
  const std::string path = dir.file("request.json");
  // The order of the steps matters: prepare_outputs checks the targets, set_text attaches the
  // content to the option's name, commit writes the file, and only then is the user told that it
  // is there.
  auto outputs = prepare_outputs(io, {request_output(path)}, {});
  ASSERT_TRUE(outputs) << outputs.error().message;
  outputs->set_text("--request-out", request_text(request));
  ASSERT_TRUE(outputs->commit());
  tell_request_written(io, path);
  EXPECT_EQ(out.str(), "Wrote the identity object request to " + path + ". Send it to the identity provider.\n");
  auto written = test::read_file(path);
  ASSERT_TRUE(written);
  auto back = json::parse(*written);
  ASSERT_TRUE(back) << back.error().message;
  // Compared as parsed JSON, so the layout of the file does not matter, only that the request is
  // wrapped as the value of version 0.
  EXPECT_EQ(*back, json::parse(R"({"v": 0, "value": {"idCredPub": "ab"}})").value());

  const std::string missing = dir.file("no-such-folder/request.json");
  auto failed = prepare_outputs(io, {request_output(missing)}, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Cannot write " + missing + " (--request-out): its folder does not exist.");
  // Holds for both calls above, the successful one and the refused one.
  EXPECT_TRUE(term.prompts().empty());
}

// An existing private output is replaced only after a yes to "<path> exists. Replace it?"; a
// no, or the end of the input, ends the command and leaves the file. Public outputs and new
// private files are not asked about.
TEST(ReplaceQuestion, OnlyExistingPrivateOutputsAreAskedAbout) {
  test::TempDir dir;
  const std::string keys = dir.file("keys.json"), credential = dir.file("credential.json");
  test::write_file(keys, "old keys");
  test::write_file(credential, "old credential");
  // Both files exist and differ only in their mode, so the single prompt expected below must come
  // from the private one.
  auto specs = [&] {
    return std::vector<OutputSpec>{{"--keys-out", keys, FileMode::private_file, "keys failed"},
                                   {"--credential-out", credential, FileMode::public_file, "cred failed"}};
  };
  struct Case {
    const char* name;
    std::vector<terminal::ScriptedTerminal::Entry> answers;
    bool replaced;
  } cases[] = {
      {"yes", {std::string("y")}, true},
      {"yes after an answer that is neither", {std::string("maybe"), std::string("yes")}, true},
      {"no", {std::string("n")}, false},
      {"end of the input", {}, false},
      {"a failed prompt", {Error{"the terminal went away"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier yes has replaced the keys, so the old content is put back; otherwise the check
    // that a refusal leaves it would depend on the order of the cases.
    test::write_file(keys, "old keys");
    terminal::ScriptedTerminal term(c.answers);
    std::ostringstream out, err;
    Io io{term, out, err};
    auto outputs = prepare_outputs(io, specs(), {});
    // An answer that is neither yes nor no is asked again within the same prompt: "maybe" and then
    // "yes" use two entries of the script but count as one prompt.
    ASSERT_EQ(term.prompts().size(), 1u);
    EXPECT_EQ(term.prompts()[0].kind, terminal::ScriptedTerminal::Kind::confirm);
    EXPECT_EQ(term.prompts()[0].text, keys + " exists. Replace it?");
    ASSERT_EQ(outputs.has_value(), c.replaced);
    if (!c.replaced) {
      // A no, the end of the input and a failed prompt share this message, so the user always
      // learns that no output was touched.
      EXPECT_EQ(outputs.error().message, "Did not replace " + keys + " (--keys-out); nothing was written.");
      EXPECT_EQ(*test::read_file(keys), "old keys");
      continue;
    }
    outputs->set_text("--keys-out", SecretBuffer("new keys"));
    outputs->set_text("--credential-out", SecretBuffer("new credential"));
    ASSERT_TRUE(outputs->commit());
    EXPECT_EQ(*test::read_file(keys), "new keys");
    EXPECT_EQ(*test::read_file(credential), "new credential");
  }
  // New files: no question.
  terminal::ScriptedTerminal none({});
  std::ostringstream out, err;
  Io io{none, out, err};
  ASSERT_TRUE(prepare_outputs(io, {{"--keys-out", dir.file("new.json"), FileMode::private_file, ""}}, {}));
  EXPECT_TRUE(none.prompts().empty());
}

// The end of the input gives no error here, unlike in choose_credential_number: the result is
// Testnet, as for a no.
TEST(NetworkQuestion, AFailedPromptCountsAsNo) {
  terminal::ScriptedTerminal yes({std::string("y")}), closed({});
  std::ostringstream out, err;
  Io io_yes{yes, out, err}, io_closed{closed, out, err};
  EXPECT_EQ(ask_network(io_yes, "Mainnet?"), key_derivation::Net::Mainnet);
  EXPECT_EQ(ask_network(io_closed, "Mainnet?"), key_derivation::Net::Testnet);
}

TEST(CredentialNumber, AnEmptyAnswerTakesOneAndAFailedPromptEndsTheCommand) {
  std::ostringstream out, err;
  // Two calls share this script: the first takes the empty answer, the second takes "300", which
  // is refused, and then "4".
  terminal::ScriptedTerminal empty({std::string(""), std::string("300"), std::string("4")});
  Io io{empty, out, err};
  auto x = choose_credential_number(io, std::nullopt, 25);
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(*x, 1);
  EXPECT_EQ(empty.prompts()[0].text, "Credential number (between 0 and 25)");
  // An entry that is not a u8 is asked again.
  auto y = choose_credential_number(io, std::nullopt, 25);
  ASSERT_TRUE(y.has_value());
  EXPECT_EQ(*y, 4);
  terminal::ScriptedTerminal closed({});
  Io io_closed{closed, out, err};
  auto z = choose_credential_number(io_closed, std::nullopt, 25);
  ASSERT_FALSE(z.has_value());
  EXPECT_EQ(z.error().message, "You must select which index to use.");
  // The failure of the prompt itself is kept as a cause behind the fixed message.
  EXPECT_FALSE(z.error().causes.empty());
}

TEST(CredentialNumber, ThePromptRefusesNumbersAboveMaxAccountsNamingTheRange) {
  struct Case {
    std::uint8_t max_accounts;
    std::vector<terminal::ScriptedTerminal::Entry> answers;
    std::uint8_t chosen;
    std::string refusal;
  };
  for (const auto& c : {
           Case{25, {"26", "255", "25"}, 25, "Please enter a whole number from 0 to 25.\n"},
           // No default where 1 is not allowed: the empty answer is refused too.
           Case{0, {"1", "", "0"}, 0, "Please enter a whole number from 0 to 0.\n"},
       }) {
    SCOPED_TRACE(static_cast<int>(c.max_accounts));
    terminal::ScriptedTerminal t(c.answers);
    std::ostringstream out, err;
    Io io{t, out, err};
    auto x = choose_credential_number(io, std::nullopt, c.max_accounts);
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(*x, c.chosen);
    // Nothing is left over, so each refused entry was followed by another question and the last
    // one was accepted.
    EXPECT_EQ(t.remaining(), 0u);
    const std::string shown = t.transcript();
    std::size_t refusals = 0;
    // Counts how often the refusal was shown. Searching on from at + 1 steps past the match just
    // found; without it the loop would not end. Each case has two bad entries before the good one,
    // hence 2.
    for (auto at = shown.find(c.refusal); at != std::string::npos; at = shown.find(c.refusal, at + 1))
      ++refusals;
    EXPECT_EQ(refusals, 2u) << shown;
  }
  // --index is not the prompt's to judge.
  terminal::ScriptedTerminal none({});
  std::ostringstream out, err;
  Io io{none, out, err};
  EXPECT_EQ(choose_credential_number(io, 26, 25).value(), 26);
}

}  // namespace
}  // namespace uc::cli
