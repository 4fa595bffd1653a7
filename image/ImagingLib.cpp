// Imaging-library wrappers: the lock, and exceptions turned into statuses.
#include "image/ImagingLib.h"

#include <cstdlib>
#include <cstring>

#include "imaging/Operations.h"
#include "imaging/Raster.h"

// Wraps the imaging library's calls on integer image handles so that failures reach callers as
// negative statuses or null blocks. Most wrappers pass a lambda to a helper that holds one
// process-wide lock and catches whatever the library throws. Decoding at a given size, drawing
// part of a DIB and asking for a load status run outside that lock. The mutex is recursive, so a
// thread that already holds it can still call the wrappers, and it is built on first use, which
// C++ makes thread-safe.
std::recursive_mutex& CImagingLock::Mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

namespace ImgLib {

namespace {

// Runs one library call under the lock; an exception becomes -100.
template <class F>
int Call(F&& f) {
  try {
    // The hold is declared inside the try block, so unwinding destroys it before the handler
    // returns.
    CImagingLockHold hold;
    return f();
  } catch (...) {
    return imaging::kErrColorDepth;
  }
}

// For calls without a status to return: an exception is swallowed, and the caller does not learn
// that the setting or close failed.
template <class F>
void CallVoid(F&& f) {
  try {
    CImagingLockHold hold;
    f();
  } catch (...) {
  }
}

// The palette wrappers reinterpret RGBQUAD tables as the library's entries. These checks catch a
// change of size, but not a change in the order of the fields.
static_assert(sizeof(RGBQUAD) == sizeof(imaging::Rgbq));
static_assert(sizeof(BITMAPINFOHEADER) == sizeof(imaging::DibHeader));

}  // namespace

// The bytes a packed DIB may span: its block's size when it starts a global block.
static size_t Available(const void* dib) {
  // A DIB that does not start a global block has size 0 here and gets SIZE_MAX, which is no bound
  // at all. The caller must then make sure that the header describes only memory that is really
  // there.
  const size_t size = GlobalSize(GlobalHandle(dib));
  return size ? size : SIZE_MAX;
}

int LoadFromDib(const BITMAPINFOHEADER* dib) {
  return Call([&] { return imaging::LoadFromPackedDib(dib, Available(dib)); });
}

int LoadFromDibRef(BITMAPINFOHEADER* dib) {
  return Call([&] { return imaging::LoadFromPackedDibRef(dib, Available(dib)); });
}

int LoadFromMemory(const void* buffer, size_t size) {
  return Call([&] { return imaging::LoadFromMemory(buffer, size); });
}

int LoadFromFile(int fd, int64_t offset) {
  return Call([&] { return imaging::LoadFromFile(fd, offset); });
}

void SetTargetSize(int width, int height) {
  CallVoid([&] { imaging::SetLoadTargetSize(width, height); });
}

int LoadFromFileAtSize(int fd, int64_t offset, int width, int height) {
  // The size travels with the call, so the decode shares nothing and needs no lock: thumbnails of
  // several files are decoded side by side.
  try {
    // Negative sizes are passed as 0, so -1 by 200 becomes 0 by 200.
    return imaging::LoadFromFileAtSize(fd, offset, width > 0 ? width : 0, height > 0 ? height : 0);
  } catch (...) {
    return imaging::kErrColorDepth;
  }
}

// CConvertJob::Load asks for this before TakeDibAndClose, because that call ends the handle.
int LoadStatus(int image) { return imaging::LoadStatusOf(image); }

int FormatOfFile(int fd) {
  return Call([&] { return imaging::FormatOfFile(fd); });
}

int FormatOfPath(const std::string& path) {
  return Call([&] { return imaging::FormatOfPath(path.c_str()); });
}

int FormatOfMemory(const void* data, size_t size) {
  return Call([&] { return imaging::FormatOfMemory(data, size); });
}

int SizeOfPath(const std::string& path, int* width, int* height, int* bits) {
  return Call([&] { return imaging::SizeOfPath(path.c_str(), width, height, bits); });
}

// Returns a copy in a new block that the caller must free; the image stays open, unlike with
// TakeDibAndClose.
HGLOBAL GetDib(int image, int* width, int* height, int* bits) {
  HGLOBAL block = nullptr;
  const int s = Call([&] {
    if (int st = imaging::GetImageInfo(image, width, height, bits); st < 0) return st;
    const size_t size = imaging::PackedDibSize(image);
    block = GlobalAlloc(GHND, size);
    // The cast keeps every return an int, as a lambda with a deduced return type needs one type
    // throughout.
    if (!block) return int(imaging::kErrNoMemory);
    if (int st = imaging::CopyPackedDib(image, GlobalLock(block), size); st < 0) return st;
    return 0;
  });
  // The block is declared outside the lambda, so this also frees it when an exception interrupts
  // the copy.
  if (s < 0 && block) {
    GlobalFree(block);
    block = nullptr;
  }
  return block;
}

HGLOBAL TakeDibAndClose(int image) {
  HGLOBAL block = nullptr;
  // The status is ignored, as a null block is the only sign of failure; CConvertJob::Load then
  // closes the image itself.
  Call([&] {
    size_t size = 0;
    void* p = imaging::TakePackedDibAndClose(image, &size);
    block = GlobalAdopt(p, size);
    // When adopting fails, the pixels still belong to this function and would leak without the
    // free.
    if (p && !block) std::free(p);
    return 0;
  });
  return block;
}

int GetInfo(int image, int* width, int* height, int* bits) {
  return Call([&] { return imaging::GetImageInfo(image, width, height, bits); });
}

void Close(int image) {
  CallVoid([&] { imaging::CloseImage(image); });
}

void CloseAndFree(int image) {
  CallVoid([&] { imaging::CloseAndFreeImage(image); });
}

int WriteToFile(int image, int fd, int format) {
  return Call([&] { return imaging::WriteToFile(image, fd, format); });
}

int WriteToMemory(int image, void* buffer, size_t capacity, int format) {
  return Call([&] { return imaging::WriteToMemory(image, buffer, capacity, format); });
}

int EncodeToBuffer(int image, int format, std::vector<uint8_t>* out) {
  return Call([&] { return imaging::EncodeToBuffer(image, format, out); });
}

int ConvertFile(int inFd, int64_t offset, int outFd, int format, bool* readFailed) {
  *readFailed = false;
  return Call([&] { return imaging::ConvertFile(inFd, offset, outFd, format, readFailed); });
}

void SetJpegQuality(int quality) {
  CallVoid([&] { imaging::SetJpegQuality(quality); });
}

int PhotoTagsOfPath(const std::string& path, imaging::PhotoTags* tags) {
  return Call([&] { return imaging::PhotoTagsOfPath(path.c_str(), tags); });
}

void SetLoadCorrections(bool turnByOrientation, bool convertProfiles) {
  CallVoid([&] { imaging::SetLoadCorrections({turnByOrientation, convertProfiles}); });
}

int Rotate(int image, int degrees) {
  return Call([&] { return imaging::RotateImage(image, degrees); });
}

int FlipHorizontal(int image) {
  return Call([&] { return imaging::FlipImageHorizontal(image); });
}

int FlipVertical(int image) {
  return Call([&] { return imaging::FlipImageVertical(image); });
}

namespace {
// Shared by the in-place flips and the half turn. The flag tells the caller whether the result
// lies in the source's own memory or has to be fetched from the image.
int InPlace(int image, bool* inSource, int (*op)(imaging::Handle)) {
  *inSource = false;
  return Call([&] {
    const int s = op(image);
    // The raster is looked up under the same lock hold as the operation, so no other wrapper call
    // that takes the lock can change or close the image in between. A failed operation leaves the
    // flag false.
    const imaging::Raster* r = imaging::RasterOf(image);
    *inSource = s >= 0 && r && r->borrowed();
    return s;
  });
}
}  // namespace

int FlipHorizontalInPlace(int image, bool* inSource) {
  return InPlace(image, inSource, imaging::FlipImageHorizontalInPlace);
}

int FlipVerticalInPlace(int image, bool* inSource) {
  return InPlace(image, inSource, imaging::FlipImageVerticalInPlace);
}

int Rotate180InPlace(int image, bool* inSource) { return InPlace(image, inSource, imaging::RotateImage180InPlace); }

int ResizePalette(int image, int width, int height) {
  return Call([&] { return imaging::ResizePaletteImage(image, width, height); });
}

int ResizeTrueColor(int image, int width, int height) {
  return Call([&] { return imaging::ResizeTrueColorImage(image, width, height); });
}

// Ordinals 28 to 30 reduce to 1 bit, 31 and 32 to 4 bits, 33 and 34 to 8 bits.
int Reduce(int image, int ordinal) {
  return Call([&] {
    switch (ordinal) {
      case 28: return imaging::ReduceTo1BitPattern(image);
      case 29: return imaging::ReduceTo1BitHalftone(image);
      case 30: return imaging::ReduceTo1BitDiffusion(image);
      case 31: return imaging::ReduceTo4BitPattern(image);
      case 32: return imaging::ReduceTo4BitDiffusion(image);
      case 33: return imaging::ReduceTo8BitPopularity(image);
      case 34: return imaging::ReduceTo8BitGrayScale(image);
      // An unlisted ordinal gives the same status as a caught exception, so the value alone does
      // not tell the two apart.
      default: return int(imaging::kErrColorDepth);
    }
  });
}

int Popularity(int image, bool diffuse) {
  return Call([&] {
    return diffuse ? imaging::ReduceTo8BitPopularityDiffusion(image) : imaging::ReduceTo8BitPopularity(image);
  });
}

int MedianCut(int image, bool diffuse) {
  return Call(
      [&] { return diffuse ? imaging::ReduceTo8BitMedianCutDiffusion(image) : imaging::ReduceTo8BitMedianCut(image); });
}

int Octree(int image, int bits, const RGBQUAD* table, int count, bool diffuse) {
  return Call([&] {
    const auto* entries = reinterpret_cast<const imaging::Rgbq*>(table);
    return diffuse ? imaging::ReduceOctreeDiffusion(image, bits, entries, count)
                   : imaging::ReduceOctree(image, bits, entries, count);
  });
}

int PromoteTo8(int image) {
  return Call([&] { return imaging::PromoteTo8Bit(image); });
}

int PromoteTo24(int image) {
  return Call([&] { return imaging::PromoteTo24Bit(image); });
}

int MakeDeviceBitmap(int image, int width, int height, const imaging::DisplayTarget& target,
                     imaging::DeviceBitmap* out) {
  return Call([&] { return imaging::MakeDeviceBitmap(image, width, height, target, out); });
}

// Works on a local raster made from the DIB, not on a handle, and takes no lock: the caller must
// keep the DIB alive and unchanged during the call. An exception becomes kErrNoMemory here, not
// kErrColorDepth.
int MakeDeviceBitmapPartOfDib(BITMAPINFOHEADER* dib, int x, int y, int w, int h, imaging::DeviceBitmap* out) {
  try {
    imaging::Raster image;
    if (int s = imaging::Raster::Reference(dib, Available(dib), &image); s < 0) return s;
    return imaging::MakeDeviceBitmapPart(image, x, y, w, h, out);
  } catch (...) {
    return imaging::kErrNoMemory;
  }
}

// The 256 in the parameter is not enforced by the language, which sees a plain pointer; the caller
// must provide that room.
int MakeLogicalPalette(int image, RGBQUAD out[256], int* count) {
  return Call([&] { return imaging::MakeLogicalPalette(image, reinterpret_cast<imaging::Rgbq*>(out), count); });
}

// On success the result equals the number of frames in the list and is at least 1, since a count
// of 0 is turned into an error.
int TransitionFrames(int effect, int width, int height, std::vector<std::vector<imaging::Rect>>* frames) {
  if (!frames) return imaging::kErrCorrupt;
  frames->clear();
  const int s = Call([&] {
    const int n = imaging::TransitionFrameCount(effect, width, height);
    if (n <= 0) return int(imaging::kErrCorrupt);
    frames->resize(size_t(n));
    for (int f = 0; f < n; ++f) {
      const int r = imaging::TransitionFrame(effect, width, height, f, &(*frames)[size_t(f)]);
      if (r < 0) return r;
    }
    return n;
  });
  // If frame 3 of 8 fails, the list already has 8 entries, some still empty. Clearing it keeps a
  // caller from playing a partial transition.
  if (s < 0) frames->clear();
  return s;
}

}  // namespace ImgLib
