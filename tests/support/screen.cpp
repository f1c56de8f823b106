/*
 * Emulates a small terminal for tests: program output goes in, and the text a user would see comes
 * out. feed sends printable bytes to put and bracket sequences to csi, and both edit grid_ at the
 * cursor held in row_ and col_. A sequence cut off at the end of one call waits in pending_ for
 * the next. lines and text read the grid back without trailing blanks, while strip_escapes works
 * on a plain string and shares no state with the screen.
 */
#include "uc/test_support/screen.hpp"

#include <algorithm>
#include <cstdlib>

namespace uc::test {

Screen::Screen(std::size_t columns, std::size_t rows)
    : columns_(columns), rows_(rows), grid_(rows, std::string(columns, ' ')) {}

// The grid keeps bytes; a code point of several bytes is stored where its lead byte goes and
// continuation bytes do not move the cursor, so UTF-8 text reads back whole.
void Screen::put(char c) {
  auto u = static_cast<unsigned char>(c);
  if ((u & 0xC0) == 0x80) {
    // Continuation byte: glue it to the cell before the cursor.
    if (col_ > 0) {
      auto& line = grid_[row_];
      std::size_t at = 0, cell = 0;
      // Cells and bytes differ once a line holds UTF-8, so the offset is found by walking: after
      // "h\xc3" col_ is 2, the walk stops at byte 2, and \xa9 lands right behind its lead byte.
      while (at < line.size() && cell < col_) {
        ++at;
        while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
        ++cell;
      }
      line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), c);
    }
    return;
  }
  // The wrap waits for the next printable byte: with 10 columns the tenth leaves col_ at 10, so a
  // line that is exactly full does not take a second row.
  if (col_ >= columns_) {
    col_ = 0;
    line_feed();
  }
  auto& line = grid_[row_];
  // Find the byte offset of cell col_.
  std::size_t at = 0, cell = 0;
  while (at < line.size() && cell < col_) {
    ++at;
    while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
    ++cell;
  }
  std::size_t end = at;
  if (end < line.size()) {
    ++end;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
  }
  line.replace(at, end - at, 1, c);
  ++col_;
}

// Keeps the column. On the last row the top row is dropped and a blank one added, so grid_ stays
// at rows_ entries.
void Screen::line_feed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  grid_.erase(grid_.begin());
  grid_.emplace_back(columns_, ' ');
}

void Screen::csi(std::string_view params, char final) {
  bool private_mode = !params.empty() && params.front() == '?';
  if (private_mode) params.remove_prefix(1);
  std::vector<int> n;
  std::size_t i = 0;
  // The bound is <= so that empty parameters still give one entry: "" becomes {-1} and "5;"
  // becomes {5, -1}; arg turns -1 into the default of the command.
  while (i <= params.size()) {
    std::size_t j = params.find(';', i);
    if (j == std::string_view::npos) j = params.size();
    auto part = params.substr(i, j - i);
    n.push_back(part.empty() ? -1 : std::atoi(std::string(part).c_str()));
    i = j + 1;
  }
  auto arg = [&](std::size_t k, int def) { return k < n.size() && n[k] >= 0 ? n[k] : def; };
  auto blank_from = [&](std::size_t r, std::size_t c) {
    auto& line = grid_[r];
    std::size_t at = 0, cell = 0;
    while (at < line.size() && cell < c) {
      ++at;
      while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
      ++cell;
    }
    // Cutting at cell c and padding with columns_ - c blanks keeps the row columns_ cells wide,
    // however many bytes its characters took.
    line.resize(at);
    line.append(columns_ > c ? columns_ - c : 0, ' ');
  };
  if (private_mode) {
    if (arg(0, 0) == 25 && final == 'l') cursor_visible_ = false;
    if (arg(0, 0) == 25 && final == 'h') cursor_visible_ = true;
    return;
  }
  switch (final) {
    case 'A':
      // Takes off at most row_, so the unsigned value stops at 0 instead of wrapping round. A
      // count of 0 moves by one, like a missing count.
      row_ -= std::min<std::size_t>(row_, static_cast<std::size_t>(std::max(1, arg(0, 1))));
      break;
    case 'B':
      row_ = std::min(rows_ - 1, row_ + static_cast<std::size_t>(std::max(1, arg(0, 1))));
      break;
    case 'C':
      col_ = std::min(columns_, col_ + static_cast<std::size_t>(std::max(1, arg(0, 1))));
      break;
    case 'D':
      col_ -= std::min<std::size_t>(col_, static_cast<std::size_t>(std::max(1, arg(0, 1))));
      break;
    case 'H':
      // Positions arrive counted from one: "3;5" sets row_ to 2 and col_ to 4.
      row_ = std::min(rows_ - 1, static_cast<std::size_t>(std::max(1, arg(0, 1)) - 1));
      col_ = std::min(columns_, static_cast<std::size_t>(std::max(1, arg(1, 1)) - 1));
      break;
    case 'K':
      if (arg(0, 0) == 2)
        blank_from(row_, 0);
      else if (arg(0, 0) == 0)
        blank_from(row_, col_);
      break;
    case 'J':
      if (arg(0, 0) == 2) {
        for (std::size_t r = 0; r < rows_; ++r) blank_from(r, 0);
      } else if (arg(0, 0) == 0) {
        blank_from(row_, col_);
        for (std::size_t r = row_ + 1; r < rows_; ++r) blank_from(r, 0);
      }
      break;
    default:
      break;
  }
}

void Screen::feed(std::string_view bytes) {
  std::string data = pending_ + std::string(bytes);
  pending_.clear();
  std::size_t i = 0;
  while (i < data.size()) {
    char c = data[i];
    if (c == '\x1b') {
      if (i + 1 >= data.size()) {
        pending_ = data.substr(i);
        return;
      }
      if (data[i + 1] != '[') {
        i += 2;
        continue;
      }
      std::size_t j = i + 2;
      while (j < data.size() && !(data[j] >= 0x40 && data[j] <= 0x7e)) ++j;
      if (j >= data.size()) {
        // Kept from the escape byte on, so the next call scans the sequence again from its start.
        pending_ = data.substr(i);
        return;
      }
      csi(std::string_view(data).substr(i + 2, j - i - 2), data[j]);
      i = j + 1;
      continue;
    }
    switch (c) {
      case '\r':
        col_ = 0;
        break;
      case '\n':
        line_feed();
        break;
      case '\b':
        if (col_ > 0) --col_;
        break;
      case '\a':
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) put(c);
        break;
    }
    ++i;
  }
}

std::vector<std::string> Screen::lines() const {
  std::vector<std::string> out;
  for (const auto& l : grid_) {
    std::string s = l;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(s);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::string Screen::text() const {
  std::string out;
  for (const auto& l : lines()) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

std::string strip_escapes(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\x1b' && i + 1 < s.size()) {
      if (s[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
        // Without a final byte j is s.size(), so i passes the end and the rest of the text is
        // dropped.
        i = j + 1;
      } else {
        i += 2;
      }
      continue;
    }
    if (s[i] != '\r') out += s[i];
    ++i;
  }
  return out;
}

}  // namespace uc::test
