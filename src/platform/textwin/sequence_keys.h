// The keys that terminals send as control sequences, read from the sequence
// itself: ESC [ parameters final, in the forms xterm, rxvt, the Linux console,
// tmux and screen use. The graphics terminal reads all its keys this way; the
// text screen falls back on it for a sequence its terminal description does
// not list (TERM naming another terminal than the one in front of the user,
// as inside tmux with TERM=xterm-256color).
#pragma once

#include <string_view>

namespace kestrova {

// Function key n (1..12) with the xterm modifier parameter (2 Shift, 3 Alt,
// 5 Ctrl; 1 or 0 none), in DOS key codes.
int functionKeyWithModifier(int n, int modifier);

// The final letter of a CSI or SS3 cursor or keypad key (A B C D E H F P Q R S Z).
int sequenceLetterKey(char final, int modifier);

// ESC [ n ~ and ESC [ n ; m ~ keys: Home, Ins, Del, End, PgUp, PgDn, F1-F12.
int sequenceTildeKey(int n, int modifier);

// The key of ESC [ `params` `final`, 0 when it is none of the above.
// `params` holds only digits and semicolons for a key.
int controlSequenceKey(std::string_view params, char final);

}  // namespace kestrova
