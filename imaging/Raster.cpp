// Packed-DIB image blocks: creation, copies and references.
#include "imaging/Raster.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "imaging/Limits.h"
#include "imaging/Status.h"

namespace imaging {

namespace {

std::atomic<int64_t> g_pixelLimit{int64_t(1) << 28};

// Large images get huge pages where the system offers them: a 72 MB picture then costs a few dozen
// page faults instead of eighteen thousand. Blocks are freed with free() either way. Only the first
// `clear` bytes are zeroed: the rest is for a caller that writes all of it.
uint8_t* Allocate(size_t bytes, size_t clear) {
  constexpr size_t kHuge = size_t(2) << 20;
  if (bytes < 4 * kHuge) {
    if (clear >= bytes) return static_cast<uint8_t*>(std::calloc(1, bytes));
    auto* p = static_cast<uint8_t*>(std::malloc(bytes));
    if (p) std::memset(p, 0, clear);
    return p;
  }
  const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
  void* p = std::aligned_alloc(kHuge, rounded);
  if (!p) return nullptr;
  madvise(p, rounded, MADV_HUGEPAGE);
  std::memset(p, 0, std::min(clear, bytes));
  return static_cast<uint8_t*>(p);
}

}  // namespace

int64_t PixelLimit() { return g_pixelLimit.load(); }
void SetPixelLimit(int64_t pixels) { g_pixelLimit.store(pixels > 0 ? pixels : int64_t(1) << 28); }

int CheckImageSize(int64_t width, int64_t height, int bits, size_t* stride, size_t* bytes) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return kErrCorrupt;
  if (bits <= 0 || bits > 32) return kErrCorrupt;
  if (width * height > PixelLimit()) return kErrNoMemory;
  const size_t row = RowBytes(width, bits);
  const unsigned __int128 total = (unsigned __int128)row * (unsigned __int128)height;
  if (total > (unsigned __int128)(SIZE_MAX / 2)) return kErrNoMemory;
  if (stride) *stride = row;
  if (bytes) *bytes = size_t(total);
  return kOk;
}

Raster::Raster(Raster&& o) noexcept : dib_(o.dib_), stride_(o.stride_), owned_(o.owned_) {
  o.dib_ = nullptr;
  o.owned_ = false;
}

Raster& Raster::operator=(Raster&& o) noexcept {
  if (this != &o) {
    release();
    dib_ = o.dib_;
    stride_ = o.stride_;
    owned_ = o.owned_;
    o.dib_ = nullptr;
    o.owned_ = false;
  }
  return *this;
}

Raster::~Raster() { release(); }

void Raster::release() {
  if (dib_ && owned_) std::free(dib_);
  dib_ = nullptr;
  owned_ = false;
}

int Raster::Create(int width, int height, int bits, Raster* out) { return Make(width, height, bits, true, out); }

int Raster::CreateUncleared(int width, int height, int bits, Raster* out) {
  return Make(width, height, bits, false, out);
}

int Raster::Make(int width, int height, int bits, bool clear, Raster* out) {
  if (!IsSupportedDepth(bits)) return kErrColorDepth;
  size_t stride = 0, bytes = 0;
  if (int s = CheckImageSize(width, height, bits, &stride, &bytes); s < 0) return s;
  const size_t head = sizeof(DibHeader) + size_t(PaletteEntries(bits)) * 4;
  const size_t total = head + bytes;
  auto* block = Allocate(total, clear ? total : head);
  if (!block) return kErrNoMemory;
  Raster r;
  r.init(block, true, width, height, bits, stride, bytes);
  *out = std::move(r);
  return kOk;
}

int Raster::CreateIn(uint8_t* block, int width, int height, int bits, Raster* out) {
  if (!IsSupportedDepth(bits)) return kErrColorDepth;
  size_t stride = 0, bytes = 0;
  if (int s = CheckImageSize(width, height, bits, &stride, &bytes); s < 0) return s;
  std::memset(block, 0, sizeof(DibHeader) + size_t(PaletteEntries(bits)) * 4);
  Raster r;
  r.init(block, false, width, height, bits, stride, bytes);
  *out = std::move(r);
  return kOk;
}

size_t Raster::BlockBytes(int width, int height, int bits) {
  size_t bytes = 0;
  if (!IsSupportedDepth(bits) || CheckImageSize(width, height, bits, nullptr, &bytes) < 0) return 0;
  return sizeof(DibHeader) + size_t(PaletteEntries(bits)) * 4 + bytes;
}

void Raster::init(uint8_t* block, bool owned, int width, int height, int bits, size_t stride, size_t bytes) {
  dib_ = block;
  owned_ = owned;
  stride_ = stride;
  DibHeader* h = header();
  h->size = sizeof(DibHeader);
  h->width = width;
  h->height = height;
  h->planes = 1;
  h->bitCount = uint16_t(bits);
  h->sizeImage = uint32_t(bytes <= UINT32_MAX ? bytes : 0);
}

namespace {

// What a caller's packed DIB holds, after validation.
struct DibLayout {
  int width = 0, height = 0, bits = 0;
  bool core = false;      // 12-byte core header with 3-byte colour entries
  bool topDown = false;
  int colors = 0;         // entries present in the block
  size_t headerSize = 0;
  size_t pixelOffset = 0;
};

int ParseDib(const void* dib, size_t available, DibLayout* out) {
  if (!dib || available < 12) return kErrCorrupt;
  const auto* p = static_cast<const uint8_t*>(dib);
  uint32_t hs;
  std::memcpy(&hs, p, 4);
  DibLayout l;
  if (hs == 12) {
    uint16_t w, h, planes, bc;
    std::memcpy(&w, p + 4, 2);
    std::memcpy(&h, p + 6, 2);
    std::memcpy(&planes, p + 8, 2);
    std::memcpy(&bc, p + 10, 2);
    l = {w, h, bc, true, false, PaletteEntries(bc), 12, 0};
  } else if (hs >= 40 && available >= 40) {
    DibHeader h;
    std::memcpy(&h, p, sizeof h);
    if (h.compression != 0 && !(h.compression == 3 && (h.bitCount == 16 || h.bitCount == 32))) return kErrFormat;
    if (h.height == INT32_MIN) return kErrCorrupt;
    l.width = h.width;
    l.height = h.height < 0 ? -h.height : h.height;
    l.topDown = h.height < 0;
    l.bits = h.bitCount;
    l.headerSize = hs;
    const int def = PaletteEntries(h.bitCount);
    if (h.compression == 3) l.colors = hs >= 52 ? 0 : 3;  // the three masks, after a plain header
    else if (def) l.colors = h.clrUsed ? int(std::min<uint32_t>(h.clrUsed, uint32_t(def))) : def;
    else l.colors = h.clrUsed <= 256 ? int(h.clrUsed) : 0;  // a table before deep pixels only shifts them
  } else {
    return kErrCorrupt;
  }
  if (!IsSupportedDepth(l.bits) && l.bits != 32) return kErrColorDepth;
  if (int s = CheckImageSize(l.width, l.height, l.bits); s < 0) return s;
  l.pixelOffset = l.headerSize + size_t(l.colors) * (l.core ? 3 : 4);
  size_t need = l.pixelOffset + RowBytes(l.width, l.bits) * size_t(l.height);
  if (available != SIZE_MAX && need > available) return kErrCorrupt;
  *out = l;
  return kOk;
}

uint32_t MaskShift(uint32_t mask) {
  uint32_t s = 0;
  while (mask && !(mask & 1)) { mask >>= 1; ++s; }
  return s;
}

uint32_t MaskBits(uint32_t mask) {
  mask >>= MaskShift(mask);
  uint32_t n = 0;
  while (mask & 1) { mask >>= 1; ++n; }
  return n;
}

uint8_t Scale(uint32_t v, uint32_t nbits) {
  if (nbits == 0) return 0;
  if (nbits >= 8) return uint8_t(v >> (nbits - 8));
  return uint8_t((v * 255 + ((1u << nbits) - 1) / 2) / ((1u << nbits) - 1));
}

}  // namespace

int Raster::CopyFrom(const void* dib, size_t available, Raster* out) {
  DibLayout l;
  if (int s = ParseDib(dib, available, &l); s < 0) return s;
  const auto* p = static_cast<const uint8_t*>(dib);
  const DibHeader* src = l.core ? nullptr : reinterpret_cast<const DibHeader*>(p);
  const bool bitfields = src && src->compression == 3;
  Raster r;
  int targetBits = l.bits == 32 ? 24 : l.bits;
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (l.bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (bitfields) {
    std::memcpy(masks, p + (l.headerSize >= 52 ? 40 : l.headerSize), 12);
    if (l.bits == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x1F) targetBits = 16;
    else targetBits = 24;
  }
  if (int s = Create(l.width, l.height, targetBits, &r); s < 0) return s;
  // Colour table.
  if (l.bits <= 8) {
    const uint8_t* ct = p + l.headerSize;
    for (int i = 0; i < l.colors && i < r.colors(); ++i) {
      if (l.core) r.setColor(i, ct[i * 3 + 2], ct[i * 3 + 1], ct[i * 3]);
      else r.palette()[i] = Rgbq{ct[i * 4], ct[i * 4 + 1], ct[i * 4 + 2], 0};
    }
  }
  const size_t srcStride = RowBytes(l.width, l.bits);
  const uint8_t* bitsBase = p + l.pixelOffset;
  for (int y = 0; y < l.height; ++y) {
    // y counts from the top of the picture.
    const uint8_t* s = bitsBase + srcStride * size_t(l.topDown ? y : l.height - 1 - y);
    uint8_t* d = r.row(y);
    if (targetBits == l.bits) {
      std::memcpy(d, s, std::min(srcStride, r.stride()));
      continue;
    }
    const uint32_t rs = MaskShift(masks[0]), gs = MaskShift(masks[1]), bs = MaskShift(masks[2]);
    const uint32_t rn = MaskBits(masks[0]), gn = MaskBits(masks[1]), bn = MaskBits(masks[2]);
    for (int x = 0; x < l.width; ++x) {
      uint32_t v;
      if (l.bits == 16) {
        uint16_t w16;
        std::memcpy(&w16, s + x * 2, 2);
        v = w16;
      } else {
        std::memcpy(&v, s + x * 4, 4);
      }
      d[x * 3 + 0] = Scale((v & masks[2]) >> bs, bn);
      d[x * 3 + 1] = Scale((v & masks[1]) >> gs, gn);
      d[x * 3 + 2] = Scale((v & masks[0]) >> rs, rn);
    }
  }
  *out = std::move(r);
  return kOk;
}

int Raster::Reference(void* dib, size_t available, Raster* out) {
  DibLayout l;
  if (int s = ParseDib(dib, available, &l); s < 0) return s;
  auto* h = static_cast<DibHeader*>(dib);
  const bool canonical = !l.core && l.headerSize == 40 && !l.topDown && h->compression == 0 &&
                         IsSupportedDepth(l.bits) && l.colors == PaletteEntries(l.bits);
  if (!canonical) return CopyFrom(dib, available, out);
  Raster r;
  r.dib_ = static_cast<uint8_t*>(dib);
  r.owned_ = false;
  r.stride_ = RowBytes(l.width, l.bits);
  *out = std::move(r);
  return kOk;
}

uint8_t* Raster::ReleaseBlock() {
  if (!dib_ || !owned_) return nullptr;
  uint8_t* block = dib_;
  dib_ = nullptr;
  owned_ = false;
  return block;
}

int Raster::Clone(Raster* out) const {
  if (empty()) return kErrHandle;
  Raster r;
  if (int s = CreateUncleared(width(), height(), bits(), &r); s < 0) return s;
  std::memcpy(r.dib_, dib_, dibSize());
  r.header()->clrUsed = 0;
  *out = std::move(r);
  return kOk;
}

void SetGreyPalette(Rgbq* table, int colors) {
  for (int i = 0; i < colors; ++i) {
    const uint8_t v = uint8_t(colors > 1 ? i * 255 / (colors - 1) : 0);
    SetColor(table, i, v, v, v);
  }
}

void Raster::setGreyPalette() { SetGreyPalette(palette(), colors()); }

}  // namespace imaging
