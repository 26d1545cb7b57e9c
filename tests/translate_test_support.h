// Shared by the tests of the translation engine: a fixture that restores the
// settings and the interpreter state, running a translation of some plot text
// into memory, reading the DXF it wrote back as a list of entity summaries, and
// handing whole drawings to the ezdxf checker.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "test_support.h"
#include "translate/dxf_writer.h"
#include "translate/output_sink.h"
#include "translate/translation_interpreter.h"
#include "translate/translation_run.h"

namespace kestrova::translate_test {

using test::ezdxfAvailable;
using test::readWholeFile;

// Shows control bytes of `s` as <n>, so that failures print readably.
inline std::string show(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      out += "<" + std::to_string(c) + ">";
    }
  }
  return out;
}

// One group of a DXF file; reals as "%f", integers as "%d".
struct Group {
  int code;
  std::string value;
};

inline bool isRealCode(int code) {
  return code >= 10 && code <= 59;
}
inline bool isIntegerCode(int code) {
  return code >= 60 && code <= 79;
}

// The groups of a whole DXF file in either encoding; `ok` false (and the
// groups so far) when the file is out of step anywhere.
inline std::vector<Group> dxfGroups(const std::string& bytes, bool* ok = nullptr) {
  std::vector<Group> groups;
  bool good = true;
  const std::string sentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);
  if (bytes.compare(0, 22, sentinel) == 0) {
    std::size_t i = 22;
    while (good && i < bytes.size()) {
      Group g{static_cast<uint8_t>(bytes[i++]), {}};
      if (isRealCode(g.code)) {
        double v;
        if (i + 8 > bytes.size()) {
          good = false;
          break;
        }
        std::memcpy(&v, &bytes[i], 8);
        i += 8;
        char text[400];
        std::snprintf(text, sizeof text, "%f", v);
        g.value = text;
      } else if (isIntegerCode(g.code)) {
        int16_t v;
        if (i + 2 > bytes.size()) {
          good = false;
          break;
        }
        std::memcpy(&v, &bytes[i], 2);
        i += 2;
        g.value = std::to_string(v);
      } else {
        std::size_t end = bytes.find('\0', i);
        if (end == std::string::npos) {
          good = false;
          break;
        }
        g.value = bytes.substr(i, end - i);
        i = end + 1;
      }
      groups.push_back(g);
    }
  } else {
    std::size_t i = 0;
    auto line = [&](std::string& out) {
      std::size_t end = bytes.find("\r\n", i);
      if (end == std::string::npos) return false;
      out = bytes.substr(i, end - i);
      i = end + 2;
      return true;
    };
    std::string code, value;
    while (i < bytes.size()) {
      if (!line(code) || !line(value)) {
        good = false;
        break;
      }
      groups.push_back({std::atoi(code.c_str()), value});
    }
  }
  if (ok != nullptr) *ok = good;
  return groups;
}

// Entities as short lines, with coordinates in plotter units (the fixture
// sets the DXF scale factor to 1): "LINE 1 100,100 200,100" (layer, ends),
// "POLYLINE 1 w40 0,0 10,10", "CIRCLE 1 1000,1000 r50", "ARC 1 0,0 r100 -90..0",
// "TEXT 1 100,200 h150 @90 /30 'HELLO'" (height, angle and oblique angle when
// there are).
// `binaryPiece`: `bytes` are binary groups without the file's sentinel.
inline std::vector<std::string> dxfEntities(const std::string& bytes, bool binaryPiece = false) {
  std::vector<Group> groups =
      dxfGroups(binaryPiece ? std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + bytes : bytes);
  std::vector<std::string> out;
  auto num = [](const std::string& v) {
    double d = std::atof(v.c_str());
    long long n = static_cast<long long>(d);
    std::string s = std::to_string(n);
    if (static_cast<double>(n) != d) s = v;  // fractions show as written
    return s;
  };
  std::size_t i = 0;
  // A run's entities alone (no prologue) are all entities.
  bool inEntities = groups.empty() || !(groups[0].code == 0 && groups[0].value == "SECTION");
  while (i < groups.size()) {
    const Group& g = groups[i];
    if (g.code == 2 && g.value == "ENTITIES") inEntities = true;
    if (!inEntities || g.code != 0 || g.value == "ENDSEC" || g.value == "EOF" ||
        g.value == "VERTEX" || g.value == "SEQEND") {
      if (inEntities && g.code == 0 && g.value == "VERTEX") {
        std::string& last = out.back();
        std::string x, y;
        for (std::size_t j = i + 1; j < groups.size() && groups[j].code != 0; ++j) {
          if (groups[j].code == 10) x = num(groups[j].value);
          if (groups[j].code == 20) y = num(groups[j].value);
        }
        last += " " + x + "," + y;
      }
      ++i;
      continue;
    }
    std::string type = g.value, layer, x, y, x2, y2, r, a, b, w, text, ltype;
    for (++i; i < groups.size() && groups[i].code != 0; ++i) {
      const Group& e = groups[i];
      switch (e.code) {
        case 8:
          layer = e.value;
          break;
        case 6:
          ltype = e.value;
          break;
        case 10:
          x = num(e.value);
          break;
        case 20:
          y = num(e.value);
          break;
        case 11:
          x2 = num(e.value);
          break;
        case 21:
          y2 = num(e.value);
          break;
        case 40:
          r = num(e.value);
          break;
        case 50:
          a = num(e.value);
          break;
        case 51:
          b = num(e.value);
          break;
        case 1:
          text = e.value;
          break;
        default:
          break;
      }
    }
    std::string s = type + " " + layer;
    if (type == "LINE") {
      s += " " + x + "," + y + " " + x2 + "," + y2;
      if (ltype != "CONTINUOUS") s += " " + ltype;
    } else if (type == "POLYLINE") {
      s += " w" + r;
    } else if (type == "CIRCLE") {
      s += " " + x + "," + y + " r" + r;
    } else if (type == "ARC") {
      s += " " + x + "," + y + " r" + r + " " + a + ".." + b;
    } else if (type == "TEXT") {
      s += " " + x + "," + y + " h" + r + (a.empty() ? "" : " @" + a) + (b.empty() ? "" : " /" + b) +
           " '" + text + "'";
    }
    out.push_back(s);
  }
  return out;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Records what the hooks are asked; pressed keys are handed out one per poll.
struct FakeHooks : TranslationHooks {
  std::vector<int> keys;  // returned by the polls in turn, then 0
  std::size_t polls = 0;
  int helps = 0;
  int pollKey() override { return polls < keys.size() ? keys[polls++] : (++polls, 0); }
  void showHelp() override { ++helps; }
};

struct Outcome {
  TranslationEnd end = kTranslationCompleted;
  std::string out;  // the DXF (entities only) or the clipped plot
  std::string log;
  std::string rest;  // what the run left unread
  int32_t commands = 0, vectors = 0;
  int error = -1;  // the last error shown, -1 for none
};

struct Options {
  TranslationOutput output = TranslationOutput::kDxf;
  bool zoom = false;
  bool log = false;
  bool binary = false;
  TranslationHooks* hooks = nullptr;
  // Called after prepareTranslation, before the run (set a clip window, a fit...).
  std::function<void(TranslationRun&)> setUp;
};

// Translates `input` with the plotter definition now in the settings.
inline Outcome translate(const std::string& input, const Options& o = {}) {
  Outcome r;
  settings.binaryDxf = o.binary ? 1 : 0;
  OutputSink out(&r.out);
  OutputSink log(&r.log);
  TranslationRun run;
  run.output = o.output;
  run.zoom = o.zoom;
  run.out = &out;
  run.log = o.log ? &log : nullptr;
  run.hooks = o.hooks;
  prepareTranslation(run);
  if (o.setUp) o.setUp(run);
  PlotStream stream;
  stream.openMemory(input.data(), input.size());
  clearLastError();
  r.end = interpretTranslation(stream, run);
  r.error = lastErrorCode();
  out.flush();
  log.flush();
  for (int c; (c = stream.readByte()) != PlotStream::kEndOfFile;) r.rest += static_cast<char>(c);
  r.commands = run.commandsScanned;
  r.vectors = run.vectorsWritten;
  return r;
}

// A whole DXF drawing of `input`: prologue, the run, epilogue.
inline std::string dxfDrawing(const std::string& input, bool binary,
                              TranslationEnd* end = nullptr) {
  settings.binaryDxf = binary ? 1 : 0;
  std::string bytes;
  {
    OutputSink sink(&bytes);
    setDxfOutput(&sink);
    writePrologue(settings.plotter.lowX, settings.plotter.highX);
    TranslationRun run;
    run.out = &sink;
    prepareTranslation(run);
    PlotStream stream;
    stream.openMemory(input.data(), input.size());
    TranslationEnd e = interpretTranslation(stream, run);
    if (end != nullptr) *end = e;
    setDxfOutput(&sink);
    writeEpilogue();
    setDxfOutput(nullptr);
    sink.flush();
  }
  return bytes;
}

// A run's entities (in the encoding of `binary`) inside a whole drawing.
inline std::string wrapInDrawing(const std::string& entities, bool binary) {
  settings.binaryDxf = binary ? 1 : 0;
  std::string bytes;
  {
    OutputSink sink(&bytes);
    setDxfOutput(&sink);
    writePrologue(settings.plotter.lowX, settings.plotter.highX);
    sink.write(entities.data(), entities.size());
    writeEpilogue();
    setDxfOutput(nullptr);
    sink.flush();
  }
  return bytes;
}

// Runs tests/tools/check_dxf.py once on all of `files` (each the bytes of a
// DXF file), with --texts when `texts`; its output, and its exit status in
// `status` (0: all read clean).
inline std::string checkWithEzdxf(const std::vector<std::string>& files, int* status,
                                  bool texts = false) {
  test::TempDir dir("kestrova-translate");
  EXPECT_FALSE(dir.path.empty());
  std::string command = texts ? "check_dxf.py --texts" : "check_dxf.py";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = dir.file(std::to_string(i) + ".dxf");
    test::writeWholeFile(path, files[i]);
    command += " " + test::shellQuote(path);
  }
  return test::runTestTool(command, status);
}
inline std::string checkWithEzdxf(const std::string& bytes, int* status, bool texts = false) {
  return checkWithEzdxf(std::vector<std::string>{bytes}, status, texts);
}

// Restores what the tests change; starts from the built-in settings with a
// DXF scale of 1, so that entity coordinates read as plotter units.
class TranslateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSettings_ = settings;
    savedInterpreter_ = interpreter;
    settings = builtInDefaults();
    settings.dxfScale = 1.0f;
    interpreter = InterpreterState{};
    // The neutral view of a run that does not come from the viewer.
    interpreter.screenWidth = 1;
    interpreter.screenHeight = 1;
    interpreter.zoom = 1.0;
    setDialect('H');
  }
  void TearDown() override {
    setDxfOutput(nullptr);
    settings = savedSettings_;
    interpreter = savedInterpreter_;
    clearLastError();
  }
  // Selects the dialect through the plotter definition's interface letter.
  static void setDialect(char letter) {
    settings.plotter.interfaceLetter[0] = letter;
    settings.plotter.interfaceLetter[1] = '\0';
  }

 private:
  SettingsRecord savedSettings_;
  InterpreterState savedInterpreter_;
};

}  // namespace kestrova::translate_test
