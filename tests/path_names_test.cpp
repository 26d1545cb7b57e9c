#include "core/path_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

struct SplitCase {
  const char* path;
  const char* directory;
  const char* fileName;
  const char* extension;
  const char* baseName;
  const char* withoutExtension;
};

TEST(PathNames, SplitsPaths) {
  const SplitCase cases[] = {
      {"/plots/part7.plt", "/plots/", "part7.plt", ".plt", "part7", "/plots/part7"},
      {"part7.PLT", "", "part7.PLT", ".PLT", "part7", "part7"},
      {"Plots\\Sub\\Part7.Plt", "Plots\\Sub\\", "Part7.Plt", ".Plt", "Part7", "Plots\\Sub\\Part7"},
      {"mixed/dir\\name", "mixed/dir\\", "name", "", "name", "mixed/dir\\name"},
      {"/plots/", "/plots/", "", "", "", "/plots/"},
      {"/", "/", "", "", "", "/"},
      {"", "", "", "", "", ""},
      {"a.dir/noext", "a.dir/", "noext", "", "noext", "a.dir/noext"},
      {"a/b.c.d", "a/", "b.c.d", ".d", "b.c", "a/b.c"},
      {"a/name.", "a/", "name.", ".", "name", "a/name"},
      {"home/.profile", "home/", ".profile", "", ".profile", "home/.profile"},
      {"home/.profile.bak", "home/", ".profile.bak", ".bak", ".profile", "home/.profile"},
      {"a/..", "a/", "..", "", "..", "a/.."},
      {"C:\\PLOTS\\PART7.XYZ", "C:\\PLOTS\\", "PART7.XYZ", ".XYZ", "PART7", "C:\\PLOTS\\PART7"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(directoryOf(c.path), c.directory);
    EXPECT_EQ(directoryWithoutDrive(c.path), c.directory);
    EXPECT_EQ(fileNameOf(c.path), c.fileName);
    EXPECT_EQ(extensionOf(c.path), c.extension);
    EXPECT_EQ(baseNameOf(c.path), c.baseName);
    EXPECT_EQ(pathWithoutExtension(c.path), c.withoutExtension);
    // The pieces put back together give the path again.
    EXPECT_EQ(directoryOf(c.path) + baseNameOf(c.path) + extensionOf(c.path), c.path);
  }
}

struct ShortenCase {
  const char* path;
  int limit;
  const char* shown;
};

TEST(PathNames, ShortenPath) {
  const ShortenCase cases[] = {
      {"", 30, "<None>"},
      {"C:\\PLOTS\\A.PLT", 30, "C:\\PLOTS\\A.PLT"},
      // Without drives a leading "C:" is an ordinary component and is not put in front.
      {"C:\\PLOTS\\SUB\\DEEP\\VERYLONG\\PART7.PLT", 30, "\\...\\VERYLONG\\PART7.PLT"},
      {"C:\\PLOTS\\SUB\\DEEP\\VERYLONG\\PART7.PLT", 31, "\\...\\DEEP\\VERYLONG\\PART7.PLT"},
      {"A\\B\\C\\D\\PART.PLT", 16, "\\...\\PART.PLT"},
      {"/plots/sub/deep/verylong/part7.plt", 30, "/.../verylong/part7.plt"},
      // Every component but the leftmost must leave room for "/.../", so a
      // path one shorter than the limit is still cut.
      {"/plots/sub/deep/verylong/part7.plt", 35, "/.../sub/deep/verylong/part7.plt"},
      {"/plots/sub/deep/verylong/part7.plt", 41, "/plots/sub/deep/verylong/part7.plt"},
      {"/plots/sub/deep/verylong/part7.plt", 34, "/.../deep/verylong/part7.plt"},
      // The leftmost component needs only to stay below the limit itself.
      {"plots/part7.plt", 17, "plots/part7.plt"},
      {"plots/part7.plt", 16, "...part7.plt"},
      // The separator shown is the one the path uses there.
      {"/home/user\\plots\\part7.plt", 23, "\\...\\plots\\part7.plt"},
      // A file name that alone does not fit the room left for it.
      {"/aaaaaaaaaa/bbbbbbbbbb.plt", 18, "...bbbbbbbbbb.plt"},
      {"/aaaaaaaaaa/bbbbbbbbbb.plt", 15, "bbbbbbbbbb.plt"},
      {"/aaaaaaaaaa/a-long-drawing-name.plt", 15, "...ng-name.plt"},
      {"a-long-drawing-name.plt", 15, "...ng-name.plt"},
      {"a-long-drawing-name.plt", 4, "..."},
      {"a-long-drawing-name.plt", 3, ""},
      {"a-long-drawing-name.plt", 0, ""},
      {"a-long-drawing-name.plt", -5, ""},
      {"short.plt", 11, "short.plt"},
      {"short.plt", 10, "short.plt"},
      {"/", 10, "/"},
  };
  for (const ShortenCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
    std::string shown = shortenPath(c.path, c.limit);
    EXPECT_EQ(shown, c.shown);
    if (*c.path != '\0' && c.limit > 0) {
      EXPECT_LT(static_cast<int>(shown.size()), c.limit);
    }
  }
}

TEST(PathNames, ShortenDirectory) {
  const ShortenCase cases[] = {
      {"<None>", 3, "<None>"},
      {"", 30, ""},
      {"C:\\PLOTS\\SUB\\DEEP\\VERYLONG\\MORE\\", 30, "\\...\\DEEP\\VERYLONG\\MORE\\"},
      {"/plots/sub/deep/verylong/more/", 30, "/.../deep/verylong/more/"},
      {"/home/user/", 30, "/home/user/"},
      {"/", 30, "/"},
      {"/home/a-very-long-directory-name/", 20, "...-directory-name/"},
  };
  for (const ShortenCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
    EXPECT_EQ(shortenDirectory(c.path, c.limit), c.shown);
  }
}

}  // namespace
}  // namespace kestrova
