#include "uc/client_server_helpers/io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "uc/crypto_common/hashes.hpp"
#include "uc/terminal/terminal.hpp"

namespace uc {

namespace {

// Closes a descriptor once.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  [[nodiscard]] int get() const { return fd_; }
  // The error of close(2), which can report a failed write-back.
  int close() {
    if (fd_ < 0) return 0;
    int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

std::expected<void, Error> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A fresh name beside the target: ".<name>.tmp-<16 hex digits>".
Path temporary_beside(const Path& target) {
  std::array<std::uint8_t, 8> r{};
  random_bytes(r);
  std::string name(".");
  name.append(target.filename().string());
  name.append(".tmp-");
  name.append(json::hex_encode(r));
  return target.has_parent_path() ? target.parent_path() / name : Path(name);
}

}  // namespace

Error os_error(int errno_value) {
  return Error{std::string(std::strerror(errno_value)) + " (os error " + std::to_string(errno_value) + ")"};
}

std::string path_display(const Path& path) {
  const std::string raw = path.string();
  std::string out;
  out.reserve(raw.size());
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(raw[i]); };
  std::size_t i = 0;
  while (i < raw.size()) {
    unsigned char c = byte(i);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      len = 1;
      cp = c;
    } else if ((c & 0xe0) == 0xc0) {
      len = 2;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      len = 3;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      len = 4;
      cp = c & 0x07;
    }
    bool ok = len != 0 && i + len <= raw.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((byte(i + k) & 0xc0) != 0x80) ok = false;
      else cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
    static constexpr std::uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < min_for_len[len] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)) ok = false;
    if (ok) {
      out.append(raw, i, len);
      i += len;
    } else {
      out += "\xef\xbf\xbd";  // U+FFFD
      ++i;
    }
  }
  return out;
}

std::expected<std::string, Error> read_file_text(const Path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_error(errno));
  std::string out;
  std::array<char, 8192> buf{};
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
  return out;
}

std::expected<json::Json, Error> read_versioned_payload(const Path& path, std::string_view version_message) {
  auto text = read_file_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto doc = json::parse(*text);
  if (!doc) return std::unexpected(std::move(doc.error()));
  auto versioned = json::read_versioned(*doc);
  if (!versioned) return std::unexpected(json::to_error(versioned.error()));
  if (versioned->version.value != 0)
    return std::unexpected(Error{std::string(version_message) + versioned->version.to_string() + "."});
  return std::move(versioned->value);
}

PasswordSource password_source(terminal::Terminal& terminal) {
  return [&terminal](std::string_view prompt) { return terminal.password(prompt); };
}

std::expected<std::string, Error> detail::read_input_for_decryption(const Path& path) {
  auto text = read_file_text(path);
  if (!text) return std::unexpected(wrap(std::move(text.error()), std::string(cannot_read_input_message)));
  return text;
}

std::expected<encryption::EncryptedData, Error> detail::parse_container(std::string_view text) {
  auto j = json::parse_strict(text);
  if (!j) return std::unexpected(std::move(j.error()));
  auto c = encryption::encrypted_data_from_json(*j);
  if (!c) return std::unexpected(json::to_error(c.error()));
  return std::move(*c);
}

std::expected<SecretBytes, Error> detail::ask_and_decrypt(const Path& path, const encryption::EncryptedData& container,
                                                          const PasswordSource& ask) {
  std::string prompt = std::string(decrypt_prompt_prefix) + path_display(path) + std::string(decrypt_prompt_suffix);
  auto password = ask(prompt);
  if (!password) return std::unexpected(std::move(password.error()));
  auto plain = encryption::decrypt(encryption::Password(std::move(*password)), container);
  if (!plain) return std::unexpected(wrap(plain.error().to_error(), std::string(could_not_decrypt_message)));
  return std::move(*plain);
}

std::expected<void, Error> write_text_to_file(const Path& path, std::string_view text, FileMode mode) {
  // A link is followed, so the file it names is replaced and the link stays.
  Path target = path;
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    Path resolved = std::filesystem::weakly_canonical(path, ec);
    if (!ec) target = resolved;
  }

  const mode_t create_mode = mode == FileMode::private_file ? 0600 : 0666;  // the umask applies
  Path tmp;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 8 && raw_fd < 0; ++attempt) {
    tmp = temporary_beside(target);
    raw_fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (raw_fd < 0 && errno != EEXIST) return std::unexpected(os_error(errno));
  }
  if (raw_fd < 0) return std::unexpected(os_error(EEXIST));
  Fd fd(raw_fd);

  auto fail = [&](int err) -> std::expected<void, Error> {
    fd.close();
    ::unlink(tmp.c_str());
    return std::unexpected(os_error(err));
  };
  // A private file is 0600 whatever the umask. A public file that already exists keeps its
  // permissions, as it would if it were overwritten in place.
  if (mode == FileMode::private_file) {
    if (::fchmod(fd.get(), 0600) != 0) return fail(errno);
  } else if (struct stat st {}; ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (::fchmod(fd.get(), st.st_mode & 07777) != 0) return fail(errno);
  }
  if (auto w = write_all(fd.get(), text); !w) {
    fd.close();
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(w.error()));
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) return fail(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);

  // Make the rename itself durable; a failure here leaves the new file in place.
  Path dir = target.has_parent_path() ? target.parent_path() : Path(".");
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() >= 0) (void)::fsync(dfd.get());
  return {};
}

std::expected<void, Error> write_json_to_file(const Path& path, const json::OrderedJson& value, FileMode mode) {
  return write_text_to_file(path, json::to_pretty(value), mode);
}

std::expected<void, Error> write_json_to_file(const Path& path, const json::Json& value, FileMode mode) {
  return write_text_to_file(path, json::to_pretty(value), mode);
}

namespace {

template <class J>
std::expected<bool, Error> write_possibly_encrypted_impl(const Path& path, const J& value,
                                                         const std::optional<encryption::Password>& password,
                                                         FileMode mode) {
  if (password && !password->expose().empty()) {
    SecretString compact(json::to_compact(value));
    auto container = encryption::encrypt(*password, as_bytes(compact.expose()));
    auto w = write_json_to_file(path, encryption::to_json(container), mode);
    if (!w) return std::unexpected(std::move(w.error()));
    return true;
  }
  SecretString pretty(json::to_pretty(value));
  auto w = write_text_to_file(path, pretty.expose(), mode);
  if (!w) return std::unexpected(std::move(w.error()));
  return false;
}

}  // namespace

std::expected<bool, Error> write_possibly_encrypted(const Path& path, const json::OrderedJson& value,
                                                    const std::optional<encryption::Password>& password,
                                                    FileMode mode) {
  return write_possibly_encrypted_impl(path, value, password, mode);
}

std::expected<bool, Error> write_possibly_encrypted(const Path& path, const json::Json& value,
                                                    const std::optional<encryption::Password>& password,
                                                    FileMode mode) {
  return write_possibly_encrypted_impl(path, value, password, mode);
}

}  // namespace uc
