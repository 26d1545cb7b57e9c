#include "emulation/emulation_file.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/error_report.h"
#include "core/path_names.h"
#include "platform/system/file_info.h"
#include "platform/system/program_location.h"
#include "platform/system/temp_output.h"

namespace kestrova {

namespace {

constexpr int kCantFindEmulationFile = 15;
constexpr int kEmulationFileError = 23;
constexpr int kCantUpdateEmulationFile = 9;
constexpr int kShortenForLoad = 30;
constexpr int kShortenForAppend = 40;
constexpr int kErrorLineLength = 76;  // the inner width of the error box

std::string pathOverride;

// Screen columns of UTF-8 text: one for each character, not each byte.
int columnsOf(const std::string& text) {
  int n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the fields of a line the way the C library's scanner reads "%s" and
// "%ld": white space before each field is skipped, and reading stops at the
// first field that is missing or does not convert.
class FieldReader {
 public:
  explicit FieldReader(const std::string& line) : text_(line.c_str()) {}

  bool word(std::string& into) {
    skipBlanks();
    if (*text_ == '\0') return false;
    const char* start = text_;
    while (*text_ != '\0' && !isBlank(*text_)) ++text_;
    into.assign(start, text_);
    return true;
  }

  // A decimal number with an optional sign; its value wraps to 32 bits, as
  // the program's integer arithmetic does everywhere.
  bool literal(char c) {
    if (*text_ != c) return false;
    ++text_;
    return true;
  }

  bool number(int32_t& into) {
    skipBlanks();
    const char* p = text_;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    if (negative) value = 0u - value;
    into = static_cast<int32_t>(value);
    text_ = p;
    return true;
  }

 private:
  void skipBlanks() {
    while (*text_ != '\0' && isBlank(*text_)) ++text_;
  }
  const char* text_;
};

// The lines of the file in pieces of at most kEmulationPieceLength
// characters, without their line ends ("\n" or "\r\n"). A line end that
// follows a full piece belongs to it, so a line of exactly the piece length is
// one line, not that line and an empty one.
class PieceReader {
 public:
  explicit PieceReader(std::FILE* file) : file_(file) {}

  // False at the end of the file.
  bool next(std::string& piece) {
    piece.clear();
    int c = get();
    if (c == EOF) return false;
    for (;;) {
      if (c == EOF || c == '\n') break;
      if (static_cast<int>(piece.size()) == kEmulationPieceLength) {
        if (c == '\r') {
          const int after = get();
          if (after == '\n' || after == EOF) break;
          pending_.push_back(static_cast<char>(after));
        }
        pending_.push_back(static_cast<char>(c));
        return true;
      }
      piece.push_back(static_cast<char>(c));
      c = get();
    }
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    return true;
  }

 private:
  // Characters put back are kept last first.
  int get() {
    if (pending_.empty()) return std::fgetc(file_);
    const int c = static_cast<unsigned char>(pending_.back());
    pending_.pop_back();
    return c;
  }
  std::FILE* file_;
  std::string pending_;
};

bool sameText(const char* a, const char* b, std::size_t size) {
  return strncmp(a, b, size) == 0;
}

// Whether a loaded definition is the one the settings record holds.
bool matchesSelected(const PlotterDefinition& d) {
  const PlotterDefinition& s = settings.plotter;
  return sameText(d.model, s.model, sizeof d.model) &&
         sameText(d.paperSize, s.paperSize, sizeof d.paperSize) &&
         sameText(d.interfaceLetter, s.interfaceLetter, sizeof d.interfaceLetter) &&
         d.rotation == s.rotation;
}

template <std::size_t N>
void copyText(char (&into)[N], const std::string& text) {
  const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(into, text.data(), n);
  into[n] = '\0';
}

template <std::size_t N>
std::string textOf(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

std::string emulationFilePath() {
  return pathOverride.empty() ? userOrDataFilePath(kEmulationFileName) : pathOverride;
}

void setEmulationFilePath(const std::string& path) { pathOverride = path; }

const char* readEmulationLine(const std::string& line, PlotterDefinition& d) {
  d = PlotterDefinition{};
  FieldReader in(line);
  std::string model, interface, size;
  int32_t numbers[9] = {};
  int fields = 0;
  if (in.word(model)) {
    ++fields;
    if (in.word(interface)) {
      ++fields;
      if (in.word(size)) {
        ++fields;
        for (int32_t& n : numbers) {
          if (!in.number(n)) break;
          ++fields;
        }
      }
    }
  }

  if (interface != "H" && interface != "S" && interface != "D") return "Interface code bad";
  // The record has room for so much and no more; a longer text would name
  // another plotter if it were cut.
  if (static_cast<int>(model.size()) > kModelLength) return "Model name too long";
  if (static_cast<int>(size.size()) > kSizeLength) return "Size code too long";
  copyText(d.model, model);
  copyText(d.interfaceLetter, interface);
  copyText(d.paperSize, size);
  d.rotation = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(numbers[0])));
  d.lowX = numbers[1];
  d.lowY = numbers[2];
  d.highX = numbers[3];
  d.highY = numbers[4];
  d.p1X = numbers[5];
  d.p1Y = numbers[6];
  d.p2X = numbers[7];
  d.p2Y = numbers[8];
  if (interface == "D") {
    d.p1X = d.lowX;
    d.p1Y = d.lowY;
    d.p2X = d.highX;
    d.p2Y = d.highY;
  }

  if (fields == 3) return "Rotation code bad";
  if (fields < 8) return "Too few parameters";
  if (d.rotation != 0 && d.rotation != 1) return "Rotation code bad";
  if (d.lowX == d.highX && d.lowY == d.highY) return "Identical range points";
  const bool scaling = d.p1X != 0 || d.p1Y != 0 || d.p2X != 0 || d.p2Y != 0;
  if (scaling && d.p1X == d.p2X && d.p1Y == d.p2Y) return "Identical scaling points";
  return nullptr;
}

int loadEmulations(const std::string& path, EmulationList& list) {
  list.definitions.clear();
  list.current = 0;
  // A regular file only: a FIFO would hold the selection up, a device such
  // as /dev/zero would never end, a directory has no lines to read.
  std::FILE* file = openRegularFile(path);
  if (file == nullptr) {
    const int reason = errno;
    const std::string why = reason == ENOENT || reason == ENOTDIR ? ""
                            : reason == EINVAL ? " \u2014 not a regular file"
                                               : withReason("", reason);
    // The path is cut shorter where a reason follows it, so that both fit.
    const int room = kErrorLineLength -
                     static_cast<int>(std::strlen(errorEntry(kCantFindEmulationFile).message)) -
                     columnsOf(why);
    showError(kCantFindEmulationFile,
              (shortenPath(path, std::min(kShortenForLoad, room)) + why).c_str());
    return 0;
  }
  PieceReader reader(file);
  std::string piece;
  long lineNumber = 0;
  // The first bad line has its box; the others are counted, and one more box
  // at the end says how many there were, rather than a box for each.
  long badLines = 0, firstBad = 0;
  while (reader.next(piece)) {
    ++lineNumber;
    if (!piece.empty() && piece[0] == '!') continue;
    PlotterDefinition d;
    if (const char* reason = readEmulationLine(piece, d)) {
      if (++badLines == 1) {
        firstBad = lineNumber;
        const std::string detail = std::string(reason) + " at line: " + std::to_string(lineNumber);
        showError(kEmulationFileError, detail.c_str());
      }
      continue;
    }
    list.definitions.push_back(d);
    if (matchesSelected(d)) list.current = static_cast<int>(list.definitions.size()) - 1;
  }
  std::fclose(file);
  if (badLines > 1) {
    const std::string detail = std::to_string(badLines) + " bad lines, the first at line: " +
                               std::to_string(firstBad);
    showError(kEmulationFileError, detail.c_str());
  }
  return static_cast<int>(list.definitions.size());
}

int readCoordinatePair(const std::string& text, int32_t& x, int32_t& y) {
  FieldReader in(text);
  if (!in.number(x)) return 0;
  if (!in.literal(',') || !in.number(y)) return 1;
  return 2;
}

std::string emulationLine(const PlotterDefinition& d) {
  char numbers[160];
  std::snprintf(numbers, sizeof numbers, " %d %ld %ld %ld %ld %ld %ld %ld %ld",
                static_cast<int>(d.rotation), static_cast<long>(d.lowX), static_cast<long>(d.lowY),
                static_cast<long>(d.highX), static_cast<long>(d.highY), static_cast<long>(d.p1X),
                static_cast<long>(d.p1Y), static_cast<long>(d.p2X), static_cast<long>(d.p2Y));
  return textOf(d.model) + " " + textOf(d.interfaceLetter) + " " + textOf(d.paperSize) + numbers;
}

bool appendEmulation(const std::string& path, const PlotterDefinition& definition) {
  showStatus("Saving new plotter... ");
  // The old lines are copied into a new file that takes the old one's name
  // when complete, so a failure half-way leaves the file as it was. A link
  // stays a link: the file it leads to is the one replaced.
  std::string file = path;
  struct stat linkStat;
  if (lstat(path.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) != nullptr) file = real;
  }
  bool ok = true;
  std::string old;
  mode_t mode = 0666;
  std::FILE* in = openRegularFile(file);
  if (in != nullptr) {
    struct stat st;
    if (fstat(fileno(in), &st) == 0) mode = st.st_mode & 07777;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) old.append(buffer, n);
    ok = !std::ferror(in);
    std::fclose(in);
  } else if (errno != ENOENT) {
    ok = false;
  }
  if (ok) {
    TempOutput out;
    ok = openTempOutput(out, file, mode);
    if (ok) {
      if (!old.empty() && old.back() != '\n') old.push_back('\n');
      old += emulationLine(definition);
      old.push_back('\n');
      ok = std::fwrite(old.data(), 1, old.size(), out.stream) == old.size();
      ok = ok ? commitTempOutput(out) : (discardTempOutput(out), false);
    }
  }
  showStatus("");
  if (!ok) {
    // The path takes what the box's line leaves after the message.
    const int room = kErrorLineLength - static_cast<int>(std::strlen(errorEntry(kCantUpdateEmulationFile).message)) - 1;
    showError(kCantUpdateEmulationFile,
              (" " + shortenPath(path, std::min(kShortenForAppend, room))).c_str());
  }
  return ok;
}

namespace {

// Whether a file could be replaced by the program: the file and its directory
// carry a write permission (the owner's bits count for root too) and the
// system allows it.
bool replaceable(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  struct stat st;
  if (::stat(file.c_str(), &st) == 0 &&
      ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(file.c_str(), W_OK) != 0))
    return false;
  return ::stat(directory.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
         access(directory.c_str(), W_OK) == 0;
}

}  // namespace

std::string emulationFileForAdding() {
  const std::string path = emulationFilePath();
  const std::string own = userConfigDirectory();
  if (own.empty() || path.compare(0, own.size(), own) == 0 || replaceable(path)) return path;
  // The user's copy, with every line of the program's file.
  for (std::size_t at = 1; at < own.size(); ++at)
    if (own[at] == '/' && ::mkdir(own.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST)
      return path;
  std::string lines;
  if (std::FILE* in = openRegularFile(path)) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) lines.append(buffer, n);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return path;
  }
  const std::string copy = own + kEmulationFileName;
  TempOutput out;
  if (!openTempOutput(out, copy, 0644)) return path;
  if (std::fwrite(lines.data(), 1, lines.size(), out.stream) != lines.size()) {
    discardTempOutput(out);
    return path;
  }
  return commitTempOutput(out) ? copy : path;
}

}  // namespace kestrova
