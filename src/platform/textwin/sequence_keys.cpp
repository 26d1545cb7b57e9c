#include "platform/textwin/sequence_keys.h"

#include "platform/textwin/key_reader.h"

namespace kestrova {

int functionKeyWithModifier(int n, int modifier) {
  const int m = modifier > 1 ? modifier - 1 : 0;
  const bool f11 = n >= 11;
  if (m & 2) return f11 ? -(139 + n - 11) : -(104 + n - 1);  // Alt
  if (m & 4) return f11 ? -(137 + n - 11) : -(94 + n - 1);   // Ctrl
  if (m & 1) return f11 ? -(135 + n - 11) : -(84 + n - 1);   // Shift
  return f11 ? -(133 + n - 11) : -(59 + n - 1);
}

int sequenceLetterKey(char final, int modifier) {
  switch (final) {
    case 'A': return kKeyUp;
    case 'B': return kKeyDown;
    case 'C': return kKeyRight;
    case 'D': return kKeyLeft;
    case 'E': return kKeyCentre;
    case 'H': return kKeyHome;
    case 'F': return kKeyEnd;
    case 'P': return functionKeyWithModifier(1, modifier);
    case 'Q': return functionKeyWithModifier(2, modifier);
    case 'R': return functionKeyWithModifier(3, modifier);
    case 'S': return functionKeyWithModifier(4, modifier);
    case 'Z': return kKeyShiftTab;
    default: return 0;
  }
}

int sequenceTildeKey(int n, int modifier) {
  switch (n) {
    case 1: case 7: return kKeyHome;
    case 2: return kKeyIns;
    case 3: return kKeyDel;
    case 4: case 8: return kKeyEnd;
    case 5: return kKeyPgUp;
    case 6: return kKeyPgDn;
    case 11: case 12: case 13: case 14: case 15: return functionKeyWithModifier(n - 10, modifier);
    case 17: case 18: case 19: case 20: case 21: return functionKeyWithModifier(n - 11, modifier);
    case 23: case 24: return functionKeyWithModifier(n - 12, modifier);
    default: return 0;
  }
}

int controlSequenceKey(std::string_view params, char final) {
  // "1;5" is {1, 5}; an empty field is 0. Only the first two fields count.
  int n[2] = {0, 0};
  int field = 0;
  for (char c : params) {
    if (c == ';') {
      if (++field > 1) break;
    } else if (c >= '0' && c <= '9') {
      if (n[field] < 100000) n[field] = n[field] * 10 + (c - '0');
    } else {
      return 0;  // a private or intermediate byte: a report, not a key
    }
  }
  if (final == '~') return sequenceTildeKey(n[0], n[1]);
  return sequenceLetterKey(final, n[1]);
}

}  // namespace kestrova
