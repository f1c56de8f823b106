// The command-line grammar: application identity, the five subcommands with their options,
// value checks, requirements and conflicts, and the step from parsed matches to one record.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.hpp"

namespace uc::cli {

inline constexpr std::string_view app_name = "User CLI";
inline constexpr std::string_view app_author = "Quorvane";
inline constexpr std::string_view app_version = "2.1.0";
inline constexpr std::string_view app_about =
    "Command line client to request identity objects, create credentials and generate id "
    "recovery requests.";
// The name under which usage lines show the program.
inline constexpr std::string_view program_name = "user_cli";

// The grammar bound to one CLI::App; it must not outlive the app. Not copyable or movable:
// the app holds pointers into it.
class Grammar {
 public:
  explicit Grammar(CLI::App& app);
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  // After a successful parse: the record of the chosen subcommand, or nothing when no command
  // was chosen (no subcommand at all, or the `help` subcommand).
  [[nodiscard]] std::optional<UserClient> command() const;

  // After a successful parse: whether the `help` subcommand was chosen, and the name it was
  // given (empty for the application itself).
  [[nodiscard]] bool help_requested() const;
  [[nodiscard]] const std::string& help_topic() const { return help_topic_; }

 private:
  CLI::App& app_;
  CLI::App* start_ip_ = nullptr;
  CLI::App* start_ip_v1_ = nullptr;
  CLI::App* create_credential_ = nullptr;
  CLI::App* create_credential_v1_ = nullptr;
  CLI::App* recover_identity_ = nullptr;
  CLI::App* help_ = nullptr;
  std::string help_topic_;
};

// Configures `app` (identity, formatter, subcommands, options) and binds it.
[[nodiscard]] std::unique_ptr<Grammar> build_grammar(CLI::App& app);

// The usage line of `app` ("Usage: user_cli create-credential [OPTIONS] --id-object ...").
[[nodiscard]] std::string usage_line(const CLI::App& app);

// What parsing decided: either a command to run, or an exit status after help, version or a
// usage error has been printed (help and version to `out`, everything else to `err`).
struct ParseOutcome {
  std::optional<UserClient> command;
  int exit_code = 0;
};

// `args` excludes the program name.
[[nodiscard]] ParseOutcome parse_command_line(const std::vector<std::string>& args,
                                              std::ostream& out, std::ostream& err);

}  // namespace uc::cli
