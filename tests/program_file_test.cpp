#include "settings/program_file.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/directory_search.h"
#include "test_support.h"

namespace kestrova {
namespace {

using Bytes = std::vector<uint8_t>;
using test::TempDir;

void writeBytes(const std::string& path, const Bytes& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  chmod(path.c_str(), mode);
}

Bytes recordBytes(const SettingsRecord& r) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  return Bytes(p, p + sizeof r);
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class ProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    dir_ = tmp_.path + "/";
    exe_ = dir_ + "kestrova";
    original_ = test::readFileBytes(KESTROVA_EXE);
    ASSERT_FALSE(original_.empty());
    writeBytes(exe_, original_, 0751);
    auto at = test::settingsMarkerOffsets(original_);
    ASSERT_EQ(at.size(), 1u);
    recordAt_ = at[0];
  }
  // Names in the test directory besides "." and "..": no temporary file may stay.
  std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> names;
    DirectorySearch search;
    for (int s = findFirst(search, dir, "*", kSearchFiles | kSearchDirectories); s == kSearchFound;
         s = findNext(search))
      if (search.entry.name != "." && search.entry.name != "..") names.push_back(search.entry.name);
    return names;
  }
  static SettingsRecord changedRecord() {
    SettingsRecord r = builtInDefaults();
    r.baudRate = 19200;
    r.plotterTimeout = 45;
    std::strcpy(r.headerFile, "/plots/header.plt");
    return r;
  }

  TempDir tmp_{"kestrova-exe"};
  std::string dir_, exe_;
  Bytes original_;
  size_t recordAt_ = 0;
};

TEST_F(ProgramFileTest, FirstSaveSearchesAndStoresThePosition) {
  SettingsRecord record = changedRecord();
  ASSERT_EQ(record.markerPosition, 0);
  ASSERT_EQ(updateProgramFile(exe_.c_str(), record), kProgramFileWritten);
  EXPECT_EQ(record.markerPosition, static_cast<int32_t>(recordAt_));

  Bytes saved = test::readFileBytes(exe_);
  ASSERT_EQ(saved.size(), original_.size());
  Bytes image(saved.begin() + recordAt_, saved.begin() + recordAt_ + sizeof(SettingsRecord));
  EXPECT_EQ(image, recordBytes(record));
  int32_t stored;
  std::memcpy(&stored, &saved[recordAt_ + 8], sizeof stored);
  EXPECT_EQ(stored, static_cast<int32_t>(recordAt_));
  // Nothing outside the record changed.
  EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + recordAt_, original_.begin()));
  EXPECT_TRUE(std::equal(saved.begin() + recordAt_ + sizeof(SettingsRecord), saved.end(),
                         original_.begin() + recordAt_ + sizeof(SettingsRecord)));
  EXPECT_EQ(modeOf(exe_), 0751u);
  EXPECT_EQ(leftovers(dir_), std::vector<std::string>{"kestrova"});
}

TEST_F(ProgramFileTest, SavedProgramStillRuns) {
  SettingsRecord record = changedRecord();
  ASSERT_EQ(updateProgramFile(exe_.c_str(), record), kProgramFileWritten);
  std::string cmd = "'" + exe_ + "' --version </dev/null 2>&1";
  FILE* run = popen(cmd.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string output;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, run)) > 0) output.append(buffer, n);
  int status = pclose(run);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(output.rfind("Kestrova ", 0), 0u) << output;
}

// A decoy marker planted ahead of the record would be found by a search; the
// second save must still go to the recorded position.
TEST_F(ProgramFileTest, SecondSaveWritesAtTheKnownPositionWithoutSearching) {
  SettingsRecord record = changedRecord();
  ASSERT_EQ(updateProgramFile(exe_.c_str(), record), kProgramFileWritten);
  Bytes first = test::readFileBytes(exe_);

  Bytes withDecoy = first;
  const size_t decoyAt = 64;
  std::string m = test::settingsMarker();
  std::memcpy(&withDecoy[decoyAt], m.data(), m.size());
  writeBytes(exe_, withDecoy, 0751);
  int64_t searched = -1;
  ASSERT_EQ(findMarker(exe_.c_str(), m, &searched), 1);
  ASSERT_EQ(searched, static_cast<int64_t>(decoyAt));

  SettingsRecord again = record;
  ASSERT_EQ(updateProgramFile(exe_.c_str(), again), kProgramFileWritten);
  EXPECT_EQ(again.markerPosition, static_cast<int32_t>(recordAt_));
  EXPECT_EQ(test::readFileBytes(exe_), withDecoy);  // identical bytes, same place, decoy untouched
}

TEST_F(ProgramFileTest, MissingMarkerLeavesTheFileAsItWas) {
  Bytes plain(300000, 0x90);
  std::string partial = test::settingsMarker().substr(0, 6);
  std::memcpy(&plain[1000], partial.data(), partial.size());
  std::memcpy(&plain[plain.size() - partial.size()], partial.data(), partial.size());
  writeBytes(exe_, plain, 0700);
  SettingsRecord record = changedRecord();
  EXPECT_EQ(updateProgramFile(exe_.c_str(), record), kProgramFileMarkerMissing);
  EXPECT_EQ(record.markerPosition, 0);
  EXPECT_EQ(test::readFileBytes(exe_), plain);
  EXPECT_EQ(modeOf(exe_), 0700u);
  EXPECT_EQ(leftovers(dir_), std::vector<std::string>{"kestrova"});

  // A recorded position the file cannot hold is not written either.
  record.markerPosition = static_cast<int32_t>(plain.size() - 100);
  EXPECT_EQ(updateProgramFile(exe_.c_str(), record), kProgramFileMarkerMissing);
  record.markerPosition = -8;
  EXPECT_EQ(updateProgramFile(exe_.c_str(), record), kProgramFileMarkerMissing);
  EXPECT_EQ(test::readFileBytes(exe_), plain);
}

// A recorded position where the marker does not stand (a damaged record, or a
// program rebuilt in place since the save) is searched again: the record goes
// where the marker is, and nothing else of the file changes.
TEST_F(ProgramFileTest, RecordedPositionWithoutTheMarkerIsSearchedAgain) {
  const int32_t at = static_cast<int32_t>(recordAt_);
  const int32_t positions[] = {100, 1, at + 1, at - 4096, at + 4096};
  for (int32_t stale : positions) {
    SCOPED_TRACE(stale);
    writeBytes(exe_, original_, 0751);
    SettingsRecord record = changedRecord();
    record.markerPosition = stale;
    ASSERT_EQ(updateProgramFile(exe_.c_str(), record), kProgramFileWritten);
    EXPECT_EQ(+record.markerPosition, at);
    Bytes saved = test::readFileBytes(exe_);
    ASSERT_EQ(saved.size(), original_.size());
    EXPECT_EQ(Bytes(saved.begin() + at, saved.begin() + at + sizeof record), recordBytes(record));
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + at, original_.begin()));
    EXPECT_TRUE(std::equal(saved.begin() + at + sizeof record, saved.end(),
                           original_.begin() + at + sizeof record));
  }
}

// When the search cannot tell which marker is the record (none, or two), the
// save is refused with code 3 and the file stays byte for byte as it was.
TEST_F(ProgramFileTest, MarkerFoundNowhereOrTwiceRefusesTheSave) {
  const std::string m = test::settingsMarker();
  Bytes twice = original_;
  std::memcpy(&twice[64], m.data(), m.size());
  Bytes none = original_;
  none[recordAt_] = 'X';
  struct Case {
    const char* name;
    const Bytes& bytes;
    int32_t recorded;
  };
  const Case cases[] = {
      {"two markers, nothing recorded", twice, 0},
      {"two markers, a damaged position", twice, 100},
      {"two markers, a position past the end", twice, static_cast<int32_t>(twice.size())},
      {"no marker, nothing recorded", none, 0},
      {"no marker, the old position", none, static_cast<int32_t>(recordAt_)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(exe_, c.bytes, 0751);
    SettingsRecord record = changedRecord();
    record.markerPosition = c.recorded;
    EXPECT_EQ(updateProgramFile(exe_.c_str(), record), kProgramFileMarkerMissing);
    EXPECT_EQ(+record.markerPosition, c.recorded);
    EXPECT_EQ(test::readFileBytes(exe_), c.bytes);
    EXPECT_EQ(modeOf(exe_), 0751u);
    EXPECT_EQ(leftovers(dir_), std::vector<std::string>{"kestrova"});
  }
}

// A program file without write permission in a writable directory is
// read-only: code 1 (root too, who could write it), and the file is not replaced.
TEST_F(ProgramFileTest, ReadOnlyProgramFileIsNotSaved) {
  for (mode_t mode : {0555, 0444, 0500}) {
    SCOPED_TRACE(mode);
    writeBytes(exe_, original_, mode);
    SettingsRecord record = changedRecord();
    EXPECT_EQ(updateProgramFile(exe_.c_str(), record), kProgramFileNotReplaced);
    EXPECT_EQ(test::readFileBytes(exe_), original_);
    EXPECT_EQ(modeOf(exe_), mode);
    EXPECT_EQ(leftovers(dir_), std::vector<std::string>{"kestrova"});
  }
}

TEST_F(ProgramFileTest, ProgramFileThatCannotBeReplaced) {
  SettingsRecord record = changedRecord();
  // These fail for root too.
  EXPECT_EQ(updateProgramFile((dir_ + "absent/kestrova").c_str(), record), kProgramFileNotReplaced);
  EXPECT_EQ(updateProgramFile((dir_ + "missing").c_str(), record), kProgramFileNotReplaced);
  ASSERT_EQ(mkdir((dir_ + "folder").c_str(), 0755), 0);
  EXPECT_EQ(updateProgramFile((dir_ + "folder").c_str(), record), kProgramFileNotReplaced);
  EXPECT_EQ(updateProgramFile(nullptr, record), kProgramFileNotReplaced);
  EXPECT_EQ(record.markerPosition, 0);
}

// Runs `body` as an ordinary user: directly, or in a child that gives up root.
// Returns what the body returned, or -1 when the child could not drop root.
template <typename Body>
int asOrdinaryUser(Body body) {
  if (geteuid() != 0) return body();
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

TEST_F(ProgramFileTest, ReadOnlyDirectoryRefusesTheReplacement) {
  ASSERT_EQ(chmod(exe_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  int result = asOrdinaryUser([&] {
    SettingsRecord record = changedRecord();
    return updateProgramFile(exe_.c_str(), record);
  });
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(result, kProgramFileNotReplaced);
  EXPECT_EQ(test::readFileBytes(exe_), original_);
  EXPECT_EQ(modeOf(exe_), 0755u);
  EXPECT_EQ(leftovers(dir_), std::vector<std::string>{"kestrova"});
}

// In a directory anyone may write to, the copy could be made, but it would
// not belong to the program file's owner: the file is left alone.
TEST_F(ProgramFileTest, AnotherOwnersProgramFileIsNotTakenOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a program file owned by another user";
  ASSERT_EQ(chmod(exe_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  int result = asOrdinaryUser([&] {
    SettingsRecord record = changedRecord();
    return updateProgramFile(exe_.c_str(), record);
  });
  EXPECT_EQ(result, kProgramFileNotReplaced);
  EXPECT_EQ(test::readFileBytes(exe_), original_);
  struct stat st;
  ASSERT_EQ(stat(exe_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(leftovers(dir_), std::vector<std::string>{"kestrova"});
}

// A link to the program file: the file behind it is patched and the link stays a link.
TEST_F(ProgramFileTest, SymbolicLinkReplacesTheFileBehindIt) {
  std::string link = dir_ + "link";
  ASSERT_EQ(symlink(exe_.c_str(), link.c_str()), 0);
  SettingsRecord record = changedRecord();
  ASSERT_EQ(updateProgramFile(link.c_str(), record), kProgramFileWritten);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  Bytes saved = test::readFileBytes(exe_);
  EXPECT_EQ(Bytes(saved.begin() + recordAt_, saved.begin() + recordAt_ + sizeof record),
            recordBytes(record));
}

TEST(FindMarker, FindsTheFirstOccurrenceAnywhere) {
  TempDir dir("kestrova-marker");
  ASSERT_FALSE(dir.path.empty());
  std::string file = dir.file("f");
  const std::string m = test::settingsMarker();
  const size_t chunk = 1 << 16;  // the reader's buffer size
  struct Case {
    std::string name;
    Bytes bytes;
    std::string marker;
    int found;
    int64_t at;
  };
  auto with = [&](size_t size, std::vector<std::pair<size_t, std::string>> parts) {
    Bytes b(size, 'x');
    for (auto& [at, text] : parts) std::memcpy(&b[at], text.data(), text.size());
    return b;
  };
  const Case cases[] = {
      {"at the start", with(100, {{0, m}}), m, 1, 0},
      {"at the very end", with(100, {{100 - m.size(), m}}), m, 1,
       100 - static_cast<int64_t>(m.size())},
      {"the first of two", with(200, {{150, m}, {30, m}}), m, 1, 30},
      {"across the buffer edge", with(3 * chunk, {{chunk - 3, m}}), m, 1,
       static_cast<int64_t>(chunk - 3)},
      {"right after the buffer edge", with(3 * chunk, {{chunk, m}}), m, 1,
       static_cast<int64_t>(chunk)},
      {"the breaking byte starts the match", with(100, {{10, "S" + m}}), m, 1, 11},
      {"after a near miss", with(100, {{10, "SelfMo" + m}}), m, 1, 16},
      {"cut off by the end", with(100, {{94, m.substr(0, 6)}}), m, 0, 0},
      {"a marker with a repeated start", with(100, {{10, "aaab"}}), "aab", 1, 11},
      {"empty file", Bytes(), m, 0, 0},
      {"empty marker", with(10, {}), "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file, c.bytes, 0644);
    int64_t at = -1;
    EXPECT_EQ(findMarker(file.c_str(), c.marker, &at), c.found);
    if (c.found == 1) {
      EXPECT_EQ(at, c.at);
    }
  }
  int64_t at;
  EXPECT_EQ(findMarker(dir.file("absent").c_str(), m, &at), -1);
}

}  // namespace
}  // namespace kestrova
