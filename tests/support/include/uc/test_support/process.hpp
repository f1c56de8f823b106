// Runs a program with arguments and a piped standard input, capturing standard output,
// standard error and how it ended, with a time limit.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace uc::test {

struct ExitStatus {
  int code = -1;           // the exit status, -1 when the process did not exit normally
  int signal = 0;          // the signal that ended it, 0 when none did
  bool timed_out = false;  // killed because the time limit passed

  [[nodiscard]] bool exited_with(int c) const { return !timed_out && signal == 0 && code == c; }
};

// The time limit guards against hangs, not slowness: sanitized builds run the proofs several
// times slower, and a loaded machine slower again, so they get a wider margin.
#ifdef UC_TEST_SANITIZED
inline constexpr std::chrono::milliseconds default_process_timeout{120000};
#else
inline constexpr std::chrono::milliseconds default_process_timeout{20000};
#endif

struct RunOptions {
  std::string stdin_text;  // written to standard input, which is then closed
  std::chrono::milliseconds timeout = default_process_timeout;
  std::optional<std::string> working_directory;
  std::vector<std::string> environment;  // "NAME=value" entries added to the environment
};

// Options with only the standard input set.
[[nodiscard]] inline RunOptions with_input(std::string text) {
  RunOptions o;
  o.stdin_text = std::move(text);
  return o;
}

struct RunResult {
  ExitStatus status;
  std::string out;
  std::string err;
};

// `program` is a path (no search of PATH). A program that cannot be started exits with 127.
[[nodiscard]] RunResult run_process(const std::string& program,
                                    const std::vector<std::string>& args,
                                    const RunOptions& options = {});

// Decodes a waitpid status.
[[nodiscard]] ExitStatus decode_wait_status(int status);

}  // namespace uc::test
