// A program whose standard streams are pipes, driven a line at a time: unlike run_process,
// the test reads what the program printed before it decides what to type. Used where the
// answer depends on the output, such as typing back a freshly drawn seed phrase.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "uc/test_support/process.hpp"

namespace uc::e2e {

class PipedSession {
 public:
  [[nodiscard]] static std::unique_ptr<PipedSession> spawn(const std::string& program,
                                                           const std::vector<std::string>& args);
  PipedSession(const PipedSession&) = delete;
  PipedSession& operator=(const PipedSession&) = delete;
  ~PipedSession();

  // Waits until `text` appears on standard output after the previous match and moves past it.
  [[nodiscard]] bool expect_out(std::string_view text,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool send(std::string_view text);
  void close_input();
  // Closes the input, waits for the end and drains both streams.
  test::ExitStatus wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  [[nodiscard]] const std::string& out() const { return out_; }
  [[nodiscard]] const std::string& err() const { return err_; }

 private:
  PipedSession() = default;
  // Reads whatever is available within `timeout`; false when both streams are closed.
  bool pump(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int in_ = -1, out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
  std::size_t matched_ = 0;
};

}  // namespace uc::e2e
