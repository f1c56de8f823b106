// Dispatch of a parsed command to its handler, the failure report, and the whole program.
#pragma once

#include <expected>
#include <iosfwd>
#include <string>
#include <vector>

#include "commands.hpp"
#include "uc/crypto_common/error.hpp"

namespace uc::cli {

struct Io;

// Runs the one handler that belongs to the command, talking through `io`.
[[nodiscard]] std::expected<void, crypto_common::Error> dispatch(const UserClient& command, Io& io);
// The same on the console: the interactive terminal and the standard streams, standard output
// flushed afterwards whatever the outcome.
[[nodiscard]] std::expected<void, crypto_common::Error> dispatch(const UserClient& command);

// "Error: <message>", then, when there are causes, an empty line, "Caused by:" and each cause
// on its own line indented by four spaces.
void report(std::ostream& err, const crypto_common::Error& e);

// Parse, dispatch and report; returns the exit status (0 on success, help and version; 1 on
// a usage error or a failed command). `args` excludes the program name.
[[nodiscard]] int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace uc::cli
