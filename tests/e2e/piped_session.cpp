/*
 * Starts a child process with pipes on its three standard streams and lets a test alternate
 * between reading and typing. All reading goes through pump, which collects output and errors in
 * separate strings; expect_out searches the first of them and remembers how far it has matched. A
 * session is ended by wait, which reaps the child, or else by the destructor, which kills it.
 */
#include "piped_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace uc::e2e {

// Null means no pipe or no process; a program that cannot be executed shows up later as exit
// status 127.
std::unique_ptr<PipedSession> PipedSession::spawn(const std::string& program,
                                                  const std::vector<std::string>& args) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return nullptr;
  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    // A process group of its own lets kill(-pid_) reach the child's children too.
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // If the child kept in[1], it would never see the end of its input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // Were the parent to keep the write ends, its reads would never meet the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Writing to a child that has ended then makes send return false instead of killing the test
  // process.
  signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<PipedSession> s(new PipedSession());
  s->pid_ = pid;
  s->in_ = in[1];
  s->out_fd_ = out[0];
  s->err_fd_ = err[0];
  return s;
}

// After wait, pid_ is -1 and only the descriptors are left to close.
PipedSession::~PipedSession() {
  if (pid_ > 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_fd_, err_fd_})
    if (fd >= 0) close(fd);
}

bool PipedSession::pump(std::chrono::milliseconds timeout) {
  pollfd fds[2];
  nfds_t n = 0;
  if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
  if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
  if (n == 0) return false;
  const int ready = poll(fds, n, static_cast<int>(timeout.count()));
  // A timeout also returns true, so callers must watch their own deadline.
  if (ready <= 0) return true;
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    char buf[4096];
    const ssize_t got = read(fds[i].fd, buf, sizeof buf);
    const bool is_out = fds[i].fd == out_fd_;
    if (got > 0) {
      (is_out ? out_ : err_).append(buf, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(fds[i].fd);
      (is_out ? out_fd_ : err_fd_) = -1;
    }
  }
  return true;
}

bool PipedSession::expect_out(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Searches the collected text, so a match may span two reads.
    const auto at = out_.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!pump(std::min(left, std::chrono::milliseconds(100)))) return false;
  }
}

bool PipedSession::send(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = write(in_, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

void PipedSession::close_input() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

test::ExitStatus PipedSession::wait(std::chrono::milliseconds timeout) {
  close_input();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Draining first keeps the child from blocking on a full pipe.
  while (std::chrono::steady_clock::now() < deadline && pump(std::chrono::milliseconds(100))) {
  }
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      test::ExitStatus s;
      s.timed_out = true;
      return s;
    }
    usleep(10000);
  }
  pid_ = -1;
  return test::decode_wait_status(status);
}

}  // namespace uc::e2e
