// A process on a pseudo-terminal: send it keys, wait for text to appear on its screen, read
// the terminal mode it left behind and how it ended.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uc/test_support/process.hpp"
#include "uc/test_support/screen.hpp"

namespace uc::test {

struct PtyOptions {
  unsigned short columns = 80;
  unsigned short rows = 24;
  std::optional<std::string> working_directory;
  std::vector<std::string> environment;  // "NAME=value" entries added to the environment
};

class PtySession {
 public:
  // Starts `program` (a path) with standard input, output and error on the terminal.
  [[nodiscard]] static std::unique_ptr<PtySession> spawn(const std::string& program,
                                                         const std::vector<std::string>& args,
                                                         const PtyOptions& options = {});
  // Runs `body` in a forked child whose standard streams are the terminal; the child exits
  // with the body's result. For tests of in-process code that needs a real terminal.
  [[nodiscard]] static std::unique_ptr<PtySession> fork(const std::function<int()>& body,
                                                        const PtyOptions& options = {});

  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  // Kills the child if it still runs.
  ~PtySession();

  // Writes keys to the terminal. Up = "\x1b[A", Down = "\x1b[B", Enter = "\r", Ctrl-C = "\x03".
  bool send(std::string_view keys);

  // Waits until `text` appears in the output after the previous match, and moves past it.
  [[nodiscard]] bool expect(std::string_view text,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Waits for the child to end, reading its output meanwhile; kills it after the timeout.
  ExitStatus wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Everything the child wrote so far, escape sequences included.
  [[nodiscard]] const std::string& output() const { return output_; }
  // The output as it appears on the screen.
  [[nodiscard]] Screen screen() const;
  // The terminal's current mode (shared by both ends of the pseudo-terminal).
  [[nodiscard]] std::optional<struct termios> mode() const;
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  PtySession(int master, pid_t pid, const PtyOptions& options)
      : master_(master), pid_(pid), options_(options) {}
  // Reads what is there within `timeout`; false once the child's side is closed.
  bool pump(std::chrono::milliseconds timeout);

  int master_ = -1;
  pid_t pid_ = -1;
  PtyOptions options_;
  std::string output_;
  std::size_t matched_ = 0;
  std::optional<ExitStatus> ended_;
};

}  // namespace uc::test
