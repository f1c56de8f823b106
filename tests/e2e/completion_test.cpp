// The bash completions that the package installs offer what the programs take: every
// subcommand, and after a subcommand exactly the options that its help lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "e2e_support.hpp"

namespace uc::e2e {
namespace {

using Names = std::set<std::string>;

const std::string completion_dir = UC_COMPLETION_DIR;

// What the completion function offers for the words typed so far (the last one is the word
// being completed).
Names offered(const std::string& program, const std::vector<std::string>& words) {
  std::vector<std::string> args = {
      "--norc", "--noprofile", "-c",
      "source \"$0\" && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && _" + program +
          " && printf '%s\\n' \"${COMPREPLY[@]}\"",
      completion_dir + "/" + program, program};
  args.insert(args.end(), words.begin(), words.end());
  auto r = test::run_process("/bin/bash", args);
  EXPECT_TRUE(r.status.exited_with(0)) << r.err;
  Names out;
  std::istringstream lines(r.out);
  for (std::string l; std::getline(lines, l);)
    if (!l.empty()) out.insert(l);
  return out;
}

// The word that starts at column 3 of each line of `text` ("  name  ..."), when `accept` takes
// it. std::regex is avoided: GCC 12 warns inside it in the sanitizer build.
Names leading_words(const std::string& text, bool (*accept)(std::string_view)) {
  Names out;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    if (!l.starts_with("  ") || l.size() < 3 || l[2] == ' ') continue;
    std::string_view word(l);
    word.remove_prefix(2);
    word = word.substr(0, word.find(' '));
    if (accept(word)) out.insert(std::string(word));
  }
  return out;
}

bool is_name(std::string_view w) {
  return !w.empty() && w.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") ==
                           std::string_view::npos;
}

// "--name", or "-x,--name" taken as "--name".
bool is_long_option(std::string_view w) { return w.starts_with("--") && is_name(w.substr(2)); }

Names long_options(const std::string& help) {
  Names out;
  for (std::string w : leading_words(help, [](std::string_view w) {
         if (w.size() > 3 && w[0] == '-' && w[2] == ',') w.remove_prefix(3);
         return is_long_option(w);
       }))
    out.insert(w.size() > 3 && w[2] == ',' ? w.substr(3) : w);
  return out;
}

TEST(BashCompletion, OffersEverySubcommandAndExactlyTheOptionsEachTakes) {
  for (const auto& [path, name] : {std::pair{cli, std::string("user_cli")},
                                   std::pair{kit, std::string("id_testkit")}}) {
    SCOPED_TRACE(name);
    const auto help = test::run_process(path, {"--help"});
    ASSERT_TRUE(help.status.exited_with(0));
    const std::string listing = help.out.substr(help.out.find("Subcommands:"));
    const Names subcommands = leading_words(listing, is_name);
    ASSERT_GE(subcommands.size(), 5u);
    const Names first = offered(name, {""});
    for (const auto& sub : subcommands) EXPECT_TRUE(first.contains(sub)) << sub;
    for (const auto& sub : subcommands) {
      if (sub == "help") continue;
      SCOPED_TRACE(sub);
      const auto sub_help = test::run_process(path, {sub, "--help"});
      ASSERT_TRUE(sub_help.status.exited_with(0));
      EXPECT_EQ(offered(name, {sub, "--"}), long_options(sub_help.out));
    }
  }
  // A file option completes file names.
  EXPECT_TRUE(offered("user_cli", {"recover-identity", "--ip-info", completion_dir + "/user"})
                  .contains(completion_dir + "/user_cli"));
}

}  // namespace
}  // namespace uc::e2e
