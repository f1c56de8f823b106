#include "uc/client_server_helpers/output_set.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <initializer_list>
#include <memory>
#include <thread>
#include <utility>

#include "detail/fd.hpp"
#include "uc/crypto_common/hashes.hpp"

namespace uc::client_server_helpers {

using crypto_common::Error, crypto_common::SecretBuffer, crypto_common::invariant,
    crypto_common::invariant_failed, crypto_common::random_bytes;
namespace json = crypto_common::json;

namespace {

using detail::Fd;

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Holds back the signals that end a process (Ctrl-C, kill, hang-up, a file-size limit) while
// temporary files exist, so an interrupted write can neither leave them behind nor stop
// between the renames of a set. A signal that arrives meanwhile is delivered when the mask is
// restored, after the set has been written or taken back. A write past the file-size limit
// raises SIGXFSZ as well as failing with EFBIG: the signal is taken back here, so the failure
// is reported as "File too large" instead of ending the process. SIGKILL cannot be held; what
// it leaves is named so that a later write removes it.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) sigaddset(&set, s);
    held_ = ::pthread_sigmask(SIG_BLOCK, &set, &saved_) == 0;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() {
    if (!held_) return;
    sigset_t pending;
    if (sigismember(&saved_, SIGXFSZ) == 0 && ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, SIGXFSZ);
      const timespec now{};
      (void)::sigtimedwait(&only, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  sigset_t saved_{};
  bool held_ = false;
};

// ".user_cli-<pid>-<16 hex digits><suffix>": short, so a long target name cannot make it too
// long, and recognisable with its process after a crash.
std::string temporary_name(std::string_view suffix) {
  std::array<std::uint8_t, 8> r{};
  random_bytes(r);
  std::string name(temporary_prefix);
  name += std::to_string(::getpid());
  name += '-';
  name += json::hex_encode(r);
  name += suffix;
  return name;
}

std::string shown(const OutputSpec& s) {
  return s.option.empty() ? s.path : s.path + " (" + s.option + ")";
}

Error refused(const OutputSpec& s, std::string_view reason) {
  return Error{"Cannot write " + shown(s) + ": " + std::string(reason) + "."};
}

Error refused(const OutputSpec& s, std::string_view reason, int err) {
  return Error{"Cannot write " + shown(s) + ": " + std::string(reason) + ".", {os_error(err).message}};
}

std::optional<Path> real_path(const Path& p) {
  std::unique_ptr<char, decltype(&::free)> r(::realpath(p.c_str(), nullptr), &::free);
  if (!r) return std::nullopt;
  return Path(r.get());
}

bool starts_with_any(const std::string& s, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view p) { return s.starts_with(p); });
}

// The process's own streams and open files: writing them through a path would replace what
// the path points at (or fail), never write to the stream.
bool is_process_stream(const Path& p) {
  std::error_code ec;
  const Path abs = std::filesystem::absolute(p, ec).lexically_normal();
  if (ec) return false;
  const std::string s = abs.string();
  return s == "/dev/stdin" || s == "/dev/stdout" || s == "/dev/stderr" || s == "/dev/fd" ||
         starts_with_any(s, {"/dev/fd/", "/proc/"});
}

std::string_view kind_of(mode_t m) {
  if (S_ISCHR(m) || S_ISBLK(m)) return "it is a device, not a regular file";
  if (S_ISFIFO(m)) return "it is a FIFO (named pipe), not a regular file";
  if (S_ISSOCK(m)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

// Where a file is: device and inode when it exists, else the real path of its folder and its
// name.
struct Identity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  Path where;
  bool operator==(const Identity& o) const {
    return exists == o.exists && (exists ? dev == o.dev && ino == o.ino : where == o.where);
  }
};

std::optional<Identity> identity_of_input(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return Identity{true, st.st_dev, st.st_ino, {}};
  const Path p(path);
  const Path parent = p.has_parent_path() ? p.parent_path() : Path(".");
  auto folder = real_path(parent);
  if (!folder || p.filename().empty()) return std::nullopt;
  return Identity{false, 0, 0, *folder / p.filename()};
}

bool pid_is_gone(pid_t pid) { return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporaries that a killed run of the tool left in a folder it has locked.
void remove_leftovers(int dir_fd) {
  int fd = ::dup(dir_fd);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir)) {
    pid_t pid = 0;
    if (is_temporary_name(e->d_name, &pid) && pid_is_gone(pid)) stale.emplace_back(e->d_name);
  }
  for (const auto& name : stale) (void)::unlinkat(::dirfd(dir), name.c_str(), 0);
  ::closedir(dir);
}

// renameat2 with RENAME_NOREPLACE: a file that appeared meanwhile is never replaced. File
// systems without it fall back to a plain rename (the check under the lock still holds).
int rename_no_replace(const Path& from, const Path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool is_temporary_name(std::string_view name, pid_t* pid) {
  if (!name.starts_with(temporary_prefix)) return false;
  name.remove_prefix(temporary_prefix.size());
  long long value = 0;
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 10) {
    value = value * 10 + (name[digits] - '0');
    ++digits;
  }
  if (digits == 0 || value > INT_MAX) return false;
  name.remove_prefix(digits);
  if (name.size() != 1 + 16 + 4 || name[0] != '-') return false;
  for (char c : name.substr(1, 16))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  const std::string_view suffix = name.substr(17);
  if (suffix != ".tmp" && suffix != ".old") return false;
  if (pid != nullptr) *pid = static_cast<pid_t>(value);
  return true;
}

OutputFolderLock::~OutputFolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::expected<OutputFolderLock, Error> OutputFolderLock::acquire(const Path& folder,
                                                                 std::chrono::milliseconds patience) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that may be written but not listed (mode -wx) cannot be opened to lock it; the
  // lock is advisory, so such a folder is written without one.
  if (fd < 0) return OutputFolderLock(-1);
  OutputFolderLock lock(fd);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno == EINTR) continue;
    // No locks on this file system: write without one rather than not at all.
    if (errno != EWOULDBLOCK) return lock;
    if (std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(Error{"Another program kept the folder " + folder.string() +
                                   " locked for too long; nothing was written."});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::expected<OutputSet, Error> OutputSet::check(std::vector<OutputSpec> outputs,
                                                 const std::vector<InputSpec>& inputs) {
  OutputSet set;
  for (auto& output : outputs) {
    Entry e;
    const Path given(output.path);
    if (output.path.empty()) return std::unexpected(refused(output, "no file is named"));
    if (is_process_stream(given))
      return std::unexpected(refused(output, "it is a stream of this process, not a file; name a file"));
    struct stat lst {};
    if (::lstat(given.c_str(), &lst) == 0) {
      struct stat st = lst;
      if (S_ISLNK(lst.st_mode) && ::stat(given.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::unexpected(refused(output, "it is a link to a file that does not exist"));
        return std::unexpected(refused(output, "its link cannot be followed", errno));
      }
      if (S_ISDIR(st.st_mode)) return std::unexpected(refused(output, "it is a folder"));
      if (!S_ISREG(st.st_mode)) return std::unexpected(refused(output, kind_of(st.st_mode)));
      auto real = real_path(given);
      if (!real) return std::unexpected(refused(output, "its real path cannot be found", errno));
      if (is_process_stream(*real))
        return std::unexpected(refused(output, "it is a stream of this process, not a file; name a file"));
      e.target = *real;
      e.existed = true;
      e.dev = st.st_dev;
      e.ino = st.st_ino;
    } else if (errno == ENOENT) {
      const Path name = given.filename();
      if (name.empty() || name == "." || name == "..") return std::unexpected(refused(output, "it names a folder"));
      const Path parent = given.has_parent_path() ? given.parent_path() : Path(".");
      struct stat pst {};
      if (::stat(parent.c_str(), &pst) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(refused(output, "its folder does not exist"));
        return std::unexpected(refused(output, "its folder cannot be reached", errno));
      }
      if (!S_ISDIR(pst.st_mode)) return std::unexpected(refused(output, "its folder does not exist"));
      auto folder = real_path(parent);
      if (!folder) return std::unexpected(refused(output, "its folder cannot be reached", errno));
      e.target = *folder / name;
    } else if (errno == ENOTDIR) {
      return std::unexpected(refused(output, "its folder does not exist"));
    } else {
      return std::unexpected(refused(output, "it cannot be reached", errno));
    }
    if (::faccessat(AT_FDCWD, e.target.parent_path().c_str(), W_OK | X_OK, AT_EACCESS) != 0)
      return std::unexpected(refused(output, "its folder is not writable", errno));
    e.output = std::move(output);
    set.entries_.push_back(std::move(e));
  }

  auto identity = [](const Entry& e) {
    return e.existed ? Identity{true, e.dev, e.ino, {}} : Identity{false, 0, 0, e.target};
  };
  for (std::size_t i = 0; i < set.entries_.size(); ++i) {
    const Entry& a = set.entries_[i];
    for (std::size_t j = i + 1; j < set.entries_.size(); ++j) {
      const Entry& b = set.entries_[j];
      if (identity(a) == identity(b))
        return std::unexpected(Error{"The outputs " + a.output.option + " " + a.output.path + " and " +
                                     b.output.option + " " + b.output.path + " are the same file."});
    }
    for (const auto& in : inputs) {
      auto id = identity_of_input(in.path);
      if (id && *id == identity(a))
        return std::unexpected(Error{"The output " + a.output.option + " " + a.output.path + " and the input " +
                                     in.option + " " + in.path + " are the same file."});
    }
  }
  return set;
}

void OutputSet::set_text(std::string_view option, SecretBuffer text) {
  for (auto& e : entries_) {
    if (e.output.option == option) {
      e.text.emplace(std::move(text));
      return;
    }
  }
  invariant_failed("An output without a checked path.");
}

std::expected<void, Error> OutputSet::commit() {
  auto failure = [](const Entry& e, Error cause) {
    if (e.output.write_failure.empty()) return cause;
    return wrap(std::move(cause), e.output.write_failure);
  };

  // The folders, each locked once, in the order of their identities so that two runs that
  // share folders cannot wait for each other.
  std::vector<std::pair<std::pair<dev_t, ino_t>, Path>> folders;
  for (const auto& e : entries_) {
    invariant(e.text.has_value(), "An output without a text.");
    struct stat st {};
    const Path folder = e.target.parent_path();
    if (::stat(folder.c_str(), &st) != 0) return std::unexpected(failure(e, os_error(errno)));
    folders.emplace_back(std::pair{st.st_dev, st.st_ino}, folder);
  }
  std::ranges::sort(folders);
  folders.erase(std::ranges::unique(folders, {}, [](const auto& f) { return f.first; }).begin(), folders.end());
  std::vector<OutputFolderLock> locks;
  locks.reserve(folders.size());
  for (const auto& [id, folder] : folders) {
    auto lock = OutputFolderLock::acquire(folder);
    if (!lock) return std::unexpected(std::move(lock.error()));
    remove_leftovers(lock->fd());
    locks.push_back(std::move(*lock));
  }

  // Under the lock: a private file is replaced only if it is still the one the user agreed to
  // replace (or still absent), and no output has become something other than a file.
  for (const auto& e : entries_) {
    struct stat st {};
    const bool now = ::lstat(e.target.c_str(), &st) == 0;
    if (!now && errno != ENOENT) return std::unexpected(failure(e, os_error(errno)));
    if (now && !S_ISREG(st.st_mode)) return std::unexpected(refused(e.output, kind_of(st.st_mode)));
    if (e.output.mode == FileMode::private_file &&
        (now != e.existed || (now && (st.st_dev != e.dev || st.st_ino != e.ino))))
      return std::unexpected(refused(e.output,
                                     "another program created or replaced it while this command ran; "
                                     "nothing was written"));
  }

  SignalsHeld held;
  std::vector<Path> temporaries;
  std::vector<std::pair<dev_t, ino_t>> written;  // each temporary's file
  std::vector<Path> backups(entries_.size());
  std::size_t renamed = 0;
  auto undo = [&] {
    // Put back what the set replaced already, newest first; then remove what is left over.
    for (std::size_t k = renamed; k-- > 0;) {
      const Entry& e = entries_[k];
      if (!backups[k].empty()) {
        if (::rename(backups[k].c_str(), e.target.c_str()) == 0) backups[k].clear();
      } else if (!e.existed) {
        (void)::unlink(e.target.c_str());
      }
    }
    for (std::size_t k = renamed; k < temporaries.size(); ++k) (void)::unlink(temporaries[k].c_str());
    for (const auto& b : backups)
      if (!b.empty()) (void)::unlink(b.c_str());
  };

  for (const auto& e : entries_) {
    const mode_t create_mode = e.output.mode == FileMode::private_file ? 0600 : 0666;  // less the umask
    const Path folder = e.target.parent_path();
    int raw_fd = -1;
    Path tmp;
    for (int attempt = 0; attempt < 8 && raw_fd < 0; ++attempt) {
      tmp = folder / temporary_name(".tmp");
      raw_fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
      if (raw_fd < 0 && errno != EEXIST) break;
    }
    if (raw_fd < 0) {
      const int err = errno;
      undo();
      return std::unexpected(failure(e, os_error(err)));
    }
    temporaries.push_back(tmp);
    Fd fd(raw_fd);
    int err = 0;
    if (struct stat st {}; ::fstat(fd.get(), &st) == 0) written.emplace_back(st.st_dev, st.st_ino);
    else err = errno;
    // A private file is 0600 whatever the umask. A public file that already exists keeps its
    // permissions, as it would if it were overwritten in place.
    if (e.output.mode == FileMode::private_file) {
      if (::fchmod(fd.get(), 0600) != 0) err = errno;
    } else if (struct stat st {}; ::stat(e.target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::fchmod(fd.get(), st.st_mode & 07777) != 0) err = errno;
    }
    if (err == 0) err = write_all(fd.get(), e.text->expose_text());
    if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    if (fd.close() != 0 && err == 0) err = errno;
    if (err != 0) {
      undo();
      return std::unexpected(failure(e, os_error(err)));
    }
  }

  // A replaced file keeps a second name until the whole set is in place, so a failed rename
  // can put it back. Without hard links (some file systems) a failure after the first rename
  // cannot restore it, which is as good as it gets there.
  if (entries_.size() > 1) {
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      if (!entries_[k].existed) continue;
      const Path backup = entries_[k].target.parent_path() / temporary_name(".old");
      if (::link(entries_[k].target.c_str(), backup.c_str()) == 0) backups[k] = backup;
    }
  }

  for (; renamed < entries_.size(); ++renamed) {
    const Entry& e = entries_[renamed];
    const Path& tmp = temporaries[renamed];
    // A file that was not there at the check must not appear under our feet: not a private
    // file of another program, and not an output of this very set under another spelling (a
    // file system that ignores case). A public file that another program made is replaced,
    // as it would have been a moment earlier.
    int err = e.existed ? (::rename(tmp.c_str(), e.target.c_str()) == 0 ? 0 : errno)
                        : rename_no_replace(tmp, e.target);
    bool ours = false;
    if (err == EEXIST) {
      struct stat st {};
      ours = ::lstat(e.target.c_str(), &st) == 0 &&
             std::ranges::find(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(renamed),
                               std::pair{st.st_dev, st.st_ino}) != written.begin() + static_cast<std::ptrdiff_t>(renamed);
      if (!ours && e.output.mode == FileMode::public_file)
        err = ::rename(tmp.c_str(), e.target.c_str()) == 0 ? 0 : errno;
    }
    if (err != 0) {
      undo();
      if (ours)
        return std::unexpected(refused(e.output, "it is the same file as another output of this command; "
                                               "nothing was written"));
      if (err == EEXIST)
        return std::unexpected(refused(e.output,
                                       "another program created or replaced it while this command ran; "
                                       "nothing was written"));
      return std::unexpected(failure(e, os_error(err)));
    }
  }
  for (const auto& b : backups)
    if (!b.empty()) (void)::unlink(b.c_str());

  // Make the renames durable; a failure here leaves the new files in place.
  for (const auto& lock : locks)
    if (lock.fd() >= 0) (void)::fsync(lock.fd());
  return {};
}

}  // namespace uc::client_server_helpers
