// The table of readers and writers. Readers are asked strong magic first, weak sniffers last.
#include <algorithm>
#include <array>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

// Each codec file defines its records.
extern const Reader kBmpReader;
extern const Writer kBmpWriter;
extern const Writer kBmpRleWriter;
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

namespace {

const Reader* const kReaders[] = {
    &kBmpReader,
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
};

const Writer* const kWriters[] = {
    &kBmpWriter,
    &kBmpRleWriter,
    &kPictWriter,
    &kWpgWriter,
    &kWmfWriter,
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
