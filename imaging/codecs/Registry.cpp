// The table of readers and writers. Readers are asked strong magic first, weak sniffers last.
#include <algorithm>
#include <array>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

// Each codec file defines its records.
extern const Reader kBmpReader;
extern const Writer kBmpWriter;
extern const Writer kBmpRleWriter;
extern const Reader kTiffReader;
extern const Writer kTiffWriter, kTiffHuffmanWriter, kTiffG3Writer, kTiffLzwWriter, kTiffG4Writer, kTiffPackBitsWriter;
extern const Reader kCalsReader;
extern const Writer kCalsWriter;
extern const Reader kGifReader;
extern const Writer kGifWriter;
extern const Reader kJpegReader;
extern const Writer kJpegWriter;
extern const Reader kPngReader;
extern const Writer kPngWriter;
extern const Reader kWebpReader;
extern const Writer kWebpWriter;
extern const Reader kPcxReader;
extern const Writer kPcxWriter;
extern const Reader kTargaReader;
extern const Writer kTargaWriter;
extern const Reader kSunRasterReader;
extern const Writer kSunRasterWriter;
extern const Reader kXwdReader;
extern const Writer kXwdWriter;
extern const Reader kXpmReader;
extern const Writer kXpmWriter;
extern const Reader kXbmReader;
extern const Writer kXbmWriter;
extern const Reader kIconReader;
extern const Writer kIconWriter;
extern const Reader kClipboardReader;
extern const Writer kClipboardWriter;
extern const Reader kPictReader;
extern const Writer kPictWriter;
extern const Reader kWpgReader;
extern const Writer kWpgWriter;
extern const Reader kWmfReader;
extern const Writer kWmfWriter;
extern const Reader kMacPaintReader;
extern const Reader kIlbmReader;
extern const Reader kMspReader;
extern const Reader kGemImgReader;
extern const Reader kPsdReader;
extern const Reader kHaloCutReader;
extern const Reader kEpsReader;
extern const Reader kNetpbmReader;
extern const Writer kPbmWriter, kPgmWriter, kPpmWriter, kPamWriter;
extern const Writer kTiffDeflateWriter, kTiffLzwColorWriter;
extern const Reader kHeifReader;
extern const Reader kAvifReader;
extern const Writer kAvifWriter;
extern const Reader kJxlReader;
extern const Writer kJxlWriter;

namespace {

const Reader* const kReaders[] = {
    &kBmpReader,
    &kTiffReader, &kCalsReader, &kGifReader, &kJpegReader, &kPngReader, &kWebpReader,
    &kPcxReader,
    &kTargaReader,
    &kSunRasterReader,
    &kXwdReader,
    &kXpmReader,
    &kXbmReader,
    &kIconReader,
    &kClipboardReader,
    &kPictReader,
    &kWpgReader,
    &kWmfReader,
    &kMacPaintReader,
    &kIlbmReader,
    &kMspReader,
    &kGemImgReader,
    &kPsdReader,
    &kHaloCutReader,
    &kEpsReader,
    &kNetpbmReader,
    &kHeifReader,
    &kAvifReader,
    &kJxlReader,
};

const Writer* const kWriters[] = {
    &kBmpWriter,
    &kBmpRleWriter,
    &kTiffWriter, &kTiffHuffmanWriter, &kTiffG3Writer, &kTiffLzwWriter, &kTiffG4Writer, &kTiffPackBitsWriter,
    &kCalsWriter, &kGifWriter, &kJpegWriter, &kPngWriter, &kWebpWriter,
    &kPcxWriter,
    &kTargaWriter,
    &kSunRasterWriter,
    &kXwdWriter,
    &kXpmWriter,
    &kXbmWriter,
    &kIconWriter,
    &kClipboardWriter,
    &kPictWriter,
    &kWpgWriter,
    &kWmfWriter,
    &kPbmWriter, &kPgmWriter, &kPpmWriter, &kPamWriter,
    &kTiffDeflateWriter, &kTiffLzwColorWriter,
    &kAvifWriter,
    &kJxlWriter,
};

struct SortedReaders {
  std::array<Reader, std::size(kReaders)> list;
  SortedReaders() {
    for (size_t i = 0; i < list.size(); ++i) list[i] = *kReaders[i];
    std::stable_sort(list.begin(), list.end(), [](const Reader& a, const Reader& b) { return a.rank < b.rank; });
  }
};

}  // namespace

std::span<const Reader> Readers() {
  static const SortedReaders sorted;
  return sorted.list;
}

const Writer* FindWriter(int format) {
  for (const Writer* w : kWriters)
    if (w->format == format) return w;
  return nullptr;
}

const Reader* IdentifyReader(ByteView data, int* format) {
  for (const Reader& r : Readers()) {
    const int id = r.identify(data);
    if (id >= 0) {
      if (format) *format = id;
      return &r;
    }
  }
  return nullptr;
}

}  // namespace imaging
