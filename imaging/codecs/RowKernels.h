// Row kernels shared by the raw codecs: byte-order swaps, plane interleaving and the scans that find
// where a run coder has work to do. SSSE3 where the processor has it (checked once at run time),
// SSE2 scans (every x86-64 has SSE2), plain loops elsewhere; all give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// Turns the SSSE3 kernels off, or back on where the processor has them, so that tests check both builds.
void AllowSsse3(bool allow);

// Swaps the first and third byte of each 3-byte pixel (RGB <-> BGR). src and dst may be the same.
void SwapRedBlue(const uint8_t* src, uint8_t* dst, size_t pixels);

// Three planes into 3-byte pixels: dst[3i] = p0[i], dst[3i + 1] = p1[i], dst[3i + 2] = p2[i].
void InterleavePlanes(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, uint8_t* dst, size_t pixels);

// 3-byte pixels into three planes, the inverse of InterleavePlanes.
void SplitPlanes(const uint8_t* src, uint8_t* p0, uint8_t* p1, uint8_t* p2, size_t pixels);

// Index of the first byte of p[0, n) that is at least 0xC0 (a PCX count byte), or n.
size_t FindPcxCount(const uint8_t* p, size_t n);

// Where a PCX run decoder stands in its data: a run may carry on into the next line or plane.
struct PcxRunState {
  size_t pos = 0;    // next byte of the data
  size_t left = 0;   // bytes of the open run still to write
  uint8_t value = 0;
};

// Decodes one PCX line of n bytes from data[0, size) into line, which must have 64 bytes of room past
// n (whole vectors are stored). False when the data ends before the line is complete.
bool DecodePcxLine(const uint8_t* data, size_t size, PcxRunState* state, uint8_t* line, size_t n);

// PCX run coding of one plane of n bytes into d, which must have room for 2n + 64 bytes; runs stay
// inside the plane. Returns the end.
uint8_t* EncodePcxPlane(const uint8_t* src, size_t n, uint8_t* d);

// Index of the first i in [0, n) where p[i] is at least 0xC0 or p[i] == p[i + 1] (i + 1 < n): where a
// PCX encoder must write something other than the byte itself. n when there is none.
size_t FindPcxToken(const uint8_t* p, size_t n);

// First pixel j in [from, to) whose `bpp`-byte value equals pixel j + 1; `to` when there is none.
// Pixel `to` must be inside the row.
size_t FindEqualPair(const uint8_t* s, size_t bpp, size_t from, size_t to);

}  // namespace imaging
