// Windows clipboard file (format 27, .clp): a directory of clipboard formats (Windows 3.1 or NT
// layout); the picture is the first device-independent bitmap entry, a packed DIB. Writes a
// Windows 3.1 file holding one such entry.
#include <algorithm>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr uint16_t kWin31 = 0xC350, kWinNt = 0xC351;
constexpr size_t kWin31Entry = 89, kNtEntry = 170;  // id, length, offset, 79-character name
constexpr uint32_t kCfDib = 8, kCfDibV5 = 17;
constexpr int kMaxFormats = 4096;

// The packed DIB of the first DIB entry.
int FindDib(ByteView data, ByteView* dib) {
  ByteReader in(data);
  const uint16_t id = in.u16le(), count = in.u16le();
  if (!in.ok() || (id != kWin31 && id != kWinNt)) return kErrFormat;
  if (count == 0 || count > kMaxFormats) return kErrFormat;
  const size_t entry = id == kWin31 ? kWin31Entry : kNtEntry;
  if (data.size() - 4 < entry * count) return kErrFormat;
  for (int i = 0; i < count; ++i) {
    in.seek(4 + entry * size_t(i));
    const uint32_t format = id == kWin31 ? in.u16le() : in.u32le();
    const uint32_t length = in.u32le(), offset = in.u32le();
    if (format != kCfDib && format != kCfDibV5) continue;
    if (offset > data.size() || length > data.size() - offset || length < 40) return kErrCorrupt;
    *dib = data.subspan(offset, length);
    return kOk;
  }
  return kErrCorrupt;  // a clipboard file without a picture
}

int Identify(ByteView data) {
  if (data.size() < 4 + kWin31Entry) return -1;
  ByteView dib;
  return FindDib(data, &dib) == kErrFormat ? -1 : 27;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  ByteView dib;
  if (int s = FindDib(data, &dib); s < 0) return s;
  ByteReader in(dib);
  const uint32_t size = in.u32le();
  if (size == 12) {
    info->width = in.u16le();
    info->height = in.u16le();
    in.u16le();
    info->bits = in.u16le();
  } else {
    info->width = int32_t(in.u32le());
    const int32_t h = int32_t(in.u32le());
    if (h == INT32_MIN) return kErrCorrupt;
    info->height = h < 0 ? -h : h;
    in.u16le();
    const int bits = in.u16le();
    const uint32_t compression = in.u32le();
    // Deep pixels become 24 bits, except 16-bit masks that are already 5-5-5.
    bool is555 = compression != 3;
    if (bits == 16 && compression == 3) {
      ByteReader masks(dib, size >= 52 ? 40 : size);
      is555 = masks.u32le() == 0x7C00 && masks.u32le() == 0x03E0 && masks.u32le() == 0x001F && masks.ok();
    }
    info->bits = bits == 32 || (bits == 16 && !is555) ? 24 : bits;
  }
  if (!in.ok() || (!IsSupportedDepth(info->bits))) return kErrCorrupt;
  return CheckImageSize(info->width, info->height, info->bits);
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  ByteView dib;
  if (int s = FindDib(data, &dib); s < 0) return s;
  return Raster::CopyFrom(dib.data(), dib.size(), out);
}

int Encode(const Raster& img, const EncodeOptions&, Bytes* out) {
  const size_t offset = 4 + kWin31Entry;
  if (img.dibSize() > UINT32_MAX) return kErrNoMemory;
  ByteWriter wr(out);
  out->reserve(offset + img.dibSize());
  wr.u16le(kWin31);
  wr.u16le(1);
  wr.u16le(uint16_t(kCfDib));
  wr.u32le(uint32_t(img.dibSize()));
  wr.u32le(uint32_t(offset));
  wr.fill(0, 79);  // standard formats carry no name
  const size_t at = out->size();
  wr.bytes(img.dib(), img.dibSize());
  // The block as the clipboard holds it: every colour entry present, the image size filled in.
  DibHeader h;
  std::memcpy(&h, out->data() + at, sizeof h);
  h.clrUsed = 0;
  h.sizeImage = uint32_t(img.imageBytes());
  std::memcpy(out->data() + at, &h, sizeof h);
  return kOk;
}

}  // namespace

extern const Reader kClipboardReader{"Clipboard", 1, Identify, ReadHeader, Decode};
extern const Writer kClipboardWriter{27, Encode};

}  // namespace imaging
