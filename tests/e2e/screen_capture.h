// The screen of a tmux window read back cell for cell with its colours, and
// the golden form the whole-program tests compare it with: the text rows,
// then every cell's foreground and background as DOS colour digits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace kestrova::e2e {

// One screen cell as tmux shows it: the character (UTF-8) and its colours as
// DOS colour numbers, -1 for the terminal's default.
struct ScreenCell {
  std::string ch = " ";
  int fg = -1, bg = -1;
};
using Screen = std::vector<std::vector<ScreenCell>>;

inline int dosColour(int ansi) {
  static const int kDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi < 0) return -1;
  if (ansi < 16) return kDos[ansi & 7] + (ansi & 8);
  return ansi;
}

inline void applySgr(const std::string& params, int& fg, int& bg) {
  std::vector<int> p;
  std::stringstream in(params);
  for (std::string part; std::getline(in, part, ';');)
    p.push_back(part.empty() ? 0 : std::stoi(part));
  if (p.empty()) p.push_back(0);
  for (size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      fg = bg = -1;
    } else if (v >= 30 && v <= 37) {
      fg = v - 30;
    } else if (v >= 90 && v <= 97) {
      fg = v - 90 + 8;
    } else if (v == 39) {
      fg = -1;
    } else if (v >= 40 && v <= 47) {
      bg = v - 40;
    } else if (v >= 100 && v <= 107) {
      bg = v - 100 + 8;
    } else if (v == 49) {
      bg = -1;
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? fg : bg) = p[i + 2];
      i += 2;
    }
  }
}

// The cells of `capture-pane -e -p` from a window of `rows` x `columns`.
inline Screen parseScreen(const std::string& text, int rows = 25, int columns = 80) {
  Screen screen(static_cast<size_t>(rows), std::vector<ScreenCell>(static_cast<size_t>(columns)));
  int row = 0, col = 0, fg = -1, bg = -1;
  for (size_t i = 0; i < text.size() && row < rows;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++row;
      col = 0;
      ++i;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end =
          text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') applySgr(text.substr(i + 2, end - i - 2), fg, bg);
      i = end + 1;
    } else {
      const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      if (col < columns) screen[row][col] = {text.substr(i, length), dosColour(fg), dosColour(bg)};
      ++col;
      i += length;
    }
  }
  return screen;
}

inline char colourDigit(int colour) {
  return colour < 0 ? '.' : "0123456789ABCDEF"[colour & 15];
}

// The golden form: the text rows between bars, then each cell's foreground
// and background as colour digits. A blank cell's foreground shows nothing,
// so it is written as '.'. `what` names the screen in the first line.
inline std::string goldenText(const Screen& screen, const std::string& what) {
  const std::string rows = std::to_string(screen.size());
  const std::string size =
      std::to_string(screen.empty() ? 0 : screen[0].size()) + "x" + rows;
  std::string out =
      "# " + what + " at " + size + " as tmux shows it: " + rows +
      " text rows between bars, then\n"
      "# every cell's foreground and background as DOS colour digits (0-F, '.' for\n"
      "# the terminal's default; a blank cell's foreground is '.').\n";
  for (const auto& row : screen) {
    out += '|';
    for (const ScreenCell& cell : row) out += cell.ch;
    out += "|\n";
  }
  out += "# foreground\n";
  for (const auto& row : screen) {
    for (const ScreenCell& cell : row) out += cell.ch == " " ? '.' : colourDigit(cell.fg);
    out += '\n';
  }
  out += "# background\n";
  for (const auto& row : screen) {
    for (const ScreenCell& cell : row) out += colourDigit(cell.bg);
    out += '\n';
  }
  return out;
}

// The path of a golden capture under tests/data/screens.
inline std::string goldenPath(const std::string& name) {
  return std::string(KESTROVA_SOURCE_DIR) + "/tests/data/screens/" + name;
}

// Compares `now` with the golden file `name`; KESTROVA_UPDATE_GOLDEN=1 in the
// environment writes it first.
inline void expectGolden(const std::string& now, const std::string& name) {
  const std::string golden = goldenPath(name);
  if (std::getenv("KESTROVA_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    writeWholeFile(golden, now);
  }
  EXPECT_EQ(now, readWholeFile(golden)) << "KESTROVA_UPDATE_GOLDEN=1 rewrites " << golden;
}

// The text of screen row `row` from column `col`, `length` cells.
inline std::string cellsAt(const Screen& s, int row, int col, int length) {
  std::string text;
  const int width = static_cast<int>(s[static_cast<size_t>(row)].size());
  for (int c = col; c < col + length && c < width; ++c) text += s[row][c].ch;
  return text;
}

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

}  // namespace kestrova::e2e
