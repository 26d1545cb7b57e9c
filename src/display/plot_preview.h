// The plot preview: the initial view of a plot drawn off screen and written
// as a PNG image, for thumbnails, previews and the tests.
#pragma once

#include <string>

namespace kestrova {

// Draws the selected plot (with the Plot File Extension) in its initial view
// into an off-screen framebuffer of `width` x `height` pixels (0, 0: the size
// of the Screen Type's graphics mode) and writes it to `pngPath` through a
// temporary file. 1 when the image was written, 0 after a reported error.
// An image of a size given keeps the drawing's proportions: the page is drawn
// as large as fits, centred on the background. `fit`: the whole drawing
// instead of the page, fitted as the viewer's F fits it (with the page's
// outline where the image shows more than the page).
int writePlotPreview(const std::string& pngPath, int width = 0, int height = 0, bool fit = false);

// Reads "WxH" (each 1..8192); false, with nothing changed, for anything else.
bool readPreviewSize(const std::string& text, int& width, int& height);

}  // namespace kestrova
