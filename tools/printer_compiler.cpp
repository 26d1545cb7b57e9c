// The printer library compiler: turns the readable source of the printer
// definitions (data/printers/kestrova_printers.txt) into the printer library
// KESTRV.PDL, a plain sequence of 444-byte records that the printer selection
// lists and the screen dump prints with.
//
// Source: '#' starts a comment; numbers are decimal; each printer is
//   printer NAME            (at most 24 characters; in quotes to keep blanks
//                           at its start, or a '#'; each name once)
//   second TEXT             (at most 24 characters, quoted alike)
//   check N | reverse N | shift N | mask N | add N | doubled N   (bytes, default 0)
//   mode LETTER             graphics mode letter
//   dots PERBYTE PERPASS BAND
//   dpi HORIZONTAL VERTICAL
//   query N | step N | spare N   (16-bit values, default 0)
//   seq SLOT ITEM...        control sequence 0..10: "text", numbers 0..254,
//                           NUL ESC CR LF FF
//   end
// Each line but seq stands at most once in a printer, and each seq slot too.
// Errors are written as "SOURCE:LINE: what is wrong"; the exit status is then 1
// and OUTPUT is left as it was.
//
// Usage: kestrova_pdlc SOURCE OUTPUT
// A plain host program, like the help compiler: it links nothing of the
// program itself.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "write_atomically.h"

namespace {

constexpr size_t kRecordSize = 444;
constexpr size_t kTextWidth = 24;
constexpr size_t kSequenceArea = 92;
constexpr size_t kSequenceRoom = kRecordSize - kSequenceArea;
constexpr int kSlots = 11;

struct Printer {
  int line = 0;
  std::string name, second;
  int bytes[7] = {};  // check, reverse, shift, mask, add, doubled, mode
  bool haveMode = false, haveDots = false, haveDpi = false;
  int dots[3] = {};
  int dpi[2] = {};
  int words[3] = {};  // query, step, spare
  std::vector<uint8_t> sequences[kSlots];
  std::vector<std::pair<std::string, int>> given;  // the lines seen: keyword (seq N) and line
};

struct Compiler {
  std::string sourceName;
  std::vector<Printer> printers;
  int errors = 0;
  void error(int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", sourceName.c_str(), line, what.c_str());
    ++errors;
  }
};

// Splits a line into words; a quoted text is one word, kept with its quotes.
bool splitWords(const std::string& line, std::vector<std::string>& words) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return false;
      words.push_back(line.substr(i, end - i + 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' &&
             line[end] != '#')
        ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

// The rest of the line after the keyword, as text.
std::string restOf(const std::string& line, const std::string& keyword) {
  size_t at = line.find(keyword);
  std::string rest = line.substr(at + keyword.size());
  size_t hash = rest.find('#');
  if (hash != std::string::npos) rest.resize(hash);
  size_t b = rest.find_first_not_of(" \t"), e = rest.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : rest.substr(b, e - b + 1);
}

// Decimal digits only, with a minus sign where `low` allows one: "072" is 72,
// "0x48" is no number.
bool number(const std::string& word, long low, long high, long& value) {
  const size_t first = !word.empty() && word[0] == '-' ? 1 : 0;
  if (word.size() <= first || word.size() > 12 ||
      word.find_first_not_of("0123456789", first) != std::string::npos)
    return false;
  value = std::strtol(word.c_str(), nullptr, 10);
  return value >= low && value <= high;
}

// A printer name or second text: the rest of the line, or one quoted text
// with its blanks kept. False for text the record cannot hold as it is
// written (stray quotes, tabs and other control characters).
bool textOf(const std::string& line, const std::string& keyword,
            const std::vector<std::string>& words, std::string& text) {
  if (words.size() >= 2 && words[1].size() >= 2 && words[1].front() == '"') {
    text = words[1].substr(1, words[1].size() - 2);
    if (words.size() != 2) return false;
  } else {
    text = restOf(line, keyword);
  }
  for (unsigned char ch : text)
    if (ch < ' ' || ch == '"' || ch == 127) return false;
  return true;
}

// Records that `key` was given on `line`; false (with the first line in
// `first`) when it was given before.
bool firstTime(Printer& p, const std::string& key, int line, int& first) {
  for (const auto& [k, at] : p.given)
    if (k == key) {
      first = at;
      return false;
    }
  p.given.emplace_back(key, line);
  return true;
}

void parseSource(Compiler& c, std::FILE* in) {
  static const char* const kByteFields[] = {"check", "reverse", "shift", "mask", "add", "doubled"};
  static const char* const kWordFields[] = {"query", "step", "spare"};
  Printer* p = nullptr;
  std::string line;
  int number_ = 0;
  int ch;
  bool more = true;
  while (more) {
    line.clear();
    while ((ch = std::fgetc(in)) != EOF && ch != '\n') line.push_back(static_cast<char>(ch));
    more = ch != EOF;
    if (!more && line.empty()) break;
    ++number_;
    std::vector<std::string> w;
    if (!splitWords(line, w)) {
      c.error(number_, "a quoted text is not closed");
      continue;
    }
    if (w.empty()) continue;
    const std::string& key = w[0];
    if (key == "printer") {
      if (p != nullptr) c.error(number_, "printer \"" + p->name + "\" has no end");
      c.printers.emplace_back();
      p = &c.printers.back();
      p->line = number_;
      if (!textOf(line, "printer", w, p->name))
        c.error(number_, "a printer name is plain text or one quoted text, without tabs or quotes");
      else if (p->name.empty() || p->name.size() > kTextWidth)
        c.error(number_, "a printer name has 1 to 24 characters");
      // The selection tells printers apart by the name as the record holds
      // it, padded with blanks.
      std::string padded = p->name;
      padded.resize(kTextWidth, ' ');
      for (size_t other = 0; other + 1 < c.printers.size(); ++other) {
        std::string theirs = c.printers[other].name;
        theirs.resize(kTextWidth, ' ');
        if (theirs == padded)
          c.error(number_, "printer \"" + p->name + "\" is defined already at line " +
                               std::to_string(c.printers[other].line));
      }
      continue;
    }
    if (p == nullptr) {
      c.error(number_, "\"" + key + "\" outside a printer");
      continue;
    }
    // A second line for the same field or slot would silently replace the first.
    if (key != "end") {
      long slot = 0;
      const std::string field =
          key == "seq" && w.size() >= 2 && number(w[1], 0, kSlots - 1, slot) ? "seq " + w[1] : key;
      int first = 0;
      if (key != "seq" || field != key) {
        if (!firstTime(*p, field, number_, first)) {
          c.error(number_, field + " is given twice (first at line " + std::to_string(first) + ")");
          continue;
        }
      }
    }
    long v = 0;
    bool known = false;
    for (int f = 0; f < 6; ++f)
      if (key == kByteFields[f]) {
        known = true;
        if (w.size() != 2 || !number(w[1], 0, 255, v))
          c.error(number_, key + " takes one number 0..255");
        else
          p->bytes[f] = static_cast<int>(v);
      }
    for (int f = 0; f < 3; ++f)
      if (key == kWordFields[f]) {
        known = true;
        if (w.size() != 2 || !number(w[1], -32768, 32767, v))
          c.error(number_, key + " takes one 16-bit number");
        else
          p->words[f] = static_cast<int>(v);
      }
    if (known) continue;
    if (key == "second") {
      if (!textOf(line, "second", w, p->second))
        c.error(number_, "a second text is plain text or one quoted text, without tabs or quotes");
      else if (p->second.size() > kTextWidth)
        c.error(number_, "the second text has at most 24 characters");
    } else if (key == "mode") {
      if (w.size() != 2 || w[1].size() != 1 || w[1][0] < 'A' || w[1][0] > 'Z')
        c.error(number_, "mode takes one capital letter");
      else
        p->bytes[6] = w[1][0], p->haveMode = true;
    } else if (key == "dots") {
      bool ok = w.size() == 4;
      for (int i = 0; ok && i < 3; ++i) ok = number(w[1 + i], 1, 255, v), p->dots[i] = static_cast<int>(v);
      if (!ok || p->dots[0] > 8)
        c.error(number_, "dots takes dots per byte (1..8), dots per pass and band dots");
      else
        p->haveDots = true;
    } else if (key == "dpi") {
      bool ok = w.size() == 3;
      for (int i = 0; ok && i < 2; ++i) ok = number(w[1 + i], 1, 32767, v), p->dpi[i] = static_cast<int>(v);
      if (!ok)
        c.error(number_, "dpi takes the horizontal and the vertical resolution");
      else
        p->haveDpi = true;
    } else if (key == "seq") {
      if (w.size() < 2 || !number(w[1], 0, kSlots - 1, v)) {
        c.error(number_, "seq takes a slot number 0..10 and its bytes");
        continue;
      }
      std::vector<uint8_t>& s = p->sequences[v];
      s.clear();
      for (size_t i = 2; i < w.size(); ++i) {
        const std::string& item = w[i];
        long b = 0;
        if (item.size() >= 2 && item[0] == '"') {
          for (size_t k = 1; k + 1 < item.size(); ++k) s.push_back(static_cast<uint8_t>(item[k]));
        } else if (item == "NUL") {
          s.push_back(0);
        } else if (item == "ESC") {
          s.push_back(27);
        } else if (item == "CR") {
          s.push_back(13);
        } else if (item == "LF") {
          s.push_back(10);
        } else if (item == "FF") {
          s.push_back(12);
        } else if (number(item, 0, 254, b)) {
          s.push_back(static_cast<uint8_t>(b));
        } else {
          c.error(number_, "\"" + item + "\" is no byte (255 ends a sequence)");
        }
      }
    } else if (key == "end") {
      if (!p->haveMode || !p->haveDots || !p->haveDpi)
        c.error(number_, "printer \"" + p->name + "\" needs mode, dots and dpi");
      size_t room = 0;
      for (const auto& s : p->sequences) room += s.size() + 1;
      if (room > kSequenceRoom)
        c.error(number_, "the control sequences of \"" + p->name + "\" take " +
                             std::to_string(room) + " bytes; there is room for 352");
      p = nullptr;
    } else {
      c.error(number_, "unknown keyword \"" + key + "\"");
    }
  }
  if (p != nullptr) c.error(number_, "printer \"" + p->name + "\" has no end");
  // An empty source has its fault on line 1, not on a line 0 no editor shows.
  if (c.printers.empty() && c.errors == 0) c.error(number_ > 0 ? number_ : 1, "no printer");
}

void putText(std::vector<uint8_t>& r, size_t at, const std::string& text) {
  for (size_t i = 0; i < kTextWidth; ++i)
    r[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
  r[at + kTextWidth] = 0;
}

void put16(std::vector<uint8_t>& r, size_t at, int v) {
  r[at] = static_cast<uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

std::vector<uint8_t> record(const Printer& p) {
  std::vector<uint8_t> r(kRecordSize, 0);
  putText(r, 0, p.name);
  putText(r, 25, p.second);
  for (int f = 0; f < 7; ++f) r[50 + f] = static_cast<uint8_t>(p.bytes[f]);
  for (int i = 0; i < 3; ++i) r[57 + i] = static_cast<uint8_t>(p.dots[i]);
  put16(r, 60, p.dpi[0]);
  put16(r, 62, p.dpi[1]);
  put16(r, 64, p.words[0]);
  put16(r, 66, p.words[1]);
  put16(r, 68, p.words[2]);
  size_t at = 0;
  for (int s = 0; s < kSlots; ++s) {
    put16(r, 70 + 2 * static_cast<size_t>(s), static_cast<int>(at));
    for (uint8_t b : p.sequences[s]) r[kSequenceArea + at++] = b;
    r[kSequenceArea + at++] = 255;
  }
  return r;
}

// Writes through a temporary file beside the target, so a failed run never
// leaves a half-written library behind.
bool writeAtomically(const std::string& path, const std::vector<uint8_t>& data) {
  return kestrova::tools::writeAtomically(path, data.data(), data.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE OUTPUT\n", argc > 0 ? argv[0] : "kestrova_pdlc");
    return 2;
  }
  Compiler c;
  c.sourceName = argv[1];
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "%s: cannot open: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  parseSource(c, in);
  std::fclose(in);
  if (c.errors > 0) return 1;
  std::vector<uint8_t> library;
  for (const Printer& p : c.printers) {
    std::vector<uint8_t> r = record(p);
    library.insert(library.end(), r.begin(), r.end());
  }
  return writeAtomically(argv[2], library) ? 0 : 1;
}
