// Windows icon (format 25): a directory of images, each a DIB with doubled height (colour pixels,
// then the 1-bit AND mask) or a PNG stream. The largest, then deepest, entry that decodes is read;
// its mask is not applied (the colour pixels are the picture). Writes one 4-bit entry of any size up to 256 with an
// all-zero AND mask.
#include <algorithm>
#include <vector>

#include "imaging/Imaging.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr size_t kDirSize = 6, kEntrySize = 16;
constexpr int kMaxEntries = 256;

struct Entry {
  ByteView bytes;
  bool png = false;
  int width = 0, height = 0, bits = 0;
};

bool IsPng(ByteView b) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return b.size() >= 8 && std::memcmp(b.data(), kSig, 8) == 0;
}

// Reads an entry's real size and depth from its own header (the directory's bytes are often wrong).
bool ParseEntry(ByteView b, Entry* e) {
  e->bytes = b;
  ByteReader in(b);
  if (IsPng(b)) {
    e->png = true;
    in.skip(16);
    e->width = int(in.u32be() & 0x7FFFFFFF);
    e->height = int(in.u32be() & 0x7FFFFFFF);
    const int depth = in.u8(), colourType = in.u8();
    e->bits = colourType == 3 ? depth : 24;
    return in.ok() && e->width > 0 && e->height > 0;
  }
  const uint32_t size = in.u32le();
  if (size < 40 || size > b.size()) return false;
  e->width = int32_t(in.u32le());
  const int32_t h = int32_t(in.u32le());
  in.skip(2);
  e->bits = in.u16le();
  const uint32_t compression = in.u32le();
  if (!in.ok() || compression != 0) return false;
  if (e->width <= 0 || h <= 0 || e->width > 1024 || h > 2048) return false;
  e->height = h / 2;
  if (e->height == 0) return false;
  return e->bits == 1 || e->bits == 4 || e->bits == 8 || e->bits == 16 || e->bits == 24 || e->bits == 32;
}

// The entries that parse, best first: the largest, then the deepest.
int ParseDirectory(ByteView data, std::vector<Entry>* entries) {
  ByteReader in(data);
  const uint16_t reserved = in.u16le(), type = in.u16le(), count = in.u16le();
  if (!in.ok() || reserved != 0 || type != 1) return kErrFormat;
  if (count == 0 || count > kMaxEntries) return kErrFormat;
  if (data.size() < kDirSize + kEntrySize * count) return kErrFormat;
  for (int i = 0; i < count; ++i) {
    in.seek(kDirSize + kEntrySize * size_t(i) + 8);
    const uint32_t length = in.u32le(), offset = in.u32le();
    if (offset < kDirSize + kEntrySize * count || offset >= data.size()) continue;
    Entry e;
    if (ParseEntry(data.subspan(offset, std::min<size_t>(length, data.size() - offset)), &e)) entries->push_back(e);
  }
  std::stable_sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) {
    const int64_t areaA = int64_t(a.width) * a.height, areaB = int64_t(b.width) * b.height;
    return areaA != areaB ? areaA > areaB : a.bits > b.bits;
  });
  return entries->empty() ? kErrCorrupt : kOk;
}

int Identify(ByteView data) {
  if (data.size() < kDirSize + kEntrySize || data[0] || data[1] || data[2] != 1 || data[3]) return -1;
  const int count = data[4] | data[5] << 8;
  if (count == 0 || count > kMaxEntries || data.size() < kDirSize + kEntrySize * size_t(count)) return -1;
  // The first entry must point inside the file, past the directory.
  ByteReader in(data, kDirSize + 8);
  const uint32_t length = in.u32le(), offset = in.u32le();
  if (offset < kDirSize + kEntrySize * size_t(count) || offset >= data.size() || length == 0) return -1;
  return 25;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  std::vector<Entry> entries;
  if (int s = ParseDirectory(data, &entries); s < 0) return s;
  // The entry Decode will read: a PNG one only when a PNG reader is there, which then describes it.
  for (const Entry& e : entries) {
    if (e.png) {
      int format = -1;
      const Reader* png = IdentifyReader(e.bytes, &format);
      if (png && format == kFormatPng && png->readHeader(e.bytes, info) >= 0) return kOk;
      continue;
    }
    info->width = e.width;
    info->height = e.height;
    info->bits = e.bits == 32 ? 24 : e.bits;
    return kOk;
  }
  return kErrFormat;
}

int DecodePng(ByteView bytes, const DecodeOptions& options, Raster* out) {
  int format = -1;
  const Reader* reader = IdentifyReader(bytes, &format);
  if (!reader || format != kFormatPng) return kErrFormat;  // no PNG reader: the entry cannot be shown
  return reader->decode(bytes, options, out);
}

int DecodeDib(const Entry& e, Raster* out) {
  // The colour part as a packed DIB of half the stored height.
  ByteReader in(e.bytes);
  const uint32_t headerSize = in.u32le();
  DibHeader h;
  std::memcpy(&h, e.bytes.data(), sizeof h);
  h.height = e.height;
  h.size = 40;
  h.sizeImage = 0;
  const int entries = PaletteEntries(h.bitCount);
  if (entries && (h.clrUsed == 0 || h.clrUsed > uint32_t(entries))) h.clrUsed = uint32_t(entries);
  if (!entries) h.clrUsed = 0;
  const size_t palette = size_t(h.clrUsed) * 4;
  const size_t pixels = RowBytes(h.width, h.bitCount) * size_t(e.height);
  if (e.bytes.size() < headerSize + palette + pixels) return kErrCorrupt;
  Bytes dib(sizeof h + palette + pixels);
  std::memcpy(dib.data(), &h, sizeof h);
  std::memcpy(dib.data() + sizeof h, e.bytes.data() + headerSize, palette + pixels);
  return Raster::CopyFrom(dib.data(), dib.size(), out);
}

// The best entry that decodes: a PNG entry without a PNG reader gives way to the next one.
int Decode(ByteView data, const DecodeOptions& options, Raster* out) {
  std::vector<Entry> entries;
  if (int s = ParseDirectory(data, &entries); s < 0) return s;
  int status = kErrCorrupt;
  for (const Entry& e : entries) {
    status = e.png ? DecodePng(e.bytes, options, out) : DecodeDib(e, out);
    if (status >= 0) return status;
  }
  return status;
}

int Encode(const Raster& img, const EncodeOptions&, Bytes* out) {
  const int w = img.width(), hgt = img.height();
  if (w > 256 || hgt > 256) return kErrFormat;
  const size_t xorBytes = img.imageBytes();
  const size_t andBytes = RowBytes(w, 1) * size_t(hgt);
  const size_t imageSize = 40 + 64 + xorBytes + andBytes;
  ByteWriter wr(out);
  out->reserve(kDirSize + kEntrySize + imageSize);
  wr.u16le(0), wr.u16le(1), wr.u16le(1);
  wr.u8(uint8_t(w == 256 ? 0 : w));
  wr.u8(uint8_t(hgt == 256 ? 0 : hgt));
  wr.u8(16);
  wr.u8(0);
  wr.u16le(1);
  wr.u16le(4);
  wr.u32le(uint32_t(imageSize));
  wr.u32le(uint32_t(kDirSize + kEntrySize));
  wr.u32le(40);
  wr.u32le(uint32_t(w));
  wr.u32le(uint32_t(hgt * 2));
  wr.u16le(1);
  wr.u16le(4);
  wr.u32le(0);
  wr.u32le(uint32_t(xorBytes + andBytes));
  wr.u32le(0), wr.u32le(0), wr.u32le(0), wr.u32le(0);
  for (int i = 0; i < 16; ++i) {
    const Rgbq c = img.palette()[i];
    wr.u8(c.blue), wr.u8(c.green), wr.u8(c.red), wr.u8(0);
  }
  wr.bytes(img.pixels(), xorBytes);  // bottom-up rows, as the icon keeps them
  wr.fill(0, andBytes);
  return kOk;
}

}  // namespace

extern const Reader kIconReader{"Icon", 1, Identify, ReadHeader, Decode};
extern const Writer kIconWriter{25, Encode};

}  // namespace imaging
