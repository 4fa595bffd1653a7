// The PCX block loops with AVX-512 (64-byte masks and stores in one instruction each), for processors
// that have it; RowKernels.cpp checks and calls them. The target applies only after every header, so
// no shared inline code is built for it.
#include <cstddef>
#include <cstdint>

#include "imaging/codecs/RowKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")

namespace imaging::avx512 {

namespace {

inline __m512i Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
inline uint64_t HighBytes(const uint8_t* p) { return _mm512_cmpge_epu8_mask(Load(p), _mm512_set1_epi8(char(0xC0))); }
inline uint64_t EqualNext(const uint8_t* p) { return _mm512_cmpeq_epi8_mask(Load(p), Load(p + 1)); }
inline void Copy64(uint8_t* d, const uint8_t* s) { _mm512_storeu_si512(d, Load(s)); }
inline void Fill64(uint8_t* d, uint8_t v) { _mm512_storeu_si512(d, _mm512_set1_epi8(char(v))); }

#include "imaging/codecs/PcxBlocks.inc"

}  // namespace

size_t DecodePcxBlocks(const uint8_t* p, size_t size, PcxRunState* state, uint8_t* line, size_t n, size_t i,
                       size_t* at) {
  return DecodeBlocks(p, size, state, line, n, i, at);
}

uint8_t* EncodePcxBlocks(const uint8_t* src, size_t n, size_t* at, uint8_t* d) { return EncodeBlocks(src, n, at, d); }

}  // namespace imaging::avx512

#pragma GCC pop_options
#endif
