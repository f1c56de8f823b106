// The bash completions that the package installs offer what the programs take: every
// subcommand, and after a subcommand exactly the options that its help lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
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

// The names that match `pattern` (its first group) in the lines of `text`.
Names matching(const std::string& text, const std::regex& pattern) {
  Names out;
  std::istringstream lines(text);
  std::smatch m;
  for (std::string l; std::getline(lines, l);)
    if (std::regex_search(l, m, pattern)) out.insert(m[1].str());
  return out;
}

TEST(BashCompletion, OffersEverySubcommandAndExactlyTheOptionsEachTakes) {
  const std::regex subcommand_line("^  ([a-z0-9-]+) ");
  const std::regex option_line("^  (?:-[A-Za-z],)?(--[a-z0-9-]+)");
  for (const auto& [path, name] : {std::pair{cli, std::string("user_cli")},
                                   std::pair{kit, std::string("id_testkit")}}) {
    SCOPED_TRACE(name);
    const auto help = test::run_process(path, {"--help"});
    ASSERT_TRUE(help.status.exited_with(0));
    const std::string listing = help.out.substr(help.out.find("Subcommands:"));
    const Names subcommands = matching(listing, subcommand_line);
    ASSERT_GE(subcommands.size(), 5u);
    const Names first = offered(name, {""});
    for (const auto& sub : subcommands) EXPECT_TRUE(first.contains(sub)) << sub;
    for (const auto& sub : subcommands) {
      if (sub == "help") continue;
      SCOPED_TRACE(sub);
      const auto sub_help = test::run_process(path, {sub, "--help"});
      ASSERT_TRUE(sub_help.status.exited_with(0));
      EXPECT_EQ(offered(name, {sub, "--"}), matching(sub_help.out, option_line));
    }
  }
  // A file option completes file names.
  EXPECT_TRUE(offered("user_cli", {"recover-identity", "--ip-info", completion_dir + "/user"})
                  .contains(completion_dir + "/user_cli"));
}

}  // namespace
}  // namespace uc::e2e
