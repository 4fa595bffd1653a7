// X Bitmap (format 20): C source with `#define name_width`, `name_height` and a `name_bits` array of
// bytes (X11) or 16-bit shorts (X10), least significant bit first, a set bit black. Writes X11 form.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr size_t kSniffBytes = 4096;

std::string_view Text(ByteView data) { return {reinterpret_cast<const char*>(data.data()), data.size()}; }

// Reads the number that follows `#define <name><suffix>`; -1 when absent.
int64_t DefineValue(std::string_view text, std::string_view suffix, size_t* end = nullptr) {
  size_t at = 0;
  while ((at = text.find("#define", at)) != std::string_view::npos) {
    size_t p = at + 7;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    const size_t nameStart = p;
    while (p < text.size() && !std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    std::string_view name = text.substr(nameStart, p - nameStart);
    at = p;
    if (name.size() < suffix.size() || name.substr(name.size() - suffix.size()) != suffix) continue;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    int64_t v = 0;
    size_t digits = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && digits < 10) v = v * 10 + (text[p++] - '0'), ++digits;
    if (digits == 0) return -1;
    if (end) *end = p;
    return v;
  }
  return -1;
}

struct XbmHeader {
  int64_t width = 0, height = 0;
  bool shorts = false;
  size_t dataStart = 0;  // just after the opening brace
};

int ParseHeader(ByteView data, XbmHeader* h) {
  std::string_view text = Text(data);
  size_t e1 = 0, e2 = 0;
  h->width = DefineValue(text.substr(0, std::min(text.size(), kSniffBytes)), "_width", &e1);
  h->height = DefineValue(text.substr(0, std::min(text.size(), kSniffBytes)), "_height", &e2);
  if (h->width < 0 || h->height < 0) return kErrFormat;
  const size_t bits = text.find("_bits", std::max(e1, e2));
  if (bits == std::string_view::npos) return kErrCorrupt;
  const size_t brace = text.find('{', bits);
  if (brace == std::string_view::npos) return kErrCorrupt;
  std::string_view decl = text.substr(std::max(e1, e2), bits - std::max(e1, e2));
  h->shorts = decl.find("short") != std::string_view::npos;
  h->dataStart = brace + 1;
  return CheckImageSize(h->width, h->height, 1);
}

int Identify(ByteView data) {
  XbmHeader h;
  std::string_view text = Text(data.subspan(0, std::min(data.size(), kSniffBytes)));
  if (text.find("#define") == std::string_view::npos) return -1;
  if (DefineValue(text, "_width") < 0 || DefineValue(text, "_height") < 0) return -1;
  return 20;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  XbmHeader h;
  if (int s = ParseHeader(data, &h); s < 0) return s;
  info->width = int(h.width);
  info->height = int(h.height);
  info->bits = 1;
  return kOk;
}

uint8_t Reverse(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

struct ReverseTable {
  uint8_t t[256];
  ReverseTable() {
    for (int i = 0; i < 256; ++i) t[i] = Reverse(uint8_t(i));
  }
};
const ReverseTable kReverse;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  XbmHeader h;
  if (int s = ParseHeader(data, &h); s < 0) return s;
  const int w = int(h.width), hgt = int(h.height);
  // Every value takes at least a digit and a separator.
  const size_t unitBytes = h.shorts ? 2 : 1;
  const size_t rowBytes = (size_t(w) + 8 * unitBytes - 1) / (8 * unitBytes) * unitBytes;
  if (int s = CheckDataHolds(data.size() - h.dataStart + 1, uint64_t(hgt) * (rowBytes / unitBytes) * 2); s < 0)
    return s;
  Raster r;
  if (int s = Raster::Create(w, hgt, 1, &r); s < 0) return s;
  r.setColor(0, 255, 255, 255);
  r.setColor(1, 0, 0, 0);

  // Values are 0x.. numbers separated by commas; each row starts on a new value.
  std::string_view text = Text(data);
  size_t p = h.dataStart;
  const size_t end = text.size();
  for (int y = 0; y < hgt; ++y) {
    uint8_t* d = r.row(y);
    for (size_t i = 0; i < rowBytes; i += unitBytes) {
      // Next number.
      while (p < end && text[p] != '}' && !(text[p] >= '0' && text[p] <= '9')) ++p;
      if (p >= end || text[p] == '}') {
        if (y == 0 && i == 0) return kErrCorrupt;
        *out = std::move(r);  // a short array keeps what it held
        return kPartial;
      }
      uint32_t v = 0;
      if (text[p] == '0' && p + 1 < end && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        p += 2;
        for (int k = 0; p < end && HexDigit(text[p]) >= 0; ++p, ++k)
          if (k < 8) v = v << 4 | uint32_t(HexDigit(text[p]));
      } else {
        for (int k = 0; p < end && text[p] >= '0' && text[p] <= '9'; ++p, ++k)
          if (k < 10) v = v * 10 + uint32_t(text[p] - '0');
      }
      // Least significant bit first; a short holds the left byte in its low half.
      if (i < r.stride()) d[i] = kReverse.t[v & 0xFF];
      if (unitBytes == 2 && i + 1 < r.stride()) d[i + 1] = kReverse.t[(v >> 8) & 0xFF];
    }
    // Bits past the width stay clear.
    if (w & 7) d[w >> 3] &= uint8_t(0xFF << (8 - (w & 7)));
    std::memset(d + (w + 7) / 8, 0, r.stride() - size_t(w + 7) / 8);
  }
  *out = std::move(r);
  return kOk;
}

int Encode(const Raster& img, const EncodeOptions&, Bytes* out) {
  const int w = img.width(), hgt = img.height();
  // A set bit is the darker of the two colours.
  const Rgbq c0 = img.palette()[0], c1 = img.palette()[1];
  const bool invert = c0.red * 299 + c0.green * 587 + c0.blue * 114 < c1.red * 299 + c1.green * 587 + c1.blue * 114;
  char line[128];
  const int n = std::snprintf(line, sizeof line, "#define image_width %d\n#define image_height %d\n", w, hgt);
  out->insert(out->end(), line, line + n);
  static const char kDecl[] = "static unsigned char image_bits[] = {\n";
  out->insert(out->end(), kDecl, kDecl + sizeof kDecl - 1);
  const size_t rowBytes = size_t(w + 7) / 8;
  static const char kHex[] = "0123456789abcdef";
  out->reserve(out->size() + rowBytes * size_t(hgt) * 6 + 8);
  size_t count = 0;
  const size_t total = rowBytes * size_t(hgt);
  for (int y = 0; y < hgt; ++y) {
    const uint8_t* s = img.row(y);
    for (size_t i = 0; i < rowBytes; ++i) {
      uint8_t v = s[i];
      if (invert) v = uint8_t(~v);
      if (i == rowBytes - 1 && (w & 7)) v &= uint8_t(0xFF << (8 - (w & 7)));
      v = kReverse.t[v];
      const char item[] = {' ', '0', 'x', kHex[v >> 4], kHex[v & 15]};
      if (count % 12 == 0) out->push_back(' ');
      out->insert(out->end(), item, item + 5);
      ++count;
      if (count < total) out->push_back(',');
      if (count % 12 == 0 || count == total) out->push_back('\n');
    }
  }
  static const char kEnd[] = "};\n";
  out->insert(out->end(), kEnd, kEnd + sizeof kEnd - 1);
  return kOk;
}

}  // namespace

extern const Reader kXbmReader{"X Bitmap", 2, Identify, ReadHeader, Decode};
extern const Writer kXbmWriter{20, Encode};

}  // namespace imaging
