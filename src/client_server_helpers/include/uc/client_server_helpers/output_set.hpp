// The output files of one command, checked before the user is asked anything and written
// together at the end.
//
// A command names its outputs (and its inputs) up front. The check refuses, with a sentence
// naming the option and the path, every output that could not be written or that would
// destroy something: a missing or read-only folder, a folder, a link to nothing, a device,
// FIFO or socket, a stream of the process (/dev/stdout, /proc/self/fd/...), and two outputs or
// an output and an input that are one file, however spelled (links, "..", hard links). A link
// to a regular file is followed: its target is what gets replaced, in the target's folder.
//
// The texts are then prepared one by one while the command asks its questions, and `commit`
// writes them all or none: each goes to a temporary file beside its target (created 0600 for
// a private file), all are flushed to disk, and only then are they renamed over their
// targets; a failure on the way removes the temporaries and puts back what was renamed
// already. The folders are locked (flock) for the whole write, so two runs that write the same
// files end with the complete set of one of them. A private output that another program
// created or replaced after the check is not overwritten: the commit fails and writes nothing.
//
// Temporaries are named ".user_cli-<pid>-<16 hex digits>.tmp" (and ".old" for the link that
// keeps a replaced file until the set is complete). A process killed while writing leaves them
// behind; the next write into the same folder removes those whose process is gone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uc/client_server_helpers/io.hpp"
#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/secret.hpp"

namespace uc::client_server_helpers {

// A file that a command writes.
struct OutputSpec {
  std::string option;  // the option that names it ("--keys-out"); empty when there is none
  std::string path;    // as given
  FileMode mode = FileMode::public_file;
  // The sentence a failed write is reported under, with the system's error as its cause
  // ("Could not output account keys to keys.json."); empty: the system's error alone.
  std::string write_failure;
};

// A file that the same command reads.
struct InputSpec {
  std::string option;
  std::string path;
};

class OutputSet {
 public:
  // Checks the outputs against the file system and against each other and the inputs.
  [[nodiscard]] static std::expected<OutputSet, crypto_common::Error> check(std::vector<OutputSpec> outputs,
                                                             const std::vector<InputSpec>& inputs = {});

  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] const OutputSpec& output(std::size_t i) const { return entries_.at(i).output; }
  // Whether output i was there when it was checked.
  [[nodiscard]] bool existed(std::size_t i) const { return entries_.at(i).existed; }

  // The text of the output named by `option`. Every output needs one before the commit.
  void set_text(std::string_view option, crypto_common::SecretBuffer text);

  // Writes every output, or none of them (each target then is as it was). Fails with the
  // write_failure of the output that could not be written.
  [[nodiscard]] std::expected<void, crypto_common::Error> commit();

 private:
  struct Entry {
    OutputSpec output;
    Path target;  // the file that gets replaced: links resolved, folder made absolute
    bool existed = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::optional<crypto_common::SecretBuffer> text;
  };
  std::vector<Entry> entries_;
};

// An exclusive advisory lock on a folder, the one that OutputSet::commit holds while it
// writes there. Held by a reader, it sees a set of outputs either before or after a write,
// never half of it.
class OutputFolderLock {
 public:
  // Waits at most `patience` for the lock. A file system without locks, or a folder that
  // cannot be opened for reading, gives an unlocked holder (fd() < 0) rather than an error.
  [[nodiscard]] static std::expected<OutputFolderLock, crypto_common::Error> acquire(
      const Path& folder, std::chrono::milliseconds patience = std::chrono::seconds(30));
  OutputFolderLock(OutputFolderLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  OutputFolderLock& operator=(OutputFolderLock&&) = delete;
  OutputFolderLock(const OutputFolderLock&) = delete;
  ~OutputFolderLock();
  [[nodiscard]] int fd() const { return fd_; }

 private:
  explicit OutputFolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The prefix of the tool's temporary files, and whether `name` is one of them; `pid`, when
// given, receives the process that made it.
inline constexpr std::string_view temporary_prefix = ".user_cli-";
[[nodiscard]] bool is_temporary_name(std::string_view name, pid_t* pid = nullptr);

}  // namespace uc::client_server_helpers
