// The encoders' output buffer: large writes to a file or appends to memory.
#include <sys/uio.h>

#include <cerrno>
#include <climits>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {
constexpr size_t kChunk = size_t(256) << 10;  // big enough that write calls cost nothing, small enough for the cache
}

void ChunkedOutput::flush() {
  if (used_ == 0) return;
  if (status_ >= 0) {
    if (out_) out_->insert(out_->end(), buf_.get(), buf_.get() + used_);
    else status_ = WriteAll(fd_, buf_.get(), used_);
  }
  used_ = 0;
}

void ChunkedOutput::grow(size_t n) {
  flush();
  if (n <= capacity_) return;
  const size_t size = std::max(n, kChunk);
  buf_.reset(new uint8_t[size]);
  capacity_ = size;
}

int WritePieces(int fd, iovec* next, int left) {
  while (left > 0) {
    const ssize_t k = ::writev(fd, next, left);
    if (k < 0) {
      if (errno == EINTR) continue;
      return (errno == ENOSPC || errno == EDQUOT) ? kErrDiskFull : kErrCreate;
    }
    if (k == 0) return kErrCreate;
    size_t done = size_t(k);
    while (left > 0 && done >= next->iov_len) done -= next->iov_len, ++next, --left;
    if (left > 0) {
      next->iov_base = static_cast<uint8_t*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  return kOk;
}

}  // namespace imaging
