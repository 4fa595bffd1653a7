// The netpbm family (formats 48 to 51): PBM, PGM and PPM in their plain (P1-P3) and raw (P4-P6) forms
// and PAM (P7) of the black-and-white, grey and RGB tuple types, with or without alpha (composited onto
// white). Any maxval to 65535; samples come out at 8 bits, rounded. The first picture of a file is read.
// PBM loads as 1 bit (a set bit black, entry 0 white), PGM and grey PAM as 8-bit grey, the rest as 24
// bits. Writes raw PBM (1 bit), PGM (8 bits, palette entries by their luminance), PPM and RGB PAM (24 bits).
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "imaging/codecs/RowKernels.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

// How a file's samples make the picture's pixels.
enum class Tuple { kBitmap, kBlackWhite, kBlackWhiteAlpha, kGrey, kGreyAlpha, kRgb, kRgbAlpha };

struct PnmHeader {
  int type = 0;  // the digit of the magic number
  int width = 0, height = 0, depth = 1, maxval = 1;
  Tuple tuple = Tuple::kBitmap;
  bool plain = false;
  int outBits = 0;
  size_t pixelOffset = 0;
  size_t rowBytes = 0;  // raw rows in the file
  int format = 0;
};

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Reads the header fields of P1-P6: numbers between blanks and comments (from "#" to the line's end).
class HeaderText {
 public:
  HeaderText(ByteView data, size_t pos) : data_(data), pos_(pos) {}
  // The next number; -1 when there is none or it is out of all bounds.
  int64_t number() {
    skipBlanks();
    int64_t v = 0;
    size_t digits = 0;
    while (pos_ < data_.size() && IsDigit(data_[pos_])) {
      if (v <= kMaxSide * 16) v = v * 10 + (data_[pos_] - '0');
      ++pos_, ++digits;
    }
    return digits ? v : -1;
  }
  // After the last field one blank ends the header; a comment there ends with its line's end.
  bool endHeader() {
    if (pos_ >= data_.size()) return false;
    if (data_[pos_] == '#') skipComment();
    if (pos_ >= data_.size() || !IsBlank(data_[pos_])) return false;
    ++pos_;
    return true;
  }
  size_t pos() const { return pos_; }

 private:
  void skipComment() {
    while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
  }
  void skipBlanks() {
    while (pos_ < data_.size()) {
      if (data_[pos_] == '#')
        skipComment();
      else if (IsBlank(data_[pos_]))
        ++pos_;
      else
        break;
    }
  }
  ByteView data_;
  size_t pos_;
};

// The PAM header: lines of a keyword and its value up to ENDHDR; "#" lines are comments.
int ParsePamHeader(ByteView data, PnmHeader* h) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  int64_t width = -1, height = -1, depth = -1, maxval = -1;
  std::string tuple;
  size_t pos = 3;
  for (;;) {
    if (pos >= text.size()) return kErrCorrupt;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return kErrCorrupt;
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && IsBlank(uint8_t(line.front()))) line.remove_prefix(1);
    while (!line.empty() && IsBlank(uint8_t(line.back()))) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    size_t k = 0;
    while (k < line.size() && !IsBlank(uint8_t(line[k]))) ++k;
    const std::string_view key = line.substr(0, k);
    std::string_view value = line.substr(k);
    while (!value.empty() && IsBlank(uint8_t(value.front()))) value.remove_prefix(1);
    if (key == "ENDHDR") break;
    if (key == "TUPLTYPE") {
      // Several lines make one type, joined by a blank.
      if (!tuple.empty()) tuple += ' ';
      tuple += value;
      continue;
    }
    int64_t v = 0;
    size_t digits = 0;
    for (char c : value) {
      if (!IsDigit(uint8_t(c))) return kErrCorrupt;
      if (v <= kMaxSide * 16) v = v * 10 + (c - '0');
      ++digits;
    }
    if (digits == 0) return kErrCorrupt;
    if (key == "WIDTH")
      width = v;
    else if (key == "HEIGHT")
      height = v;
    else if (key == "DEPTH")
      depth = v;
    else if (key == "MAXVAL")
      maxval = v;
    else
      return kErrCorrupt;
  }
  if (width < 0 || height < 0 || depth < 0 || maxval < 0) return kErrCorrupt;
  if (maxval < 1 || maxval > 65535) return kErrCorrupt;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return kErrCorrupt;
  struct Known {
    std::string_view name;
    Tuple tuple;
    int depth;
  };
  static constexpr Known kKnown[] = {
      {"BLACKANDWHITE", Tuple::kBlackWhite, 1},
      {"BLACKANDWHITE_ALPHA", Tuple::kBlackWhiteAlpha, 2},
      {"GRAYSCALE", Tuple::kGrey, 1},
      {"GRAYSCALE_ALPHA", Tuple::kGreyAlpha, 2},
      {"RGB", Tuple::kRgb, 3},
      {"RGB_ALPHA", Tuple::kRgbAlpha, 4},
  };
  const Known* known = nullptr;
  if (tuple.empty()) {
    // No type: the depth's usual one.
    if (depth >= 1 && depth <= 4) known = &kKnown[depth == 1 ? 2 : depth == 2 ? 3 : depth == 3 ? 4 : 5];
  } else {
    for (const Known& k : kKnown)
      if (tuple == k.name) known = &k;
    if (!known) return kErrFormat;
  }
  if (!known || known->depth != depth) return kErrCorrupt;
  if ((known->tuple == Tuple::kBlackWhite || known->tuple == Tuple::kBlackWhiteAlpha) && maxval != 1)
    return kErrCorrupt;
  h->width = int(width), h->height = int(height), h->depth = int(depth), h->maxval = int(maxval);
  h->tuple = known->tuple;
  h->pixelOffset = pos;
  return kOk;
}

int ParseHeader(ByteView data, PnmHeader* h) {
  if (data.size() < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '7') return kErrFormat;
  h->type = data[1] - '0';
  if (h->type == 7) {
    if (int s = ParsePamHeader(data, h); s < 0) return s;
    h->format = kFormatPam;
  } else {
    HeaderText in(data, 2);
    const int64_t w = in.number(), hg = in.number();
    const bool bitmap = h->type == 1 || h->type == 4;
    const int64_t maxval = bitmap ? 1 : in.number();
    if (w < 1 || hg < 1 || w > kMaxSide || hg > kMaxSide) return kErrCorrupt;
    if (maxval < 1 || maxval > 65535) return kErrCorrupt;
    if (!in.endHeader()) return kErrCorrupt;
    h->width = int(w), h->height = int(hg), h->maxval = int(maxval);
    const int kind = (h->type - 1) % 3;  // 0: bitmap, 1: grey, 2: colour
    h->depth = kind == 2 ? 3 : 1;
    h->tuple = kind == 0 ? Tuple::kBitmap : kind == 1 ? Tuple::kGrey : Tuple::kRgb;
    h->plain = h->type <= 3;
    h->pixelOffset = in.pos();
    h->format = kind == 0 ? kFormatPbm : kind == 1 ? kFormatPgm : kFormatPpm;
  }
  switch (h->tuple) {
    case Tuple::kBitmap:
    case Tuple::kBlackWhite:
    case Tuple::kBlackWhiteAlpha:
      h->outBits = 1;
      break;
    case Tuple::kGrey:
    case Tuple::kGreyAlpha:
      h->outBits = 8;
      break;
    default:
      h->outBits = 24;
  }
  const uint64_t samples = uint64_t(h->width) * uint64_t(h->height) * uint64_t(h->depth);
  const uint64_t held = data.size() - std::min(data.size(), h->pixelOffset);
  uint64_t least = 0;
  if (h->type == 4) {
    h->rowBytes = (size_t(h->width) + 7) / 8;
    least = uint64_t(h->rowBytes) * uint64_t(h->height);
  } else if (!h->plain) {
    h->rowBytes = size_t(h->width) * size_t(h->depth) * (h->maxval > 255 ? 2 : 1);
    least = uint64_t(h->rowBytes) * uint64_t(h->height);
  } else {
    // A plain bitmap takes a character a pixel; other plain samples a digit and a blank each.
    least = h->type == 1 ? samples : 2 * samples - 1;
  }
  // A file too short for the declared picture is refused before anything is allocated for it.
  if (int s = CheckDataHolds(held, least); s < 0) return s;
  return CheckImageSize(h->width, h->height, h->outBits);
}

int Identify(ByteView data) {
  if (data.size() < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '7') return -1;
  // PAM's magic is a line of its own ("P7 332" starts an XV thumbnail, another format).
  if (data[1] == '7') return data[2] == '\n' ? kFormatPam : -1;
  if (!IsBlank(data[2]) && data[2] != '#') return -1;
  const int kind = (data[1] - '1') % 3;
  return kind == 0 ? kFormatPbm : kind == 1 ? kFormatPgm : kFormatPpm;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  PnmHeader h;
  if (int s = ParseHeader(data, &h); s < 0) return s;
  info->width = h.width;
  info->height = h.height;
  info->bits = h.outBits;
  return kOk;
}

uint8_t OverWhite(int c, int a) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); }

// The rows of a netpbm file from the top: raw rows at fixed places, plain ones in order. A plain file
// that ends early, or holds something other than samples, keeps its complete rows and says so.
class PnmRows : public RowSource {
 public:
  PnmRows(ByteView data, const DecodeOptions& options) : data_(data), options_(options) {}

  int open() {
    if (int s = ParseHeader(data_, &h_); s < 0) return s;
    width = h_.width, height = h_.height, bits = h_.outBits;
    if (bits == 1) {
      SetColor(palette, 0, 255, 255, 255);
      SetColor(palette, 1, 0, 0, 0);
    } else if (bits == 8) {
      SetGreyPalette(palette, 256);
    }
    // Samples to 8 bits, rounded; values above the maxval count as the maxval.
    if (h_.maxval != 255) {
      scale_.resize(size_t(h_.maxval) + 1);
      for (int v = 0; v <= h_.maxval; ++v) scale_[size_t(v)] = uint8_t((v * 255 + h_.maxval / 2) / h_.maxval);
    }
    direct_ = h_.type == 4 || (!h_.plain && h_.maxval == 255 && (h_.tuple == Tuple::kGrey || h_.tuple == Tuple::kRgb));
    order = h_.plain ? RowOrder::kTopDown : RowOrder::kAny;
    pos_ = h_.pixelOffset;
    if (!direct_) samples_.resize(size_t(width) * size_t(h_.depth));
    return kOk;
  }

  int read(int y0, int y1, uint8_t* band, size_t stride) override {
    if (direct_) return readDirect(y0, y1, band, stride);
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = band + size_t(y1 - 1 - y) * stride;
      std::memset(d, 0, stride);
      if (!h_.plain) {
        rawSamples(data_.data() + h_.pixelOffset + size_t(y) * h_.rowBytes);
      } else if (cut_ || !plainSamples()) {
        if (y == 0) return kErrCorrupt;
        cut_ = truncated = true;
        continue;
      }
      packRow(d);
    }
    return kOk;
  }

 private:
  // Rows that are the file's bytes (raw PBM, 8-bit PGM and PPM): copied into the band, then put in order.
  int readDirect(int y0, int y1, uint8_t* band, size_t stride) {
    constexpr int kBatch = 1024;
    iovec rows[kBatch];
    for (int a = y0; a < y1; a += kBatch) {
      const int count = std::min(kBatch, y1 - a);
      for (int i = 0; i < count; ++i) rows[i] = iovec{band + size_t(y1 - 1 - (a + i)) * stride, h_.rowBytes};
      if (int s = CopyData(data_, h_.pixelOffset + h_.rowBytes * size_t(a), options_, std::span(rows, size_t(count)));
          s < 0)
        return s;
      for (int i = 0; i < count; ++i) {
        auto* d = static_cast<uint8_t*>(rows[i].iov_base);
        if (h_.tuple == Tuple::kRgb) SwapRedBlue(d, d, size_t(width));
        if (h_.type == 4 && width % 8) d[h_.rowBytes - 1] &= uint8_t(0xFF00 >> (width % 8));
        std::memset(d + h_.rowBytes, 0, stride - h_.rowBytes);
      }
    }
    return kOk;
  }

  void rawSamples(const uint8_t* s) {
    const size_t n = samples_.size();
    if (h_.maxval > 255) {
      for (size_t i = 0; i < n; ++i) samples_[i] = uint16_t(s[2 * i] << 8 | s[2 * i + 1]);
    } else {
      for (size_t i = 0; i < n; ++i) samples_[i] = s[i];
    }
  }

  // One row's samples from the text; false when the data ends or is damaged first.
  bool plainSamples() {
    const uint8_t* p = data_.data();
    const size_t end = data_.size();
    for (uint16_t& sample : samples_) {
      while (pos_ < end && (IsBlank(p[pos_]) || p[pos_] == '#')) {
        if (p[pos_] == '#')
          while (pos_ < end && p[pos_] != '\n' && p[pos_] != '\r') ++pos_;
        else
          ++pos_;
      }
      if (pos_ >= end || !IsDigit(p[pos_])) return false;
      if (h_.type == 1) {
        // Each digit is a pixel, blanks or not between them.
        if (p[pos_] > '1') return false;
        sample = uint16_t(p[pos_++] - '0');
        continue;
      }
      uint32_t v = 0;
      while (pos_ < end && IsDigit(p[pos_])) {
        v = std::min<uint32_t>(v * 10 + (p[pos_] - '0'), 65535);
        ++pos_;
      }
      sample = uint16_t(v);
    }
    return true;
  }

  uint8_t level(uint16_t v) const {
    if (scale_.empty()) return uint8_t(v);
    return scale_[std::min<size_t>(v, scale_.size() - 1)];
  }

  // The row's samples into the picture's row (cleared).
  void packRow(uint8_t* d) const {
    const uint16_t* s = samples_.data();
    const int w = width;
    switch (h_.tuple) {
      case Tuple::kBitmap:  // a set sample is black, entry 1
        for (int x = 0; x < w; ++x)
          if (s[x]) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
        break;
      case Tuple::kBlackWhite:  // 0 is black here
        for (int x = 0; x < w; ++x)
          if (!s[x]) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
        break;
      case Tuple::kBlackWhiteAlpha:  // black where opaque and black
        for (int x = 0; x < w; ++x)
          if (!s[2 * x] && s[2 * x + 1]) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
        break;
      case Tuple::kGrey:
        for (int x = 0; x < w; ++x) d[x] = level(s[x]);
        break;
      case Tuple::kGreyAlpha:
        for (int x = 0; x < w; ++x) d[x] = OverWhite(level(s[2 * x]), level(s[2 * x + 1]));
        break;
      case Tuple::kRgb:
        for (int x = 0; x < w; ++x, s += 3, d += 3) d[0] = level(s[2]), d[1] = level(s[1]), d[2] = level(s[0]);
        break;
      case Tuple::kRgbAlpha:
        for (int x = 0; x < w; ++x, s += 4, d += 3) {
          const int a = level(s[3]);
          d[0] = OverWhite(level(s[2]), a), d[1] = OverWhite(level(s[1]), a), d[2] = OverWhite(level(s[0]), a);
        }
        break;
    }
  }

  ByteView data_;
  DecodeOptions options_;
  PnmHeader h_;
  std::vector<uint8_t> scale_;
  std::vector<uint16_t> samples_;
  size_t pos_ = 0;
  bool direct_ = false, cut_ = false;
};

int OpenRows(ByteView data, const DecodeOptions& options, std::unique_ptr<RowSource>* out) {
  return OpenSource<PnmRows>(out, data, options);
}

int Luma(Rgbq c) { return (c.red * 299 + c.green * 587 + c.blue * 114 + 500) / 1000; }

// The header and raw rows of one format, for any image of a depth the format stores.
template <class Image>
int EncodeTo(const Image& img, const EncodeOptions& options, ChunkedOutput& out) {
  const int w = img.width(), h = img.height(), bits = img.bits();
  const int format = options.format;
  const bool ok = (format == kFormatPbm && bits == 1) || (format == kFormatPgm && bits == 8) ||
                  ((format == kFormatPpm || format == kFormatPam) && bits == 24);
  if (!ok) return kErrDepth;
  char head[160];
  int n = 0;
  if (format == kFormatPam)
    n = std::snprintf(head, sizeof head, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", w, h);
  else if (format == kFormatPbm)
    n = std::snprintf(head, sizeof head, "P4\n%d %d\n", w, h);
  else
    n = std::snprintf(head, sizeof head, "P%c\n%d %d\n255\n", format == kFormatPgm ? '5' : '6', w, h);
  out.bytes(head, size_t(n));
  const Rgbq* pal = img.palette();
  // 1 bit: the darker colour is black; 8 bits: each entry's luminance.
  const bool invert = bits == 1 && Luma(pal[0]) < Luma(pal[1]);
  uint8_t grey[256];
  if (bits == 8)
    for (int i = 0; i < 256; ++i) grey[i] = uint8_t(Luma(pal[i]));
  const size_t rowBytes = bits == 1 ? (size_t(w) + 7) / 8 : size_t(w) * size_t(bits / 8);
  const uint8_t lastMask = uint8_t(0xFF00 >> (w % 8 ? w % 8 : 8));
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = img.row(y);
    uint8_t* d = out.room(rowBytes);
    if (bits == 24) {
      SwapRedBlue(s, d, size_t(w));
    } else if (bits == 8) {
      for (int x = 0; x < w; ++x) d[x] = grey[s[x]];
    } else {
      for (size_t i = 0; i < rowBytes; ++i) d[i] = invert ? uint8_t(~s[i]) : s[i];
      d[rowBytes - 1] &= lastMask;
    }
    out.commit(d + rowBytes);
  }
  return out.finish();
}

using Chunked = ChunkedWriter<EncodeTo<Raster>>;

}  // namespace

extern const Reader kNetpbmReader{"Netpbm", 1, Identify, ReadHeader, DecodeThroughRows<OpenRows>, OpenRows};
extern const Writer kPbmWriter{kFormatPbm, Chunked::Encode, Chunked::Write, StreamThrough<EncodeTo<BandedImage>>};
extern const Writer kPgmWriter{kFormatPgm, Chunked::Encode, Chunked::Write, StreamThrough<EncodeTo<BandedImage>>};
extern const Writer kPpmWriter{kFormatPpm, Chunked::Encode, Chunked::Write, StreamThrough<EncodeTo<BandedImage>>};
extern const Writer kPamWriter{kFormatPam, Chunked::Encode, Chunked::Write, StreamThrough<EncodeTo<BandedImage>>};

}  // namespace imaging
