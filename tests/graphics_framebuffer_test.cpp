#include "platform/graphics/framebuffer.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>

#include <climits>
#include <random>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels that are not 0.
Pixels inked(const Framebuffer& fb) {
  Pixels out;
  for (int y = 0; y < fb.height(); ++y)
    for (int x = 0; x < fb.width(); ++x)
      if (fb.getPixel(x, y) != 0) out.insert({x, y});
  return out;
}

std::vector<uint8_t> snapshot(const Framebuffer& fb) {
  return {fb.pixels(), fb.pixels() + static_cast<size_t>(fb.width()) * fb.height()};
}

// A picture to draw over, so XOR and copy differ from plain setting.
void scribble(Framebuffer& fb) {
  for (int y = 0; y < fb.height(); y += 3)
    for (int x = (y * 7) % 5; x < fb.width(); x += 5) fb.putPixel(x, y, (x + y) % 16);
}

TEST(GraphicsFramebufferTest, ModesHaveTheirSizesAndColours) {
  struct Case { GraphicsMode mode; int screenType, maxX, maxY, maxColor; };
  for (const Case& c : {Case{GraphicsMode::kVga, 0, 639, 479, 15},
                        Case{GraphicsMode::k8514Low, 1, 639, 479, 255},
                        Case{GraphicsMode::k8514High, 2, 1023, 767, 255}}) {
    EXPECT_EQ(modeForScreenType(c.screenType), c.mode);
    Framebuffer fb(c.mode);
    EXPECT_TRUE(fb.isOpen());
    EXPECT_EQ(fb.maxX(), c.maxX);
    EXPECT_EQ(fb.maxY(), c.maxY);
    EXPECT_EQ(fb.maxColor(), c.maxColor);
    EXPECT_EQ(fb.color(), c.maxColor);  // drawing starts in the highest colour
    int xasp = 0, yasp = 0;
    fb.aspectRatio(xasp, yasp);
    EXPECT_EQ(xasp, yasp);
  }
  EXPECT_EQ(modeForScreenType(7), GraphicsMode::kVga);
  EXPECT_EQ(standardPalette()[9], (Rgb{85, 85, 255}));  // light blue
  EXPECT_EQ(standardPalette()[15], (Rgb{255, 255, 255}));
  Framebuffer closed(GraphicsMode::kVga);
  closed.close();
  closed.line(0, 0, 10, 10);
  EXPECT_FALSE(closed.isOpen());
  EXPECT_EQ(closed.getPixel(5, 5), 0);
}

TEST(GraphicsFramebufferTest, LinesSetExactlyTheirPixels) {
  struct Case { int x1, y1, x2, y2; Pixels want; };
  const Case cases[] = {
      {3, 3, 3, 3, {{3, 3}}},
      {0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {2, 5, 2, 2, {{2, 2}, {2, 3}, {2, 4}, {2, 5}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // half steps round up
      // Halves round away from the start, so a line drawn the other way may
      // differ; an erase draws it the same way.
      {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 1, 5, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}}},
      // Clipped at the edges: only what lies on the screen.
      {-2, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {637, 479, 642, 479, {{637, 479}, {638, 479}, {639, 479}}},
  };
  for (const Case& c : cases) {
    Framebuffer fb(GraphicsMode::kVga);
    fb.line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(inked(fb), c.want) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST(GraphicsFramebufferTest, ClippedLinesKeepThePixelsOfTheWholeLine) {
  // Coordinates far outside (past 16 bits and near the 32-bit limits) draw
  // the same pixels on the screen as the line would; none land elsewhere.
  // Long steep lines on either side of where the rasteriser stops stepping
  // pixel by pixel in fixed point and takes the slower exact walk.
  struct Case { int x1, y1, x2, y2; };
  const Case cases[] = {{-1000, -700, 1500, 900},  {-70000, 240, 70000, 250},
                        {320, -90000, 330, 90000}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                        {INT_MAX, 0, INT_MIN, 479}, {-5, 300, 5000, -2000},
                        {-190000, -142500, 190000, 142500}, {-200000, -150000, 200000, 150000},
                        {-160000, -210000, 160000, 210000}, {-1000000, -700000, 1100000, 800000}};
  for (const Case& c : cases) {
    Framebuffer clipped(GraphicsMode::kVga);
    clipped.setLineStyle(LineStyle::kUser, 0xF0F0);
    clipped.line(c.x1, c.y1, c.x2, c.y2);
    // The reference: the line walked pixel by pixel from end to end, where
    // that is short enough to walk.
    const int64_t dx = int64_t{c.x2} - c.x1, dy = int64_t{c.y2} - c.y1;
    const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const int64_t n = std::max(adx, ady);
    if (n > 3000000) {
      EXPECT_FALSE(inked(clipped).empty()) << c.x1 << "," << c.y1;
      continue;
    }
    Pixels want;
    for (int64_t i = 0; i <= n; ++i) {
      if (!((0xF0F0 >> (15 - (i & 15))) & 1)) continue;
      const int64_t minor = n == 0 ? 0 : (2 * i * std::min(adx, ady) + n) / (2 * n);
      const int64_t ox = adx >= ady ? i : minor, oy = adx >= ady ? minor : i;
      const int64_t x = c.x1 + (dx < 0 ? -ox : ox), y = c.y1 + (dy < 0 ? -oy : oy);
      if (x >= 0 && x <= 639 && y >= 0 && y <= 479) want.insert({static_cast<int>(x), static_cast<int>(y)});
    }
    EXPECT_EQ(inked(clipped), want) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST(GraphicsFramebufferTest, LinesOfEverySlopeAndReachSetTheirExactPixels) {
  // Random lines, on the screen and running off it, in patterns and in XOR,
  // against the pixels the closed form gives, drawn one after the other; on
  // the caller's thread and on the drawing threads alike.
  std::mt19937 random(20261220);
  struct Line { int x1, y1, x2, y2; uint16_t pattern; bool xorMode; uint8_t colour; };
  std::vector<Line> lines;
  auto coordinate = [&](int size) {
    const int kind = static_cast<int>(random() % 8);
    if (kind == 0) return static_cast<int>(random() % 40000) - 20000;
    return static_cast<int>(random() % static_cast<unsigned>(size + 40)) - 20;
  };
  const uint16_t patterns[] = {0xFFFF, 0xCCCC, 0xFF00, 0xFFFA, 0x8001};
  for (int i = 0; i < 3000; ++i)
    lines.push_back({coordinate(640), coordinate(480), coordinate(640), coordinate(480),
                     patterns[random() % 5], random() % 4 == 0,
                     static_cast<uint8_t>(1 + random() % 15)});
  std::vector<uint8_t> want(640 * 480, 0);
  for (const Line& l : lines) {
    const int64_t dx = int64_t{l.x2} - l.x1, dy = int64_t{l.y2} - l.y1;
    const int64_t adx = std::llabs(dx), ady = std::llabs(dy), n = std::max(adx, ady);
    for (int64_t i = 0; i <= n; ++i) {
      if (!((l.pattern >> (15 - (i & 15))) & 1)) continue;
      const int64_t minor = n == 0 ? 0 : (2 * i * std::min(adx, ady) + n) / (2 * n);
      const int64_t ox = adx >= ady ? i : minor, oy = adx >= ady ? minor : i;
      const int64_t x = l.x1 + (dx < 0 ? -ox : ox), y = l.y1 + (dy < 0 ? -oy : oy);
      if (x < 0 || x > 639 || y < 0 || y > 479) continue;
      uint8_t& p = want[static_cast<size_t>(y * 640 + x)];
      p = l.xorMode ? static_cast<uint8_t>(p ^ l.colour) : l.colour;
    }
  }
  for (int threads : {1, 4}) {
    Framebuffer fb(GraphicsMode::kVga);
    fb.setLineThreads(threads);
    for (const Line& l : lines) {
      fb.setLineStyle(LineStyle::kUser, l.pattern);
      fb.setWriteMode(l.xorMode ? WriteMode::kXor : WriteMode::kCopy);
      fb.setColor(l.colour);
      fb.line(l.x1, l.y1, l.x2, l.y2);
    }
    EXPECT_EQ(snapshot(fb), want) << threads << " threads";
  }
}

TEST(GraphicsFramebufferTest, DrawingThreadsMakeThePictureOfOneThread) {
  // Everything the threads draw (lines, circles, arcs, bars, pixels), mixed
  // with what waits for them (text, images, reads), in copy and XOR, on
  // pictures whose bands split unevenly.
  for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{301, 257}}) {
    std::vector<uint8_t> pictures[2];
    for (int t = 0; t < 2; ++t) {
      Framebuffer fb;
      fb.open(GraphicsMode::k8514High, width, height);
      fb.setLineThreads(t == 0 ? 1 : 4);
      std::mt19937 random(7);
      auto at = [&](int size) { return static_cast<int>(random() % static_cast<unsigned>(size + 200)) - 100; };
      int reads = 0;
      for (int i = 0; i < 4000; ++i) {
        fb.setColor(static_cast<int>(random() % 256));
        fb.setWriteMode(random() % 3 == 0 ? WriteMode::kXor : WriteMode::kCopy);
        switch (random() % 8) {
          case 0: fb.circle(at(width), at(height), static_cast<int>(random() % 300)); break;
          case 1: fb.arc(at(width), at(height), static_cast<int>(random() % 720) - 360,
                         static_cast<int>(random() % 720) - 360, static_cast<int>(random() % 200)); break;
          case 2: fb.setFillColor(static_cast<int>(random() % 256));
                  fb.bar(at(width), at(height), at(width), at(height)); break;
          case 3: fb.putPixel(at(width), at(height), static_cast<int>(random() % 256)); break;
          case 4:
            if (random() % 50 == 0) fb.outTextXY(at(width), at(height), "band");
            else reads += fb.getPixel(at(width), at(height));
            break;
          default: fb.line(at(width), at(height), at(width), at(height)); break;
        }
      }
      Image image;
      ASSERT_TRUE(fb.getImage(10, 10, 200, 120, image));
      fb.putImage(40, 100, image, WriteMode::kXor);
      fb.line(0, 0, width - 1, height - 1);
      pictures[t] = snapshot(fb);
      pictures[t].push_back(static_cast<uint8_t>(reads));
    }
    EXPECT_EQ(pictures[0], pictures[1]) << width << "x" << height;
  }
}

TEST(GraphicsFramebufferTest, ABandDrawnBySeveralThreadsKeepsItsOrder) {
  // All the work in the top rows: that band falls behind, and the threads
  // with nothing of their own take its chunks over in turn; XOR shows any
  // operation drawn twice, left out or drawn out of order.
  std::vector<uint8_t> pictures[2];
  for (int t = 0; t < 2; ++t) {
    Framebuffer fb(GraphicsMode::k8514Low);
    fb.setLineThreads(t == 0 ? 1 : 4);
    for (int i = 0; i < 30000; ++i) {
      fb.setColor(1 + i % 255);
      fb.setWriteMode(i % 3 == 0 ? WriteMode::kCopy : WriteMode::kXor);
      const int y = i % 20;
      fb.line(i % 7, y, 639 - i % 11, (y + i % 5) % 20);
    }
    pictures[t] = snapshot(fb);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

// Each thread of this process by its id, with the lines of its file `name`
// under /proc/self/task/ID/.
std::map<std::string, std::vector<std::string>> threadFiles(const char* name) {
  std::map<std::string, std::vector<std::string>> files;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return files;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/" + name);
    std::vector<std::string>& lines = files[e->d_name];
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  closedir(dir);
  return files;
}

TEST(GraphicsFramebufferTest, DrawingThreadsTakeNoSignals) {
  // Ctrl-C and the window size must reach the program's own thread, which
  // blocks them where it must: the drawing threads block everything.
  auto threads = [] {
    std::map<std::string, uint64_t> blocked;  // thread id -> its blocked signals
    for (const auto& [id, lines] : threadFiles("status"))
      for (const std::string& line : lines)
        if (line.rfind("SigBlk:", 0) == 0) blocked[id] = std::stoull(line.substr(7), nullptr, 16);
    return blocked;
  };
  const auto before = threads();
  Framebuffer fb(GraphicsMode::kVga);
  fb.setLineThreads(3);
  for (int i = 0; i < 5000; ++i) fb.line(i % 640, 0, 639 - i % 640, 479);
  EXPECT_NE(fb.getPixel(320, 240), 0);
  int started = 0;
  for (const auto& [id, mask] : threads()) {
    if (before.count(id) != 0) continue;
    ++started;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH})
      EXPECT_TRUE((mask >> (signal - 1)) & 1) << "thread " << id << " takes signal " << signal;
  }
  EXPECT_EQ(started, 3);
}

TEST(GraphicsFramebufferTest, DrawingThreadsSleepOnceTheDrawingIsDone) {
  // While a drawing goes on the threads may look for work for a moment;
  // after it every one of them must sleep, not keep a core busy.
  auto tasks = [] {
    std::map<std::string, char> states;  // thread id -> its state (R running, S sleeping)
    for (const auto& [id, lines] : threadFiles("stat")) {
      const std::string line = lines.empty() ? "" : lines[0];
      const size_t close = line.rfind(')');
      if (close != std::string::npos && close + 2 < line.size()) states[id] = line[close + 2];
    }
    return states;
  };
  const auto before = tasks();
  Framebuffer fb(GraphicsMode::kVga);
  fb.setLineThreads(3);
  for (int i = 0; i < 20000; ++i) fb.line(i % 640, 0, 639 - i % 640, 479);
  EXPECT_NE(fb.getPixel(320, 240), 0);
  bool asleep = false;
  for (int look = 0; look < 1000 && !asleep; ++look) {
    int started = 0, sleeping = 0;
    for (const auto& [id, state] : tasks()) {
      if (before.count(id) != 0) continue;
      ++started;
      if (state == 'S') ++sleeping;
    }
    ASSERT_EQ(started, 3);
    asleep = sleeping == started;
    if (!asleep) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(asleep) << "a drawing thread still runs ten seconds after the drawing";
}

TEST(GraphicsFramebufferTest, LineStylesFollowTheirPatterns) {
  struct Case { LineStyle style; uint16_t pattern; std::string want; };
  const Case cases[] = {
      {LineStyle::kSolid, 0, "####################"},
      {LineStyle::kDotted, 0, "##..##..##..##..##.."},
      {LineStyle::kUser, 0xFF00, "########........####"},
      {LineStyle::kUser, 0xFFFA, "#############.#.####"},
      {LineStyle::kUser, 0x8001, "#..............##..."},
  };
  for (const Case& c : cases) {
    Framebuffer fb(GraphicsMode::kVga);
    fb.setLineStyle(c.style, c.pattern);
    fb.line(10, 10, 29, 10);
    std::string got;
    for (int x = 10; x < 30; ++x) got += fb.getPixel(x, 10) ? '#' : '.';
    EXPECT_EQ(got, c.want) << static_cast<int>(c.style) << " " << c.pattern;
    // Each line starts the pattern afresh, whatever the one before it did.
    fb.line(10, 20, 29, 20);
    std::string again;
    for (int x = 10; x < 30; ++x) again += fb.getPixel(x, 20) ? '#' : '.';
    EXPECT_EQ(again, c.want);
  }
}

TEST(GraphicsFramebufferTest, XorTwiceLeavesThePictureUnchanged) {
  // The rubber band's erase: every primitive drawn twice in XOR restores what
  // was there, so none may set a pixel twice.
  Framebuffer fb(GraphicsMode::k8514Low);
  scribble(fb);
  const std::vector<uint8_t> before = snapshot(fb);
  fb.setWriteMode(WriteMode::kXor);
  fb.setColor(255);
  auto drawAll = [&] {
    fb.line(100, 100, 420, 340);
    fb.rectangle(100, 100, 420, 340);
    fb.line(-50, 30, 700, 31);
    fb.moveTo(5, 5);
    fb.lineTo(60, 200);
    fb.lineTo(300, 7);
    for (int r : {0, 1, 2, 3, 7, 50, 333, 1000}) fb.circle(320, 240, r);
    fb.circle(2, 3, 40);
    fb.arc(320, 240, 30, 250, 90);
    fb.arc(320, 240, -45, 45, 91);
    fb.setTextStyle(TextDirection::kVertical, 3);
    fb.outTextXY(200, 300, "XOR me");
    fb.setTextStyle(TextDirection::kHorizontal, 1);
    fb.outTextXY(630, 470, "edge");
  };
  drawAll();
  EXPECT_NE(snapshot(fb), before);
  drawAll();
  EXPECT_EQ(snapshot(fb), before);
}

TEST(GraphicsFramebufferTest, CopyModeAndCurrentPosition) {
  Framebuffer fb(GraphicsMode::kVga);
  fb.setColor(4);
  fb.moveTo(10, 10);
  fb.lineTo(20, 10);
  EXPECT_EQ(fb.getX(), 20);
  EXPECT_EQ(fb.getY(), 10);
  fb.lineRel(0, 5);
  EXPECT_EQ(fb.getY(), 15);
  EXPECT_EQ(fb.getPixel(20, 13), 4);
  fb.line(0, 0, 5, 0);  // line leaves the position alone
  EXPECT_EQ(fb.getX(), 20);
  fb.setColor(20);  // beyond the 16 colours: taken modulo
  EXPECT_EQ(fb.color(), 4);
  fb.putPixel(-1, 0, 3);
  fb.putPixel(640, 0, 3);
  fb.putPixel(0, 480, 3);
  EXPECT_EQ(fb.getPixel(-1, 0), 0);
  fb.setBkColor(1);
  fb.clearDevice();
  EXPECT_EQ(fb.getPixel(20, 13), 1);
  EXPECT_EQ(fb.getX(), 0);
}

TEST(GraphicsFramebufferTest, CirclesAreRoundAndWholeOrInArcs) {
  Framebuffer fb(GraphicsMode::kVga);
  fb.circle(100, 100, 10);
  const Pixels circle = inked(fb);
  // Every pixel within half a pixel of the radius, and the four extremes set.
  for (auto [x, y] : circle) {
    const double d = std::hypot(x - 100, y - 100);
    EXPECT_NEAR(d, 10.0, 0.75) << x << "," << y;
  }
  for (auto p : Pixels{{110, 100}, {90, 100}, {100, 90}, {100, 110}}) EXPECT_TRUE(circle.count(p));
  EXPECT_EQ(circle.size(), 56u);

  // Arcs: degrees counter-clockwise from the right, y upward on the screen.
  struct Case { int start, end; std::vector<std::pair<int, int>> in, out; };
  const Case cases[] = {
      {0, 90, {{110, 100}, {100, 90}}, {{90, 100}, {100, 110}}},
      {90, 180, {{100, 90}, {90, 100}}, {{110, 100}, {100, 110}}},
      {180, 360, {{90, 100}, {100, 110}, {110, 100}}, {{100, 90}}},
      {-90, 0, {{100, 110}, {110, 100}}, {{100, 90}, {90, 100}}},
      {270, 90, {{100, 110}, {110, 100}, {100, 90}}, {{90, 100}}},  // goes on round
      {0, 360, {{110, 100}, {100, 90}, {90, 100}, {100, 110}}, {}},
  };
  for (const Case& c : cases) {
    Framebuffer a(GraphicsMode::kVga);
    a.arc(100, 100, c.start, c.end, 10);
    const Pixels got = inked(a);
    for (auto p : c.in) EXPECT_TRUE(got.count(p)) << c.start << ".." << c.end << " " << p.first << "," << p.second;
    for (auto p : c.out) EXPECT_FALSE(got.count(p)) << c.start << ".." << c.end << " " << p.first << "," << p.second;
    for (auto p : got) EXPECT_TRUE(circle.count(p));
  }
  Framebuffer a(GraphicsMode::kVga);
  a.arc(100, 100, 0, 90, 10);
  EXPECT_EQ(a.arcCoords().startX, 110);
  EXPECT_EQ(a.arcCoords().startY, 100);
  EXPECT_EQ(a.arcCoords().endX, 100);
  EXPECT_EQ(a.arcCoords().endY, 90);
}

TEST(GraphicsFramebufferTest, HugeCirclesDrawOnlyWhatTheScreenShows) {
  Framebuffer fb(GraphicsMode::kVga);
  fb.circle(320, 240, INT_MAX);    // the screen inside it: nothing
  fb.circle(-40000, 240, 30000);   // wholly left of the screen
  EXPECT_TRUE(inked(fb).empty());
  fb.circle(-29680, 240, 30000);   // its right edge crosses x = 320
  const Pixels got = inked(fb);
  ASSERT_FALSE(got.empty());
  EXPECT_TRUE(got.count({320, 240}));
  for (auto [x, y] : got) EXPECT_LE(std::abs(x - 320), 3) << x << "," << y;
}

TEST(GraphicsFramebufferTest, BarsFillInTheFillColourWhateverTheWriteMode) {
  Framebuffer fb(GraphicsMode::kVga);
  fb.setFillColor(9);
  fb.setWriteMode(WriteMode::kXor);
  fb.bar(5, 8, 2, 3);  // corners in any order
  fb.bar(630, 470, 5000, 9000);
  Pixels want;
  for (int y = 3; y <= 8; ++y)
    for (int x = 2; x <= 5; ++x) want.insert({x, y});
  for (int y = 470; y <= 479; ++y)
    for (int x = 630; x <= 639; ++x) want.insert({x, y});
  EXPECT_EQ(inked(fb), want);
  EXPECT_EQ(fb.getPixel(4, 4), 9);
  fb.bar(-10, -10, -1, -1);
  EXPECT_EQ(inked(fb), want);
}

TEST(GraphicsFramebufferTest, ImagesSaveAndRestore) {
  Framebuffer fb(GraphicsMode::k8514Low);
  scribble(fb);
  const std::vector<uint8_t> before = snapshot(fb);
  EXPECT_EQ(fb.imageSize(10, 20, 360, 220), 4 + 351 * 201);
  EXPECT_EQ(fb.imageSize(0, 0, 100000, 100000), -1);
  Image saved;
  ASSERT_TRUE(fb.getImage(360, 220, 10, 20, saved));
  EXPECT_EQ(saved.width, 351);
  EXPECT_EQ(saved.height, 201);
  fb.setFillColor(0);
  fb.bar(10, 20, 360, 220);
  fb.setColor(14);
  fb.outTextXY(30, 30, "Help");
  fb.putImage(10, 20, saved);
  EXPECT_EQ(snapshot(fb), before);
  // XOR onto itself clears the area; putting it partly off the screen is safe.
  fb.putImage(10, 20, saved, WriteMode::kXor);
  EXPECT_EQ(fb.getPixel(15, 21), 0);
  fb.putImage(500, 400, saved);
  fb.putImage(-300, -150, saved);
  Image edge;
  ASSERT_TRUE(fb.getImage(630, 470, 650, 490, edge));  // outside saves as 0
  EXPECT_EQ(edge.pixels.back(), 0);
}

// The text as '#' and '.' over its box.
std::vector<std::string> picture(const Framebuffer& fb, int left, int top, int w, int h) {
  std::vector<std::string> rows;
  for (int y = top; y < top + h; ++y) {
    std::string r;
    for (int x = left; x < left + w; ++x) r += fb.getPixel(x, y) ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

TEST(GraphicsFramebufferTest, TextInBothDirectionsAndMagnified) {
  Framebuffer fb(GraphicsMode::kVga);
  fb.setTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
  fb.outTextXY(10, 10, "L");
  const std::vector<std::string> letterL = {"##......", "##......", "##......", "##......",
                                            "##......", "##......", "#######.", "........"};
  EXPECT_EQ(picture(fb, 10, 10, 8, 8), letterL);

  // Turned a quarter counter-clockwise: reads upward, the letter's top to the left.
  Framebuffer v(GraphicsMode::kVga);
  v.setTextStyle(TextDirection::kVertical, 1);
  v.setTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
  v.outTextXY(10, 10, "L");
  const std::vector<std::string> turned = {"........", "......#.", "......#.", "......#.",
                                           "......#.", "......#.", "#######.", "#######."};
  EXPECT_EQ(picture(v, 10, 10, 8, 8), turned);

  // Magnified: each font pixel a size x size square.
  Framebuffer m(GraphicsMode::kVga);
  m.setTextStyle(TextDirection::kHorizontal, 3);
  m.setTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
  m.outTextXY(0, 0, "L");
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      EXPECT_EQ(m.getPixel(x, y) != 0, letterL[y / 3][x / 3] == '#') << x << "," << y;
  EXPECT_EQ(m.textWidth("abc"), 72);
  EXPECT_EQ(m.textHeight("abc"), 24);
}

TEST(GraphicsFramebufferTest, TextIsJustifiedAroundItsPoint) {
  // Where the box of "AB" (16 x 8 at size 1; 8 x 16 vertical) lands.
  struct Case { TextDirection dir; HorizontalJustify h; VerticalJustify v; int left, top, w, h2; };
  const Case cases[] = {
      {TextDirection::kHorizontal, HorizontalJustify::kLeft, VerticalJustify::kTop, 100, 100, 16, 8},
      {TextDirection::kHorizontal, HorizontalJustify::kLeft, VerticalJustify::kBottom, 100, 93, 16, 8},
      {TextDirection::kHorizontal, HorizontalJustify::kCentre, VerticalJustify::kCentre, 92, 96, 16, 8},
      {TextDirection::kHorizontal, HorizontalJustify::kRight, VerticalJustify::kTop, 85, 100, 16, 8},
      {TextDirection::kVertical, HorizontalJustify::kLeft, VerticalJustify::kBottom, 100, 85, 8, 16},
      {TextDirection::kVertical, HorizontalJustify::kRight, VerticalJustify::kTop, 93, 100, 8, 16},
  };
  for (const Case& c : cases) {
    Framebuffer fb(GraphicsMode::kVga);
    fb.setTextStyle(c.dir, 1);
    fb.setTextJustify(c.h, c.v);
    fb.outTextXY(100, 100, "AB");
    int minX = 9999, minY = 9999, maxX = -1, maxY = -1;
    for (auto [x, y] : inked(fb)) {
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    }
    const std::string what = std::to_string(static_cast<int>(c.dir)) + "/" +
                             std::to_string(static_cast<int>(c.h)) + "/" +
                             std::to_string(static_cast<int>(c.v));
    // The ink lies inside the box and touches its first row or column.
    EXPECT_GE(minX, c.left) << what;
    EXPECT_GE(minY, c.top) << what;
    EXPECT_LT(maxX, c.left + c.w) << what;
    EXPECT_LT(maxY, c.top + c.h2) << what;
    if (c.dir == TextDirection::kHorizontal) EXPECT_EQ(minX, c.left) << what;
    else EXPECT_EQ(maxY, c.top + c.h2 - 1) << what;  // "A" starts at the bottom
  }
  // outText moves the position on for horizontal, left-justified text only.
  Framebuffer fb(GraphicsMode::kVga);
  fb.moveTo(10, 10);
  fb.outText("abc");
  EXPECT_EQ(fb.getX(), 34);
  fb.setTextJustify(HorizontalJustify::kCentre, VerticalJustify::kTop);
  fb.outText("abc");
  EXPECT_EQ(fb.getX(), 34);
}

TEST(GraphicsFramebufferTest, EveryPrintableCharacterHasAGlyphOfItsOwn) {
  std::set<std::vector<std::string>> seen;
  for (int c = 33; c < 127; ++c) {
    Framebuffer fb(GraphicsMode::kVga);
    fb.outTextXY(0, 0, std::string(1, static_cast<char>(c)));
    const auto p = picture(fb, 0, 0, 8, 8);
    EXPECT_TRUE(seen.insert(p).second) << "glyph of " << static_cast<char>(c) << " repeats another";
    EXPECT_FALSE(inked(fb).empty()) << static_cast<char>(c);
  }
  Framebuffer fb(GraphicsMode::kVga);
  fb.outTextXY(0, 0, " ");
  EXPECT_TRUE(inked(fb).empty());
}

TEST(GraphicsFramebufferTest, TextFarOutsideOrHugeStaysInTheBuffer) {
  Framebuffer fb(GraphicsMode::kVga);
  fb.setTextStyle(TextDirection::kHorizontal, 100000);
  fb.outTextXY(-300000, -200000, "WWWW");
  fb.setTextStyle(TextDirection::kVertical, 40);
  fb.setTextJustify(HorizontalJustify::kRight, VerticalJustify::kBottom);
  fb.outTextXY(INT_MIN, INT_MAX, std::string(127, 'M'));
  fb.outTextXY(INT_MAX, INT_MIN, std::string(127, 'M'));
  fb.outTextXY(630, 470, std::string(127, '\xFF'));
  SUCCEED();  // the sanitizer run watches the writes
}

}  // namespace
}  // namespace kestrova
