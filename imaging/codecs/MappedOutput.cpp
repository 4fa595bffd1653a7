// Decoded pictures placed where their caller wants them: the heap, or the pages of the output file.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "imaging/codecs/IsoMedia.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {
// Below this the picture writes in a few milliseconds and a thread of its own is not worth it.
constexpr size_t kMinBlock = size_t(16) << 20;
}  // namespace

void ExpectPicture(const DecodeOptions& options, int width, int height, int bits) {
  if (options.place) options.place->expect(Raster::BlockBytes(width, height, bits));
}

int CreatePicture(const DecodeOptions& options, int width, int height, int bits, Raster* out) {
  if (options.place)
    if (uint8_t* block = options.place->block(Raster::BlockBytes(width, height, bits)))
      return Raster::CreateIn(block, width, height, bits, out);
  return Raster::CreateUncleared(width, height, bits, out);
}

std::unique_ptr<MappedOutput> MappedOutput::Prepare(int fd, size_t headBytes, size_t blockBytes) {
  // On one core the preparation only takes turns with the decode, and costs more than the write.
  if (blockBytes < kMinBlock || CodecThreads() < 2 || ::lseek(fd, 0, SEEK_CUR) != 0) return nullptr;
  const int mode = ::fcntl(fd, F_GETFL);
  struct stat st;
  struct statfs fs;
  if (mode < 0 || (mode & O_ACCMODE) != O_RDWR || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != 0 || ::fstatfs(fd, &fs) != 0 || fs.f_type != TMPFS_MAGIC)
    return nullptr;
  return std::unique_ptr<MappedOutput>(new MappedOutput(fd, headBytes, blockBytes));
}

MappedOutput::MappedOutput(int fd, size_t headBytes, size_t blockBytes)
    : fd_(fd), headBytes_(headBytes), total_(headBytes + blockBytes) {}

void MappedOutput::expect(size_t bytes) {
  if (started_ || bytes != total_ - headBytes_) return;
  started_ = true;
  preparing_ = std::thread([this] {
    // The pages are reserved before they are mapped: a store into the mapping then never meets a full
    // file system (which would end the program with SIGBUS instead of an error).
    if (::fallocate(fd_, 0, 0, off_t(total_)) != 0) return;
    void* p = ::mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p != MAP_FAILED) map_ = static_cast<uint8_t*>(p);
  });
}

MappedOutput::~MappedOutput() { unmap(); }

void MappedOutput::wait() {
  if (preparing_.joinable()) preparing_.join();
}

void MappedOutput::unmap() {
  wait();
  if (map_) ::munmap(map_, total_);
  map_ = nullptr;
}

uint8_t* MappedOutput::block(size_t bytes) {
  expect(bytes);
  wait();
  if (given_ || !map_ || bytes != total_ - headBytes_) return nullptr;
  given_ = true;
  return map_ + headBytes_;
}

int MappedOutput::finish(const Bytes& head) {
  wait();
  if (!map_ || head.size() > total_) return kErrCreate;
  std::memcpy(map_, head.data(), head.size());
  unmap();
  return ::lseek(fd_, off_t(total_), SEEK_SET) < 0 ? kErrCreate : kOk;
}

int MappedOutput::abandon() {
  unmap();
  return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0 ? kOk : kErrCreate;
}

}  // namespace imaging
