// The imaging library's public interface: integer image handles (negative = error code) and the
// operations the program calls. Each function names the ordinal it stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/Raster.h"
#include "imaging/Status.h"

namespace imaging {

using Handle = int;

// --- Images in and out -------------------------------------------------------------------------
Handle LoadFromPackedDib(const void* dib, size_t available = SIZE_MAX);  // 13: copies the block
Handle LoadFromPackedDibRef(void* dib, size_t available = SIZE_MAX);     // 62: refers to the block
Handle LoadFromMemory(const void* data, size_t size);                    // 36
Handle LoadFromFile(int fd, int64_t offset);                             // 12
// 79 (width, height), 12, 79 (0, 0) as one call, with the size passed instead of set for everyone:
// it reads and writes no shared state, so loads at a size may run side by side on any threads (the
// handle table keeps itself sound). A negative size means "the size set by 79".
Handle LoadFromFileAtSize(int fd, int64_t offset, int width, int height);
// How a handle's picture was loaded: kOk, or kPartial when its file ended early (or a strip could not
// be decoded) and the rows it did not hold are empty. kErrHandle for a bad handle.
int LoadStatusOf(Handle h);
void SetLoadTargetSize(int width, int height);                           // 79: (0, 0) resets
int FormatOfFile(int fd);                                                 // 53
int FormatOfPath(const char* path);                                       // 16
int FormatOfMemory(const void* data, size_t size);                        // 53 for memory files
int SizeOfPath(const char* path, int* width, int* height, int* bits = nullptr);  // 78

// 6: the image as a packed DIB with biClrUsed 0. PackedDibSize gives the bytes the caller provides.
int GetImageInfo(Handle h, int* width, int* height, int* bits);
size_t PackedDibSize(Handle h);
int CopyPackedDib(Handle h, void* dest, size_t capacity);

// 6 then 63 in one step: hands the image's packed DIB (biClrUsed 0) over without a copy and closes
// the handle. The block comes from calloc; the caller frees it with free(). Null on failure (the
// handle stays open).
void* TakePackedDibAndClose(Handle h, size_t* size);

void CloseImage(Handle h);         // 63
void CloseAndFreeImage(Handle h);  // 4

int WriteToFile(Handle h, int fd, int format);                         // 43: at the file's position
int WriteToMemory(Handle h, void* buffer, size_t capacity, int format);  // 41: bytes written
// 12 then 43 with no image in memory, for a plain conversion between the raw formats (BMP, PCX, Targa,
// Sun Raster, X Window Dump): the file at `offset` of inFd is read a band of rows at a time and written
// to outFd at its position in `format`, the same bytes the two calls give. kNotStreamed, with nothing
// written, when this file, its depth or the pair of formats cannot go this way (load and write
// instead); otherwise kOk, kPartial when the input ended early (the rest written empty) or a negative
// status, *readFailed telling whether reading the input failed. Large HEIF, AVIF and JPEG XL pictures
// to uncompressed BMP in a file open for reading and writing on tmpfs are decoded straight into the
// file's pages instead (the same bytes; a load that fails leaves the file empty, with kNotStreamed).
constexpr int kNotStreamed = 1;
int ConvertFile(int inFd, int64_t offset, int outFd, int format, bool* readFailed);
// The encoded file in a growing buffer, for targets without a descriptor (memory files).
int EncodeToBuffer(Handle h, int format, std::vector<uint8_t>* out);
void SetJpegQuality(int quality);                                       // 40
int JpegQuality();

// What a load corrects (both on by default), set from the program's settings: a picture turned upright
// by its orientation tag, and its embedded colour profile converted to sRGB. Loads on any thread take
// the values in force when they start.
struct LoadCorrections {
  bool turnByOrientation = true;
  bool convertProfiles = true;
};
void SetLoadCorrections(LoadCorrections corrections);
LoadCorrections CurrentLoadCorrections();

// --- Handles for the operations -----------------------------------------------------------------
// The raster behind a handle; null for a bad handle. Valid until the handle is closed or replaced.
const Raster* RasterOf(Handle h);
// The same for the operations that change the pixels where they lie: for an image opened by reference,
// the caller's own block.
Raster* MutableRasterOf(Handle h);
// Puts a new raster behind a handle (the old one is released).
int ReplaceRaster(Handle h, Raster&& r);
// A new handle owning the raster.
Handle AdoptRaster(Raster&& r);

// --- Formats --------------------------------------------------------------------------------------
struct FormatInfo {
  int id;
  const char* name;
  uint32_t depthMask;  // 0x1: 1 bit, 0x10: 4 bits, 0x100: 8 bits, 0x1000: 24 bits; 0 = read only
};
constexpr int kFormatPng = 43;
constexpr int kFormatWebp = 44;
constexpr int kFormatHeif = 45;
constexpr int kFormatAvif = 46;
constexpr int kFormatJxl = 47;
constexpr int kFormatPbm = 48;
constexpr int kFormatPgm = 49;
constexpr int kFormatPpm = 50;
constexpr int kFormatPam = 51;
constexpr int kFormatTiffDeflate = 52;
constexpr int kFormatTiffLzwColor = 53;
constexpr int kFormatLast = kFormatTiffLzwColor;  // the highest id of the table
const FormatInfo* FindFormat(int id);
uint32_t DepthMaskBit(int bits);  // the mask bit of a depth, 0 for others
bool CanWrite(int format, int bits);

}  // namespace imaging
