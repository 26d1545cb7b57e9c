#include "settings/program_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/system/temp_output.h"

namespace kestrova {

namespace {

constexpr size_t kChunk = 1 << 16;

// A file descriptor closed when it goes out of scope.
struct FileHandle {
  int fd = -1;
  explicit FileHandle(int f) : fd(f) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd >= 0) close(fd);
  }
};

// read() that retries interrupted and short reads; -1 on error, else the bytes
// read (fewer than asked only at the end of the file).
ssize_t readFully(int fd, uint8_t* buffer, size_t length) {
  size_t got = 0;
  while (got < length) {
    ssize_t n = read(fd, buffer + got, length - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Searches an open file from its start and counts the marker's occurrences,
// stopping at the second: 0, 1 or 2, or -1 on a read error. The first one's
// offset goes into *position. The buffer keeps the last marker-length - 1 bytes
// of each chunk in front of the next one, so a marker that straddles two chunks
// is found like any other.
int countMarkers(int fd, std::string_view marker, int64_t* position) {
  if (marker.empty()) return 0;
  if (lseek(fd, 0, SEEK_SET) != 0) return -1;
  const size_t keep = marker.size() - 1;
  std::vector<uint8_t> buffer(keep + (kChunk > marker.size() ? kChunk : marker.size()));
  size_t held = 0;        // bytes in the buffer
  int64_t heldStart = 0;  // file offset of buffer[0]
  size_t from = 0;        // where in the buffer the search goes on
  int found = 0;
  for (;;) {
    ssize_t n = readFully(fd, buffer.data() + held, buffer.size() - held);
    if (n < 0) return -1;
    if (n == 0) return found;
    held += static_cast<size_t>(n);
    while (from < held) {
      const void* hit = memmem(buffer.data() + from, held - from, marker.data(), marker.size());
      if (hit == nullptr) break;
      const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - buffer.data());
      if (++found == 1) *position = heldStart + static_cast<int64_t>(at);
      if (found == 2) return found;
      from = at + 1;
    }
    size_t tail = held < keep ? held : keep;
    // Bytes already searched past stay searched past.
    const size_t tailStart = held - tail;
    std::memmove(buffer.data(), buffer.data() + tailStart, tail);
    heldStart += static_cast<int64_t>(tailStart);
    from = from > tailStart ? from - tailStart : 0;
    held = tail;
  }
}

// True when the marker's bytes stand at `position` of the open file.
bool markerStandsAt(int fd, std::string_view marker, int64_t position) {
  std::vector<char> bytes(marker.size());
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, position + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return std::memcmp(bytes.data(), marker.data(), marker.size()) == 0;
}

// Writes a copy of the open file `fd` into `out` with `length` bytes of `data`
// in place of the bytes at `position`. False on any read or write error.
bool copyPatched(int fd, int64_t size, int64_t position, const uint8_t* data, size_t length,
                 TempOutput& out) {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  std::vector<uint8_t> buffer(kChunk);
  const int64_t patchEnd = position + static_cast<int64_t>(length);
  int64_t offset = 0;
  while (offset < size) {
    ssize_t n = readFully(fd, buffer.data(), buffer.size());
    if (n <= 0) return false;  // the file shrank under us
    const int64_t end = offset + n;
    // The part of the record that falls into this chunk.
    int64_t from = position > offset ? position : offset;
    int64_t to = patchEnd < end ? patchEnd : end;
    if (from < to)
      std::memcpy(buffer.data() + (from - offset), data + (from - position),
                  static_cast<size_t>(to - from));
    if (fwrite(buffer.data(), 1, static_cast<size_t>(n), out.stream) != static_cast<size_t>(n))
      return false;
    offset = end;
  }
  return offset == size;
}

}  // namespace

int findMarker(const char* fileName, std::string_view marker, int64_t* position) {
  FileHandle file(open(fileName, O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return -1;
  const int found = countMarkers(file.fd, marker, position);
  return found < 0 ? -1 : found > 0 ? 1 : 0;
}

int updateProgramFile(const char* fileName, SettingsRecord& record) {
  // Replace the file itself, not a symbolic link that leads to it.
  char realName[PATH_MAX];
  if (fileName == nullptr || realpath(fileName, realName) == nullptr)
    return kProgramFileNotReplaced;
  FileHandle file(open(realName, O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return kProgramFileNotReplaced;
  struct stat st;
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kProgramFileNotReplaced;
  // A file without write permission is read-only, also for root: the copy
  // renamed over it would otherwise save into it all the same.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      faccessat(AT_FDCWD, realName, W_OK, AT_EACCESS) != 0)
    return kProgramFileNotReplaced;
  const int64_t size = static_cast<int64_t>(st.st_size);
  const int64_t length = static_cast<int64_t>(sizeof record);
  const std::string_view marker(record.marker, strnlen(record.marker, sizeof record.marker));

  // The recorded position is used only when the marker stands there; a damaged
  // record, or a program file rebuilt since the position was saved, makes the
  // search run again. The search must find the marker exactly once: with two,
  // neither can be trusted to be the record.
  int64_t position = record.markerPosition;
  const bool recordedHolds = position > 0 && position <= size - length &&
                             markerStandsAt(file.fd, marker, position);
  if (!recordedHolds) {
    int found = countMarkers(file.fd, marker, &position);
    if (found < 0) return kProgramFileNotReplaced;
    if (found != 1 || position > INT32_MAX || position > size - length)
      return kProgramFileMarkerMissing;
    record.markerPosition = static_cast<int32_t>(position);
  }

  TempOutput out;
  if (!openTempOutput(out, realName, S_IRUSR | S_IWUSR)) return kProgramFileNotReplaced;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(&record);
  if (!copyPatched(file.fd, size, position, data, sizeof record, out)) {
    discardTempOutput(out);
    return kProgramFileNotReplaced;
  }
  // Owner first: changing it clears set-user-id bits, which the mode then restores.
  int tempFd = fileno(out.stream);
  if (fchown(tempFd, st.st_uid, st.st_gid) != 0 && st.st_uid != geteuid()) {
    // Someone else's program file would become ours: that is not the same file.
    discardTempOutput(out);
    return kProgramFileNotReplaced;
  }
  if (fchmod(tempFd, st.st_mode & 07777) != 0 || !commitTempOutput(out)) {
    discardTempOutput(out);
    return kProgramFileNotReplaced;
  }
  return kProgramFileWritten;
}

}  // namespace kestrova
