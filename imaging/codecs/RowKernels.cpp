// Row kernels of the raw codecs; see RowKernels.h.
#include "imaging/codecs/RowKernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSARAN_X86 1
#endif

namespace imaging {

namespace {

void SwapRedBlueScalar(const uint8_t* s, uint8_t* d, size_t n) {
  for (size_t i = 0; i < n; ++i, s += 3, d += 3) {
    const uint8_t r = s[0], g = s[1], b = s[2];
    d[0] = b, d[1] = g, d[2] = r;
  }
}

void InterleaveScalar(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, uint8_t* d, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 3) d[0] = p0[i], d[1] = p1[i], d[2] = p2[i];
}

void SplitScalar(const uint8_t* s, uint8_t* p0, uint8_t* p1, uint8_t* p2, size_t n) {
  for (size_t i = 0; i < n; ++i, s += 3) p0[i] = s[0], p1[i] = s[1], p2[i] = s[2];
}

#ifdef TESSARAN_X86

// Shuffle masks, made at compile time. 0x80 clears a byte.
struct alignas(16) Mask16 {
  uint8_t b[16];
};

constexpr Mask16 kSwapMask = {{2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15}};

// Interleave: output block `block` takes from plane `plane` the pixels whose bytes fall in it.
constexpr Mask16 InterleaveMask(int plane, int block) {
  Mask16 m{};
  for (int j = 0; j < 16; ++j) {
    const int g = 16 * block + j;
    m.b[j] = g % 3 == plane ? uint8_t(g / 3) : 0x80;
  }
  return m;
}

// Split: plane `plane` takes from input block `block` the bytes of its pixels that lie there.
constexpr Mask16 SplitMask(int plane, int block) {
  Mask16 m{};
  for (int i = 0; i < 16; ++i) {
    const int g = 3 * i + plane;
    m.b[i] = g / 16 == block ? uint8_t(g % 16) : 0x80;
  }
  return m;
}

constexpr Mask16 kInterleave[3][3] = {
    {InterleaveMask(0, 0), InterleaveMask(0, 1), InterleaveMask(0, 2)},
    {InterleaveMask(1, 0), InterleaveMask(1, 1), InterleaveMask(1, 2)},
    {InterleaveMask(2, 0), InterleaveMask(2, 1), InterleaveMask(2, 2)},
};
constexpr Mask16 kSplit[3][3] = {
    {SplitMask(0, 0), SplitMask(0, 1), SplitMask(0, 2)},
    {SplitMask(1, 0), SplitMask(1, 1), SplitMask(1, 2)},
    {SplitMask(2, 0), SplitMask(2, 1), SplitMask(2, 2)},
};

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i MaskOf(const Mask16& m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m.b)); }

// Four pixels per step through a 16-byte window; bytes 12 to 15 go back unchanged, so the window
// may overlap the next one and src may be dst.
__attribute__((target("ssse3"))) void SwapRedBlueSsse3(const uint8_t* s, uint8_t* d, size_t n) {
  const __m128i mask = MaskOf(kSwapMask);
  size_t i = 0;
  for (; 3 * i + 16 <= 3 * n; i += 4) Store(d + 3 * i, _mm_shuffle_epi8(Load(s + 3 * i), mask));
  SwapRedBlueScalar(s + 3 * i, d + 3 * i, n - i);
}

__attribute__((target("ssse3"))) void InterleaveSsse3(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                                                      uint8_t* d, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = Load(p0 + i), b = Load(p1 + i), c = Load(p2 + i);
    for (int k = 0; k < 3; ++k) {
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, MaskOf(kInterleave[0][k])),
                                                  _mm_shuffle_epi8(b, MaskOf(kInterleave[1][k]))),
                                     _mm_shuffle_epi8(c, MaskOf(kInterleave[2][k])));
      Store(d + 3 * i + 16 * size_t(k), v);
    }
  }
  InterleaveScalar(p0 + i, p1 + i, p2 + i, d + 3 * i, n - i);
}

__attribute__((target("ssse3"))) void SplitSsse3(const uint8_t* s, uint8_t* p0, uint8_t* p1, uint8_t* p2,
                                                 size_t n) {
  size_t i = 0;
  uint8_t* planes[3] = {p0, p1, p2};
  for (; i + 16 <= n; i += 16) {
    const __m128i a = Load(s + 3 * i), b = Load(s + 3 * i + 16), c = Load(s + 3 * i + 32);
    for (int k = 0; k < 3; ++k) {
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, MaskOf(kSplit[k][0])),
                                                  _mm_shuffle_epi8(b, MaskOf(kSplit[k][1]))),
                                     _mm_shuffle_epi8(c, MaskOf(kSplit[k][2])));
      Store(planes[k] + i, v);
    }
  }
  SplitScalar(s + 3 * i, p0 + i, p1 + i, p2 + i, n - i);
}

// Set before main: the processor's features are read here first, not left to the order of start-up.
bool CpuHasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}
std::atomic<bool> g_ssse3{CpuHasSsse3()};

bool HasSsse3() { return g_ssse3.load(std::memory_order_relaxed); }

inline void Copy64(uint8_t* d, const uint8_t* s) {
  const __m128i a = Load(s), b = Load(s + 16), c = Load(s + 32), e = Load(s + 48);
  Store(d, a), Store(d + 16, b), Store(d + 32, c), Store(d + 48, e);
}

inline void Fill64(uint8_t* d, uint8_t value) {
  const __m128i v = _mm_set1_epi8(char(value));
  Store(d, v), Store(d + 16, v), Store(d + 32, v), Store(d + 48, v);
}

// Bytes of v that are at least 0xC0, as a bit mask.
inline unsigned CountBytes(__m128i v) {
  const __m128i c0 = _mm_set1_epi8(char(0xC0));
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, c0), v)));
}

// Masks of a 64-byte block: its bytes that are at least 0xC0, and those that equal the byte after them
// (p[64] is read).
inline uint64_t HighBytes(const uint8_t* p) {
  return uint64_t(CountBytes(Load(p))) | uint64_t(CountBytes(Load(p + 16))) << 16 |
         uint64_t(CountBytes(Load(p + 32))) << 32 | uint64_t(CountBytes(Load(p + 48))) << 48;
}

inline uint64_t EqualNext(const uint8_t* p) {
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k)
    m |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(p + 16 * k), Load(p + 16 * k + 1))))) << (16 * k);
  return m;
}

// Decodes from data[*at] into line[i, n) while a whole block and its spill can be read; the new i.
// A plain stretch goes over as a whole block and a run as a block of its value (a count is at most
// 63); what lands past the current length is overwritten later or falls in the line's room.
size_t DecodeBlocks(const uint8_t* p, size_t size, PcxRunState* state, uint8_t* line, size_t n, size_t i,
                    size_t* at) {
  size_t pos = *at;
  while (i < n && pos + 130 <= size) {
    const uint8_t* block = p + pos;
    // The data usually comes straight from memory: asking for it a little ahead keeps the walk busy.
    _mm_prefetch(reinterpret_cast<const char*>(block + 2048), _MM_HINT_T0);
    const uint64_t counts = HighBytes(block);
    size_t cur = 0;
    for (;;) {
      const uint64_t rest = cur < 64 ? counts & (~uint64_t(0) << cur) : 0;
      const size_t c = rest ? size_t(__builtin_ctzll(rest)) : 64;
      const size_t plain = c - cur;
      Copy64(line + i, block + cur);
      if (plain >= n - i) {  // the line ends inside the stretch, or right at the count byte
        pos += cur + (n - i);
        i = n;
        break;
      }
      i += plain;
      if (c == 64) {
        pos += 64;
        break;
      }
      const size_t count = block[c] & 0x3F;
      const uint8_t value = block[c + 1];
      Fill64(line + i, value);
      cur = c + 2;
      if (count >= n - i) {  // the run fills the line and may go on into the next
        state->left = count - (n - i);
        state->value = value;
        pos += cur;
        i = n;
        break;
      }
      i += count;
      if (cur >= 64) {
        pos += cur;
        break;
      }
    }
  }
  *at = pos;
  return i;
}

// Codes the 64-byte block at src + *at, which starts a token and has 64 more bytes after it; the new end
// of d. Two masks, bytes equal to the next one and bytes that look like count bytes, give where each
// token starts and how long its run is, so the walk over the tokens waits on no byte; the bytes between
// go over as four whole vectors. A run that reaches past the block, or a whole block's run, is finished
// byte by byte.
uint8_t* EncodeBlock(const uint8_t* src, size_t* at, uint8_t* d) {
  size_t i = *at;
  const uint8_t* block = src + i;
  const uint64_t eq = EqualNext(block);
  uint64_t starts = (eq | HighBytes(block)) & ~(eq << 1);
  size_t cur = 0;
  bool spill = false;
  while (starts) {
    const size_t s = size_t(__builtin_ctzll(starts));
    starts &= starts - 1;
    const size_t len = size_t(__builtin_ctzll(~(eq >> s) | uint64_t(1) << 63)) + 1;
    Copy64(d, block + cur);
    d += s - cur;
    if (s + len > 64 || len > 63) {
      const uint8_t v = block[s];
      size_t j = s + 1;
      const size_t limit = s + 63;  // inside the plane: s < 64 and 128 bytes remain
      while (j < limit && block[j] == v) ++j;
      *d++ = uint8_t(0xC0 | (j - s));
      *d++ = v;
      cur = j;
      spill = true;
      break;
    }
    d[0] = uint8_t(0xC0 | len);
    d[1] = block[s];
    d += 2;
    cur = s + len;
  }
  if (!spill) {
    Copy64(d, block + cur);
    d += 64 - cur;
    cur = 64;
  }
  *at = i + cur;
  return d;
}

// Shuffles that put 0xC1 (lane 8 of the source) before the bytes of an 8-byte half whose bit is set.
struct InsertTable {
  alignas(16) uint8_t control[256][16];
  uint8_t length[256];  // bytes out: 8 and one more for each set bit
  constexpr InsertTable() : control(), length() {
    for (int m = 0; m < 256; ++m) {
      int j = 0;
      for (int k = 0; k < 8; ++k) {
        if (m >> k & 1) control[m][j++] = 8;
        control[m][j++] = uint8_t(k);
      }
      length[m] = uint8_t(j);
      while (j < 16) control[m][j++] = 0x80;
    }
  }
};
constexpr InsertTable kInsertC1;

// 16 bytes a step at fixed places, so no load waits for the step before: equal pairs become C2 v in
// place (a pair may end on the next step's first byte, which then goes out as it is), a single byte
// that looks like a count gets a C1 put before it by a table shuffle. A run of three or more, also one
// reaching into the next step, goes to the block coder.
__attribute__((target("ssse3"))) uint8_t* EncodeChunksSsse3(const uint8_t* src, size_t n, size_t* at, uint8_t* d) {
  size_t i = *at;
  const __m128i c0 = _mm_set1_epi8(char(0xC0)), c2 = _mm_set1_epi8(char(0xC2));
  const __m128i low8 = _mm_set_epi64x(0, -1);
  const __m128i c1lane = _mm_set_epi8(0, 0, 0, 0, 0, 0, 0, char(0xC1), 0, 0, 0, 0, 0, 0, 0, 0);
  unsigned carry = 0;  // the last step's last byte began a pair: this step's first byte is its value
  while (i + 128 <= n) {
    const __m128i v = Load(src + i), v1 = Load(src + i + 1), v2 = Load(src + i + 2);
    const __m128i eqv = _mm_cmpeq_epi8(v, v1);
    const unsigned eq = unsigned(_mm_movemask_epi8(eqv));
    const unsigned eq2 = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, v2)));
    if (eq & eq2) {  // three equal bytes from some place in this step
      if (carry) *d++ = src[i++];
      carry = 0;
      d = EncodeBlock(src, &i, d);
      continue;
    }
    const unsigned hi = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, c0), v)));
    const unsigned singles = hi & ~(eq | eq << 1 | carry) & 0xFFFF;
    carry = eq >> 15;
    const __m128i t = _mm_or_si128(_mm_andnot_si128(eqv, v), _mm_and_si128(eqv, c2));
    const unsigned ml = singles & 0xFF, mh = singles >> 8;
    const __m128i lo = _mm_or_si128(_mm_and_si128(t, low8), c1lane);
    const __m128i hh = _mm_or_si128(_mm_srli_si128(t, 8), c1lane);
    Store(d, _mm_shuffle_epi8(lo, _mm_load_si128(reinterpret_cast<const __m128i*>(kInsertC1.control[ml]))));
    d += kInsertC1.length[ml];
    Store(d, _mm_shuffle_epi8(hh, _mm_load_si128(reinterpret_cast<const __m128i*>(kInsertC1.control[mh]))));
    d += kInsertC1.length[mh];
    i += 16;
  }
  if (carry) *d++ = src[i++];
  *at = i;
  return d;
}

// Codes src[*at, n) into d while whole steps and 128 bytes after them can be read; the new end of d.
uint8_t* EncodeBlocks(const uint8_t* src, size_t n, size_t* at, uint8_t* d) {
  if (HasSsse3()) return EncodeChunksSsse3(src, n, at, d);
  while (*at + 128 <= n) d = EncodeBlock(src, at, d);
  return d;
}

#endif

}  // namespace

void AllowSsse3(bool allow) {
#ifdef TESSARAN_X86
  g_ssse3 = allow && CpuHasSsse3();
#else
  (void)allow;
#endif
}

void SwapRedBlue(const uint8_t* src, uint8_t* dst, size_t pixels) {
#ifdef TESSARAN_X86
  if (HasSsse3()) return SwapRedBlueSsse3(src, dst, pixels);
#endif
  SwapRedBlueScalar(src, dst, pixels);
}

void InterleavePlanes(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, uint8_t* dst, size_t pixels) {
#ifdef TESSARAN_X86
  if (HasSsse3()) return InterleaveSsse3(p0, p1, p2, dst, pixels);
#endif
  InterleaveScalar(p0, p1, p2, dst, pixels);
}

void SplitPlanes(const uint8_t* src, uint8_t* p0, uint8_t* p1, uint8_t* p2, size_t pixels) {
#ifdef TESSARAN_X86
  if (HasSsse3()) return SplitSsse3(src, p0, p1, p2, pixels);
#endif
  SplitScalar(src, p0, p1, p2, pixels);
}

size_t FindPcxCount(const uint8_t* p, size_t n) {
  size_t i = 0;
#ifdef TESSARAN_X86
  for (; i + 16 <= n; i += 16)
    if (const unsigned m = CountBytes(Load(p + i))) return i + size_t(__builtin_ctz(m));
#endif
  while (i < n && p[i] < 0xC0) ++i;
  return i;
}

bool DecodePcxLine(const uint8_t* p, size_t size, PcxRunState* state, uint8_t* line, size_t n) {
  size_t i = 0, pos = state->pos;
  if (state->left > 0) {
    const size_t k = std::min(state->left, n);
    std::memset(line, state->value, k);
    i = k;
    state->left -= k;
  }
#ifdef TESSARAN_X86
  i = DecodeBlocks(p, size, state, line, n, i, &pos);
#endif
  while (i < n) {
    if (state->left > 0) {
      const size_t k = std::min(state->left, n - i);
      std::memset(line + i, state->value, k);
      i += k;
      state->left -= k;
      continue;
    }
    while (i < n && pos < size && p[pos] < 0xC0) line[i++] = p[pos++];
    if (i == n) break;
    if (pos + 1 >= size) {
      state->pos = pos;
      return false;
    }
    state->left = p[pos] & 0x3F;
    state->value = p[pos + 1];
    pos += 2;
  }
  state->pos = pos;
  return true;
}

size_t FindPcxToken(const uint8_t* p, size_t n) {
  size_t i = 0;
#ifdef TESSARAN_X86
  for (; i + 17 <= n; i += 16) {
    const __m128i a = Load(p + i);
    const unsigned m = CountBytes(a) | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, Load(p + i + 1))));
    if (m) return i + size_t(__builtin_ctz(m));
  }
#endif
  for (; i < n; ++i)
    if (p[i] >= 0xC0 || (i + 1 < n && p[i] == p[i + 1])) return i;
  return n;
}

uint8_t* EncodePcxPlane(const uint8_t* src, size_t n, uint8_t* d) {
  size_t i = 0;
#ifdef TESSARAN_X86
  d = EncodeBlocks(src, n, &i, d);
#endif
  while (i < n) {
    const size_t plain = FindPcxToken(src + i, n - i);
    std::memcpy(d, src + i, plain);
    d += plain;
    i += plain;
    if (i == n) break;
    const uint8_t v = src[i];
    size_t j = i + 1;
    const size_t limit = std::min(n, i + 63);
    while (j < limit && src[j] == v) ++j;
    // A count byte goes first for a run, or for a single value that looks like one.
    *d++ = uint8_t(0xC0 | (j - i));
    *d++ = v;
    i = j;
  }
  return d;
}

size_t FindEqualPair(const uint8_t* s, size_t bpp, size_t from, size_t to) {
  size_t j = from;
#ifdef TESSARAN_X86
  if (bpp == 1) {
    for (; j + 16 <= to; j += 16)
      if (const unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(s + j), Load(s + j + 1)))))
        return j + size_t(__builtin_ctz(m));
  } else if (bpp == 3) {
    // Five pixels per step: pixel j + k equals its neighbour when bytes 3k to 3k + 2 all match.
    for (; j + 6 <= to; j += 5) {
      const unsigned e = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(s + 3 * j), Load(s + 3 * j + 3))));
      if (const unsigned m = e & (e >> 1) & (e >> 2) & 0x1249u) return j + size_t(__builtin_ctz(m)) / 3;
    }
  }
#endif
  for (; j < to; ++j)
    if (std::memcmp(s + j * bpp, s + (j + 1) * bpp, bpp) == 0) return j;
  return to;
}

}  // namespace imaging
