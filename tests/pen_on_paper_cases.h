// Plots that change the scaling while the pen stands somewhere, worked out by
// hand from what a plotter does: the pen stays where it is on the paper, and
// a relative move (or a label) after the change goes on from there in the new
// user units. Read by the translation and the display alike. With the
// built-in HP7475: P1 (250,596), P2 (10250,7796); the pen starts at 0,0.
#pragma once

#include <cstdint>

namespace kestrova::test {

struct PenOnPaperCase {
  const char* name;
  const char* plot;
  const char* drawn;  // the DXF listing in plotter units, one entity a line
  int32_t penX, penY;  // where the pen ends, plotter units
};

inline constexpr PenOnPaperCase kPenOnPaperCases[] = {
    // SC0,100,0,106 puts plotter 0,0 at user -2.5,-8.774 (100 and 67.92
    // units a user unit): 7.9,7 on is user 5.4,-1.774, plotter 790,475.47.
    {"SC before any move", "SC0,100,0,106;PD;PR7.90,7;", "LINE 1 0,0 790,475\n", 790, 475},
    // Isotropic, 72 units a user unit both ways, the window centred across
    // from 1650: 10.1,10.1 on from 0,0 is 727.2 both ways.
    {"isotropic SC before any move", "SC0,100,0,100,1;PD;PR10.1,10.1;", "LINE 1 0,0 727,727\n",
     727, 727},
    // PE's pairs are relative too: 7,7 on at 100 and 67.92 a unit.
    {"PE after SC", "SC0,100,0,106;PE\xcd\xcd;", "LINE 1 0,0 700,475\n", 700, 475},
    // User 50,50 under SC0,100,0,100 is plotter 5250,4196 (100 and 72 a unit).
    // SC0,10,0,10 (1000 and 720 a unit) makes it user 5,5; one on is 6250,4916.
    {"SC to another window", "SC0,100,0,100;PU;PA50,50;SC0,10,0,10;PD;PR1,1;",
     "LINE 1 5250,4196 6250,4916\n", 6250, 4916},
    // SC alone, IN and DF turn scaling off: the pen is then at 5250,4196
    // plotter units, and 100,100 on is 5350,4296.
    {"SC without parameters", "SC0,100,0,100;PU;PA50,50;SC;PD;PR100,100;",
     "LINE 1 5250,4196 5350,4296\n", 5350, 4296},
    {"IN", "SC0,100,0,100;PU;PA50,50;IN;PD;PR100,100;", "LINE 1 5250,4196 5350,4296\n", 5350,
     4296},
    {"DF", "SC0,100,0,100;PU;PA50,50;DF;PD;PR100,100;", "LINE 1 5250,4196 5350,4296\n", 5350,
     4296},
    // IN turns RO90 back: rotated 1000,1000 is paper 9720,1000 (10720 - y, x),
    // where the pen stays.
    {"IN after RO", "RO90;PU;PA1000,1000;IN;PD;PR100,0;", "LINE 1 9720,1000 9820,1000\n", 9820,
     1000},
    // IP0,0,1000,1000 makes a user unit 10 units both ways: the pen is user
    // 525,419.6, and 10,10 on is 5350,4296.
    {"IP under scaling", "SC0,100,0,100;PU;PA50,50;IP0,0,1000,1000;PD;PR10,10;",
     "LINE 1 5250,4196 5350,4296\n", 5350, 4296},
    // The input window (250..6250 by 596..4916, bound by the second SC) stays
    // on the paper with the pen: 2,-1 on (7250,3476) is cut at its right edge.
    {"IW and the pen through SC", "SC0,100,0,100;PU;PA50,50;IW0,0,60,60;SC0,10,0,10;PD;PR2,-1;",
     "LINE 1 5250,4196 6250,3836\n", 7250, 3476},
    // A label after SC stands where the pen stands, and the pen goes on a
    // character space (171). (The translation placed it right before, the
    // display at user 1000,1000.)
    {"a label after SC", "PU;PA1000,1000;SC0,100,0,100;LBA\x03", "TEXT 1 1000,1000 h150 'A'\n",
     1171, 1000},
    // The pen after a label goes through the same step from plotter to user
    // units: under SC0,12,0,19 (833.3 and 378.9 a unit) user 9,1 is 7750,974,
    // "AB" leaves the pen at 8092,974 (it lost a unit across 1 time in 20),
    // and 0.01 up is 3.8 units.
    {"the pen after a label under SC", "SC0,12,0,19;PU;PA9,1;LBAB\x03PD;PR0,0.01;",
     "TEXT 1 7750,974 h150 'AB'\nLINE 1 8092,974 8092,977\n", 8092, 977},
};

}  // namespace kestrova::test
