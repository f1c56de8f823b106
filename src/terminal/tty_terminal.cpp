/*
 * Draws prompts on a terminal in raw mode and reads the answers key by key. A prompt opens a
 * Session, which flushes earlier output and holds a RawMode; read_key turns incoming bytes into
 * Key values, and edit_line, ask_yes_no or run_list acts on them. The Session's destructor puts
 * the terminal mode and signal handlers back on every ordinary return. For signals that end the
 * process, the same saved state sits in globals that the handler can reach. List prompts draw
 * through a Block, which later shrinks to a single answer line.
 */
#include "uc/terminal/tty_terminal.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "detail/answers.hpp"

namespace uc::terminal {

using crypto_common::Error, crypto_common::ErrorKind, crypto_common::SecretBuffer,
    crypto_common::invariant;

namespace {

constexpr std::string_view hide_cursor = "\x1b[?25l";
constexpr std::string_view show_cursor = "\x1b[?25h";
// Returns to the first column before erasing to the end of the row, so the whole row is cleared;
// clear_below does the same down to the end of the screen.
constexpr std::string_view clear_line = "\r\x1b[K";
constexpr std::string_view clear_below = "\r\x1b[J";

// The saved mode of the terminal in raw mode, for the signal handler. Only one widget is open
// at a time (the program is single-threaded), so one slot is enough.
struct termios g_saved_mode;
// -1 means no widget is open, and the handler then leaves the terminal alone.
volatile std::sig_atomic_t g_raw_fd = -1;
volatile std::sig_atomic_t g_draw_fd = -1;
constexpr std::array<int, 4> handled_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Entry i belongs to handled_signals[i]; enter fills the array and restore puts the actions back.
std::array<struct sigaction, handled_signals.size()> g_previous_actions;

// Runs in signal context: only async-signal-safe calls (tcsetattr, write, _exit).
extern "C" void restore_terminal_and_exit(int sig) {
  // The exit status follows the shell's convention of 128 plus the signal number, so SIGTERM (15)
  // ends with 143.
  int fd = g_raw_fd;
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &g_saved_mode);
  int out = g_draw_fd;
  if (out >= 0) {
    // A list widget may have hidden the cursor, so it is shown again. The size less one leaves out
    // the terminating zero byte.
    static constexpr char text[] = "\x1b[?25h\r\n";
    [[maybe_unused]] auto n = ::write(out, text, sizeof text - 1);
  }
  ::_exit(128 + sig);
}

void write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a prompt that cannot be drawn is still answered
    }
    // write may accept only part of the text; the loop carries on with the rest.
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Raw mode for the life of one widget: no line buffering, no echo, no signal keys (Ctrl-C
// arrives as a byte, so the widget can restore the screen before ending the process).
class RawMode {
 public:
  // A copy would carry active_ along and restore the terminal a second time from its own
  // destructor.
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() { restore(); }

  // Switches to raw mode in an order that can always be undone: read the current mode, publish it
  // to the globals, install the handlers, and only then change the terminal. A signal that arrives
  // halfway therefore finds a valid saved mode.
  static std::expected<std::unique_ptr<RawMode>, Error> enter(int in_fd, int out_fd) {
    struct termios mode {};
    if (::tcgetattr(in_fd, &mode) != 0)
      return std::unexpected(Error{ErrorKind::io,
                                   std::string("the terminal mode could not be read: ") +
                                       std::strerror(errno)});
    // Still inactive here, so destroying it would change nothing until active_ is set.
    std::unique_ptr<RawMode> raw(new RawMode(in_fd));
    g_saved_mode = mode;
    g_draw_fd = out_fd;
    g_raw_fd = in_fd;
    struct sigaction action {};
    action.sa_handler = restore_terminal_and_exit;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < handled_signals.size(); ++i)
      ::sigaction(handled_signals[i], &action, &g_previous_actions[i]);
    // Set before the mode is changed, so that restore() also undoes the handlers when tcsetattr
    // fails.
    raw->active_ = true;

    struct termios r = mode;
    r.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    // Without IXON, Ctrl-S and Ctrl-Q arrive as bytes instead of pausing output. Without the CR
    // and NL translations Enter arrives as the terminal sends it, which is why read_key accepts
    // both.
    r.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    // A read waits for at least one byte with no time limit, so a result of 0 can be taken by
    // read_byte as the end of the input.
    r.c_cc[VMIN] = 1;
    r.c_cc[VTIME] = 0;
    if (::tcsetattr(in_fd, TCSANOW, &r) != 0) {
      // Saved at once, because the calls inside restore() may overwrite errno.
      int e = errno;
      raw->restore();
      return std::unexpected(Error{
          ErrorKind::io, std::string("the terminal mode could not be set: ") + std::strerror(e)});
    }
    return raw;
  }

  // May be called repeatedly: interrupted() and ended() call it early, and the destructor's later
  // call then does nothing. The mode goes back before g_raw_fd is cleared and the old handlers
  // return, so a signal in between still finds the terminal covered.
  void restore() {
    if (!active_) return;
    active_ = false;
    ::tcsetattr(fd_, TCSANOW, &g_saved_mode);
    g_raw_fd = -1;
    g_draw_fd = -1;
    for (std::size_t i = 0; i < handled_signals.size(); ++i)
      ::sigaction(handled_signals[i], &g_previous_actions[i], nullptr);
  }

 private:
  explicit RawMode(int fd) : fd_(fd) {}
  int fd_;
  bool active_ = false;
};

// Here end is the Ctrl-D byte; a closed input reaches the widgets as an error from read_byte
// instead.
enum class KeyKind { character, enter, backspace, kill_line, up, down, interrupt, end, other };

struct Key {
  KeyKind kind = KeyKind::other;
  // Meaningful only for KeyKind::character, and then a single byte: a multi-byte UTF-8 character
  // arrives as several keys.
  char c = 0;
};

// A byte from the terminal; nothing when none arrives within `timeout_ms` (-1: wait).
std::expected<std::optional<char>, Error> read_byte(int fd, int timeout_ms) {
  // Only a timed read needs poll. When a signal interrupts it, the wait starts over with the full
  // timeout.
  if (timeout_ms >= 0) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    int r = 0;
    do r = ::poll(&p, 1, timeout_ms);
    while (r < 0 && errno == EINTR);
    if (r < 0) return std::unexpected(read_failure(errno));
    if (r == 0) return std::optional<char>{};
  }
  for (;;) {
    char c = 0;
    ssize_t n = ::read(fd, &c, 1);
    if (n == 1) return std::optional<char>{c};
    if (n == 0) return std::unexpected(end_of_input());
    if (errno != EINTR) return std::unexpected(read_failure(errno));
  }
}

// An escape sequence is told from a lone Escape key by whether more bytes follow at once.
constexpr int escape_timeout_ms = 50;

std::expected<Key, Error> read_key(int fd) {
  auto b = read_byte(fd, -1);
  if (!b) return std::unexpected(std::move(b.error()));
  // With a timeout of -1 a successful read_byte always holds a byte, so the double dereference
  // needs no check.
  char c = **b;
  // Raw mode delivers Ctrl plus a letter as the letter's place in the alphabet: C is 0x03, D is
  // 0x04 and U, the 21st, is 0x15. Terminals send either 0x7f or 0x08 for Backspace.
  switch (c) {
    case 0x03:
      return Key{KeyKind::interrupt};
    case 0x04:
      return Key{KeyKind::end};
    case '\r':
    case '\n':
      return Key{KeyKind::enter};
    case 0x7f:
    case 0x08:
      return Key{KeyKind::backspace};
    case 0x15:
      return Key{KeyKind::kill_line};
    case 0x1b:
      break;
    default:
      // Compared as unsigned because char may be signed: the bytes of a UTF-8 "é", 0xC3 0xA9,
      // would otherwise be negative and be dropped as control characters.
      if (static_cast<unsigned char>(c) >= 0x20) return Key{KeyKind::character, c};
      return Key{KeyKind::other};
  }
  auto intro = read_byte(fd, escape_timeout_ms);
  if (!intro) return std::unexpected(std::move(intro.error()));
  // A lone Escape ends here after the timeout. Escape followed quickly by another character is
  // swallowed together with it.
  if (!*intro || (**intro != '[' && **intro != 'O')) return Key{KeyKind::other};
  // CSI / SS3: parameter bytes, then one final byte in 0x40..0x7E.
  for (;;) {
    // Reads the sequence to its end so that none of it is taken as typed text. ESC [ 3 ~ stops at
    // "~" and is ignored without leaving a 3 behind; ESC [ 1 ; 5 A skips the parameters and counts
    // as Up.
    auto f = read_byte(fd, escape_timeout_ms);
    if (!f) return std::unexpected(std::move(f.error()));
    if (!*f) return Key{KeyKind::other};
    auto x = static_cast<unsigned char>(**f);
    if (x >= 0x40 && x <= 0x7e) {
      if (x == 'A') return Key{KeyKind::up};
      if (x == 'B') return Key{KeyKind::down};
      return Key{KeyKind::other};
    }
  }
}

// A list widget's block of lines, redrawn in place: the cursor rests at the start of the line
// below the block, and lines are cut to the width so none wraps and the count stays right.
class Block {
 public:
  explicit Block(int fd) : fd_(fd) {}

  void draw(const std::vector<std::string>& lines) {
    // Must come before drawn_ changes, since the erasing text depends on the height of the
    // previous drawing. Erasing and new lines go out together to limit flicker.
    std::string out = erase_text();
    for (const auto& l : lines) out += l + "\r\n";
    drawn_ = lines.size();
    write_all(fd_, out);
  }

  // Replaces the block by one line.
  void collapse(std::string_view line) {
    // Also shows the cursor again, which run_list leaves hidden after Enter.
    std::string out = erase_text();
    out += line;
    out += "\r\n";
    out += show_cursor;
    drawn_ = 0;
    write_all(fd_, out);
  }

 private:
  std::string erase_text() const {
    // Nothing to climb over on the first drawing, and terminals commonly take a count of 0 as 1,
    // which would erase the line above. After three lines the text is ESC [3A, then the clearing.
    if (drawn_ == 0) return std::string(clear_below);
    return "\x1b[" + std::to_string(drawn_) + "A" + std::string(clear_below);
  }
  int fd_;
  std::size_t drawn_ = 0;
};

// The first visible item of a window of `visible` rows that keeps `cursor` in view.
std::size_t window_top(std::size_t top, std::size_t cursor, std::size_t visible) {
  // Scrolls no further than needed. With 5 visible rows and top 0, cursor 5 gives 5 + 1 - 5 = 1;
  // with top 4, cursor 3 gives 3.
  if (cursor < top) return cursor;
  if (cursor >= top + visible) return cursor + 1 - visible;
  return top;
}

}  // namespace

TtyTerminal::TtyTerminal(TtyOptions options) : options_(std::move(options)) {}

namespace {

// One prompt's hold on the terminal. It refers to the options without copying them, so they must
// outlive it; destroying it releases raw mode.
struct Session {
  const TtyOptions& options;
  std::unique_ptr<RawMode> raw;

  static std::expected<Session, Error> open(const TtyOptions& options) {
    // Done before raw mode begins, so earlier output stands above the prompt.
    if (options.flush_first != nullptr) options.flush_first->flush();
    std::fflush(stdout);
    auto raw = RawMode::enter(options.in_fd, options.out_fd);
    if (!raw) return std::unexpected(std::move(raw.error()));
    return Session{options, std::move(*raw)};
  }

  void draw(std::string_view s) const { write_all(options.out_fd, s); }

  std::expected<Key, Error> key() const { return read_key(options.in_fd); }

  // Ctrl-C: restore the terminal first, then end the process (or let a test hook see it).
  Error interrupted() {
    // The cursor is shown while drawing is still under way, then the mode is restored explicitly:
    // _Exit runs no destructors, and the hook must find a normal terminal.
    draw(show_cursor);
    draw("\r\n");
    raw->restore();
    if (options.on_interrupt) {
      options.on_interrupt();
      return Error{ErrorKind::interrupted, std::string(interrupted_text)};
    }
    std::_Exit(interrupted_exit_status);
  }

  Error ended() {
    draw(show_cursor);
    draw("\r\n");
    raw->restore();
    return end_of_input();
  }

  // One line of text after `shown`; echoed unless `echo` is false. Ctrl-D on an empty line
  // is the end of the input.
  std::expected<SecretBuffer, Error> edit_line(std::string_view shown, bool echo) {
    SecretBuffer text;
    // Only the prompt is assembled in an ordinary string. The typed text is written straight from
    // its SecretBuffer, so no unwiped copy of it is made.
    auto redraw = [&] {
      std::string out(clear_line);
      out += shown;
      draw(out);
      if (echo) draw(text.expose_text());
    };
    redraw();
    for (;;) {
      auto k = key();
      if (!k) return std::unexpected(std::move(k.error()));
      switch (k->kind) {
        case KeyKind::character:
          text.push_back(k->c);
          // Echoes the byte itself, since raw mode has switched off the terminal's echo; a
          // multi-byte character becomes visible once its last byte is written.
          if (echo) draw(std::string_view(&k->c, 1));
          break;
        case KeyKind::backspace:
          // Removes a whole UTF-8 character, or nothing when the text is empty. The line is then
          // redrawn, which avoids working out how wide the removed character was.
          detail::pop_code_point(text);
          redraw();
          break;
        case KeyKind::kill_line:
          text.clear();
          redraw();
          break;
        case KeyKind::enter:
          // Enter is not echoed in raw mode, so the line break has to be written here.
          draw("\r\n");
          return text;
        case KeyKind::interrupt:
          return std::unexpected(interrupted());
        case KeyKind::end:
          // With text already typed, Ctrl-D is ignored and editing goes on.
          if (text.empty()) return std::unexpected(ended());
          break;
        default:
          break;
      }
    }
  }
};

}  // namespace

namespace {

// `on_end`: the answer that Ctrl-D gives, shown as if typed; none makes it the end of the input.
std::expected<bool, Error> ask_yes_no(const TtyOptions& options, std::string_view question,
                                      std::optional<bool> on_end) {
  // A single key answers, without Enter. Keys with no meaning here are skipped without a hint, and
  // the accepted answer is spelled out after the question.
  auto s = Session::open(options);
  if (!s) return std::unexpected(std::move(s.error()));
  s->draw(std::string(question) + " [y/n] ");
  for (;;) {
    auto k = s->key();
    if (!k) return std::unexpected(std::move(k.error()));
    if (k->kind == KeyKind::interrupt) return std::unexpected(s->interrupted());
    if (k->kind == KeyKind::end) {
      if (!on_end) return std::unexpected(s->ended());
      s->draw(*on_end ? "yes\r\n" : "no\r\n");
      return *on_end;
    }
    if (k->kind != KeyKind::character) continue;
    if (k->c == 'y' || k->c == 'Y') {
      s->draw("yes\r\n");
      return true;
    }
    if (k->c == 'n' || k->c == 'N') {
      s->draw("no\r\n");
      return false;
    }
  }
}

}  // namespace

std::expected<bool, Error> TtyTerminal::confirm(std::string_view question) {
  return ask_yes_no(options_, question, std::nullopt);
}

std::expected<bool, Error> TtyTerminal::confirm_or(std::string_view question, bool taken_as) {
  return ask_yes_no(options_, question, taken_as);
}

namespace {

// Shared by both list widgets: draws the title and a window of items with a marker on the
// current one, and moves the marker until Enter (or Space in a multiple choice).
template <class Line, class Toggle>
std::expected<std::size_t, Error> run_list(Session& s, Block& block, std::string_view title,
                                           std::size_t count, std::size_t cursor, Line line,
                                           Toggle toggle) {
  // Needs count > 0 and cursor < count, which select checks by its invariant and multi_select by
  // returning early on an empty list.
  const ScreenSize size = terminal_size(s.options.in_fd).value_or(ScreenSize{});
  // One column stays free so that a full line does not touch the right edge and wrap, which would
  // break the Block's line count.
  std::size_t width = size.columns > 1 ? size.columns - 1 : 1;
  // Two rows are kept for the title and the resting cursor: 50 items on 24 rows show 22 at a time.
  // Screens of 3 rows or fewer show one item.
  std::size_t visible = std::min(count, size.rows > 3 ? size.rows - 2 : std::size_t{1});
  std::size_t top = window_top(0, cursor, visible);
  s.draw(hide_cursor);
  for (;;) {
    std::vector<std::string> lines;
    lines.push_back(detail::fit_columns(title, width));
    // line(i) is called afresh at each redraw, so a toggled mark shows up on the next pass.
    for (std::size_t i = top; i < top + visible; ++i)
      lines.push_back(detail::fit_columns((i == cursor ? "> " : "  ") + line(i), width));
    block.draw(lines);
    auto k = s.key();
    if (!k) {
      s.draw(show_cursor);
      return std::unexpected(std::move(k.error()));
    }
    switch (k->kind) {
      case KeyKind::up:
        // The marker wraps around at both ends; testing for 0 first keeps the unsigned index from
        // underflowing.
        cursor = cursor == 0 ? count - 1 : cursor - 1;
        break;
      case KeyKind::down:
        cursor = cursor + 1 == count ? 0 : cursor + 1;
        break;
      case KeyKind::enter:
        // Leaves the list on screen and the cursor hidden; the caller's collapse() clears up both.
        return cursor;
      case KeyKind::interrupt:
        return std::unexpected(s.interrupted());
      case KeyKind::end:
        return std::unexpected(s.ended());
      case KeyKind::character:
        if (k->c == 'k')
          cursor = cursor == 0 ? count - 1 : cursor - 1;
        else if (k->c == 'j')
          cursor = cursor + 1 == count ? 0 : cursor + 1;
        else if (k->c == ' ')
          toggle(cursor);
        break;
      default:
        break;
    }
    // Follows the marker after every key. With 50 items and 22 visible, Up from the first item
    // jumps to index 49 and moves the window to 28.
    top = window_top(top, cursor, visible);
  }
}

}  // namespace

std::expected<std::size_t, Error> TtyTerminal::select(std::string_view title,
                                                      std::span<const std::string> items,
                                                      std::size_t preselected) {
  invariant(preselected < items.size(), "The preselected item must be one of the items.");
  auto s = Session::open(options_);
  if (!s) return std::unexpected(std::move(s.error()));
  Block block(options_.out_fd);
  // Space does nothing in a single choice, hence the empty toggle.
  auto chosen = run_list(
      *s, block, title, items.size(), preselected, [&](std::size_t i) { return items[i]; },
      [](std::size_t) {});
  if (!chosen) return chosen;
  block.collapse(std::string(title) + ": " + items[*chosen]);
  return chosen;
}

std::expected<std::vector<std::size_t>, Error> TtyTerminal::multi_select(
    std::string_view title, std::span<const std::string> items,
    const std::vector<bool>& preselected) {
  if (items.empty()) return std::vector<std::size_t>{};
  auto s = Session::open(options_);
  if (!s) return std::unexpected(std::move(s.error()));
  // Sized by the items, whatever the length of preselected, so the lambdas below can index it for
  // every row.
  std::vector<bool> on(items.size(), false);
  for (std::size_t i = 0; i < items.size() && i < preselected.size(); ++i) on[i] = preselected[i];
  std::string heading = std::string(title) + " (Space toggles, Enter confirms)";
  Block block(options_.out_fd);
  // The returned marker position serves only to detect failure; the answer is held in the flags
  // that Space flips.
  auto done = run_list(
      *s, block, heading, items.size(), 0,
      [&](std::size_t i) { return std::string(on[i] ? "[x] " : "[ ] ") + items[i]; },
      [&](std::size_t i) { on[i] = !on[i]; });
  if (!done) return std::unexpected(std::move(done.error()));
  std::vector<std::size_t> chosen;
  std::string names;
  // Walks the items in list order, so the indices come out ascending whatever order they were
  // toggled in.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!on[i]) continue;
    chosen.push_back(i);
    if (!names.empty()) names += ", ";
    names += items[i];
  }
  if (names.empty()) names = "none";
  block.collapse(std::string(title) + ": " + names);
  return chosen;
}

std::expected<SecretBuffer, Error> TtyTerminal::secret_input(std::string_view prompt,
                                                             const Validator& validator) {
  // One session spans all attempts, so keys typed while the validator runs are not echoed by the
  // terminal.
  auto s = Session::open(options_);
  if (!s) return std::unexpected(std::move(s.error()));
  std::string shown = detail::decorate_prompt(prompt);
  for (;;) {
    auto line = s->edit_line(shown, true);
    if (!line) return line;
    if (!validator) return line;
    auto rejection = validator(line->expose_text());
    if (!rejection) return line;
    // edit_line has already ended the typed line, so the message gets its own row and the prompt
    // is drawn again below it.
    s->draw(*rejection + "\r\n");
  }
}

std::expected<std::string, Error> TtyTerminal::input(std::string_view prompt,
                                                     const Validator& validator) {
  auto line = secret_input(prompt, validator);
  if (!line) return std::unexpected(std::move(line.error()));
  return std::string(line->expose_text());
}

std::expected<std::uint64_t, Error> TtyTerminal::number(
    std::string_view prompt, std::uint64_t max, std::optional<std::uint64_t> default_value) {
  auto s = Session::open(options_);
  if (!s) return std::unexpected(std::move(s.error()));
  std::optional<std::string> default_text;
  if (default_value) default_text = std::to_string(*default_value);
  std::string shown = detail::decorate_prompt(prompt, default_text);
  for (;;) {
    auto line = s->edit_line(shown, true);
    if (!line) return std::unexpected(std::move(line.error()));
    // Enter has moved the cursor to the next row, so ESC [1A climbs back and the prompt is
    // rewritten with the default after it, as if it had been typed.
    if (default_value && detail::trim(line->expose_text()).empty()) {
      // Show what the empty answer chose.
      s->draw("\x1b[1A" + std::string(clear_line) + shown + default_text.value() + "\r\n");
      return *default_value;
    }
    if (auto n = detail::parse_decimal(line->expose_text(), max)) return *n;
    s->draw(detail::number_hint(max) + "\r\n");
  }
}

std::expected<SecretBuffer, Error> TtyTerminal::password(std::string_view prompt) {
  auto s = Session::open(options_);
  if (!s) return std::unexpected(std::move(s.error()));
  // With echo off nothing is drawn for typed keys, not even a placeholder, so the length stays
  // hidden as well. An empty password is returned like any other.
  return s->edit_line(detail::decorate_prompt(prompt), false);
}

}  // namespace uc::terminal
