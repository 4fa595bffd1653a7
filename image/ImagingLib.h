// The program's calls into the imaging library. Every call but the decode with its own size holds one
// process-wide recursive lock, for one call or one fixed sequence, and turns any exception into -100
// (statuses) or null (blocks).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/Display.h"
#include "imaging/Imaging.h"
#include "imaging/PhotoTags.h"
#include "imaging/Transitions.h"
#include "platform/Memory.h"
#include "platform/Types.h"

// The lock of all imaging-library calls, from every thread.
class CImagingLock {
 public:
  static std::recursive_mutex& Mutex();
};

// Holds the imaging lock for a fixed call sequence (a transition drawing, a decode at a size).
class CImagingLockHold {
 public:
  CImagingLockHold() : lock_(CImagingLock::Mutex()) {}

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

namespace ImgLib {

int LoadFromDib(const BITMAPINFOHEADER* dib);             // 13: the library copies the block
int LoadFromDibRef(BITMAPINFOHEADER* dib);                // 62: the library works on the block
int LoadFromMemory(const void* buffer, size_t size);      // 36
int LoadFromFile(int fd, int64_t offset);                 // 12
void SetTargetSize(int width, int height);                // 79
// 79 (width, height) -> 12 -> 79 (0, 0) as one call that sets no shared size (0, 0: the whole picture):
// the one call that does not take the lock, so decodes run in parallel.
int LoadFromFileAtSize(int fd, int64_t offset, int width, int height);
// kOk, or imaging::kPartial when the image's file ended early and the rest of its picture is empty.
int LoadStatus(int image);
int FormatOfFile(int fd);                                  // 53
int FormatOfPath(const std::string& path);                 // 16
int FormatOfMemory(const void* data, size_t size);         // 53, for memory files
int SizeOfPath(const std::string& path, int* width, int* height, int* bits = nullptr);  // 78
// 6: the image as a packed DIB in a new global block the caller owns (biClrUsed 0); null on failure.
HGLOBAL GetDib(int image, int* width, int* height, int* bits);
int GetInfo(int image, int* width, int* height, int* bits);  // 6, for the size and depth only
// 6 followed by 63, without copying the image: its packed DIB as a global block the caller owns.
// Null on failure, the image then still open.
HGLOBAL TakeDibAndClose(int image);
void Close(int image);                                      // 63
void CloseAndFree(int image);                               // 4
int WriteToFile(int image, int fd, int format);             // 43
int WriteToMemory(int image, void* buffer, size_t capacity, int format);  // 41
int EncodeToBuffer(int image, int format, std::vector<uint8_t>* out);  // 43 for memory files
// 12 then 43 band by band, for a plain conversion between raw formats; imaging::kNotStreamed when the
// file must be loaded and written instead.
int ConvertFile(int inFd, int64_t offset, int outFd, int format, bool* readFailed);
void SetJpegQuality(int quality);                           // 40
// What loads correct: the orientation tag applied, an embedded colour profile converted to sRGB.
void SetLoadCorrections(bool turnByOrientation, bool convertProfiles);
// A photograph's camera tags (Exif); kOk with empty tags for a picture without any.
int PhotoTagsOfPath(const std::string& path, imaging::PhotoTags* tags);

int Rotate(int image, int degrees);                    // 21
int FlipHorizontal(int image);                         // 22
int FlipVertical(int image);                           // 23
// 22, 23 and 21 by 180 where the pixels lie. For an image opened by reference that is the caller's
// block, and *inSource is set: the source itself is then the result.
int FlipHorizontalInPlace(int image, bool* inSource);
int FlipVerticalInPlace(int image, bool* inSource);
int Rotate180InPlace(int image, bool* inSource);
int ResizePalette(int image, int width, int height);   // 25
int ResizeTrueColor(int image, int width, int height); // 65
// 28 to 34 share one wrapper: the ordinal picks the reduction.
int Reduce(int image, int ordinal);
// `diffuse`: Floyd-Steinberg error diffusion onto the chosen table instead of the nearest colour.
int Popularity(int image, bool diffuse = false);                                         // 33
int MedianCut(int image, bool diffuse = false);                                          // 35
int Octree(int image, int bits, const RGBQUAD* table, int count, bool diffuse = false);  // 64
int PromoteTo8(int image);                             // 46
int PromoteTo24(int image);                            // 47
// 54 and 76 (the display and its dither, passed in) with 19: the device bitmap of the image.
int MakeDeviceBitmap(int image, int width, int height, const imaging::DisplayTarget& target,
                     imaging::DeviceBitmap* out);
// A rectangle of a 24-bit packed DIB as it shows on a true-colour display, for painting without the
// whole. Reads the block in place and takes no hold of the library: a view paints while a job may hold it.
int MakeDeviceBitmapPartOfDib(BITMAPINFOHEADER* dib, int x, int y, int w, int h, imaging::DeviceBitmap* out);
int MakeLogicalPalette(int image, RGBQUAD out[256], int* count);  // 86, after 54
// 58's reveal geometry: the newly revealed rectangles of every frame of a transition on a
// width x height picture, under one hold of the lock. The frame count, or a negative status.
int TransitionFrames(int effect, int width, int height, std::vector<std::vector<imaging::Rect>>* frames);

}  // namespace ImgLib
