// Buffered output for the files a translation writes (DXF, clipped plots), and
// the C-locale number formatting they need. The sink remembers the first write
// error so that the driver can ask at the end, instead of every writer checking.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova {

constexpr std::size_t kSinkBufferSize = std::size_t{1} << 20;
// With write-back on, the file is handed to the disk in pieces of this size,
// with up to kWriteBackInFlight of them on their way before the sink waits
// for the oldest.
constexpr std::uint64_t kWriteBackChunk = std::uint64_t{8} << 20;
constexpr int kWriteBackInFlight = 4;
// With the background writer, up to this many full buffers wait for it
// before the caller does.
constexpr int kSinkBuffersQueued = 4;
// The most a single reserve() may ask for.
constexpr std::size_t kSinkReserveMax = 8192;

// Longest text formatFixed can produce: sign, 309 integer digits of DBL_MAX,
// point, six decimals. Callers give it at least this much room.
constexpr std::size_t kFixedMaxLength = 1 + 309 + 1 + 6;

class OutputSink {
 public:
  // Writes to `fd`, which the caller opened and closes after flush().
  explicit OutputSink(int fd);
  // Writes to `stream` with fwrite, a buffer at a time, so the stream's own
  // error flag is set too; the caller closes it after flush().
  explicit OutputSink(std::FILE* stream);
  // Appends to `*memory` (tests and benchmarks).
  explicit OutputSink(std::string* memory);
  // Counts the bytes and throws them away (benchmarks).
  static OutputSink discarding();

  // Flushes whatever is still buffered; check flush() first to see errors.
  ~OutputSink();
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  void put(char c) {
    if (pos_ == end_) drain();
    *pos_++ = c;
  }
  void write(const void* data, std::size_t size);

  // Room for `size` (<= kSinkReserveMax) contiguous bytes at the returned
  // pointer; hand the end of what was written there to commit().
  char* reserve(std::size_t size) {
    if (static_cast<std::size_t>(end_ - pos_) < size) drain();
    return pos_;
  }
  void commit(char* newEnd) { pos_ = newEnd; }

  // For a file descriptor target: start writing what is done to the disk as
  // the run goes (a piece at a time, waiting for the piece before), so that
  // the final sync has little left to wait for and the page cache does not
  // fill with a whole large file. Errors here are left to the final sync.
  void startWriteBackAsItGoes();
  // For a file descriptor target: the writes (and the write-back) happen on a
  // thread of their own while the caller fills the next buffer, so the time
  // the system takes to copy a block into the file overlaps the work that
  // makes the next one. The bytes and their order are the same. Call it after
  // startWriteBackAsItGoes, if at all.
  void writeInBackground();

  // Writes the buffer out (and flushes a FILE* target). False once any write
  // to the target has failed; after that the sink drops whatever it is given.
  bool flush();
  bool failed() const { return error_ != 0; }
  // errno of the first failed write; 0 while none has failed.
  int error() const { return error_; }
  // Bytes handed to the sink so far, written or still buffered.
  std::uint64_t bytesTaken() const {
    return taken_ + static_cast<std::uint64_t>(pos_ - buffer_.get());
  }
  // Bytes drained from the buffer so far: while it stays the same, what was
  // written into the buffer since is still there, unchanged.
  std::uint64_t bytesDrained() const { return taken_; }

 private:
  enum class Target { kFile, kStream, kMemory, kDiscard };
  OutputSink(Target target, int fd, std::FILE* stream, std::string* memory);
  void drain();
  // Writes to the file (and hands pieces to the disk); the errno of a failure, else 0.
  int writeOut(const char* from, std::size_t size);
  void writerLoop();
  void waitForWriter(std::unique_lock<std::mutex>& lock);

  Target target_;
  int fd_;
  std::FILE* stream_;
  std::string* memory_;
  std::unique_ptr<char[]> buffer_;
  char* pos_;
  char* end_;
  std::uint64_t taken_ = 0;
  int error_ = 0;
  bool writeBack_ = false;
  std::uint64_t fileOffset_ = 0;  // where the next write goes (write-back only)
  std::uint64_t started_ = 0;     // handed to the disk up to here
  std::uint64_t waited_ = 0;      // on the disk up to here
  std::deque<std::uint64_t> inFlight_;  // ends of the pieces handed over, not waited for

  // The background writer: it takes the full buffers of `pending_` in turn,
  // gives each back to `free_` once written, and records the first error in
  // writerError_. Buffers are made as they are needed, up to kSinkBuffersQueued.
  struct Piece {
    std::unique_ptr<char[]> data;
    std::size_t size;
  };
  std::vector<std::unique_ptr<char[]>> free_;
  std::deque<Piece> pending_;
  int buffersMade_ = 0;
  bool writing_ = false;  // the writer has a piece in hand
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  int writerError_ = 0;
};

// Writes `value` exactly as printf("%f") does in the "C" locale, whatever
// LC_NUMERIC says, into `out` (kFixedMaxLength bytes of room); returns the end.
char* formatFixed(double value, char* out);

// Writes `value` in decimal ("%d") into `out` (11 bytes of room); returns the end.
char* formatInteger(std::int32_t value, char* out);

}  // namespace kestrova
