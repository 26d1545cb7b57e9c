#include "plotlang/plot_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace kestrova {

PlotStream::~PlotStream() {
  close();
  std::free(buffer_);
}

int PlotStream::open(const char* path) {
  close();
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;
  struct stat st;
  // A directory opens but cannot be read; refuse it here rather than reading it as empty.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return 0;
  }
  if (buffer_ == nullptr) {
    buffer_ = static_cast<uint8_t*>(std::malloc(kBufferSize));
    if (buffer_ == nullptr) {
      ::close(fd);
      return 0;
    }
  }
  fd_ = fd;
  begin_ = cur_ = end_ = dataEnd_ = buffer_;
  beginOffset_ = 0;
  return 1;
}

void PlotStream::openMemory(const void* data, std::size_t size) {
  close();
  memory_ = true;
  begin_ = cur_ = static_cast<const uint8_t*>(data);
  if (begin_ == nullptr) size = 0;
  end_ = dataEnd_ = begin_ + size;
  memorySize_ = static_cast<int64_t>(size);
}

void PlotStream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = false;
  eof_ = false;
  begin_ = cur_ = end_ = dataEnd_ = nullptr;
  beginOffset_ = 0;
  memorySize_ = 0;
  pushedCount_ = 0;
}

// Refills the buffer from the file; the number of bytes now in hand.
int PlotStream::fill() {
  if (fd_ < 0) return 0;
  beginOffset_ += dataEnd_ - begin_;
  ssize_t n;
  do {
    n = ::read(fd_, buffer_, kBufferSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) n = 0;  // a read error ends the plot like the end of the file
  begin_ = cur_ = buffer_;
  end_ = dataEnd_ = buffer_ + n;
  return static_cast<int>(n);
}

int PlotStream::readSlow() {
  if (pushedCount_ > 0) {
    int c = pushed_[--pushedCount_];
    if (pushedCount_ == 0) end_ = dataEnd_;
    return c;
  }
  if (fill() > 0) return *cur_++;
  eof_ = true;
  return kEndOfFile;
}

void PlotStream::pushBackSlow(int c) {
  if (c < 0 || !isOpen()) return;
  eof_ = false;
  // The usual case, the byte just read: step back over it in the buffer.
  // (With bytes standing pushed back this still reads back in the right order.)
  if (cur_ > begin_ && cur_[-1] == c) {
    --cur_;
    return;
  }
  if (pushedCount_ == kMaxPushBack) {
    // Deeper push-back than the readers rely on: the oldest byte is forgotten.
    for (int i = 1; i < kMaxPushBack; ++i) pushed_[i - 1] = pushed_[i];
    --pushedCount_;
  }
  pushed_[pushedCount_++] = c & 0xFF;
  end_ = cur_;
}

int64_t PlotStream::tell() const {
  return beginOffset_ + (cur_ - begin_) - pushedCount_;
}

int64_t PlotStream::size() const {
  if (memory_) return memorySize_;
  if (fd_ < 0) return 0;
  struct stat st;
  if (fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

int PlotStream::seek(int64_t offset) {
  if (!isOpen()) return 0;
  if (offset < 0) offset = 0;
  pushedCount_ = 0;
  eof_ = false;
  if (memory_) {
    if (offset > memorySize_) offset = memorySize_;
    cur_ = begin_ + offset;
    end_ = dataEnd_;
    return 1;
  }
  // Within the bytes in hand: just move.
  if (offset >= beginOffset_ && offset <= beginOffset_ + (dataEnd_ - begin_)) {
    cur_ = begin_ + (offset - beginOffset_);
    end_ = dataEnd_;
    return 1;
  }
  off_t at = ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0) {
    end_ = dataEnd_;
    return 0;
  }
  beginOffset_ = at;
  begin_ = cur_ = end_ = dataEnd_ = buffer_;
  return 1;
}

}  // namespace kestrova
