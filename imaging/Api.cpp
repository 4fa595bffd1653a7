// Handles, loading, format queries and writing: the library's entry points.
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "imaging/Imaging.h"
#include "imaging/PhotoTags.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

// Handle table. The program serialises calls with its own lock; this one only keeps the table sound.
std::mutex g_tableMutex;
// A closed image leaves a null slot, so the numbers of the other handles never shift. The table
// owns the rasters by pointer, which lets it grow without moving an image that a caller is working
// on.
std::vector<std::unique_ptr<Raster>> g_table;  // handle n lives at n - 1
std::vector<int> g_loadStatus;                 // beside each slot: kOk, or kPartial for a cut file

std::atomic<int> g_targetW{0}, g_targetH{0};
std::atomic<int> g_jpegQuality{75};
std::atomic<bool> g_turnByOrientation{true}, g_convertProfiles{true};

// Keeps exceptions inside the library: callers see status codes. Running out of memory has its own
// code, and any other exception is reported as kErrColorDepth.
template <class F>
int Guard(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  } catch (...) {
    return kErrColorDepth;
  }
}

// Gives null for zero, negative, too large and closed handles. The lock ends with the call, so it
// does not protect the returned raster: a handle must not be closed while another thread still
// uses it.
Raster* Lookup(Handle h) {
  std::lock_guard lock(g_tableMutex);
  if (h <= 0 || size_t(h) > g_table.size()) return nullptr;
  return g_table[size_t(h) - 1].get();
}

// A file's bytes from an offset: mapped when possible, read otherwise.
class FileBytes {
 public:
  // Starts at `offset` but maps the whole file, because mmap accepts only page-aligned offsets;
  // view() applies the offset instead. An object is meant to be opened once, and its views are
  // valid only while it lives.
  int open(int fd, int64_t offset) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return kErrNotFound;
    if (offset < 0) return kErrRead;
    // A device or a FIFO may never end or may block: only regular files are read.
    if (!S_ISREG(st.st_mode)) return kErrNotAFile;
    // An offset equal to the size passes and gives an empty view, which is left to the format
    // test.
    if (offset > st.st_size) return kErrCorrupt;
    size_ = size_t(st.st_size);
    offset_ = size_t(offset);
    if (size_ == 0) return kErrCorrupt;
    void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      map_ = static_cast<const uint8_t*>(p);
      return kOk;
    }
    // Not mappable: read from the offset to the end.
    if (lseek(fd, offset, SEEK_SET) < 0) return kErrRead;
    uint8_t chunk[65536];
    for (;;) {
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return kErrRead;
      }
      if (n == 0) break;
      buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
    // The buffer already begins at the requested offset, so adding the offset again in view()
    // would skip data.
    offset_ = 0;
    return kOk;
  }
  // The view's first byte in the file when it is mapped; -1 for bytes read into memory.
  int64_t mappedOffset() const { return map_ ? int64_t(offset_) : -1; }
  ByteView view() const {
    if (map_) return ByteView(map_ + offset_, size_ - offset_);
    return ByteView(buffer_.data(), buffer_.size());
  }
  // Unmaps the full length from the file's start, as it was mapped, not just the viewed part.
  ~FileBytes() {
    if (map_) munmap(const_cast<uint8_t*>(map_), size_);
  }

 private:
  const uint8_t* map_ = nullptr;
  size_t size_ = 0, offset_ = 0;
  std::vector<uint8_t> buffer_;
};

// `fd` and `fileOffset` name the file the data was mapped from, or fd is -1. The target size is the
// shared one of ordinal 79 unless the caller passes its own.
int Decode(ByteView data, Raster* out, int fd = -1, int64_t fileOffset = 0, int targetW = -1, int targetH = -1,
           PicturePlace* place = nullptr) {
  int format = -1;
  const Reader* r = IdentifyReader(data, &format);
  if (!r) return kErrFormat;
  DecodeOptions opt;
  opt.fd = fd;
  opt.fileOffset = fileOffset;
  opt.fileData = data.data();
  opt.targetWidth = targetW >= 0 ? targetW : g_targetW.load();
  opt.targetHeight = targetH >= 0 ? targetH : g_targetH.load();
  opt.corrections = CurrentLoadCorrections();
  opt.place = place;
  PictureMeta meta;
  opt.meta = &meta;
  // Without a fit, a reader that reports its rows has them corrected band by band as it goes.
  BandCorrector bands(meta, opt.corrections);
  const bool whole = opt.targetWidth <= 0 || opt.targetHeight <= 0;
  if (whole && (opt.corrections.turnByOrientation || opt.corrections.convertProfiles))
    opt.rowsDecoded = [&bands](Raster& image, int y0, int y1) { bands.rows(image, y0, y1); };
  Raster image;
  const int status = r->decode(data, opt, &image);
  const bool corrected = bands.finish(&image);
  if (status < 0) return status;
  if (image.empty()) return kErrCorrupt;
  if (corrected) {
    *out = std::move(image);
    return status == kPartial ? kPartial : kOk;
  }
  // A colour table is converted before a fit makes the picture 24 bits; pixels are converted and turned
  // after the fit, on the smaller picture.
  const bool table = image.colors() > 0;
  if (opt.corrections.convertProfiles && table)
    if (int s = ConvertToSrgb(&image, meta.iccProfile); s < 0) return s;
  if (opt.targetWidth > 0 && opt.targetHeight > 0) {
    // A picture that will stand on its side is fitted to the box turned with it.
    const bool turned = opt.corrections.turnByOrientation && TurnsQuarter(meta.orientation);
    const int w = turned ? opt.targetHeight : opt.targetWidth, h = turned ? opt.targetWidth : opt.targetHeight;
    if (int s = FitWithin(&image, w, h); s < 0) return s;
  }
  if (opt.corrections.convertProfiles && !table)
    if (int s = ConvertToSrgb(&image, meta.iccProfile); s < 0) return s;
  if (opt.corrections.turnByOrientation)
    if (int s = Orient(&image, meta.orientation); s < 0) return s;
  *out = std::move(image);
  return status == kPartial ? kPartial : kOk;
}

// Takes the lowest free slot, so handle numbers are reused: after closing 2 of three images, the
// next load returns 2. A stale handle can therefore name a newer image.
Handle Adopt(Raster&& r, int loadStatus) {
  std::lock_guard lock(g_tableMutex);
  // Brings the status list to the table's length, so that indexing it below and the paired
  // push_back stay in step.
  g_loadStatus.resize(g_table.size());
  for (size_t i = 0; i < g_table.size(); ++i)
    if (!g_table[i]) {
      g_table[i] = std::make_unique<Raster>(std::move(r));
      g_loadStatus[i] = loadStatus;
      return int(i + 1);
    }
  g_table.push_back(std::make_unique<Raster>(std::move(r)));
  g_loadStatus.push_back(loadStatus);
  return int(g_table.size());
}

int Identify(ByteView data) {
  int format = -1;
  return IdentifyReader(data, &format) ? format : kErrFormat;
}

// Room for an encoded file of about the image's size, on huge pages where the system offers them, so a
// large encode is not dominated by page faults. The pages are advised before anything touches them.
void ReserveForEncoding(Bytes* out, size_t imageBytes) {
  constexpr size_t kHuge = size_t(2) << 20;
  // An eighth more than the image plus 64 KiB; below 8 MiB in total, nothing is reserved.
  const size_t want = imageBytes + imageBytes / 8 + 65536;
  if (want < 4 * kHuge) return;
  out->reserve(want);
  // The start is rounded up and the end down to 2 MiB boundaries, so the advice covers only whole
  // huge pages inside the buffer. It is a hint, and its failure changes nothing.
  const auto begin = (reinterpret_cast<uintptr_t>(out->data()) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(out->data()) + out->capacity()) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The writer for a handle's image in a format, after the depth check; null with the status otherwise.
const Writer* WriterFor(Handle h, int format, const Raster** image, int* status) {
  // The handle is tested first, then the format, then the depth, so a closed handle reports
  // kErrHandle even with an unknown format. `image` is set on failure too and may be null.
  const Raster* r = Lookup(h);
  const Writer* w = FindWriter(format);
  *status = !r || r->empty() ? kErrHandle : !w ? kErrFormat : !CanWrite(format, r->bits()) ? kErrDepth : kOk;
  *image = r;
  return *status < 0 ? nullptr : w;
}

EncodeOptions OptionsFor(int format) {
  EncodeOptions opt;
  opt.format = format;
  opt.jpegQuality = g_jpegQuality.load();
  return opt;
}

// Always goes through the writer's in-memory encoder, even for formats that can write to a
// descriptor.
int Encode(Handle h, int format, Bytes* out) {
  const Raster* r = nullptr;
  int status = kOk;
  const Writer* w = WriterFor(h, format, &r, &status);
  return w ? w->encode(*r, OptionsFor(format), out) : status;
}

}  // namespace

// write may accept only part of the data, so the loop goes on from where it stopped. A failure can
// leave the earlier part in the file.
int WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      // A signal arrived before anything was written; the same bytes are tried again.
      if (errno == EINTR) continue;
      // A used-up quota is reported like a full disk, since the user has to free space in both
      // cases.
      return (errno == ENOSPC || errno == EDQUOT) ? kErrDiskFull : kErrCreate;
    }
    p += k;
    n -= size_t(k);
  }
  return kOk;
}

// Writes at a given position without moving the descriptor's own, so callers working on separate
// ranges do not disturb each other.
int WriteAllAt(int fd, const uint8_t* p, size_t n, off_t at) {
  while (n > 0) {
    ssize_t k = ::pwrite(fd, p, n, at);
    if (k < 0) {
      if (errno == EINTR) continue;
      return (errno == ENOSPC || errno == EDQUOT) ? kErrDiskFull : kErrCreate;
    }
    // No progress is treated as an error, or the loop could run forever.
    if (k == 0) return kErrCreate;
    p += k;
    at += k;
    n -= size_t(k);
  }
  return kOk;
}

int CopyData(ByteView data, size_t pos, const DecodeOptions& options, std::span<const iovec> pieces) {
  // Reading through the descriptor is right only if `data` begins where the mapped view began. For
  // a sub-view or bytes held in memory the positions would not match the file, so those are copied
  // from memory.
  if (options.fd < 0 || data.data() != options.fileData) {
    for (const iovec& v : pieces) {
      std::memcpy(v.iov_base, data.data() + pos, v.iov_len);
      pos += v.iov_len;
    }
    return kOk;
  }
  // Batches of at most IOV_MAX pieces; a short read resumes inside the piece it stopped in.
  std::vector<iovec> batch;
  // `pos` counts from the view's start, which itself lies fileOffset bytes into the file.
  off_t at = off_t(options.fileOffset) + off_t(pos);
  for (size_t i = 0; i < pieces.size();) {
    const size_t n = std::min<size_t>(pieces.size() - i, IOV_MAX);
    batch.assign(pieces.begin() + std::ptrdiff_t(i), pieces.begin() + std::ptrdiff_t(i + n));
    size_t first = 0;
    while (first < n) {
      const ssize_t k = preadv(options.fd, batch.data() + first, int(n - first), at);
      if (k < 0 && errno == EINTR) continue;
      // Zero means the file ended before the pieces were full, which is an error here.
      if (k <= 0) return kErrRead;
      at += k;
      // Uses up the bytes just read, piece by piece. With pieces of 100 and 50 bytes and a read of
      // 120, the first is finished and the second continues 20 bytes in with 30 left.
      for (size_t got = size_t(k); got > 0;) {
        const size_t take = std::min(got, batch[first].iov_len);
        batch[first].iov_base = static_cast<uint8_t*>(batch[first].iov_base) + take;
        batch[first].iov_len -= take;
        got -= take;
        if (batch[first].iov_len == 0) ++first;
      }
      while (first < n && batch[first].iov_len == 0) ++first;
    }
    i += n;
  }
  return kOk;
}

// Lets `fill` produce rows y to y1 - 1 into one reused buffer, so memory stays near 1 MiB whatever
// the picture's height. `fill` must set every byte of its rows, because the buffer still holds the
// previous band.
int WriteHeadAndRows(int fd, const Bytes& head, size_t rowBytes, int rows,
                     const std::function<void(int, int, uint8_t*)>& fill) {
  if (int s = WriteAll(fd, head.data(), head.size()); s < 0) return s;
  // Rows of 3000 bytes go 349 at a time; a row longer than 1 MiB goes alone. The inner maximum
  // avoids dividing by zero.
  const int perChunk = int(std::max<size_t>(1, (size_t(1) << 20) / std::max<size_t>(rowBytes, 1)));
  Bytes buf(rowBytes * size_t(std::min(perChunk, std::max(rows, 1))));
  for (int y = 0; y < rows; y += perChunk) {
    const int y1 = std::min(rows, y + perChunk);
    fill(y, y1, buf.data());
    if (int s = WriteAll(fd, buf.data(), rowBytes * size_t(y1 - y)); s < 0) return s;
  }
  return kOk;
}

Handle AdoptRaster(Raster&& r) {
  return Guard([&] { return Adopt(std::move(r), kOk); });
}

// A closed or unknown handle gives kErrHandle, so a negative result is not a load status.
int LoadStatusOf(Handle h) {
  std::lock_guard lock(g_tableMutex);
  if (h <= 0 || size_t(h) > g_table.size() || !g_table[size_t(h) - 1]) return kErrHandle;
  return size_t(h) <= g_loadStatus.size() ? g_loadStatus[size_t(h) - 1] : kOk;
}

const Raster* RasterOf(Handle h) { return Lookup(h); }
Raster* MutableRasterOf(Handle h) { return Lookup(h); }

// Changes the contents behind the same handle. The raster object stays at its address, so pointers
// from RasterOf see the new image, and the load status is kept.
int ReplaceRaster(Handle h, Raster&& r) {
  Raster* slot = Lookup(h);
  if (!slot) return kErrHandle;
  *slot = std::move(r);
  return kOk;
}

// Works on a copy, so the caller may change or free its block afterwards.
Handle LoadFromPackedDib(const void* dib, size_t available) {  // 13
  return Guard([&] {
    Raster r;
    if (int s = Raster::CopyFrom(dib, available, &r); s < 0) return s;
    return AdoptRaster(std::move(r));
  });
}

// Borrows the caller's block, which must stay valid and in place until the handle is closed.
Handle LoadFromPackedDibRef(void* dib, size_t available) {  // 62
  return Guard([&] {
    Raster r;
    if (int s = Raster::Reference(dib, available, &r); s < 0) return s;
    return AdoptRaster(std::move(r));
  });
}

Handle LoadFromMemory(const void* data, size_t size) {  // 36
  return Guard([&] {
    if (!data || size == 0) return int(kErrCorrupt);
    Raster r;
    const int s = Decode(ByteView(static_cast<const uint8_t*>(data), size), &r);
    // A picture cut short still gets a handle; its kPartial is kept for LoadStatusOf.
    return s < 0 ? s : Adopt(std::move(r), s);
  });
}

Handle LoadFromFile(int fd, int64_t offset) {  // 12
  // The negative sizes select the shared target size.
  return LoadFromFileAtSize(fd, offset, -1, -1);
}

Handle LoadFromFileAtSize(int fd, int64_t offset, int width, int height) {
  return Guard([&] {
    FileBytes file;
    if (int s = file.open(fd, offset); s < 0) return s;
    Raster r;
    const int64_t at = file.mappedOffset();
    // A size of zero or less asks for the whole picture (as 79 with 0, 0 does).
    const int w = width < 0 ? -1 : width, h = height < 0 ? -1 : height;
    // Without a mapping the descriptor is withheld, so the reader copies from the bytes in memory.
    const int s = Decode(file.view(), &r, at < 0 ? -1 : fd, at, w, h);
    return s < 0 ? s : Adopt(std::move(r), s);
  });
}

// A picture that does not come a band at a time, decoded into the pages of the output file where that
// pays (see MappedOutput), for a writer whose file is a head and then the picture's block. kNotStreamed,
// with nothing written, when it does not pay or the load fails (the caller loads and reports it).
static int DecodeIntoFile(const FileBytes& file, int inFd, const Reader& r, const Writer& w, int format, int outFd) {
  const ByteView data = file.view();
  ImageInfo info;
  if (r.readHeader(data, &info) < 0) return kNotStreamed;
  auto out = MappedOutput::Prepare(outFd, w.headBefore, Raster::BlockBytes(info.width, info.height, info.bits));
  if (!out) return kNotStreamed;
  Raster image;
  const int64_t at = file.mappedOffset();
  const int s = Decode(data, &image, at < 0 ? -1 : inFd, at, 0, 0, out.get());
  if (s < 0 || !CanWrite(format, image.bits())) {
    out->abandon();
    return kNotStreamed;
  }
  int written = kOk;
  if (out->holds(image)) {
    Bytes head;
    written = w.head(image, &head);
    if (written >= 0) written = out->finish(head);
  } else if ((written = out->abandon()) >= 0) {
    written = w.write ? w.write(image, OptionsFor(format), outFd) : kErrCreate;
  }
  return written < 0 ? written : s;
}

int ConvertFile(int inFd, int64_t offset, int outFd, int format, bool* readFailed) {
  *readFailed = false;
  return Guard([&]() -> int {
    if (g_targetW.load() > 0 && g_targetH.load() > 0) return kNotStreamed;
    const Writer* w = FindWriter(format);
    if (!w) return kNotStreamed;
    FileBytes file;
    if (file.open(inFd, offset) < 0) return kNotStreamed;
    const ByteView data = file.view();
    int from = -1;
    const Reader* r = IdentifyReader(data, &from);
    if (!r) return kNotStreamed;
    if (r->placesPicture && w->head) return DecodeIntoFile(file, inFd, *r, *w, format, outFd);
    if (!r->openRows || !w->stream) return kNotStreamed;
    DecodeOptions opt;
    const int64_t at = file.mappedOffset();
    opt.fd = at < 0 ? -1 : inFd;
    opt.fileOffset = at;
    opt.fileData = data.data();
    // Anything the load would refuse, and the first row the writer asks for, is tried before a byte is
    // written, so that every failure of the load is the load's own (the caller loads instead).
    std::unique_ptr<RowSource> source;
    if (r->openRows(data, opt, &source) < 0 || !CanWrite(format, source->bits)) return kNotStreamed;
    const RowOrder need = w->streamOrder == RowOrder::kAny ? source->order : w->streamOrder;
    if (source->order != RowOrder::kAny && source->order != need) return kNotStreamed;
    {
      std::unique_ptr<RowSource> probe;
      if (r->openRows(data, opt, &probe) < 0) return kNotStreamed;
      Bytes row(RowBytes(probe->width, probe->bits));
      const int y = need == RowOrder::kBottomUp ? probe->height - 1 : 0;
      if (probe->read(y, y + 1, row.data(), row.size()) < 0) return kNotStreamed;
    }
    const int s = w->stream(*source, OptionsFor(format), outFd);
    *readFailed = source->failure < 0;
    return s >= 0 && source->truncated ? int(kPartial) : s;
  });
}

void SetLoadTargetSize(int width, int height) {  // 79
  // Negative sizes are stored as zero, so Decode, which takes the shared values as they are, sees
  // no limit.
  g_targetW = width > 0 ? width : 0;
  g_targetH = height > 0 ? height : 0;
}

int FormatOfFile(int fd) {  // 53
  return Guard([&] {
    // Only asks for the current position, so identification starts where the caller stands. If the
    // descriptor cannot seek, 0 is used and open decides.
    off_t pos = lseek(fd, 0, SEEK_CUR);
    FileBytes file;
    if (int s = file.open(fd, pos < 0 ? 0 : pos); s < 0) return s;
    return Identify(file.view());
  });
}

int FormatOfMemory(const void* data, size_t size) {
  return Guard([&] {
    if (!data || size == 0) return int(kErrCorrupt);
    return Identify(ByteView(static_cast<const uint8_t*>(data), size));
  });
}

// Maps a named file; the mapping outlives the descriptor.
static int OpenPath(const char* path, FileBytes* file) {
  // A null path and a file that cannot be opened for whatever reason both give kErrNotFound.
  if (!path) return kErrNotFound;
  // Not waiting for a FIFO's writer; FileBytes refuses anything but a regular file.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return kErrNotFound;
  const int s = file->open(fd, 0);
  ::close(fd);
  return s;
}

// The file at `path` and the reader that takes it; kErrFormat when none does.
int OpenPathReader(const char* path, FileBytes* file, const Reader** reader, int* format) {
  if (int s = OpenPath(path, file); s < 0) return s;
  *reader = IdentifyReader(file->view(), format);
  return *reader ? kOk : kErrFormat;
}

int FormatOfPath(const char* path) {  // 16
  return Guard([&] {
    FileBytes file;
    const int s = OpenPath(path, &file);
    return s < 0 ? s : Identify(file.view());
  });
}

int SizeOfPath(const char* path, int* width, int* height, int* bits) {  // 78
  return Guard([&] {
    FileBytes file;
    const Reader* r = nullptr;
    int format = -1;
    if (int s = OpenPathReader(path, &file, &r, &format); s < 0) return s;
    ImageInfo info;
    if (int st = r->readHeader(file.view(), &info); st < 0) return st;
    // The size the picture shows at: upright when loads turn it.
    PictureMeta meta;
    if (r->readMeta && g_turnByOrientation.load() && r->readMeta(file.view(), &meta) >= 0 &&
        TurnsQuarter(meta.orientation))
      std::swap(info.width, info.height);
    if (width) *width = info.width;
    if (height) *height = info.height;
    if (bits) *bits = info.bits;
    return format;
  });
}

int PhotoTagsOfPath(const char* path, PhotoTags* tags) {
  return Guard([&] {
    *tags = PhotoTags();
    FileBytes file;
    const Reader* r = nullptr;
    int format = -1;
    if (int s = OpenPathReader(path, &file, &r, &format); s < 0) return s;
    PictureMeta meta;
    if (r->readMeta) r->readMeta(file.view(), &meta);
    // A TIFF file is an Exif structure itself: its own directories hold the camera's tags.
    if (meta.exif.empty())
      ParseExif(file.view().data(), file.view().size(), tags);
    else
      ParseExif(meta.exif.data(), meta.exif.size(), tags);
    return int(kOk);
  });
}

int GetImageInfo(Handle h, int* width, int* height, int* bits) {
  const Raster* r = Lookup(h);
  if (!r || r->empty()) return kErrHandle;
  if (width) *width = r->width();
  // The sign of the height is passed on as stored, so callers needing a size must take its
  // absolute value.
  if (height) *height = r->height();
  if (bits) *bits = r->bits();
  return kOk;
}

size_t PackedDibSize(Handle h) {
  const Raster* r = Lookup(h);
  return (r && !r->empty()) ? r->dibSize() : 0;
}

// The destination must hold PackedDibSize bytes; a smaller one is refused before anything is
// written.
int CopyPackedDib(Handle h, void* dest, size_t capacity) {  // 6
  const Raster* r = Lookup(h);
  if (!r || r->empty()) return kErrHandle;
  if (!dest || capacity < r->dibSize()) return kErrNoMemory;
  std::memcpy(dest, r->dib(), r->dibSize());
  auto* hdr = static_cast<DibHeader*>(dest);
  // Zero tells readers of the block that the colour table has the full length for its depth.
  hdr->clrUsed = 0;
  // A picture of 4 GiB or more does not fit the 32-bit field, and zero is the accepted value for
  // uncompressed data.
  hdr->sizeImage = uint32_t(r->imageBytes() <= UINT32_MAX ? r->imageBytes() : 0);
  return kOk;
}

// Hands the block to the caller, who must free it, and closes the handle. On null the handle is
// still open and remains the caller's to close.
void* TakePackedDibAndClose(Handle h, size_t* size) {
  Raster* r = Lookup(h);
  if (!r || r->empty()) return nullptr;
  // A borrowed image has no block of its own to give: copy it first.
  if (r->borrowed()) {
    Raster copy;
    if (r->Clone(&copy) < 0) return nullptr;
    *r = std::move(copy);
  }
  // Size and header are taken before ReleaseBlock, after which the raster no longer owns the
  // block.
  const size_t bytes = r->dibSize();
  auto* hdr = r->header();
  hdr->clrUsed = 0;
  hdr->sizeImage = uint32_t(r->imageBytes() <= UINT32_MAX ? r->imageBytes() : 0);
  void* block = r->ReleaseBlock();
  if (size) *size = bytes;
  CloseImage(h);
  return block;
}

void CloseImage(Handle h) {  // 63
  // Declared before the lock and so destroyed after it: the pixels are freed once the mutex is
  // released, and other threads need not wait for that.
  std::unique_ptr<Raster> gone;
  std::lock_guard lock(g_tableMutex);
  if (h > 0 && size_t(h) <= g_table.size()) gone = std::move(g_table[size_t(h) - 1]);
  if (h > 0 && size_t(h) <= g_loadStatus.size()) g_loadStatus[size_t(h) - 1] = kOk;
}

void CloseAndFreeImage(Handle h) { CloseImage(h); }  // 4: the library's copies go with the handle

int WriteToFile(Handle h, int fd, int format) {  // 43
  return Guard([&] {
    const Raster* r = nullptr;
    int status = kOk;
    const Writer* w = WriterFor(h, format, &r, &status);
    if (!w) return status;
    // A writer with its own file routine is preferred, which avoids holding the encoded file in
    // memory.
    if (w->write) return w->write(*r, OptionsFor(format), fd);
    Bytes out;
    ReserveForEncoding(&out, r->dibSize());
    if (int s = Encode(h, format, &out); s < 0) return s;
    return WriteAll(fd, out.data(), out.size());
  });
}

// Returns the number of bytes written or a negative status. The image is encoded aside first, so a
// buffer that is too small stays unchanged.
int WriteToMemory(Handle h, void* buffer, size_t capacity, int format) {  // 41
  return Guard([&] {
    Bytes out;
    if (int s = Encode(h, format, &out); s < 0) return s;
    if (!buffer || out.size() > capacity) return int(kErrNoMemory);
    // The length is returned as an int, so a larger file could not be told from an error.
    if (out.size() > size_t(INT32_MAX)) return int(kErrNoMemory);
    std::memcpy(buffer, out.data(), out.size());
    return int(out.size());
  });
}

// `out` is replaced only after a successful encode; on failure it keeps what it held.
int EncodeToBuffer(Handle h, int format, std::vector<uint8_t>* out) {
  return Guard([&] {
    Bytes bytes;
    if (int s = Encode(h, format, &bytes); s < 0) return s;
    *out = std::move(bytes);
    return int(kOk);
  });
}

// Values outside the range are clamped, so 150 is stored as 100. The setting applies to later
// writes, which read it when they begin.
void SetJpegQuality(int quality) { g_jpegQuality = quality < 0 ? 0 : quality > 100 ? 100 : quality; }  // 40
int JpegQuality() { return g_jpegQuality.load(); }

void SetLoadCorrections(LoadCorrections c) {
  g_turnByOrientation = c.turnByOrientation;
  g_convertProfiles = c.convertProfiles;
}
LoadCorrections CurrentLoadCorrections() { return {g_turnByOrientation.load(), g_convertProfiles.load()}; }

}  // namespace imaging
