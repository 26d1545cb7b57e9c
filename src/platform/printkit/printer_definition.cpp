#include "platform/printkit/printer_definition.h"

#include <cstring>

namespace kestrova {

namespace {

// Nested "<$n>" insertions end here: deep enough for any sensible definition,
// shallow enough that a loop of sequences naming each other stays small.
constexpr int kMaxNesting = 4;
// And a sequence full of insertions could still multiply itself into
// billions of bytes or steps: what one sequence sends, and the insertions it
// makes, are cut off here, far beyond any printer's real codes.
constexpr std::size_t kMaxSequenceOutput = 4096;
constexpr int kMaxInsertions = 64;

struct Expansion {
  std::size_t limit;
  int insertions = 0;
};

int readU8(const uint8_t* r, std::size_t off) { return r[off]; }

int readI16(const uint8_t* r, std::size_t off) {
  return static_cast<int16_t>(static_cast<uint16_t>(r[off] | (r[off + 1] << 8)));
}

bool placeholderValue(const PlaceholderValues& v, char letter, int32_t& value) {
  switch (letter) {
    case 'C': value = v.columns; return true;
    case 'W': value = v.bytesPerLine; return true;
    case 'S': value = v.lines; return true;
    case 'I': value = v.lineNumber; return true;
    case 'P': value = v.passLines; return true;
    case 'H': case 'M': case 'R': value = v.horizontalDpi; return true;
    case 'U': case 'V': value = v.verticalDpi; return true;
    case 'X': value = v.x; return true;
    case 'Y': value = v.y; return true;
    case 'B': value = v.passes; return true;
    default: return false;
  }
}

bool knownForm(char form) {
  return form == '0' || form == 'A' || (form >= '1' && form <= '5') || form == 'B' ||
         form == 'H' || form == 'L';
}

void expand(std::vector<uint8_t>& out, const uint8_t* record, int slot,
            const PlaceholderValues& values, int depth, Expansion& e) {
  const std::vector<uint8_t> s = sequenceBytes(record, slot);
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n && out.size() < e.limit; ++i) {
    const uint8_t c = s[i];
    if (c == '<') {
      // "<$n>" or "<$nn>": another sequence.
      if (i + 1 < n && s[i + 1] == '$') {
        std::size_t j = i + 2;
        int number = 0, digits = 0;
        while (j < n && digits < 2 && s[j] >= '0' && s[j] <= '9') {
          number = number * 10 + (s[j] - '0');
          ++j;
          ++digits;
        }
        if (digits > 0 && j < n && s[j] == '>' && number < kSequenceSlots) {
          if (depth < kMaxNesting && e.insertions++ < kMaxInsertions)
            expand(out, record, number, values, depth + 1, e);
          i = j;
          continue;
        }
      }
      // "<Vf>": a value in a writing form.
      int32_t value = 0;
      if (i + 3 < n && s[i + 3] == '>' &&
          placeholderValue(values, static_cast<char>(s[i + 1]), value) &&
          knownForm(static_cast<char>(s[i + 2]))) {
        writePlaceholderValue(out, value, static_cast<char>(s[i + 2]));
        i += 3;
        continue;
      }
    }
    out.push_back(c);
  }
}

}  // namespace

bool selectsNoAdjacentDots(const std::vector<uint8_t>& lineStart) {
  constexpr uint8_t kEscape = 27;
  for (size_t i = 0; i + 1 < lineStart.size(); ++i) {
    if (lineStart[i] != kEscape) continue;
    const uint8_t command = lineStart[i + 1];
    if (command == 'Y' || command == 'Z') return true;
    if (command == 'K' || command == 'L') return false;
    if (command == '*') {
      if (i + 2 >= lineStart.size()) return false;
      const uint8_t m = lineStart[i + 2];
      return m == 2 || m == 3 || m == 40 || m == 72;
    }
  }
  return false;
}

PrinterFields decodePrinterFields(const uint8_t* r) {
  PrinterFields f;
  f.name.assign(reinterpret_cast<const char*>(r), 24);
  f.name.resize(std::strlen(f.name.c_str()));
  f.reverseBits = r[51] != 0;
  f.shiftLeft = readU8(r, 52);
  f.orMask = r[53];
  f.addValue = r[54];
  f.doubledByte = r[55];
  f.graphicsMode = static_cast<char>(r[56]);
  f.dotsPerByte = readU8(r, 57);
  f.dotsPerPass = readU8(r, 58);
  f.bandDots = readU8(r, 59);
  f.horizontalDpi = readI16(r, 60);
  f.verticalDpi = readI16(r, 62);
  f.queryValue = readI16(r, 64);
  f.verticalStep = readI16(r, 66);
  f.passCount = (f.graphicsMode == 'C' || f.graphicsMode == 'Q') ? 4 : 1;
  f.noAdjacentDots = selectsNoAdjacentDots(sequenceBytes(r, kSlotLineStart));
  return f;
}

std::vector<uint8_t> sequenceBytes(const uint8_t* record, int slot) {
  std::vector<uint8_t> bytes;
  if (slot < 0 || slot >= kSequenceSlots) return bytes;
  const int offset = readI16(record, 70 + 2 * static_cast<std::size_t>(slot));
  if (offset < 0 || static_cast<std::size_t>(offset) >= kPrinterRecordSize - kSequenceArea)
    return bytes;
  for (std::size_t at = kSequenceArea + static_cast<std::size_t>(offset);
       at < kPrinterRecordSize && record[at] != kSequenceEnd; ++at)
    bytes.push_back(record[at]);
  return bytes;
}

void appendSequence(std::vector<uint8_t>& out, const uint8_t* record, int slot,
                    const PlaceholderValues& values) {
  Expansion e{out.size() + kMaxSequenceOutput};
  expand(out, record, slot, values, 0, e);
}

bool writePlaceholderValue(std::vector<uint8_t>& out, int32_t value, char form) {
  const uint32_t u = static_cast<uint32_t>(value);
  switch (form) {
    case '0':
    case 'A': {
      char text[16];
      int len = 0;
      uint32_t m = value < 0 ? 0u - u : u;
      do {
        text[len++] = static_cast<char>('0' + m % 10);
        m /= 10;
      } while (m != 0);
      if (value < 0) out.push_back('-');
      while (len > 0) out.push_back(static_cast<uint8_t>(text[--len]));
      return true;
    }
    case '1': case '2': case '3': case '4': case '5': {
      // Exactly that many digits: leading zeros, and only the low digits of a
      // value too wide for them.
      uint32_t m = value < 0 ? 0u : u;
      const int digits = form - '0';
      uint8_t text[5];
      for (int d = digits - 1; d >= 0; --d) {
        text[d] = static_cast<uint8_t>('0' + m % 10);
        m /= 10;
      }
      out.insert(out.end(), text, text + digits);
      return true;
    }
    case 'B':
      out.push_back(static_cast<uint8_t>(u & 0xFF));
      return true;
    case 'H':
      out.push_back(static_cast<uint8_t>((u >> 8) & 0xFF));
      out.push_back(static_cast<uint8_t>(u & 0xFF));
      return true;
    case 'L':
      out.push_back(static_cast<uint8_t>(u & 0xFF));
      out.push_back(static_cast<uint8_t>((u >> 8) & 0xFF));
      return true;
    default:
      return false;
  }
}

}  // namespace kestrova
