// CALS type 1 raster (format 18): a 2048-byte header of 128-byte text records, then one G4 strip,
// coded and decoded by libtiff's fax codec on a small TIFF in memory. Bit 1 is black.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "imaging/codecs/TiffIo.h"

namespace imaging {

namespace {

constexpr size_t kHeaderBytes = 2048, kRecordBytes = 128;

bool StartsWith(ByteView data, std::string_view s) {
  return data.size() >= s.size() && std::memcmp(data.data(), s.data(), s.size()) == 0;
}

int Identify(ByteView data) {
  if (data.size() < kHeaderBytes) return -1;
  return StartsWith(data, "srcdocid:") || StartsWith(data, "version: MIL-STD-1840") || StartsWith(data, "rorient:") ||
                 StartsWith(data, "rtype:")
             ? 18
             : -1;
}

struct CalsHeader {
  int width = 0, height = 0;
};

// The value of a record "key: value", trimmed; empty when the record is another one.
std::string_view Value(std::string_view record, std::string_view key) {
  if (record.substr(0, key.size()) != key) return {};
  std::string_view v = record.substr(key.size());
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\0' || v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
  return v;
}

bool ParseNumber(std::string_view s, int* out) {
  int64_t v = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const size_t start = i;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > kMaxSide) return false;
  }
  if (i == start) return false;
  *out = int(v);
  return true;
}

int ParseHeader(ByteView data, CalsHeader* h) {
  if (data.size() < kHeaderBytes) return kErrCorrupt;
  bool type1 = false, size = false;
  for (size_t at = 0; at < kHeaderBytes; at += kRecordBytes) {
    const std::string_view record(reinterpret_cast<const char*>(data.data() + at), kRecordBytes);
    if (std::string_view v = Value(record, "rtype:"); !v.empty()) {
      if (v != "1") return kErrFormat;  // only type 1 rasters hold one G4 strip
      type1 = true;
    } else if (std::string_view p = Value(record, "rpelcnt:"); !p.empty()) {
      const size_t comma = p.find(',');
      if (comma == std::string_view::npos || !ParseNumber(p.substr(0, comma), &h->width) ||
          !ParseNumber(p.substr(comma + 1), &h->height))
        return kErrCorrupt;
      size = true;
    }
  }
  if (!size) return kErrCorrupt;
  (void)type1;  // a header without rtype is read as type 1
  return CheckImageSize(h->width, h->height, 1);
}

int ReadHeader(ByteView data, ImageInfo* info) {
  CalsHeader h;
  if (int s = ParseHeader(data, &h); s < 0) return s;
  info->width = h.width;
  info->height = h.height;
  info->bits = 1;
  return kOk;
}

void Entry(ByteWriter& w, uint16_t tag, uint16_t type, uint32_t value) {
  w.u16le(tag);
  w.u16le(type);
  w.u32le(1);
  if (type == TIFF_SHORT) {
    w.u16le(uint16_t(value));
    w.u16le(0);
  } else {
    w.u32le(value);
  }
}

// A one-strip little-endian TIFF around the G4 data, so libtiff's codec can decode it.
Bytes WrapG4(ByteView strip, int width, int height) {
  Bytes t;
  ByteWriter w(&t);
  constexpr uint16_t kEntries = 9;
  const uint32_t dataAt = 8 + 2 + kEntries * 12 + 4;
  w.u8('I'), w.u8('I'), w.u16le(42), w.u32le(8);
  w.u16le(kEntries);
  Entry(w, TIFFTAG_IMAGEWIDTH, TIFF_LONG, uint32_t(width));
  Entry(w, TIFFTAG_IMAGELENGTH, TIFF_LONG, uint32_t(height));
  Entry(w, TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1);
  Entry(w, TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_CCITTFAX4);
  Entry(w, TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISWHITE);
  Entry(w, TIFFTAG_STRIPOFFSETS, TIFF_LONG, dataAt);
  Entry(w, TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1);
  Entry(w, TIFFTAG_ROWSPERSTRIP, TIFF_LONG, uint32_t(height));
  Entry(w, TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, uint32_t(strip.size()));
  w.u32le(0);
  w.bytes(strip.data(), strip.size());
  return t;
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  CalsHeader h;
  if (int s = ParseHeader(data, &h); s < 0) return s;
  const ByteView strip = data.subspan(kHeaderBytes);
  if (strip.empty() || strip.size() > UINT32_MAX) return kErrCorrupt;
  // Group 4 codes take at least a bit a row.
  if (int s = CheckDataHolds(strip.size() * 8, uint64_t(h.height)); s < 0) return s;
  Raster image;
  if (int s = Raster::Create(h.width, h.height, 1, &image); s < 0) return s;
  image.setColor(0, 255, 255, 255);
  image.setColor(1, 0, 0, 0);
  const Bytes tiff = WrapG4(strip, h.width, h.height);
  TiffStream stream{ByteView(tiff)};
  TiffCloser tif{OpenTiff(&stream, "r")};
  if (!tif.tif) return kErrCorrupt;
  int y = 0;
  for (; y < h.height; ++y)
    if (TIFFReadScanline(tif.tif, image.row(y), uint32_t(y), 0) < 0) break;
  // A cut strip keeps the rows that were complete.
  if (y == 0) return kErrCorrupt;
  *out = std::move(image);
  return y < h.height || stream.ended ? kPartial : kOk;
}

void Record(ByteWriter& w, const std::string& text) {
  w.bytes(text.data(), text.size());
  w.fill(' ', kRecordBytes - text.size());
}

int Encode(const Raster& image, const EncodeOptions&, Bytes* out) {
  if (image.bits() != 1) return kErrDepth;
  const int width = image.width(), height = image.height();
  if (width > 999999 || height > 999999) return kErrFormat;  // rpelcnt has six digits

  // G4 through libtiff; the darker colour becomes the black bit.
  Bytes tiff;
  {
    TiffStream stream{{}, &tiff, 0};
    TiffCloser tif{OpenTiff(&stream, "w")};
    if (!tif.tif) return kErrNoMemory;
    TIFF* t = tif.tif;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    const Rgbq c0 = image.palette()[0], c1 = image.palette()[1];
    const bool invert = c0.red * 30 + c0.green * 59 + c0.blue * 11 < c1.red * 30 + c1.green * 59 + c1.blue * 11;
    const size_t rowBytes = (size_t(width) + 7) / 8;
    Bytes line(rowBytes);
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = image.row(y);
      for (size_t i = 0; i < rowBytes; ++i) line[i] = invert ? uint8_t(~src[i]) : src[i];
      if (TIFFWriteScanline(t, line.data(), uint32_t(y), 0) < 0) return kErrNoMemory;
    }
    if (!TIFFWriteDirectory(t)) return kErrNoMemory;
  }

  // Take the strip back out of the TIFF.
  TiffStream in{ByteView(tiff)};
  TiffCloser tif{OpenTiff(&in, "r")};
  if (!tif.tif) return kErrNoMemory;
  uint64_t* counts = nullptr;
  if (!TIFFGetField(tif.tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) return kErrNoMemory;
  const size_t n = size_t(counts[0]);

  ByteWriter w(out);
  out->reserve(kHeaderBytes + n);
  char pelcnt[64];
  std::snprintf(pelcnt, sizeof pelcnt, "rpelcnt: %06d,%06d", width, height);
  Record(w, "srcdocid: NONE");
  Record(w, "dstdocid: NONE");
  Record(w, "txtfilid: NONE");
  Record(w, "figid: NONE");
  Record(w, "srcgph: NONE");
  Record(w, "docls: NONE");
  Record(w, "rtype: 1");
  Record(w, "rorient: 000,270");
  Record(w, pelcnt);
  Record(w, "rdensty: 0200");
  Record(w, "notes: NONE");
  w.fill(' ', kHeaderBytes - out->size());
  const size_t at = out->size();
  out->resize(at + n);
  if (TIFFReadRawStrip(tif.tif, 0, out->data() + at, tmsize_t(n)) != tmsize_t(n)) {
    out->clear();
    return kErrNoMemory;
  }
  return kOk;
}

}  // namespace

extern const Reader kCalsReader{"CALS", 1, Identify, ReadHeader, Decode};
extern const Writer kCalsWriter{18, Encode};

}  // namespace imaging
