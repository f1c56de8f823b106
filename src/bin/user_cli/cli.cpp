#include "cli.hpp"

#include <unistd.h>

#include <iostream>
#include <ostream>
#include <string_view>
#include <variant>

#include "command_steps.hpp"
#include "grammar.hpp"
#include "handlers.hpp"
#include "uc/terminal/terminal.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace uc::cli {

std::expected<void, crypto_common::Error> dispatch(const UserClient& command, Io& io) {
  struct Visitor {
    Io& io;
    std::expected<void, crypto_common::Error> operator()(const StartIp& c) const {
      return handle_start_ip(c, io);
    }
    std::expected<void, crypto_common::Error> operator()(const StartIpV1& c) const {
      return handle_start_ip_v1(c, io);
    }
    std::expected<void, crypto_common::Error> operator()(const CreateCredential& c) const {
      return handle_create_credential(c, io);
    }
    std::expected<void, crypto_common::Error> operator()(const CreateCredentialV1& c) const {
      return handle_create_credential_v1(c, io);
    }
    std::expected<void, crypto_common::Error> operator()(const RecoverIdentity& c) const {
      return handle_recover_identity(c, io);
    }
  };
  return std::visit(Visitor{io}, command);
}

std::expected<void, crypto_common::Error> dispatch(const UserClient& command) {
  // Every command reads and decodes its files on the pool first.
  thread_pool::start_workers_in_background();
  auto term = terminal::make_terminal(std::cout);
  Io io{*term, std::cout, std::cerr, [] { return terminal::terminal_size(STDOUT_FILENO); }};
  auto done = dispatch(command, io);
  std::cout.flush();
  return done;
}

void report(std::ostream& err, const crypto_common::Error& e) {
  // Messages of the seed-phrase steps already begin with "Error: ", so they print as
  // "Error: Error: ...". That doubled prefix is the program's long-standing output, which
  // scripts match; keep both.
  err << "Error: " << e.message << '\n';
  if (!e.causes.empty()) {
    err << "\nCaused by:\n";
    for (const auto& cause : e.causes) {
      // A cause that spans lines keeps every line under the indentation.
      std::string_view rest = cause;
      // Each pass prints up to a newline and drops it from the view. For "a\nb" the loop prints
      // "a" and leaves "b" to the line after it; a cause without a newline skips the loop.
      for (auto nl = rest.find('\n'); nl != std::string_view::npos; nl = rest.find('\n')) {
        err << "    " << rest.substr(0, nl) << '\n';
        rest.remove_prefix(nl + 1);
      }
      err << "    " << rest << '\n';
    }
  }
  err.flush();
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto parsed = parse_command_line(args, out, err);
  // Without a command the parser has already settled the exit status, so nothing is dispatched.
  if (!parsed.command) return parsed.exit_code;
  // The handler talks to the process's own streams; `out` and `err` serve the parser and the
  // report.
  auto done = dispatch(*parsed.command);
  out.flush();
  if (!done) {
    report(err, done.error());
    return 1;
  }
  return 0;
}

}  // namespace uc::cli
