// GEM bit image (format 28), read only: the header (version, header words, planes, pattern
// length, pixel size, width, height), an optional XIMG colour table, and scan lines of solid runs,
// pattern runs, bit strings and vertical replication. 1 bit is black on white; more planes are
// pixel values indexing the XIMG table, or the default colour registers.
#include <algorithm>

#include "imaging/codecs/Bitplanes.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr int kFormat = 28;

struct Gem {
  int headerWords = 0, planes = 0, patternLength = 0, width = 0, height = 0;
  bool ximg = false;
  Rgbq map[256] = {};
  int outBits() const { return planes == 1 ? 1 : planes <= 4 ? 4 : 8; }
};

// Without an XIMG table a pixel value is a colour register of the Atari's default palette: white,
// red, green, yellow, blue, magenta, cyan, light grey, dark grey and the dark shades, black last.
// With two planes the fourth register is black.
const uint8_t kRegisters[16][3] = {{255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {170, 170, 170},
                                   {85, 85, 85},    {170, 0, 0},   {0, 170, 0},   {170, 170, 0},
                                   {0, 0, 170},     {170, 0, 170}, {0, 170, 170}, {0, 0, 0}};

int Parse(ByteView data, Gem* g) {
  ByteReader in(data);
  const int version = in.u16be();
  g->headerWords = in.u16be();
  g->planes = in.u16be();
  g->patternLength = in.u16be();
  const int pixelW = in.u16be(), pixelH = in.u16be();  // microns
  g->width = in.u16be();
  g->height = in.u16be();
  if (!in.ok()) return kErrFormat;
  // No magic number: the header must look like one (8 or 9 words, or an XIMG extension).
  const bool ximg = data.size() >= 20 && std::memcmp(data.data() + 16, "XIMG", 4) == 0;
  if (version < 1 || version > 3 || !(g->headerWords == 8 || g->headerWords == 9 || (ximg && g->headerWords >= 11)) ||
      g->headerWords > 2048 || g->planes < 1 || g->planes > 8 || g->patternLength < 1 || g->patternLength > 8 ||
      pixelW == 0 || pixelH == 0)
    return kErrFormat;
  if (data.size() < size_t(g->headerWords) * 2) return kErrCorrupt;
  const int n = 1 << g->planes;
  if (g->planes == 1) {
    g->map[0] = Rgbq{255, 255, 255, 0};
    g->map[1] = Rgbq{0, 0, 0, 0};
  } else {
    for (int i = 0; i < n; ++i) {
      const uint8_t v = uint8_t(255 - i * 255 / (n - 1));
      g->map[i] = n <= 16 ? Rgbq{kRegisters[i][2], kRegisters[i][1], kRegisters[i][0], 0} : Rgbq{v, v, v, 0};
    }
    if (n == 4) g->map[3] = Rgbq{0, 0, 0, 0};
  }
  // XIMG: "XIMG", colour model 0 (RGB), then 3 words per colour in thousandths.
  if (ximg) {
    ByteReader x(data, 20);
    if (x.u16be() == 0) {
      const int entries = std::min(n, (g->headerWords - 11) / 3);
      for (int i = 0; i < entries; ++i) {
        auto level = [&] { return uint8_t(std::min(1000, int(x.u16be())) * 255 / 1000); };
        const uint8_t r = level(), gr = level(), b = level();
        g->map[i] = Rgbq{b, gr, r, 0};
      }
      g->ximg = entries > 0;
    }
  }
  return CheckImageSize(g->width, g->height, g->outBits());
}

int Identify(ByteView data) {
  Gem g;
  return data.size() >= 16 && Parse(data, &g) != kErrFormat ? kFormat : -1;
}

int ReadHeader(ByteView data, ImageInfo* info) {
  Gem g;
  if (int s = Parse(data, &g); s < 0) return s;
  *info = {g.width, g.height, g.outBits()};
  return kOk;
}

int Decode(ByteView data, const DecodeOptions&, Raster* out) {
  Gem g;
  if (int s = Parse(data, &g); s < 0) return s;
  const int w = g.width, h = g.height, bits = g.outBits();
  // A line repeat gives at most 255 lines for its 4 bytes.
  const uint64_t least = (uint64_t(h) + kRowsPerRepeatByte - 1) / kRowsPerRepeatByte;
  if (int s = CheckDataHolds(data.size() - size_t(g.headerWords) * 2, least); s < 0) return s;
  Raster r;
  if (int s = Raster::Create(w, h, bits, &r); s < 0) return s;
  for (int i = 0; i < r.colors(); ++i) r.palette()[i] = g.map[i];

  const size_t lineBytes = size_t(w + 7) / 8;
  const size_t scanBytes = lineBytes * size_t(g.planes);
  Bytes scan(scanBytes), index(size_t(w) + 8);
  ByteReader in(data, size_t(g.headerWords) * 2);
  int y = 0;
  size_t x = 0;       // position in the scan line (all planes)
  size_t repeat = 1;  // copies of the scan line being built
  auto emit = [&] {
    uint8_t* d = r.row(y);
    if (g.planes == 1) {
      std::memcpy(d, scan.data(), lineBytes);
    } else {
      std::memset(index.data(), 0, size_t(w));
      for (int p = 0; p < g.planes; ++p) AddPlane(&scan[lineBytes * size_t(p)], w, p, index.data());
      PackIndices(index.data(), w, bits, d);
    }
    for (size_t i = 1; i < repeat && y + 1 < h; ++i, ++y) std::memcpy(r.row(y + 1), d, r.stride());
    ++y;
    x = 0, repeat = 1;
  };
  // An item never crosses the end of its plane's row: the excess of a damaged one is dropped.
  auto room = [&] { return lineBytes - x % lineBytes; };
  auto advance = [&](size_t k) {
    x += k;
    if (x == scanBytes) emit();
  };
  auto put = [&](const uint8_t* src, size_t n) {
    const size_t k = std::min(n, room());
    std::memcpy(&scan[x], src, k);
    advance(k);
  };
  auto fill = [&](uint8_t v, size_t n) {
    const size_t k = std::min(n, room());
    std::memset(&scan[x], v, k);
    advance(k);
  };
  while (y < h && !in.atEnd()) {
    const uint8_t c = in.u8();
    if (c == 0) {
      const uint8_t n = in.u8();
      if (!in.ok()) break;
      if (n == 0) {  // 00 00 FF count: the next scan line is repeated
        const uint8_t flag = in.u8(), count = in.u8();
        if (!in.ok() || flag != 0xFF) break;
        if (x == 0) repeat = std::max<size_t>(1, count);
        continue;
      }
      ByteView pattern = in.bytes(size_t(g.patternLength));  // a pattern run
      if (pattern.empty()) break;
      const size_t k = std::min(size_t(n) * pattern.size(), room());
      for (size_t i = 0; i < k; ++i) scan[x + i] = pattern[i % pattern.size()];
      advance(k);
    } else if (c == 0x80) {  // a bit string
      const size_t n = in.u8();
      ByteView lit = in.bytes(std::min(n, in.remaining()));
      put(lit.data(), lit.size());
      if (lit.size() < n) break;
    } else {  // a solid run of set or clear bytes
      fill((c & 0x80) ? 0xFF : 0x00, c & 0x7F);
    }
  }
  if (y == 0) return kErrCorrupt;
  *out = std::move(r);  // a cut file keeps the rows that were complete
  return y < h ? kPartial : kOk;
}

}  // namespace

extern const Reader kGemImgReader{"GEM IMG", 2, Identify, ReadHeader, Decode};

}  // namespace imaging
