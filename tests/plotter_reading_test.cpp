// Plot files read as a plotter reads them: small fixtures, each worked out by
// hand from what the plotter puts on paper, translated to DXF and read back
// with ezdxf (tests/tools/dxf_entities.py), so that the expectation is checked
// by an independent reader. The first table holds the readings of HPGL, DM/PL
// and SPGL that the plotter and the tables' first reading disagreed on; the
// second the HP-GL/2 of today's programs (wrappers, exponents, figures); the
// strict vocabulary then reads the second table's files as the tables alone do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pen_on_paper_cases.h"
#include "plotlang/dialect_table.h"
#include "translate_test_support.h"

namespace kestrova {
namespace {

using namespace translate_test;

struct Reading {
  char dialect;  // interface letter
  std::string input;
  std::string entities;  // dxf_entities.py's listing, one entity a line
  bool zoom = false;     // a zoomed run with the clip window 0,0 to 1000,1000
};

// With the built-in plotter: P1 (250,596), P2 (10250,7796); scale 1, so that
// drawing units are plotter units. The default character is 114 wide and 150
// high: a character space is 171, a line 300.
const Reading kPlotterReadings[] = {
    // A sign starts a new number; a blank separates parameters.
    {'H', "PD;PA10-20;", "LINE 1 0,0 10,-20\n"},
    {'H', "LT2 1.740394;PD;PA10,10;", "LINE 1 0,0 10,10 HIDDEN\n"},
    {'H', "TL 1;PU;PA1000,1000;XT;", "LINE 1 1000,1000 1000,1072\n"},
    // DT's terminator mode is no point to move to.
    {'H', "DT*,1;LBA*PD;PA0,0;", "TEXT 1 0,0 h150 'A'\nLINE 1 171,0 0,0\n"},
    // Mode 0 draws the terminator as the label's last character.
    {'H', "DT*,0;LBA*PD;PA0,0;", "TEXT 1 0,0 h150 'A*'\nLINE 1 342,0 0,0\n"},
    // DR's run and rise are per cent of P2 - P1 (10000 by 7200): 0.72 and 1
    // are 72 and 72, 45 degrees; the pen goes on along it.
    {'H', "DR0.72,1;LBA\x03PD;PA0,0;", "TEXT 1 0,0 h150 @45 'A'\nLINE 1 121,121 0,0\n"},
    // SL1 leans the characters 45 degrees; ES1 doubles the step between
    // characters (342), ES0,1 between lines (600): the line fits between its
    // baseline's ends (two steps and a width, 798, along).
    {'H', "SL1;LBA\x03", "TEXT 1 0,0 h150 /45 'A'\n"},
    {'H', "ES1;LBABC\x03PD;PA0,0;", "TEXT 1 0,0 h150 j5,0 798,0 'ABC'\nLINE 1 1026,0 0,0\n"},
    {'H', "ES0,1;LBA\r\nB\x03", "TEXT 1 0,0 h150 'A'\nTEXT 1 0,-600 h150 'B'\n"},
    // SI without parameters is the default size, not a height of 0.
    {'H', "SI0.5,0.5;SI;LBA\x03", "TEXT 1 0,0 h150 'A'\n"},
    // LO5 centres the label on the point: half its length (171 + 114) back
    // and half the height down.
    {'H', "PU;PA1000,1000;LO5;LBAB\x03", "TEXT 1 858,925 h150 j1,2 1000,1000 'AB'\n"},
    // A label leaves the pen where the next character goes; CP moves by
    // spaces and lines; CR LF in a label starts a line below the first.
    {'H', "LBAB\x03PD;PA0,0;", "TEXT 1 0,0 h150 'AB'\nLINE 1 342,0 0,0\n"},
    {'H', "CP2,1;PD;PA0,0;", "LINE 1 342,300 0,0\n"},
    {'H', "PU;PA100,100;LBA\r\nBC\x03", "TEXT 1 100,100 h150 'A'\nTEXT 1 100,-200 h150 'BC'\n"},
    // Labels of origins 1 to 3 (and 11 to 13) go on from each other on one
    // baseline: the pen ends level with the origin point after the last
    // character, not on the baseline half a height below it.
    {'H', "PU;PA1000,1000;LO2;LBAB\x03LBC\x03",
     "TEXT 1 1000,925 h150 j0,2 1000,1000 'AB'\nTEXT 1 1342,925 h150 j0,2 1342,1000 'C'\n"},
    {'H', "PU;PA1000,1000;LO11;LBAB\x03LBC\x03",
     "TEXT 1 1057,1075 h150 'AB'\nTEXT 1 1399,1075 h150 'C'\n"},
    // The other origins take the pen back to the origin point.
    {'H', "PU;PA1000,1000;LO4;LBAB\x03PD;PA0,0;",
     "TEXT 1 858,1000 h150 j1,0 1000,1000 'AB'\nLINE 1 1000,1000 0,0\n"},
    // CP counts its line from the line the pen is on: the third line here,
    // where the label left it, not the label's first.
    {'H', "PU;PA100,1000;LBA\r\nB\x03" "CP;LBC\x03",
     "TEXT 1 100,1000 h150 'A'\nTEXT 1 100,700 h150 'B'\nTEXT 1 100,400 h150 'C'\n"},
    // PW is in millimetres (0.5 mm is 20 units), for every pen without one,
    // and in force at once for the pen in use.
    {'H', "SP2;PW0.5;PD;PA10,10;", "POLYLINE 2 w20 0,0 10,10\n"},
    {'H', "SP2;PD;PA10,10;PW1,2;PA20,20;", "LINE 2 0,0 10,10\nPOLYLINE 2 w40 10,10 20,20\n"},
    // IN turns user scaling off and raises the pen, wherever it stands.
    {'H', "SC0,10,0,10;PU;PA0,0;PD;PA1,0;IN;PA10,10;PD;PA10,20;",
     "LINE 1 250,596 1250,596\nLINE 1 10,10 10,20\n"},
    // The parameters of commands not acted on are never coordinates.
    {'D', "U 0 0 D V 10 20 ", ""},
    {'S', "PD;VS10;", ""},
    {'D', "W0 0 100 100 D 10 10 ", "LINE 1 0,0 10,10\n"},
    // A relative polygon with fractions closes where it began.
    {'H', "PU;PA100,100;PD;PR10.5,0,0,10.5,-10.5,0,0,-10.5;",
     "LINE 1 100,100 110,100\nLINE 1 110,100 110,110\nLINE 1 110,110 100,110\n"
     "LINE 1 100,110 100,100\n"},
    // IW clips; an adaptive line type takes its pattern's DXF line type.
    {'H', "IW0,0,100,100;PD;PA200,0;", "LINE 1 0,0 100,0\n"},
    {'H', "LT-6;PD;PA10,10;", "LINE 1 0,0 10,10 PHANTOM\n"},
    // A negative character height is the label turned half round.
    {'H', "SI-0.25,-0.25;LBA\x03", "TEXT 1 0,0 h100 @180 'A'\n"},
    // AA's centre is absolute in relative mode too.
    {'H', "PU;PA0,100;PD;PR;AA0,0,90;", "ARC 1 0,0 r100 90..180\n"},
    // Unequal scales (10 and 20 units a user unit): the circle is an ellipse
    // of chords, here of 90 degrees.
    {'H', "SC0,100,0,100;IP0,0,1000,2000;PU;PA50,50;CI10,90;",
     "LINE 1 600,1000 500,1200\nLINE 1 500,1200 400,1000\nLINE 1 400,1000 500,800\n"
     "LINE 1 500,800 600,1000\n"},
    // A segment that passes outside a corner of the clip window is not drawn.
    {'H', "PU;PA-100,950;PD;PA100,1150;PA200,200;", "LINE 1 115,1000 200,200\n", true},
    // A PE pen beyond 8 (257) is pen 8 for its layer as for its width.
    {'H', "PE:\x41\xc7=G\xc2G\xc2;", "LINE 8 0,0 100,100\n"},
    // Line breaks inside PE data go whole, CR LF CR LF too.
    {'H', "PE=G\r\n\r\n\xc2G\xc2;", "LINE 1 0,0 100,100\n"},
    // LT before a PCL trailer takes no pattern from it.
    {'H', "PD;PA10,10;LT\x1b%1A\x1b" "E", "LINE 1 0,0 10,10\n"},
};

// Today's HP-GL/2: wrappers, exponents, commands without a slot and figures.
const Reading kTodaysPlots[] = {
    // PJL and PCL around the plot, raster data (with an ESC in it) between
    // leaving and entering HP-GL/2.
    {'H',
     "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1b" "E\x1b&l1O\x1b%0BIN;PD;PA10,10;"
     "\x1b%0A\x1b*r1A\x1b*b3W\x1b%0\x1b*rB\x1b%0BPA20,20;\x1b%0A\x1b" "E\x1b%-12345X",
     "LINE 1 0,0 10,10\nLINE 1 10,10 20,20\n"},
    {'H', "PD;PA1e2,5E1;DI4.48966e-09,100;LBA\x03", "LINE 1 0,0 100,50\nTEXT 1 100,50 h150 @90 'A'\n"},
    {'H', "BP1,\"x;y\";CO\"a;b\";MC0;QL100;TR0;PD;PA10,10;", "LINE 1 0,0 10,10\n"},
    {'H', "CO unquoted text;PD;PA10,10;", "LINE 1 0,0 10,10\n"},
    // Arcs: relative, through three points.
    {'H', "PU;PA100,0;PD;AR-100,0,90;", "ARC 1 0,0 r100 0..90\n"},
    {'H', "PU;PA100,0;PD;AT0,100,-100,0;", "ARC 1 0,0 r100 0..180\n"},
    // Rectangles and wedges, edged: the pen comes back to where it was.
    {'H', "PU;PA0,0;EA100,50;",
     "LINE 1 0,0 100,0\nLINE 1 100,0 100,50\nLINE 1 100,50 0,50\nLINE 1 0,50 0,0\n"},
    {'H', "PU;PA10,10;ER5,5;PD;PA0,0;",
     "LINE 1 10,10 15,10\nLINE 1 15,10 15,15\nLINE 1 15,15 10,15\nLINE 1 10,15 10,10\n"
     "LINE 1 10,10 0,0\n"},
    {'H', "PU;PA0,0;EW100,0,90,45;",
     "LINE 1 0,0 100,0\nLINE 1 100,0 70,70\nLINE 1 70,70 0,100\nLINE 1 0,100 0,0\n"},
    // Fills: hatching 40 apart, anchored at 0,0.
    {'H', "PU;PA0,0;FT3,40,0;RA100,100;",
     "LINE 1 0,0 100,0\nLINE 1 0,40 100,40\nLINE 1 0,80 100,80\n"},
    {'H', "PU;PA0,0;FT3,40,0;RR100,100;PD;PA0,10;",
     "LINE 1 0,0 100,0\nLINE 1 0,40 100,40\nLINE 1 0,80 100,80\nLINE 1 0,0 0,10\n"},
    // Polygon mode: recorded, then edged.
    {'H', "PU;PA0,0;PM0;PD;PA100,0,100,100,0,100;PM2;EP;",
     "LINE 1 0,0 100,0\nLINE 1 100,0 100,100\nLINE 1 100,100 0,100\nLINE 1 0,100 0,0\n"},
    // The input window clips a circle, drawn as its chords (here 90 degrees).
    {'H', "IW0,0,150,200;PU;PA100,100;CI100,90;",
     "LINE 1 150,150 100,200\nLINE 1 100,200 0,100\nLINE 1 0,100 100,0\nLINE 1 100,0 150,50\n"},
    // A Bezier curve with its control points on the chord is that chord.
    {'H', "PU;PA0,0;PD;BZ100,0,200,0,300,0;", "LINE 1 0,0 300,0\n"},
};

// HP-GL/2's scaling and state: SC in real numbers and its types, IW in user units.
const Reading kScalingAndState[] = {
    // Fractions are kept: x from -0.5 to 9.5 over 250..10250 is 1000 units a user unit.
    {'H', "SC-0.5,9.5,0,10;PU;PA0,0;PD;PA9.5,10;", "LINE 1 750,596 10250,7796\n"},
    // Isotropic: the smaller scale (72) on both axes, centred across by
    // default (2800 units spare, half to the left), placed by left and bottom.
    {'H', "SC0,100,0,100,1;PU;PA0,0;PD;PA100,100;", "LINE 1 1650,596 8850,7796\n"},
    {'H', "SC0,100,0,100,1,0,100;PU;PA0,0;PD;PA100,100;", "LINE 1 250,596 7450,7796\n"},
    // Point factor: xmin, units a user unit, ymin, units a user unit, from P1.
    {'H', "SC-10,2.5,-20,2,2;PU;PA-10,-20;PD;PA0,0;", "LINE 1 250,596 275,636\n"},
    // SC without parameters turns scaling off: IP then changes nothing.
    {'H', "SC0,10,0,10;SC;IP0,0,100,100;PU;PA0,0;PD;PA50,50;", "LINE 1 0,0 50,50\n"},
    // The user window stays on P1 and P2 when IP moves them.
    {'H', "SC0,10.5,0,10;IP0,0,1050,1000;PU;PA0,0;PD;PA10.5,10;", "LINE 1 0,0 1050,1000\n"},
    // IW in user units: 0..50 is 250..5250 across.
    {'H', "SC0,100,0,100;IW0,0,50,50;PU;PA0,10;PD;PA100,10;", "LINE 1 250,1316 5250,1316\n"},
    // ...it moves with P1 and P2 (0..50 is then 0..500), until an SC binds it
    // where it stands (250..5250 across, 596..4196 up).
    {'H', "SC0,100,0,100;IW0,0,50,50;IP0,0,1000,1000;PU;PA0,10;PD;PA100,10;",
     "LINE 1 0,100 500,100\n"},
    {'H', "SC0,100,0,100;IW0,0,50,50;SC0,10,0,10;IP0,0,10000,10000;PU;PA0,3;PD;PA10,3;",
     "LINE 1 250,3000 5250,3000\n"},
    // DF: scaling off, no input window, the default label terminator; P1 and P2 stay.
    {'H', "SC0,10,0,10;IW0,0,5,5;DF;PU;PA0,0;PD;PA1000,1000;", "LINE 1 0,0 1000,1000\n"},
    {'H', "IP0,0,1000,1000;DF;SC0,10,0,10;PU;PA0,0;PD;PA5,5;", "LINE 1 0,0 500,500\n"},
    {'H', "DT*;DF;LBA\x03", "TEXT 1 0,0 h150 'A'\n"},
    // ...and plotting absolute again.
    {'H', "PU;PA100,100;PR;DF;PD10,10;", "LINE 1 100,100 10,10\n"},
    // ESC E resets the printer: scaling goes as after IN.
    {'H', "SC0,10,0,10;\x1b" "EPU;PA0,0;PD;PA1000,1000;", "LINE 1 0,0 1000,1000\n"},
    // LT's mode after the pattern length is no coordinate.
    {'H', "PD;LT2,4,1;PA10,10;", "LINE 1 0,0 10,10 HIDDEN\n"},
    // PE's fractional data (one bit) keeps its halves: 100.5,50.5 absolute,
    // then 0.5,0.5 on, through 100 and 72 units a user unit (the pen stood at 0,0).
    {'H', "SC0,100,0,100;PE>\xc1=Q\xc5I\xc2\xc1\xc1;",
     "LINE 1 0,0 10300,4232\nLINE 1 10300,4232 10350,4268\n"},
};

// Polygon mode and fills: sub-polygons, pen-up vertices, the solid fill's
// spacing and shading.
const Reading kPolygonsAndFills[] = {
    // PM1 ends a sub-polygon; the next point starts the next with the pen
    // up: no edge joins the two squares (each came back to its start).
    {'H', "PU;PA0,0;PM0;PD;PA100,0,100,100,0,100,0,0;PM1;PD;PA20,20,80,20,80,80,20,80,20,20;PM2;PU;EP;",
     "LINE 1 0,0 100,0\nLINE 1 100,0 100,100\nLINE 1 100,100 0,100\nLINE 1 0,100 0,0\n"
     "LINE 1 20,20 80,20\nLINE 1 80,20 80,80\nLINE 1 80,80 20,80\nLINE 1 20,80 20,20\n"},
    // ...and the fill has no joiner either (one from 0,0 to 60,60 would cut
    // the line at 50 short at x = 50).
    {'H', "PU;PA0,0;PM0;PD;PA100,0,100,100,0,100,0,0;PM1;PD;PA60,60,80,60,80,80,60,80,60,60;PM2;PU;FT3,50;FP;",
     "LINE 1 0,0 100,0\nLINE 1 0,50 100,50\n"},
    // A pen-up vertex bounds the fill and is no edge.
    {'H', "PU;PA0,0;PM0;PD;PA100,0;PU;PA100,100;PD;PA0,100;PM2;PU;FT3,50;FP;EP;",
     "LINE 1 0,0 100,0\nLINE 1 0,50 100,50\n"
     "LINE 1 0,0 100,0\nLINE 1 100,100 0,100\nLINE 1 0,100 0,0\n"},
    // Solid fills: lines the pen's width apart, 0.35 mm (14 units) after IN, 0.5 mm after PW0.5.
    {'H', "PU;PA0,0;RA100,30;", "LINE 1 0,0 100,0\nLINE 1 0,14 100,14\nLINE 1 0,28 100,28\n"},
    {'H', "PW0.5;PU;PA0,0;RA100,30;", "POLYLINE 1 w20 0,0 100,0\nPOLYLINE 1 w20 0,20 100,20\n"},
    // Shading at 25 % spreads them to four widths (56 units); at 0 % nothing.
    {'H', "FT10,25;PU;PA0,0;RA100,100;", "LINE 1 0,0 100,0\nLINE 1 0,56 100,56\n"},
    {'H', "FT10,0;PU;PA0,0;RA100,100;PD;PA0,10;", "LINE 1 0,0 0,10\n"},
};

// Arcs start exactly at the pen: from 5000,87 the start angle is 0.997
// degrees, not 0 (which left 87 units open at both ends).
const Reading kArcs[] = {
    {'H', "PU;PA5000,87;PD;AA0,0,90;PA0,0;", "ARC 1 0,0 r5000 0.997..90.997\nLINE 1 -87,5000 0,0\n"},
    {'H', "PU;PA87,5000;PD;AR-87,-5000,-90;", "ARC 1 0,0 r5000 -0.997..89.003\n"},
};

// The strict vocabulary keeps the tables' own readings of them.
const Reading kStrictScalingAndState[] = {
    // The strict reading leaves DV alone: the label runs along its direction.
    {'H', "DV1;LBAB\x03", "TEXT 1 0,0 h150 'AB'\n"},
    {'H', "SC-0.5,9.5,0,10;PU;PA0,0;PD;PA9,10;", "LINE 1 250,596 10250,7796\n"},
    {'H', "SC0,10,0,20,2;PU;PA0,0;PD;PA25625,36;", "LINE 1 250,596 2750,597\n"},
    // ...and the plot position in the old user units through SC: 7.9,7 on
    // from user 0,0 (P1), not from the pen at plotter 0,0.
    {'H', "SC0,100,0,106;PD;PR7.90,7;", "LINE 1 0,0 1040,1071\n"},
};

// DV: the characters follow each other down (1), left (2) or up (3) from the
// label direction, upright, each a TEXT of its own where the plotter puts it;
// down or up they step a line (300), left a space (171). Lines follow a
// quarter turn clockwise from the path (DV n,1: counter-clockwise), down or
// up a space apart. The label origin picks its point from each line's
// characters as they stand (origin 1: the bottom left corner); the labels of
// the origins at the side the path starts from go on from each other (for
// DV1 the top ones, 3, 6 and 9; DV2 the right ones; DV3 the bottom ones),
// the others take the pen back. Each fixture is "AB", a new line, "C" at
// 1000,1000, then a stroke from the pen.
const Reading kTextPaths[] = {
    {'H', "PU;PA1000,1000;DV0,1;LBAB\r\nC\x03PD;PA0,0;",
     "TEXT 1 1000,1000 h150 'AB'\nTEXT 1 1000,1300 h150 'C'\nLINE 1 1171,1300 0,0\n"},
    {'H', "PU;PA1000,1000;DV1;LBAB\r\nC\x03PD;PA0,0;",
     "TEXT 1 1000,1300 h150 'A'\nTEXT 1 1000,1000 h150 'B'\nTEXT 1 829,1000 h150 'C'\n"
     "LINE 1 1000,1000 0,0\n"},
    {'H', "PU;PA1000,1000;DV1;LO3;LBAB\r\nC\x03PD;PA0,0;",
     "TEXT 1 1000,850 h150 'A'\nTEXT 1 1000,550 h150 'B'\nTEXT 1 829,850 h150 'C'\n"
     "LINE 1 829,700 0,0\n"},
    {'H', "PU;PA1000,1000;DV1,1;LO3;LBAB\r\nC\x03PD;PA0,0;",
     "TEXT 1 1000,850 h150 'A'\nTEXT 1 1000,550 h150 'B'\nTEXT 1 1171,850 h150 'C'\n"
     "LINE 1 1171,700 0,0\n"},
    {'H', "PU;PA1000,1000;DV2;LBAB\r\nC\x03PD;PA0,0;",
     "TEXT 1 1171,1000 h150 'A'\nTEXT 1 1000,1000 h150 'B'\nTEXT 1 1000,1300 h150 'C'\n"
     "LINE 1 1000,1000 0,0\n"},
    {'H', "PU;PA1000,1000;DV2;LO7;LBAB\r\nC\x03PD;PA0,0;",
     "TEXT 1 886,1000 h150 'A'\nTEXT 1 715,1000 h150 'B'\nTEXT 1 886,1300 h150 'C'\n"
     "LINE 1 829,1300 0,0\n"},
    {'H', "PU;PA1000,1000;DV2,1;LO7;LBAB\r\nC\x03PD;PA0,0;",
     "TEXT 1 886,1000 h150 'A'\nTEXT 1 715,1000 h150 'B'\nTEXT 1 886,700 h150 'C'\n"
     "LINE 1 829,700 0,0\n"},
    {'H', "PU;PA1000,1000;DV3;LBAB\r\nC\x03PD;PA0,0;",
     "TEXT 1 1000,1000 h150 'A'\nTEXT 1 1000,1300 h150 'B'\nTEXT 1 1171,1000 h150 'C'\n"
     "LINE 1 1171,1300 0,0\n"},
    {'H', "PU;PA1000,1000;DV3,1;LBAB\r\nC\x03PD;PA0,0;",
     "TEXT 1 1000,1000 h150 'A'\nTEXT 1 1000,1300 h150 'B'\nTEXT 1 829,1000 h150 'C'\n"
     "LINE 1 829,1300 0,0\n"},
    // DV1 with origin 3 (top left) goes on downward, one step below the last
    // character; origin 5 centres the column (from the top of A to B's
    // baseline, 450) and the width on the point; origin 7 puts the column's
    // bottom right corner on it.
    {'H', "PU;PA1000,1000;DV1;LO3;LBAB\x03LBC\x03",
     "TEXT 1 1000,850 h150 'A'\nTEXT 1 1000,550 h150 'B'\nTEXT 1 1000,250 h150 'C'\n"},
    {'H', "PU;PA1000,1000;DV1;LO5;LBAB\x03PD;PA0,0;",
     "TEXT 1 943,1075 h150 'A'\nTEXT 1 943,775 h150 'B'\nLINE 1 1000,1000 0,0\n"},
    {'H', "PU;PA1000,1000;DV1;LO7;LBAB\x03",
     "TEXT 1 886,1300 h150 'A'\nTEXT 1 886,1000 h150 'B'\n"},
    // CP moves spaces along the path and lines against its line feed; CP
    // alone is the next line, a space to the left of the label's point.
    {'H', "DV1;CP2,1;PD;PA0,0;", "LINE 1 171,-600 0,0\n"},
    {'H',
     "DV1;LBA\x03"
     "CP;LBB\x03",
     "TEXT 1 0,0 h150 'A'\nTEXT 1 -171,0 h150 'B'\n"},
    // ES adds to the step along the path.
    {'H', "DV1;LO3;ES1;LBAB\x03PD;PA0,0;",
     "TEXT 1 0,-150 h150 'A'\nTEXT 1 0,-750 h150 'B'\nLINE 1 0,-1200 0,0\n"},
    // The path turns with the label direction: down from 90 degrees is right.
    {'H', "DI0,1;DV1;LO3;LBAB\x03", "TEXT 1 150,0 h150 @90 'A'\nTEXT 1 450,0 h150 @90 'B'\n"},
    // DF puts path 0 back; a path or line out of range is held to the
    // nearest (DV3,0 here: up, lines to the right).
    {'H', "DV1;DF;LBAB\x03", "TEXT 1 0,0 h150 'AB'\n"},
    {'H', "DV7,-2;LBA\r\nB\x03", "TEXT 1 0,0 h150 'A'\nTEXT 1 171,0 h150 'B'\n"},
    // Zoomed: the same places, the pen back at the point.
    {'H', "PU;PA500,500;DV1;LBAB\x03PD;PA0,0;",
     "TEXT 1 500,800 h150 'A'\nTEXT 1 500,500 h150 'B'\nLINE 1 500,500 0,0\n", true},
};

// RO turns the coordinate system on the paper, counter-clockwise about the
// HP7475's range (0..10720 x 0..8168): a quarter turn puts the origin at the
// lower right (paper x = 10720 - y, paper y = x), half a turn at the upper
// right, three quarters at the upper left. P1 and P2 stay on the paper's
// default corners (250,596 and 10250,7796), numbered in the turned system.
const Reading kRotatedPlots[] = {
    {'H', "RO90;PU;PA0,0;PD;PA1000,500;", "LINE 1 10720,0 10220,1000\n"},
    {'H', "RO180;PU;PA0,0;PD;PA1000,500;", "LINE 1 10720,8168 9720,7668\n"},
    {'H', "RO270;PU;PA0,0;PD;PA1000,500;", "LINE 1 0,8168 500,7168\n"},
    // Not a quarter turn: nothing changes; RO alone and IN turn it back.
    {'H', "RO45;PD;PA10,10;", "LINE 1 0,0 10,10\n"},
    {'H', "RO90;RO;PU;PA0,0;PD;PA10,10;", "LINE 1 0,0 10,10\n"},
    {'H', "RO90;IN;PU;PA0,0;PD;PA10,10;", "LINE 1 0,0 10,10\n"},
    // The pen stays where it stands on the paper (as hp2xx reads it too).
    {'H', "PU;PA1000,0;RO90;PD;PA0,0;", "LINE 1 1000,0 10720,0\n"},
    {'H', "RO90;PD;PA1000,500;", "LINE 1 0,0 10220,1000\n"},
    // Circles, arcs and labels turn with it.
    {'H', "RO90;PA1000,2000;CI500;", "CIRCLE 1 8720,1000 r500\n"},
    {'H', "RO90;PA1000,0;PD;AA0,0,90;", "ARC 1 10720,0 r1000 90..180\n"},
    {'H', "RO90;PU;PA100,0;PD;AT0,100,-100,0;", "ARC 1 10720,0 r100 90..270\n"},
    {'H', "RO90;PU;PA0,0;FT3,40,0;RA100,100;",
     "LINE 1 10720,0 10720,100\nLINE 1 10680,0 10680,100\nLINE 1 10640,0 10640,100\n"},
    {'H', "RO90;PA1000,2000;LBA\x03PD;PA1000,2000;",
     "TEXT 1 8720,1000 h150 @90 'A'\nLINE 1 8720,1171 8720,1000\n"},
    // User units map onto P1 and P2 as the turned system numbers them:
    // (596,470) and (7796,10470).
    {'H', "RO90;SC0,100,0,100;PU;PA0,0;PD;PA100,100;", "LINE 1 10250,596 250,7796\n"},
    {'H', "RO90;IP0,0,1000,1000;SC0,1,0,1;PU;PA0,0;PD;PA1,1;", "LINE 1 10720,0 9720,1000\n"},
    // The input window is in the turned system too; so are the figures.
    {'H', "RO90;IW0,0,500,500;PU;PA0,0;PD;PA1000,0;", "LINE 1 10720,0 10720,500\n"},
    {'H', "RO180;PU;PA1000,1000;EA2000,3000;",
     "LINE 1 9720,7168 8720,7168\nLINE 1 8720,7168 8720,5168\nLINE 1 8720,5168 9720,5168\n"
     "LINE 1 9720,5168 9720,7168\n"},
};

// The strict vocabulary reads them as the tables alone do.
struct StrictReading {
  std::string input;
  TranslationEnd end;
  std::string error;  // the message shown, "" for none
};
const StrictReading kStrictReadings[] = {
    {"BP;PD;PA10,10;", kTranslationFailed, "Unrecognized plot command: BP"},
    {"PD;PA1e2,5;", kTranslationFailed, "Unrecognized plot command: E2"},
    {"\x1b" "E\x1b%0BPD;PA10,10;", kTranslationCompleted, ""},
};

// The listing without the justification part (" jH,V X,Y") that only the
// ezdxf listing shows.
std::string withoutJustification(const std::string& listing) {
  std::string out;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t j = line.find(" j");
    if (line.rfind("TEXT", 0) == 0 && j != std::string::npos) {
      const std::size_t end = line.find(' ', line.find(' ', j + 1) + 1);
      line.erase(j, end - j);
    }
    out += line + "\n";
  }
  return out;
}

// Numbers with more than three decimals rounded to three, as the ezdxf
// listing prints them ("0.996846" is "0.997").
std::string withThreeDecimals(const std::string& listing) {
  static const std::regex longDecimal(R"(-?\d+\.\d{4,})");
  std::string out;
  auto from = listing.cbegin();
  for (std::sregex_iterator it(listing.begin(), listing.end(), longDecimal), end; it != end; ++it) {
    out.append(from, listing.cbegin() + it->position());
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", std::stod(it->str()));
    std::string t = text;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    out += t;
    from = listing.cbegin() + it->position() + it->length();
  }
  out.append(from, listing.cend());
  return out;
}

// Each input translated, the drawings read back by dxf_entities.py at once.
void expectReadings(const Reading* readings, std::size_t count) {
  std::vector<std::string> drawings;
  for (std::size_t i = 0; i < count; ++i) {
    const Reading& c = readings[i];
    settings.plotter.interfaceLetter[0] = c.dialect;
    settings.plotter.interfaceLetter[1] = '\0';
    Options o;
    o.zoom = c.zoom;
    o.binary = i % 2 == 1;
    o.setUp = [](TranslationRun&) {
      interpreter.clipXMin = 0;
      interpreter.clipYMin = 0;
      interpreter.clipXMax = 1000;
      interpreter.clipYMax = 1000;
    };
    const Outcome r = translate(c.input, o);
    EXPECT_EQ(r.end, kTranslationCompleted) << show(c.input);
    drawings.push_back(wrapInDrawing(r.out, i % 2 == 1));
    // Our own reading first: it prints the differences readably.
    EXPECT_EQ(withThreeDecimals(joined(dxfEntities(r.out, i % 2 == 1))),
              withoutJustification(c.entities))
        << c.dialect << ": " << show(c.input);
  }
  if (!ezdxfAvailable()) GTEST_SKIP() << "/usr/bin/python3 lacks ezdxf";
  test::TempDir dir("kestrova-reading");
  std::string command = "dxf_entities.py";
  for (std::size_t i = 0; i < drawings.size(); ++i) {
    const std::string path = dir.file(std::to_string(i) + ".dxf");
    test::writeWholeFile(path, drawings[i]);
    command += " " + test::shellQuote(path);
  }
  int status = -1;
  const std::string listing = test::runTestTool(command, &status);
  ASSERT_EQ(status, 0) << listing;
  std::istringstream lines(listing);
  std::string line, one;
  std::size_t i = 0;
  while (std::getline(lines, line)) {
    if (line != "--") {
      one += line + "\n";
      continue;
    }
    ASSERT_LT(i, count);
    EXPECT_EQ(one, readings[i].entities) << "ezdxf reads " << show(readings[i].input);
    one.clear();
    ++i;
  }
  EXPECT_EQ(i, count);
}

class PlotterReadingTest : public TranslateTest {
 protected:
  void TearDown() override {
    setStrictVocabulary(false);
    TranslateTest::TearDown();
  }
};

TEST_F(PlotterReadingTest, HpglDmplAndSpglAsThePlotterDrawsThem) {
  expectReadings(kPlotterReadings, std::size(kPlotterReadings));
}

TEST_F(PlotterReadingTest, TodaysHpgl2WrappersNumbersAndFigures) {
  expectReadings(kTodaysPlots, std::size(kTodaysPlots));
}

TEST_F(PlotterReadingTest, Hpgl2ScalingAndStateAsThePlotterSetsThem) {
  expectReadings(kScalingAndState, std::size(kScalingAndState));
  setStrictVocabulary(true);
  expectReadings(kStrictScalingAndState, std::size(kStrictScalingAndState));
}

TEST_F(PlotterReadingTest, ScalingChangesLeaveThePenOnThePaper) {
  std::vector<Reading> readings;
  for (const test::PenOnPaperCase& c : test::kPenOnPaperCases)
    readings.push_back({'H', c.plot, c.drawn});
  expectReadings(readings.data(), readings.size());
}

TEST_F(PlotterReadingTest, Hpgl2PolygonsAndFillsAsThePlotterDrawsThem) {
  expectReadings(kPolygonsAndFills, std::size(kPolygonsAndFills));
}

TEST_F(PlotterReadingTest, ArcsStartAtThePen) {
  expectReadings(kArcs, std::size(kArcs));
}

TEST_F(PlotterReadingTest, TextPathsStackTheCharacters) {
  expectReadings(kTextPaths, std::size(kTextPaths));
}

TEST_F(PlotterReadingTest, RotationTurnsTheDrawingOnThePaper) {
  expectReadings(kRotatedPlots, std::size(kRotatedPlots));
}

// Strokes as sorted pairs of points, moved so that their lowest x and y are 0.
using Stroke = std::pair<std::pair<long, long>, std::pair<long, long>>;
std::vector<Stroke> atTheOrigin(std::vector<Stroke> strokes) {
  long x0 = 0, y0 = 0;
  bool first = true;
  for (const Stroke& s : strokes) {
    for (const auto& p : {s.first, s.second}) {
      x0 = first ? p.first : std::min(x0, p.first);
      y0 = first ? p.second : std::min(y0, p.second);
      first = false;
    }
  }
  for (Stroke& s : strokes) {
    s.first = {s.first.first - x0, s.first.second - y0};
    s.second = {s.second.first - x0, s.second.second - y0};
    if (s.second < s.first) std::swap(s.first, s.second);
  }
  std::sort(strokes.begin(), strokes.end());
  return strokes;
}

// Our strokes of `plot` in plotter units.
std::vector<Stroke> ourStrokes(const Outcome& r) {
  std::vector<Stroke> ours;
  const std::regex line(R"(LINE 1 (-?\d+),(-?\d+) (-?\d+),(-?\d+))");
  for (const std::string& e : dxfEntities(r.out)) {
    std::smatch m;
    if (std::regex_match(e, m, line))
      ours.push_back({{std::stol(m[1]), std::stol(m[2])}, {std::stol(m[3]), std::stol(m[4])}});
  }
  return ours;
}

// hp2xx's strokes of `plot` in plotter units (-m hpgl -t), rounded to the unit;
// `written` gets what it wrote.
std::vector<Stroke> hp2xxStrokes(const test::TempDir& dir, const std::string& plot,
                                 std::string& written) {
  const std::string in = dir.file("in.hpgl"), out = dir.file("out.hpgl");
  test::writeWholeFile(in, plot);
  int status = -1;
  test::runShell("hp2xx -q -m hpgl -t -f " + test::shellQuote(out) + " " + test::shellQuote(in),
                 &status);
  EXPECT_EQ(status, 0) << plot;
  std::vector<Stroke> theirs;
  written = test::readWholeFile(out);
  const std::regex move(R"(P([UD])(-?[\d.]+),(-?[\d.]+))");
  std::pair<long, long> at{0, 0};
  for (auto it = std::sregex_iterator(written.begin(), written.end(), move);
       it != std::sregex_iterator(); ++it) {
    const std::pair<long, long> to{std::lround(std::stod((*it)[2])),
                                   std::lround(std::stod((*it)[3]))};
    if ((*it)[1] == "D" && to != at) theirs.push_back({at, to});
    at = to;
  }
  return theirs;
}

bool hp2xxInstalled() {
  int status = -1;
  test::runShell("command -v hp2xx >/dev/null 2>&1", &status);
  return status == 0;
}

// hp2xx's reading of RO as a second opinion: each quarter turn of a small
// fixture gives the strokes hp2xx gives, up to where the drawing stands (hp2xx
// moves its drawing to the origin).
TEST_F(PlotterReadingTest, RotationTurnsTheWayHp2xxTurnsIt) {
  if (!hp2xxInstalled()) GTEST_SKIP() << "hp2xx is not installed";
  test::TempDir dir("kestrova-rotation");
  for (int turn : {0, 90, 180, 270}) {
    const std::string plot = "IN;RO" + std::to_string(turn) +
                             ";SP1;PU0,0;PD1000,0,1000,500;PU;PA3000,3000;PD3000,3200,2800,3400;PU;";
    const std::vector<Stroke> ours = ourStrokes(translate(plot));
    std::string written;
    const std::vector<Stroke> theirs = hp2xxStrokes(dir, plot, written);
    EXPECT_EQ(ours.size(), 4u) << turn;
    EXPECT_EQ(atTheOrigin(ours), atTheOrigin(theirs)) << "RO" << turn << "\nhp2xx: " << written;
  }
}

// hp2xx's reading of a relative move after SC, with or without numbers: the
// pen goes on from where it stood on the paper, to the unit (hp2xx given our
// P1 and P2; a first stroke from 0,0 holds both drawings in place). hp2xx
// takes the pen to its old user numbers after IP, which a plotter does not
// do: IP, IN and DF are the hand-derived table's alone.
TEST_F(PlotterReadingTest, ScalingChangesKeepThePenWhereHp2xxKeepsIt) {
  if (!hp2xxInstalled()) GTEST_SKIP() << "hp2xx is not installed";
  test::TempDir dir("kestrova-scaling");
  // (PD with its pair: hp2xx marks a bare PD with a dot of its own.)
  for (const char* change : {"PU0,0;SC0,100,0,106;PR;PD7.90,7;",
                             "SC0,100,0,100;PU50,50;SC;PR;PD100,100;",
                             "SC0,100,0,100;PU50,50;SC0,10,0,10;PR;PD1,1;",
                             "SC0,100,0,100,1;PU0,0;SC;PR;PD10,10;"}) {
    const std::string plot = std::string("IN;IP250,596,10250,7796;SP1;PU0,0;PD0,50;") + change;
    const std::vector<Stroke> ours = ourStrokes(translate(plot));
    std::string written;
    EXPECT_EQ(ours, hp2xxStrokes(dir, plot, written)) << change << "\nhp2xx: " << written;
    EXPECT_EQ(ours.size(), 2u) << change;
  }
}

TEST_F(PlotterReadingTest, StrictVocabularyReadsAsTheTablesAlone) {
  setStrictVocabulary(true);
  for (const StrictReading& c : kStrictReadings) {
    const Outcome r = translate(c.input);
    EXPECT_EQ(r.end, c.end) << show(c.input);
    // The message goes on with where the command stands ("... at byte N").
    const std::string error = lastErrorText().substr(0, lastErrorText().find(" at byte "));
    EXPECT_EQ(c.error.empty() ? std::string() : error, c.error) << show(c.input);
  }
  // Figures beyond the tables are generic again: logged, not drawn.
  Options o;
  o.log = true;
  const Outcome r = translate("PU;PA0,0;EA100,50;", o);
  EXPECT_EQ(joined(dxfEntities(r.out)), "");
  EXPECT_EQ(show(r.log), show("\nEA: EA100,50"));
}

// A non-finite DXF Scale Factor (a damaged program file) is not written as
// "inf": the built-in factor stands in for it.
TEST_F(PlotterReadingTest, NonFiniteScaleFactorIsNotWritten) {
  EXPECT_FALSE(acceptableDxfScale(1.0f / 0.0f));
  EXPECT_FALSE(acceptableDxfScale(0.0f / 0.0f));
  EXPECT_TRUE(acceptableDxfScale(0.001f));
  settings.dxfScale = 1.0f / 0.0f;
  const Outcome r = translate("PD;PA1000,2000;");
  EXPECT_EQ(joined(dxfEntities(r.out)), "LINE 1 0,0 1,2\n");
}

}  // namespace
}  // namespace kestrova
