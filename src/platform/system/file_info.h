// Questions asked of files by name: does it exist, is it a directory, how long
// is it, may the program write to it. Also the one place where a '\' typed by
// the user becomes the system's '/'.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kestrova {

// `path` with every '\' turned into '/': a '\' typed by the user separates
// directories, so no file name the program splits off can hold one.
std::string systemPath(std::string_view path);

bool fileExists(const std::string& path);   // anything by that name (symbolic links followed)
bool isDirectory(const std::string& path);  // a directory, or a link to one
bool isRegularFile(const std::string& path);

// Opens a data file for binary reading only when it is a regular file (or a
// link to one): a FIFO would hold the program up at the open, a device such
// as /dev/zero never ends, a directory has no lines. nullptr otherwise, with
// errno saying why (EISDIR for a directory, EINVAL for anything else that is
// not a regular file).
std::FILE* openRegularFile(const std::string& path);

// Length in bytes of the file by that name, or of an open descriptor; -1 when
// it cannot be examined.
int64_t fileLength(const std::string& path);
int64_t fileLength(int fd);

// The write-access test: a regular file this process may open for writing that
// is not marked read-only (at least one write permission bit set). The mark
// counts for root as well, as a read-only file did on DOS.
bool isWritableFile(const std::string& path);

// Whether some process has the regular file by that name open for writing:
// kOpenForWriting, kNotOpenForWriting, or kWritersUnknown where the system
// cannot say (the check takes a read lease, which needs the file's owner or
// CAP_LEASE and a file system that grants leases).
constexpr int kNotOpenForWriting = 0;
constexpr int kOpenForWriting = 1;
constexpr int kWritersUnknown = -1;
int fileWriters(const std::string& path);

}  // namespace kestrova
