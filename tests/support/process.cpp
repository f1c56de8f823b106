/*
 * Runs a child process over three pipes and gathers what it writes and how it ends. The parent
 * feeds input and reads both outputs from one poll loop, so neither side can block the other on a
 * full pipe, and then reaps the child. One deadline covers both phases; once it passes, the
 * child's process group is killed. SIGPIPE is ignored for the whole process during a run and
 * restored before returning.
 */
#include "uc/test_support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace uc::test {

// A normal exit with 3 gives code 3 and signal 0; death by SIGKILL gives code -1 and signal 9. The
// status cannot tell who sent the signal, so callers set timed_out themselves.
ExitStatus decode_wait_status(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) s.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) s.signal = WTERMSIG(status);
  return s;
}

namespace {

// The returned pointers lead into storage, which must outlive them and stay unchanged. They are
// collected only once all strings are in place, since growing the vector could move the text.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args,
                           std::vector<std::string>& storage) {
  storage.clear();
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// In the child, between fork and exec: only async-signal-safe calls (and putenv/chdir).
[[noreturn]] void exec_child(const std::string& program, std::vector<char*>& argv,
                             const std::optional<std::string>& dir,
                             std::vector<std::string>& environment) {
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  // The directory changes before execv, so a relative program path is resolved from the new
  // directory. A failed change gives 127, just like a program that cannot be started.
  if (dir && ::chdir(dir->c_str()) != 0) ::_exit(127);
  // putenv keeps the pointer itself, so these strings must stay alive until execv.
  for (auto& e : environment) ::putenv(e.data());
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

RunResult run_process(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  RunResult result;
  int in[2], out[2], err[2];
  // Close-on-exec drops the child's spare pipe ends, while the copies dup2 puts on 0, 1 and 2 stay
  // open. A child that kept the write end of its own input would never see end of file.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  std::vector<std::string> storage;
  auto argv = argv_of(program, args, storage);
  std::vector<std::string> environment = options.environment;
  // Writing to a child that closed its input must not kill the test.
  struct sigaction ignore {
  }, previous{};
  // An ignored signal stays ignored across exec, which is why exec_child sets SIGPIPE back to its
  // default.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);

  pid_t pid = ::fork();
  if (pid == 0) {
    // Its own process group, so a timeout also ends the processes it started.
    ::setpgid(0, 0);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    exec_child(program, argv, options.working_directory, environment);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    ::sigaction(SIGPIPE, &previous, nullptr);
    result.err = std::string("fork: ") + std::strerror(errno);
    return result;
  }

  int in_fd = in[1];
  std::size_t written = 0;
  // With no input the pipe is closed at once, so the child reads end of file. Otherwise writes
  // must not block, or a child that fills its output before reading would hang both sides.
  if (options.stdin_text.empty()) {
    ::close(in_fd);
    in_fd = -1;
  } else {
    ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  int out_fd = out[0], err_fd = err[0];
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  bool timed_out = false;
  // Only the outputs keep the loop going; unread input does not. A process started by the child
  // that still holds an output open keeps it going until the deadline.
  while (out_fd >= 0 || err_fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    struct pollfd p[3];
    nfds_t n = 0;
    if (out_fd >= 0) p[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) p[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) p[n++] = {in_fd, POLLOUT, 0};
    int r = ::poll(p, n, static_cast<int>(left.count()));
    // After an interrupted poll the revents are still the zeros set above, so the loop below skips
    // each entry.
    if (r < 0 && errno != EINTR) break;
    for (nfds_t k = 0; k < n; ++k) {
      if (p[k].revents == 0) continue;
      if (p[k].fd == in_fd) {
        ssize_t w = ::write(in_fd, options.stdin_text.data() + written,
                            options.stdin_text.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // A lasting error, such as a child that closed its input, counts as all written: the pipe
        // is closed and output is still collected.
        if (w < 0 && errno != EAGAIN && errno != EINTR) written = options.stdin_text.size();
        if (written == options.stdin_text.size()) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buf[4096];
      ssize_t got = ::read(p[k].fd, buf, sizeof buf);
      if (got > 0) {
        (p[k].fd == out_fd ? result.out : result.err).append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(p[k].fd);
        if (p[k].fd == out_fd)
          out_fd = -1;
        else
          err_fd = -1;
      }
    }
  }
  for (int fd : {in_fd, out_fd, err_fd})
    if (fd >= 0) ::close(fd);
  int status = 0;
  for (;;) {
    // The negative pid reaches the whole group; the second kill covers a child that has not yet
    // set up its group.
    if (timed_out) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
    }
    // A child may close its outputs before it exits, so this checks every millisecond until the
    // deadline. After the kill it can block, because the end is certain to come.
    pid_t r = ::waitpid(pid, &status, timed_out ? 0 : WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    if (r == 0) {
      if (std::chrono::steady_clock::now() >= deadline)
        timed_out = true;
      else
        ::usleep(1000);
    }
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  result.status = decode_wait_status(status);
  // Set after decoding, which replaces the whole status.
  result.status.timed_out = timed_out;
  return result;
}

}  // namespace uc::test
