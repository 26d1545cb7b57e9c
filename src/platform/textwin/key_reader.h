// The key reader: keys in DOS key codes (the character code, or minus the scan
// code of keys without one), F1 as the global help key of every key wait, and
// mouse buttons turned into keys (right = Esc, left = Enter).
#pragma once

#include "platform/textwin/screen_backend.h"

namespace kestrova {

constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyShiftTab = -15;
constexpr int kKeyF1 = -59;  // F1..F10 are -59..-68
constexpr int kKeyF10 = -68;
constexpr int kKeyF11 = -133;
constexpr int kKeyF12 = -134;
constexpr int kKeyHome = -71;
constexpr int kKeyUp = -72;
constexpr int kKeyPgUp = -73;
constexpr int kKeyLeft = -75;
constexpr int kKeyCentre = -76;  // keypad 5
constexpr int kKeyRight = -77;
constexpr int kKeyEnd = -79;
constexpr int kKeyDown = -80;
constexpr int kKeyPgDn = -81;
constexpr int kKeyIns = -82;
constexpr int kKeyDel = -83;
constexpr int kKeyShiftF1 = -84;  // Shift-F1..F10 -84..-93, Ctrl -94..-103, Alt -104..-113
constexpr int kKeyCtrlF1 = -94;
constexpr int kKeyAltF1 = -104;

// Alt with a letter (either case) or a digit: minus the PC keyboard's scan
// code (Alt-A -30, Alt-1 -120, Alt-0 -129); 0 for any other character.
int altKey(char c);

// Waits for a key and returns it. F1 calls the help hook (when one is set and
// help is not already open) and the wait goes on; a left button press gives
// Enter, a right one Esc. Headless with an empty script: Esc at once.
int readKey();
// The key that readKey would return next, left waiting; 0 when none waits.
// Never waits and never calls the help hook.
int peekKey();
bool keyWaiting();  // peekKey() != 0
// Takes the waiting key, or returns 0 when none waits. Never waits and never
// calls the help hook: F1 comes back as kKeyF1 for polling loops (sending,
// translating) that open help themselves and carry on.
int pollKey();
// Discards every key and mouse press typed ahead.
void flushKeys();

// What F1 does in a key wait (the help viewer installs Show help); nullptr
// disables it. Returns the previous hook.
using HelpHook = void (*)();
HelpHook setHelpHook(HelpHook hook);

// For widgets that need mouse positions (menus, pick lists): the next key or
// mouse event, F1 handled as in readKey. Waits up to `timeoutMs` (-1 = no
// limit); false when nothing came in time. Headless with an empty script: an
// Esc key at once for any wait but a look (timeout 0).
bool readInput(InputEvent& event, int timeoutMs = -1);

// The text-mode mouse; while it is off, mouse events are dropped.
void setMouseEnabled(bool enabled);
bool mouseEnabled();

// Drops keys looked at but not read and turns the mouse back on: the screen
// calls it when it starts afresh.
void resetKeyReader();

}  // namespace kestrova
