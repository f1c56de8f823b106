/*
 * Drives a child process through the master side of a pseudo-terminal. Both ways of starting share
 * the same fork and child setup, and the parent gets a session that owns the master descriptor and
 * the child. Output is collected only while expect or wait runs, since both read through pump into
 * one growing buffer that screen replays. The recorded end status marks the child as reaped, after
 * which its pid must not be signalled again.
 */
#include "uc/test_support/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace uc::test {

namespace {

// Returns twice, like fork: 0 in the child, the child's pid in the parent, or a negative value on
// failure. Only the parent's master is meant for use.
pid_t start(int& master, const PtyOptions& options) {
  struct winsize size {};
  size.ws_col = options.columns;
  size.ws_row = options.rows;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);  // nothing buffered may be written twice by the child
  return ::forkpty(&master, nullptr, nullptr, &size);
}

// Ctrl-C typed at the terminal reaches the child as SIGINT, and an ignored signal would stay
// ignored across exec, so both signals go back to their defaults first.
void prepare_child(const PtyOptions& options, std::vector<std::string>& environment) {
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  if (options.working_directory && ::chdir(options.working_directory->c_str()) != 0) ::_exit(127);
  for (auto& e : environment) ::putenv(e.data());
}

}  // namespace

std::unique_ptr<PtySession> PtySession::spawn(const std::string& program,
                                              const std::vector<std::string>& args,
                                              const PtyOptions& options) {
  std::vector<std::string> storage{program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  // putenv needs writable strings that stay alive, so the constant options are copied before the
  // fork.
  std::vector<std::string> environment = options.environment;
  int master = -1;
  pid_t pid = start(master, options);
  if (pid < 0) return nullptr;
  if (pid == 0) {
    prepare_child(options, environment);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<PtySession>(new PtySession(master, pid, options));
}

std::unique_ptr<PtySession> PtySession::fork(const std::function<int()>& body,
                                             const PtyOptions& options) {
  std::vector<std::string> environment = options.environment;
  int master = -1;
  pid_t pid = start(master, options);
  if (pid < 0) return nullptr;
  if (pid == 0) {
    prepare_child(options, environment);
    // The body runs in a copy of the test process. _exit skips static destructors and exit
    // handlers, so that the child does not run the test program's own cleanup, and buffered output
    // must therefore be flushed by hand. Only the low eight bits of the code reach the parent: 256
    // arrives as 0.
    int code = body();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(code);
  }
  return std::unique_ptr<PtySession>(new PtySession(master, pid, options));
}

PtySession::~PtySession() {
  // An empty ended_ means the child has not been reaped. Waiting after the kill keeps it from
  // staying behind as a zombie; skipping both after wait() avoids signalling a pid the system may
  // have reused.
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) ::close(master_);
}

bool PtySession::send(std::string_view keys) {
  while (!keys.empty()) {
    ssize_t n = ::write(master_, keys.data(), keys.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The terminal may take only part of the keys, so the rest goes round again.
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// True means the terminal is still open, not that data came: a timeout and an interrupted call
// return it too. One call reads at most 4096 bytes.
bool PtySession::pump(std::chrono::milliseconds timeout) {
  struct pollfd p {
    master_, POLLIN, 0
  };
  int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (r < 0) return errno == EINTR;
  if (r == 0) return true;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n > 0) {
    output_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;  // EIO: every descriptor of the child's side is closed
}

bool PtySession::expect(std::string_view text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The search restarts at the last match, so text arriving in pieces is still found. With "ok
    // ok" in the output, the first expect("ok") moves matched_ to 2, the second finds 3 and moves
    // it to 5, and a third waits for more. A failed call leaves matched_ where it was.
    auto at = output_.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Short slices let the deadline be checked again at least about every 100 ms; what each one
    // reads is searched before time is judged.
    if (!pump(std::min(left, std::chrono::milliseconds(100)))) {
      return false;  // the child's side is closed: nothing more can arrive
    }
  }
}

ExitStatus PtySession::wait(std::chrono::milliseconds timeout) {
  // The child can be reaped only once, so later calls return the stored result.
  if (ended_) return *ended_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool open = true;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Take what is left: the terminal's side reports EIO once it is closed and drained
      // (bounded, in case a process the child started still holds it open).
      auto drain_until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (open && std::chrono::steady_clock::now() < drain_until)
        open = pump(std::chrono::milliseconds(20));
      ended_ = decode_wait_status(status);
      return *ended_;
    }
    // The status is checked before the deadline, so a child that has already ended is not reported
    // as timed out, even with a timeout of zero.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      ExitStatus s = decode_wait_status(status);
      s.timed_out = true;
      ended_ = s;
      return s;
    }
    // Reading while waiting keeps a child with much to print from blocking on a full terminal
    // buffer. Once its side is closed, poll would return at once, so a short sleep prevents a busy
    // loop.
    if (open)
      open = pump(std::chrono::milliseconds(10));
    else
      ::usleep(1000);
  }
}

// Replays all output from the start on a blank grid, so each call is independent and sees only
// what expect or wait has already read.
Screen PtySession::screen() const {
  Screen s(options_.columns, options_.rows);
  s.feed(output_);
  return s;
}

// Asks through the master, which stays open until the session is destroyed, so the mode can be
// queried after the child has ended.
std::optional<struct termios> PtySession::mode() const {
  struct termios t {};
  if (::tcgetattr(master_, &t) != 0) return std::nullopt;
  return t;
}

}  // namespace uc::test
