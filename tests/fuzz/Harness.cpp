// One input through the readers and loaders, checking what a successful decode promises.
#include "Harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <strings.h>

#include "imaging/Imaging.h"
#include "imaging/PhotoTags.h"
#include "imaging/codecs/IsoMedia.h"

namespace fuzzing {

namespace {

volatile uint8_t g_sink;

[[noreturn]] void Broken(const char* reader, const char* what, int a = 0, int b = 0, int c = 0, int d = 0) {
  std::fprintf(stderr, "fuzz: reader %s: %s (%d %d %d %d)\n", reader, what, a, b, c, d);
  std::abort();
}

// Reads every byte of the block, so a raster shorter than its header says is caught by the sanitizer.
void Touch(const imaging::Raster& image) {
  uint8_t sum = 0;
  const uint8_t* p = image.dib();
  for (size_t i = 0, n = image.dibSize(); i < n; ++i) sum = uint8_t(sum + p[i]);
  g_sink = sum;
}

// A decoded raster must be a real image inside the budget.
void CheckRaster(const char* reader, const imaging::Raster& image) {
  if (image.empty()) return;  // the registry turns an empty success into an error
  if (image.width() <= 0 || image.height() <= 0 || !imaging::IsSupportedDepth(image.bits()))
    Broken(reader, "decode gave a malformed raster", image.width(), image.height(), image.bits());
  if (int64_t(image.width()) * image.height() > imaging::PixelLimit())
    Broken(reader, "decode went past the pixel limit", image.width(), image.height());
  Touch(image);
}

// Exceptions are what the library's entry points turn into status codes; they are not faults here.
template <class F>
int Guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return imaging::kErrNoMemory;
  } catch (...) {
    return imaging::kErrColorDepth;
  }
}

// A decode says kOk, kPartial (a picture whose file ended early) or an error: nothing else.
void CheckStatus(const char* reader, int status) {
  if (status > 0 && status != imaging::kPartial) Broken(reader, "decode gave an unknown success status", status);
}

// One decode of a file, its status checked and its raster checked when it succeeded.
int DecodeChecked(const imaging::Reader& reader, imaging::ByteView file, const imaging::DecodeOptions& options,
                  imaging::Raster* out) {
  const int s = Guarded([&] { return reader.decode(file, options, out); });
  CheckStatus(reader.name, s);
  if (s >= 0) CheckRaster(reader.name, *out);
  return s;
}

}  // namespace

void Setup() {
  static const bool once = [] {
    imaging::SetPixelLimit(kPixelBudget);
    // The targets run side by side, one a core: the codecs' own threads would only compete.
    imaging::SetCodecThreads(1);
    return true;
  }();
  (void)once;
}

const imaging::Reader* FindReader(const char* name) {
  for (const imaging::Reader& r : imaging::Readers())
    if (strcasecmp(r.name, name) == 0) return &r;
  return nullptr;
}

void RunReader(const imaging::Reader& reader, imaging::ByteView file) {
  if (file.empty()) return;
  // The registry decodes only what the reader has claimed.
  if (Guarded([&] { return reader.identify(file); }) < 0) return;

  imaging::ImageInfo info;
  const bool header = Guarded([&] { return reader.readHeader(file, &info); }) >= 0;

  // The tags beside the pixels, and the camera tags read from the Exif block they give.
  if (reader.readMeta) {
    imaging::PictureMeta meta;
    if (Guarded([&] { return reader.readMeta(file, &meta); }) >= 0) {
      if (meta.orientation < 1 || meta.orientation > 8)
        Broken(reader.name, "orientation out of range", meta.orientation);
      imaging::PhotoTags tags;
      imaging::ParseExif(meta.exif.data(), meta.exif.size(), &tags);
    }
  }

  imaging::Raster full;
  const int fullStatus = DecodeChecked(reader, file, imaging::DecodeOptions{}, &full);
  if (fullStatus >= 0) {
    if (header && !full.empty() && (full.width() != info.width || full.height() != info.height))
      Broken(reader.name, "header and decode disagree on the size", info.width, info.height, full.width(),
             full.height());
  }

  // The reader's row source (where it has one for this file), read in small bands in its own order,
  // gives the full decode's rows.
  std::unique_ptr<imaging::RowSource> source;
  if (reader.openRows && !full.empty() &&
      Guarded([&] { return reader.openRows(file, imaging::DecodeOptions{}, &source); }) >= 0) {
    const int h = source->height, rows = 1 + file[0] % 7;
    const size_t stride = full.stride();
    if (source->width != full.width() || h != full.height() || source->bits != full.bits())
      Broken(reader.name, "row source and decode disagree on the picture", source->width, h, source->bits);
    std::vector<uint8_t> band(stride * size_t(rows));
    const bool up = source->order == imaging::RowOrder::kBottomUp;
    for (int k = 0; k < h; k += rows) {
      const int y0 = up ? std::max(0, h - k - rows) : k, y1 = up ? h - k : std::min(h, k + rows);
      if (Guarded([&] { return source->read(y0, y1, band.data(), stride); }) < 0)
        Broken(reader.name, "row source failed where the decode did not", y0, y1);
      for (int y = y0; y < y1; ++y)
        if (std::memcmp(band.data() + size_t(y1 - 1 - y) * stride, full.row(y), stride) != 0)
          Broken(reader.name, "row source and decode disagree on a row", y, y0, y1);
    }
    // A decode through the rows is partial exactly when its rows ran past the data.
    if (source->truncated != (fullStatus == imaging::kPartial))
      Broken(reader.name, "row source and decode disagree on whether the data ended early", source->truncated,
             fullStatus);
  }

  // The truncation rule: the file cut short (at a point taken from its first byte) is refused or
  // gives a picture of the size its header declares, its status kOk or kPartial.
  const imaging::ByteView cut = file.first(file.size() * (1 + file[0] % 15) / 16);
  if (!cut.empty()) {
    imaging::ImageInfo cutInfo;
    const bool cutHeader = Guarded([&] { return reader.readHeader(cut, &cutInfo); }) >= 0;
    imaging::Raster part;
    if (DecodeChecked(reader, cut, imaging::DecodeOptions{}, &part) >= 0 && cutHeader && !part.empty() &&
        (part.width() != cutInfo.width || part.height() != cutInfo.height))
      Broken(reader.name, "a cut file's header and decode disagree on the size", cutInfo.width, cutInfo.height,
             part.width(), part.height());
  }

  // A target size from the last byte: 1 to 76 pixels a side, then fitted as the registry does.
  const uint8_t b = file.back();
  imaging::DecodeOptions small;
  small.targetWidth = 1 + (b & 0x0F) * 5;
  small.targetHeight = 1 + (b >> 4) * 5;
  imaging::Raster fitted;
  if (DecodeChecked(reader, file, small, &fitted) >= 0 && !fitted.empty()) {
    if (Guarded([&] { return imaging::FitWithin(&fitted, small.targetWidth, small.targetHeight); }) >= 0) {
      if (fitted.width() > small.targetWidth || fitted.height() > small.targetHeight)
        Broken(reader.name, "fitted image is larger than the target", fitted.width(), fitted.height(),
               small.targetWidth, small.targetHeight);
      Touch(fitted);
    }
  }
}

void RunLoaders(imaging::ByteView file) {
  if (file.empty()) return;
  imaging::SetLoadTargetSize(0, 0);
  const imaging::Handle h = imaging::LoadFromMemory(file.data(), file.size());
  if (h > 0) {
    if (const imaging::Raster* r = imaging::RasterOf(h)) CheckRaster("memory loader", *r);
    const int status = imaging::LoadStatusOf(h);
    if (status != imaging::kOk && status != imaging::kPartial) Broken("memory loader", "bad load status", status);
    imaging::CloseImage(h);
  }
  // A packed DIB from another program (clipboard) is outside input too.
  const imaging::Handle d = imaging::LoadFromPackedDib(file.data(), file.size());
  if (d > 0) {
    if (const imaging::Raster* r = imaging::RasterOf(d)) CheckRaster("packed DIB", *r);
    imaging::CloseImage(d);
  }
}

int RunGeneric(imaging::ByteView input) {
  const auto readers = imaging::Readers();
  if (input.empty() || readers.empty()) return -1;
  const int index = int(input[0] % readers.size());
  const imaging::ByteView file = input.subspan(1);
  RunReader(readers[size_t(index)], file);
  RunLoaders(file);
  return index;
}

void RunNamed(const imaging::Reader& reader, imaging::ByteView input) {
  RunReader(reader, input);
  RunLoaders(input);
}

void RunExif(imaging::ByteView input) {
  imaging::PhotoTags tags;
  Guarded([&] { return int(imaging::ParseExif(input.data(), input.size(), &tags)); });
  const int o = imaging::ExifOrientation(input);
  if (o < 1 || o > 8) Broken("Exif", "orientation out of range", o);
  if (tags.orientation != 0 && tags.orientation != o) Broken("Exif", "two orientations", tags.orientation, o);
  // The same block in a small JPEG: the load turns the picture by it or leaves it, and never fails for it.
  static const std::vector<uint8_t> jpeg = [] {
    imaging::Raster r;
    imaging::Raster::Create(3, 2, 24, &r);
    const imaging::Handle h = imaging::AdoptRaster(std::move(r));
    std::vector<uint8_t> out;
    imaging::EncodeToBuffer(h, 13, &out);
    imaging::CloseImage(h);
    return out;
  }();
  if (input.size() > 65000 || jpeg.size() < 2) return;
  std::vector<uint8_t> file(jpeg.begin(), jpeg.begin() + 2);
  const size_t n = input.size() + 8;
  file.insert(file.end(), {0xFF, 0xE1, uint8_t(n >> 8), uint8_t(n), 'E', 'x', 'i', 'f', 0, 0});
  file.insert(file.end(), input.begin(), input.end());
  file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
  const imaging::Handle h = imaging::LoadFromMemory(file.data(), file.size());
  if (h <= 0) Broken("Exif", "a JPEG with this Exif block does not load", h);
  int w = 0, hh = 0, bits = 0;
  imaging::GetImageInfo(h, &w, &hh, &bits);
  if (w != (o >= 5 ? 2 : 3)) Broken("Exif", "the load did not turn by the orientation", o, w);
  imaging::CloseImage(h);
}

}  // namespace fuzzing
