// What the viewer draws over or under a plot to help the user find it: the
// outline of the plotter's page, the one-line note that the drawing goes
// beyond it, and the pen-up travel between the strokes. All of it in a dim
// colour on the graphics screen, with the drawing state left as it was.
#pragma once

#include <string>
#include <vector>

#include "display/drawing_survey.h"
#include "display/view_arithmetic.h"

namespace kestrova {

// The plotter's page (its plotting range) in the pixels of the initial view
// before the pan, for a screen of `screen`'s extent.
ViewBox pageBox(const ScreenExtent& screen);

// True when the view shows nothing beyond the page: the page covers the
// whole screen.
bool pageCoversScreen(const View& view, const ScreenExtent& screen);

// True when `extent` lies within the page (to half a pixel of the initial view).
bool withinPage(const SurveyBox& extent, const ScreenExtent& screen);

// The Graphics Background colour as the screen shows it (0 when the mode
// has no such colour).
int screenBackground();

// The colour the guides are drawn in: dark grey, or light grey on a dark grey
// background.
int guideColour();

// The page's outline at the interpreter state's view: a one-pixel frame.
void drawPageOutline();

// "the drawing extends beyond the MODEL PAPER page - F shows all of it" on
// one line at the bottom of the screen, on a bar of the background colour.
std::string beyondPageNote();
void drawBeyondPageNote();

// Pen-up moves (initial-view pixels) at the interpreter state's view: thin
// dotted lines in the guide colour.
void drawTravel(const std::vector<TravelMove>& moves);

}  // namespace kestrova
