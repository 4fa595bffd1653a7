// CompuServe GIF (format 4) through giflib: reads the first frame onto its screen, writes 4 and 8 bits.
#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

struct MemoryInput {
  ByteView data;
  size_t pos = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* dest, int n) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  const size_t k = std::min(size_t(n < 0 ? 0 : n), in->data.size() - in->pos);
  std::memcpy(dest, in->data.data() + in->pos, k);
  in->pos += k;
  return int(k);
}

class GifReader {
 public:
  explicit GifReader(ByteView data) : input_{data, 0} {
    int err = 0;
    gif_ = DGifOpen(&input_, ReadBytes, &err);
  }
  ~GifReader() {
    if (gif_) {
      int err = 0;
      DGifCloseFile(gif_, &err);
    }
  }
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  GifFileType* gif() const { return gif_; }

  // Skips to the first image descriptor; the frame's size, place and colour map are then known.
  int FirstFrame() {
    if (!gif_) return kErrCorrupt;
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return kErrCorrupt;
      if (type == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(gif_) == GIF_ERROR) return kErrCorrupt;
        break;
      }
      if (type == TERMINATE_RECORD_TYPE) return kErrCorrupt;  // no frame at all
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif_, &code, &ext) == GIF_ERROR) return kErrCorrupt;
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent_ = ext[4];
        while (ext) {
          if (DGifGetExtensionNext(gif_, &ext) == GIF_ERROR) return kErrCorrupt;
        }
      }
    }
    const GifImageDesc& d = gif_->Image;
    if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0) return kErrCorrupt;
    // A frame reaching past the screen widens the picture rather than losing pixels.
    width_ = std::max(int(gif_->SWidth), d.Left + d.Width);
    height_ = std::max(int(gif_->SHeight), d.Top + d.Height);
    map_ = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    const int colours = map_ ? map_->ColorCount : 256;
    bits_ = colours <= 16 ? 4 : 8;
    return CheckImageSize(width_, height_, bits_);
  }

  // The frame's codes must fit the data at LZW's best; a screen far larger than the frame is only
  // background, allowed up to kBackgroundFill pixels beyond what the data could hold.
  int CheckDataHoldsFrame() const {
    const GifImageDesc& d = gif_->Image;
    const uint64_t held = uint64_t(input_.data.size()) * kGifLzwMaxRatio;
    if (int s = CheckDataHolds(held, uint64_t(d.Width) * uint64_t(d.Height)); s < 0) return s;
    return uint64_t(width_) * uint64_t(height_) > std::max(held, kBackgroundFill) ? kErrCorrupt : kOk;
  }

  int width() const { return width_; }
  int height() const { return height_; }
  int bits() const { return bits_; }
  const ColorMapObject* map() const { return map_; }
  int transparent() const { return transparent_; }

 private:
  MemoryInput input_;
  GifFileType* gif_ = nullptr;
  const ColorMapObject* map_ = nullptr;
  int width_ = 0, height_ = 0, bits_ = 8;
  int transparent_ = -1;
};

int Identify(ByteView data) {
  return data.size() >= 6 && std::memcmp(data.data(), "GIF8", 4) == 0 && (data[4] == '7' || data[4] == '9') &&
                 data[5] == 'a'
             ? 4
             : -1;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  GifReader r(data);
  if (int s = r.FirstFrame(); s < 0) return s;
  info->width = r.width();
  info->height = r.height();
  info->bits = r.bits();
  return kOk;
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  GifReader r(data);
  if (int s = r.FirstFrame(); s < 0) return s;
  if (int s = r.CheckDataHoldsFrame(); s < 0) return s;
  Raster image;
  if (int s = Raster::Create(r.width(), r.height(), r.bits(), &image); s < 0) return s;
  const int entries = image.colors();
  if (const ColorMapObject* map = r.map()) {
    for (int i = 0; i < std::min(entries, map->ColorCount); ++i)
      image.setColor(i, map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
  } else {
    image.setGreyPalette();
  }
  // The screen shows its background colour wherever the frame does not cover it.
  GifFileType* gif = r.gif();
  const int background = gif->SBackGroundColor < entries ? gif->SBackGroundColor : 0;
  if (background != 0) {
    const uint8_t fill = r.bits() == 4 ? uint8_t(background << 4 | background) : uint8_t(background);
    std::memset(image.pixels(), fill, image.imageBytes());
  }

  const GifImageDesc d = gif->Image;
  Bytes line(size_t(d.Width));
  const int transparent = r.transparent();
  auto place = [&](int y) {
    uint8_t* row = image.row(d.Top + y);
    if (r.bits() == 8 && transparent < 0) {
      std::memcpy(row + d.Left, line.data(), line.size());
      return;
    }
    for (int x = 0; x < d.Width; ++x) {
      int v = line[size_t(x)];
      if (v == transparent) continue;  // the background shows through
      if (v >= entries) v = 0;
      SetPixelIndex(row, d.Left + x, r.bits(), v);
    }
  };
  int done = 0;
  bool broken = false;
  if (d.Interlace) {
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4 && !broken; ++pass)
      for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
          broken = true;
          break;
        }
        place(y);
        ++done;
      }
  } else {
    for (int y = 0; y < d.Height; ++y) {
      if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) break;
      place(y);
      ++done;
    }
  }
  // A cut stream keeps the lines that arrived.
  if (done == 0) return kErrCorrupt;
  *out = std::move(image);
  return done < d.Height ? kPartial : kOk;
}

int WriteBytes(GifFileType* gif, const GifByteType* src, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), src, src + n);
  return n;
}

int Encode(const Raster& image, const EncodeOptions&, Bytes* out) {
  const int bits = image.bits();
  if (bits != 4 && bits != 8) return kErrDepth;
  if (image.width() > 65535 || image.height() > 65535) return kErrFormat;
  GifColorType colours[256];
  const int n = image.colors();
  for (int i = 0; i < n; ++i) colours[i] = {image.palette()[i].red, image.palette()[i].green, image.palette()[i].blue};
  ColorMapObject* map = GifMakeMapObject(n, colours);
  if (!map) return kErrNoMemory;
  int err = 0;
  GifFileType* gif = EGifOpen(out, WriteBytes, &err);
  if (!gif) {
    GifFreeMapObject(map);
    return kErrNoMemory;
  }
  EGifSetGifVersion(gif, false);
  bool ok = EGifPutScreenDesc(gif, image.width(), image.height(), bits, 0, map) != GIF_ERROR &&
            EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) != GIF_ERROR;
  Bytes line(size_t(image.width()));
  for (int y = 0; ok && y < image.height(); ++y) {
    const uint8_t* row = image.row(y);
    if (bits == 4) {
      for (int x = 0; x < image.width(); ++x) line[size_t(x)] = uint8_t((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
    } else {
      std::memcpy(line.data(), row, line.size());
    }
    ok = EGifPutLine(gif, line.data(), image.width()) != GIF_ERROR;
  }
  ok = EGifCloseFile(gif, &err) != GIF_ERROR && ok;
  GifFreeMapObject(map);
  if (!ok) {
    out->clear();
    return kErrNoMemory;
  }
  return kOk;
}

}  // namespace

extern const Reader kGifReader{"GIF", 0, Identify, ReadHeader, Decode};
extern const Writer kGifWriter{4, Encode};

}  // namespace imaging
