#include "platform/textwin/curses_backend.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <errno.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <time.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/break_handler.h"
#include "platform/system/tick_clock.h"
#include "platform/textwin/cp437.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/sequence_keys.h"

namespace kestrova {

namespace {

// DOS colour numbers (blue = 1, red = 4) in curses' order (red = 1, blue = 4).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// How long the next byte of an escape sequence may take once the sequence
// has begun (a terminal sends a key's sequence in one write), and the most
// bytes a sequence that is being dropped may have.
constexpr int kSequenceByteMs = 25;
constexpr int kSequenceLimit = 64;

// Scan codes of Alt+letter, a..z, as the PC keyboard gives them.
constexpr int kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The bytes that put the terminal back, built before they are needed so that
// the Ctrl-C handler only has to write them.
char resetEscapes[256];

void appendCapability(std::string& out, const char* name, const char* fallback) {
  char* cap = tigetstr(const_cast<char*>(name));
  const char* s = (cap == nullptr || cap == reinterpret_cast<char*>(-1)) ? fallback : cap;
  // Leave out terminfo padding ($<5>): it means nothing to a plain write.
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
}

int functionKey(int n) {
  if (n >= 1 && n <= 10) return -(58 + n);
  if (n == 11 || n == 12) return -(122 + n);       // F11 -133, F12 -134
  if (n >= 13 && n <= 22) return -(84 + n - 13);   // Shift-F1..F10
  if (n == 23 || n == 24) return -(135 + n - 23);  // Shift-F11, F12
  if (n >= 25 && n <= 34) return -(94 + n - 25);   // Ctrl-F1..F10
  if (n == 35 || n == 36) return -(137 + n - 35);
  if (n >= 49 && n <= 58) return -(104 + n - 49);  // Alt-F1..F10
  if (n == 59 || n == 60) return -(139 + n - 59);
  return 0;
}

int keypadKey(wint_t k) {
  switch (k) {
    case KEY_HOME: case KEY_A1: return kKeyHome;
    case KEY_UP: return kKeyUp;
    case KEY_PPAGE: case KEY_A3: return kKeyPgUp;
    case KEY_LEFT: return kKeyLeft;
    case KEY_B2: return kKeyCentre;
    case KEY_RIGHT: return kKeyRight;
    case KEY_END: case KEY_C1: return kKeyEnd;
    case KEY_DOWN: return kKeyDown;
    case KEY_NPAGE: case KEY_C3: return kKeyPgDn;
    case KEY_IC: return kKeyIns;
    case KEY_DC: return kKeyDel;
    case KEY_BACKSPACE: return kKeyBackspace;
    case KEY_ENTER: return kKeyEnter;
    case KEY_BTAB: return kKeyShiftTab;
    default: break;
  }
  if (k >= static_cast<wint_t>(KEY_F(1)) && k <= static_cast<wint_t>(KEY_F(60)))
    return functionKey(static_cast<int>(k - KEY_F0));
  // The rest of the keypad, which terminal descriptions list under names of
  // their own (xterm's kpMUL, ka2, ...); read like the SS3 forms.
  static const struct {
    const char* name;
    int key;
  } kNamed[] = {
      {"ka2", kKeyUp},   {"kb1", kKeyLeft}, {"kb3", kKeyRight}, {"kc2", kKeyDown},
      {"kpZRO", kKeyIns}, {"kpDOT", kKeyDel}, {"kpADD", '+'},    {"kpSUB", '-'},
      {"kpMUL", '*'},     {"kpDIV", '/'},     {"kpCMA", ','},
  };
  if (const char* name = keyname(static_cast<int>(k)))
    for (const auto& n : kNamed)
      if (std::strcmp(name, n.name) == 0) return n.key;
  return 0;
}

class CursesBackend : public ScreenBackend {
 public:
  CursesBackend(SCREEN* screen) : screen_(screen) {}
  ~CursesBackend() override {
    setBreakTerminalReset(nullptr);
    setBreakTerminalModes(-1, nullptr);
    if (mouse_) mousemask(0, nullptr);
    curs_set(1);
    endwin();
    delscreen(screen_);
  }

  void setUp() {
    cbreak();  // not raw(): Ctrl-C must stay a signal
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (has_colors()) {
      start_color();
      colours_ = true;
      sixteen_ = COLORS >= 16;
    }
    // Clicks too: a press and release that arrive together come as one.
    mmask_t want = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | BUTTON2_PRESSED |
                   BUTTON2_RELEASED | BUTTON2_CLICKED | BUTTON3_PRESSED | BUTTON3_RELEASED |
                   BUTTON3_CLICKED;
    mouse_ = mousemask(want, nullptr) != 0;
    mouseMask_ = want;
    mouseinterval(0);

    std::string reset;
    if (mouse_) reset += "\033[?1006l\033[?1003l\033[?1002l\033[?1000l";
    appendCapability(reset, "sgr0", "\033[0m");
    // Cleared before the alternate screen is left: a terminal without one
    // (the Linux console) would otherwise keep the last screen under the
    // closing message.
    appendCapability(reset, "clear", "\033[H\033[2J");
    appendCapability(reset, "cnorm", "\033[?25h");
    appendCapability(reset, "rmcup", "");
    appendCapability(reset, "rmkx", "");  // keypad back to its normal mode
    std::snprintf(resetEscapes, sizeof resetEscapes, "%s", reset.c_str());
    setBreakTerminalReset(resetEscapes);

    erase();
    checkSize();
  }

  void paint(int row, int col, const Cell* cells, int count) override {
    for (int i = 0; i < count; ++i) shadow_[row][col + i] = cells[i];
    if (small_ || suspended_) return;
    for (int i = 0; i < count; ++i) drawCell(row, col + i, cells[i]);
  }

  // A terminal one row short shows rows 1 to 24 while the window with the
  // keys reaches the last row, rows 0 to 23 while it reaches the first, and
  // otherwise stays where it was, so that the screen does not jump about.
  void focusRows(int top, int bottom) override {
    int want = wantedSkip_;
    if (bottom >= kScreenRows - 1)
      want = 1;
    else if (top <= 0)
      want = 0;
    if (want == wantedSkip_) return;
    wantedSkip_ = want;
    if (rows_ < kScreenRows) {
      skip_ = want;
      if (!small_ && !suspended_) redraw();
    }
  }

  void placeCursor(int row, int col, bool visible) override {
    cursorRow_ = row;
    cursorCol_ = col;
    cursorOn_ = visible;
  }

  void present() override {
    if (suspended_) return;
    if (small_) {
      drawRequest();
      return;
    }
    const int want = cursorOn_ && cursorRow_ - skip_ >= 0 && cursorRow_ - skip_ < shownRows_ ? 1 : 0;
    if (want != cursorShown_) {
      curs_set(want);
      cursorShown_ = want;
    }
    const int row = cursorRow_ - skip_;
    const bool inside = row >= 0 && row < shownRows_;
    if (!inside && cursorShown_ == 1) {
      curs_set(0);
      cursorShown_ = 0;
    }
    move(top_ + (inside ? row : 0), left_ + cursorCol_);
    refresh();
  }

  bool nextEvent(InputEvent& event, int timeoutMs) override {
    if (releasePending_) {
      releasePending_ = false;
      event = pendingRelease_;
      return true;
    }
    const int64_t deadline = timeoutMs > 0 ? monotonicMilliseconds() + timeoutMs : 0;
    for (;;) {
      int wait = timeoutMs;
      if (timeoutMs > 0) {
        int64_t left = deadline - monotonicMilliseconds();
        if (left <= 0) return false;
        wait = static_cast<int>(left);
      }
      // A blocking read: the process sleeps in the kernel until input or a
      // resize arrives.
      wtimeout(stdscr, wait);
      wint_t ch = 0;
      int r = wget_wch(stdscr, &ch);
      if (r == ERR) {
        const bool interrupted = errno == EINTR;
        // A terminal that went away without a SIGHUP reaching us (setsid, the
        // signal blocked or ignored, a killed terminal server) answers every
        // read at once: it ends the program as the hang-up would.
        if (terminalGone(STDIN_FILENO)) hangUpNow();
        if (timeoutMs < 0 && interrupted) continue;
        return false;
      }
      if (r == KEY_CODE_YES) {
        if (ch == KEY_RESIZE) {
          checkSize();
          continue;
        }
        if (ch == KEY_MOUSE) {
          if (!small_ && mouseEvent(event)) return true;
          continue;
        }
        int key = keypadKey(ch);
        if (key == 0 || stillSmall()) continue;
        return keyEvent(event, key);
      }
      if (stillSmall()) continue;
      int key = characterKey(ch);
      if (key != 0) return keyEvent(event, key);
    }
  }

  void discardInput() override {
    flushinp();
    releasePending_ = false;
  }
  void bell() override { beep(); }
  bool showsScreen() const override { return true; }

  void suspend() override { suspended_ = true; }
  void resume() override {
    suspended_ = false;
    // Whoever had the terminal may have changed its mouse reporting and the
    // cursor: set both again.
    if (mouse_) {
      mousemask(0, nullptr);
      mousemask(mouseMask_, nullptr);
    }
    cursorShown_ = -1;
    clearok(curscr, TRUE);
    repaint();
  }

 private:
  static bool keyEvent(InputEvent& event, int key) {
    event = InputEvent{};
    event.kind = InputKind::kKey;
    event.key = key;
    return true;
  }

  int characterKey(wint_t ch) {
    if (ch == 27) return escapeKey();
    if (ch == '\r' || ch == '\n') return kKeyEnter;
    if (ch == 127 || ch == 8) return kKeyBackspace;
    if (ch < 128) return static_cast<int>(ch);
    int b = unicodeToCp437(static_cast<char32_t>(ch));
    return b > 0 ? b : 0;
  }

  // Esc alone, Alt+key when the key came in the same burst (the terminal
  // sends Alt+x as Esc x), or what remains of a sequence curses did not
  // know for this terminal: SS3 keypad keys are decoded, any other CSI or
  // SS3 sequence is dropped whole (0), up to its final byte, so none of it
  // acts as Esc or as typed letters.
  int escapeKey() {
    wtimeout(stdscr, 0);
    wint_t next = 0;
    int r = wget_wch(stdscr, &next);
    if (r == OK) {
      if (next == 'O') return singleShiftKey();
      if (next == '[') {
        // A key this terminal's description does not list, in the form
        // terminals send it (ESC [ 4 ~ for End inside tmux under another
        // TERM); anything else is dropped whole.
        std::string params;
        const wint_t final = skipSequence(0, &params);
        return final != 0 ? controlSequenceKey(params, static_cast<char>(final)) : 0;
      }
      if (next >= 'a' && next <= 'z') return -kAltLetter[next - 'a'];
      if (next >= 'A' && next <= 'Z') return -kAltLetter[next - 'A'];
      if (next >= '1' && next <= '9') return -(120 + static_cast<int>(next - '1'));
      if (next == '0') return -129;
      unget_wch(static_cast<wchar_t>(next));
    } else if (r == KEY_CODE_YES) {
      ungetch(static_cast<int>(next));
    }
    return kKeyEsc;
  }

  // The byte after ESC O: a keypad key, or Alt-O when nothing follows in the
  // burst. Keypad digits read as the PC keypad without Num Lock, as the
  // terminal descriptions of xterm have them (7 Home, 8 Up, 5 the centre).
  int singleShiftKey() {
    wtimeout(stdscr, kSequenceByteMs);
    wint_t final = 0;
    const int r = wget_wch(stdscr, &final);
    if (r == KEY_CODE_YES) ungetch(static_cast<int>(final));
    if (r != OK) return -kAltLetter['o' - 'a'];
    if (final >= 0x30 && final <= 0x3F) {  // parameters: a modified key we do not take
      skipSequence(final);
      return 0;
    }
    switch (final) {
      case 'A': case 'x': return kKeyUp;
      case 'B': case 'r': return kKeyDown;
      case 'C': case 'v': return kKeyRight;
      case 'D': case 't': return kKeyLeft;
      case 'H': case 'w': return kKeyHome;
      case 'F': case 'q': return kKeyEnd;
      case 'y': return kKeyPgUp;
      case 's': return kKeyPgDn;
      case 'u': case 'E': return kKeyCentre;
      case 'p': return kKeyIns;
      case 'n': return kKeyDel;
      case 'M': return kKeyEnter;
      case 'P': case 'Q': case 'R': case 'S': return kKeyF1 - static_cast<int>(final - 'P');
      case 'j': return '*';
      case 'k': return '+';
      case 'l': return ',';
      case 'm': return '-';
      case 'o': return '/';
      case 'X': return '=';
      case 'I': return kKeyTab;
      default: return 0;  // some other final byte: dropped with it
    }
  }

  // Reads and drops the rest of a control sequence: parameter bytes
  // (0x30..0x3F) and intermediate bytes (0x20..0x2F) up to the final byte
  // (0x40..0x7E), which it returns (0 when none came). `first` is a parameter
  // byte already read, or 0; `params` (when given) receives the bytes before
  // the final one. A byte that cannot belong to a sequence is left for the
  // next read; a sequence cut short ends with the burst.
  wint_t skipSequence(wint_t first, std::string* params = nullptr) {
    wint_t ch = first;
    for (int taken = 0; taken < kSequenceLimit; ++taken) {
      if (taken > 0 || first == 0) {
        wtimeout(stdscr, kSequenceByteMs);
        const int r = wget_wch(stdscr, &ch);
        if (r == KEY_CODE_YES) {
          ungetch(static_cast<int>(ch));
          return 0;
        }
        if (r != OK) return 0;
      }
      if (ch >= 0x40 && ch <= 0x7E) return ch;  // the final byte
      if (ch < 0x20 || ch > 0x7E) {
        unget_wch(static_cast<wchar_t>(ch));
        return 0;
      }
      if (params != nullptr) params->push_back(static_cast<char>(ch));
    }
    return 0;
  }

  bool mouseEvent(InputEvent& event) {
    MEVENT me{};
    if (getmouse(&me) != OK) return false;
    event = InputEvent{};
    event.row = me.y - top_ + skip_;
    event.col = me.x - left_;
    // A click beside the screen of a larger terminal is nobody's.
    if (event.row < 0 || event.row >= kScreenRows || event.col < 0 ||
        event.col >= kScreenColumns || me.y - top_ >= shownRows_)
      return false;
    const mmask_t s = me.bstate;
    const bool clicked = s & (BUTTON1_CLICKED | BUTTON2_CLICKED | BUTTON3_CLICKED);
    if (clicked || (s & (BUTTON1_PRESSED | BUTTON2_PRESSED | BUTTON3_PRESSED)))
      event.kind = InputKind::kMousePress;
    else if (s & (BUTTON1_RELEASED | BUTTON2_RELEASED | BUTTON3_RELEASED))
      event.kind = InputKind::kMouseRelease;
    else
      return false;
    if (s & (BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED))
      event.button = MouseButton::kLeft;
    else if (s & (BUTTON3_PRESSED | BUTTON3_RELEASED | BUTTON3_CLICKED))
      event.button = MouseButton::kRight;
    else
      event.button = MouseButton::kMiddle;
    if (clicked) {
      pendingRelease_ = event;
      pendingRelease_.kind = InputKind::kMouseRelease;
      releasePending_ = true;
    }
    return true;
  }

  short pairFor(short fg, short bg) {
    int key = fg * 16 + bg;
    if (pairs_[key] == 0) {
      if (nextPair_ < COLOR_PAIRS && nextPair_ < 32767) {
        init_pair(static_cast<short>(nextPair_), fg, bg);
        pairs_[key] = static_cast<short>(nextPair_++);
      } else {
        pairs_[key] = -1;  // out of pairs: the terminal's default colours
      }
    }
    return pairs_[key] < 0 ? 0 : pairs_[key];
  }

  void drawCell(int row, int col, Cell cell) {
    row -= skip_;
    if (row < 0 || row >= shownRows_) return;
    row += top_;
    col += left_;
    const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 15;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (colours_) {
      short cf = kCursesColour[fg & 7], cb = kCursesColour[bg & 7];
      if (sixteen_) {
        if (fg & 8) cf = static_cast<short>(cf + 8);
        if (bg & 8) cb = static_cast<short>(cb + 8);
      } else if (fg & 8) {
        attrs |= A_BOLD;  // eight colours: bright foregrounds as bold
      }
      pair = pairFor(cf, cb);
    } else {
      if (bg != 0) attrs |= A_REVERSE;
      if (fg & 8) attrs |= A_BOLD;
    }
    if (unicode_) {
      wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.ch)), 0};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      mvadd_wch(row, col, &cc);
    } else {
      mvaddch(row, col, plainCharacter(cell.ch) | attrs | COLOR_PAIR(pair));
    }
  }

  // Without a Unicode locale: the line-drawing set where curses has it.
  static chtype plainCharacter(uint8_t ch) {
    switch (ch) {
      case 179: case 186: return ACS_VLINE;
      case 196: case 205: return ACS_HLINE;
      case 218: case 201: return ACS_ULCORNER;
      case 191: case 187: return ACS_URCORNER;
      case 192: case 200: return ACS_LLCORNER;
      case 217: case 188: return ACS_LRCORNER;
      case 195: case 204: return ACS_LTEE;
      case 180: case 185: return ACS_RTEE;
      case 194: case 203: return ACS_TTEE;
      case 193: case 202: return ACS_BTEE;
      case 197: case 206: return ACS_PLUS;
      case 176: case 177: case 178: return ACS_CKBOARD;
      case 219: return ACS_BLOCK;
      case 24: return ACS_UARROW;
      case 25: return ACS_DARROW;
      case 26: return ACS_RARROW;
      case 27: return ACS_LARROW;
      default: return static_cast<unsigned char>(cp437ToAscii(ch));
    }
  }

  // Keys typed on a terminal too small to show the screen are not taken. A
  // key can come in just before curses has seen the resize that preceded it,
  // so ask the terminal itself before dropping it.
  bool stillSmall() {
    if (!small_) return false;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row >= kScreenRows - 1 &&
        ws.ws_col >= kScreenColumns) {
      resizeterm(ws.ws_row, ws.ws_col);
      checkSize();
    }
    return small_;
  }

  // The screen needs 80x24 at least: 24 of its 25 rows on a terminal one row
  // short (where most terminal programs open), all of them, in the middle,
  // on a larger one.
  void checkSize() {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    rows_ = rows;
    cols_ = cols;
    small_ = rows < kScreenRows - 1 || cols < kScreenColumns;
    shownRows_ = rows < kScreenRows ? rows : kScreenRows;
    top_ = rows > kScreenRows ? (rows - kScreenRows) / 2 : 0;
    left_ = cols > kScreenColumns ? (cols - kScreenColumns) / 2 : 0;
    skip_ = rows < kScreenRows ? wantedSkip_ : 0;
    repaint();
  }

  void repaint() {
    if (suspended_) return;
    redraw();
    present();
  }

  // Every cell again from the shadow, made visible by the next present().
  void redraw() {
    erase();
    if (!small_)
      for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenColumns; ++c) drawCell(r, c, shadow_[r][c]);
  }

  // The request, with the size needed and the size seen, broken between
  // words over as many rows as a narrow terminal needs, so that it stays whole.
  void drawRequest() {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Please enlarge the terminal to %dx%d (it is %dx%d). Ctrl-C quits.",
                  kScreenColumns, kScreenRows - 1, cols_, rows_);
    erase();
    attrset(A_NORMAL);
    const std::string message = text;
    const std::size_t width = cols_ > 0 ? static_cast<std::size_t>(cols_) : 1;
    std::size_t at = 0;
    for (int row = 0; row < rows_ && at < message.size(); ++row) {
      std::size_t take = message.size() - at;
      if (take > width) {
        take = width;
        const std::size_t blank = message.rfind(' ', at + width);
        if (blank != std::string::npos && blank > at) take = blank - at;
      }
      mvaddnstr(row, 0, message.c_str() + at, static_cast<int>(take));
      at += take;
      while (at < message.size() && message[at] == ' ') ++at;
    }
    if (cursorShown_ != 0) {
      curs_set(0);
      cursorShown_ = 0;
    }
    refresh();
  }

  SCREEN* screen_;
  InputEvent pendingRelease_;
  bool releasePending_ = false;
  Cell shadow_[kScreenRows][kScreenColumns];
  short pairs_[256] = {};
  int nextPair_ = 1;
  bool colours_ = false, sixteen_ = false, unicode_ = false, mouse_ = false;
  bool small_ = false, suspended_ = false;
  int rows_ = 0, cols_ = 0;
  // Where the screen stands on the terminal: its row 0 on terminal row top_
  // and column 0 on left_, `skip_` rows of it above the terminal's first row
  // (1 or 0 on a terminal one row short), `shownRows_` rows of it on show.
  int top_ = 0, left_ = 0, skip_ = 0, wantedSkip_ = 0, shownRows_ = kScreenRows;
  int cursorRow_ = 0, cursorCol_ = 0;
  bool cursorOn_ = false;
  int cursorShown_ = 0;
  mmask_t mouseMask_ = 0;
};

}  // namespace

std::unique_ptr<ScreenBackend> startCursesBackend() {
  // The terminal's character set for the cells; numbers keep the C locale.
  std::setlocale(LC_CTYPE, "");
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return nullptr;
  // Curses changes the line discipline (no echo, no CR on new lines); Ctrl-C
  // must hand the shell back the modes it had.
  struct termios before;
  bool haveModes = tcgetattr(STDIN_FILENO, &before) == 0;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return nullptr;
  set_term(screen);
  char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(screen);
    return nullptr;
  }
  auto backend = std::make_unique<CursesBackend>(screen);
  if (haveModes) setBreakTerminalModes(STDIN_FILENO, &before);
  backend->setUp();
  return backend;
}

}  // namespace kestrova
