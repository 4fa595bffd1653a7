// Small packed-DIB fixtures for the image tests.
#pragma once

#include <cstring>

#include "image/VorDIB.h"
#include "platform/Memory.h"

// A zero-filled packed DIB of the given size and depth with a full colour table, owned by the caller.
inline BITMAPINFOHEADER* MakeDib(int width, int height, int bits) {
  const int n = bits <= 8 ? 1 << bits : 0;
  const size_t bytes = 40 + size_t(n) * 4 + size_t(DIBRowBytes(LONG(width), WORD(bits))) * size_t(height);
  auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, bytes)));
  *p = BITMAPINFOHEADER{40, width, height, 1, WORD(bits), BI_RGB, DIBRowBytes(LONG(width), WORD(bits)) * DWORD(height),
                        0, 0, 0, 0};
  auto* table = reinterpret_cast<RGBQUAD*>(p + 1);
  for (int i = 0; i < n; ++i) table[i] = RGBQUAD{BYTE(i * 3), BYTE(255 - i), BYTE(i), 0};
  return p;
}

inline RGBQUAD* DibColors(BITMAPINFOHEADER* p) { return reinterpret_cast<RGBQUAD*>(p + 1); }
