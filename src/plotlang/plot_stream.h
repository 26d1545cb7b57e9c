// The plot stream: a plot file (or a block of memory) read byte by byte through
// a large buffer of its own, with push-back and an end-of-file flag. Everything
// that interprets or copies a plot reads it through this one type.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrova {

class PlotStream {
 public:
  // What readByte returns once the end has been reached.
  static constexpr int kEndOfFile = -1;

  PlotStream() = default;
  ~PlotStream();
  PlotStream(const PlotStream&) = delete;
  PlotStream& operator=(const PlotStream&) = delete;

  // Opens a file for binary reading; 1 on success, 0 if it cannot be opened.
  // A stream that was open is closed first.
  int open(const char* path);

  // Reads `size` bytes at `data` instead of a file; the bytes are not copied
  // and must stay valid while the stream reads them.
  void openMemory(const void* data, std::size_t size);

  // Closes the file; the stream then reads as an empty one.
  void close();
  bool isOpen() const { return fd_ >= 0 || memory_; }

  // The next byte (0..255), or kEndOfFile, which also sets the end-of-file flag.
  int readByte() {
    if (cur_ != end_) return *cur_++;
    return readSlow();
  }

  // Makes the next read return `c` again. Up to three bytes can stand pushed back
  // (the first one read back last); pushing back kEndOfFile does nothing. A byte
  // pushed back clears the end-of-file flag, as C's ungetc does.
  void pushBack(int c) {
    // The usual case, the byte just read: step back over it in the buffer.
    // (An open stream's buffer pointers are never null, a closed one's are.)
    if (c >= 0 && cur_ > begin_ && cur_[-1] == c) {
      eof_ = false;
      --cur_;
      return;
    }
    pushBackSlow(c);
  }

  // For scanners that walk a run of bytes in a loop of their own: the bytes a
  // read would return next, without a refill (empty while pushed-back bytes
  // wait or the buffer is spent), and how far they have taken them.
  const uint8_t* bytesInHand() const { return cur_; }
  const uint8_t* endOfBytesInHand() const { return end_; }
  void takeBytesUpTo(const uint8_t* p) { cur_ = p; }

  // True once a read has run into the end of the data.
  bool endOfFile() const { return eof_; }

  // Offset of the byte the next read returns, counting pushed-back bytes as unread.
  int64_t tell() const;

  // Continues reading at `offset` from the start (clamped to 0..size); drops
  // pushed-back bytes and clears the end-of-file flag. 1 on success, 0 on a
  // file that cannot seek.
  int seek(int64_t offset);
  int rewind() { return seek(0); }

  // Length of the whole file or memory block in bytes.
  int64_t size() const;

  // The open file's descriptor; -1 for memory or a closed stream.
  int descriptor() const { return memory_ ? -1 : fd_; }

 private:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  static constexpr int kMaxPushBack = 3;

  int readSlow();
  void pushBackSlow(int c);
  int fill();

  int fd_ = -1;
  bool memory_ = false;
  bool eof_ = false;
  uint8_t* buffer_ = nullptr;       // our own buffer for a file
  const uint8_t* begin_ = nullptr;  // start of the bytes in hand
  const uint8_t* cur_ = nullptr;    // next byte to hand out
  const uint8_t* end_ = nullptr;    // end of the bytes in hand, or cur_ while bytes are pushed back
  const uint8_t* dataEnd_ = nullptr;  // real end of the bytes in hand
  int64_t beginOffset_ = 0;           // file offset of begin_
  int64_t memorySize_ = 0;
  int pushed_[kMaxPushBack] = {};
  int pushedCount_ = 0;
};

}  // namespace kestrova
