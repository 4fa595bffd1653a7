// VorDIB to and from display bitmaps: in a file of their own, so programs without a screen link no
// GUI code for them.
#include <algorithm>
#include <cstring>

#include "image/VorDIB.h"
#include "platform/Memory.h"

namespace {

// Packs a display bitmap into a bottom-up DIB block which the VorDIB takes over through Replace,
// and turns the held block back into a 32-bit picture for showing. The block is one allocation:
// header, colour table, then rows. GHND zero-fills it, and the 4-bit and 1-bit packing relies on
// that because it ORs pixels into place.
BITMAPINFOHEADER* NewBlock(size_t bytes) {
  return static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, bytes)));
}

}  // namespace

BOOL VorDIB::CreateFromBitmap(const CBitmap* bitmap, CPalette* pPal) {
  BITMAP bm;
  if (!bitmap || !bitmap->GetObject(&bm)) return FALSE;
  const int planesBits = bm.bmPlanes * bm.bmBitsPixel;
  // Depths between the supported ones round up, and above 8 bits everything becomes 24: a 16-bit
  // or 32-bit screen bitmap is stored as three bytes a pixel.
  const WORD bits = planesBits <= 1 ? 1 : planesBits <= 4 ? 4 : planesBits <= 8 ? 8 : 24;
  const QImage& src = bitmap->Image();
  const int n = bits <= 8 ? 1 << bits : 0;
  const DWORD row = DIBRowBytes(LONG(bm.bmWidth), bits);
  // For 4 bits n is 16, so the pixels start at byte 40 + 64 = 104.
  BITMAPINFOHEADER* p = NewBlock(40 + size_t(n) * 4 + size_t(row) * size_t(bm.bmHeight));
  if (!p) return FALSE;
  *p = BITMAPINFOHEADER{40, bm.bmWidth, bm.bmHeight, 1, bits, BI_RGB, row * DWORD(bm.bmHeight), 0, 0, 0, 0};
  auto* table = reinterpret_cast<RGBQUAD*>(p + 1);
  BYTE* px = reinterpret_cast<BYTE*>(table + n);
  if (bits == 24) {
    const QImage rgb = src.convertToFormat(QImage::Format_BGR888);
    for (int y = 0; y < bm.bmHeight; ++y)
      std::memcpy(px + size_t(row) * size_t(bm.bmHeight - 1 - y), rgb.constScanLine(y), size_t(bm.bmWidth) * 3);
  } else {
    // Palette pictures keep their own table, or take the given palette's colours.
    QImage idx = src.format() == QImage::Format_Indexed8 ? src : src.convertToFormat(QImage::Format_Indexed8);
    QList<QRgb> ct = idx.colorTable();
    if (pPal && pPal->IsCreated() && src.format() != QImage::Format_Indexed8) {
      ct.clear();
      for (const PALETTEENTRY& e : pPal->Entries()) ct.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
      idx = src.convertToFormat(QImage::Format_Indexed8, ct, Qt::ThresholdDither);
      ct = idx.colorTable();
    }
    for (int i = 0; i < n && i < ct.size(); ++i) table[i] = RGBQUAD{BYTE(qBlue(ct[i])), BYTE(qGreen(ct[i])), BYTE(qRed(ct[i])), 0};
    for (int y = 0; y < bm.bmHeight; ++y) {
      const uchar* s = idx.constScanLine(y);
      BYTE* d = px + size_t(row) * size_t(bm.bmHeight - 1 - y);
      for (int x = 0; x < bm.bmWidth; ++x) {
        // The index picture can use up to 256 colours while the target holds n, so higher indices
        // are clamped: with 4 bits, 200 becomes 15 and fits its half byte.
        const int v = std::min(int(s[x]), n - 1);
        // The leftmost pixel takes the highest bits: x = 5 goes to the low half of byte 2 at 4
        // bits, and x = 10 sets 0x20 in byte 1 at 1 bit.
        if (bits == 8) d[x] = BYTE(v);
        else if (bits == 4) d[x >> 1] |= BYTE((x & 1) ? v : v << 4);
        else if (v) d[x >> 3] |= BYTE(0x80 >> (x & 7));
      }
    }
  }
  // The old picture is given up here, after the last failure return, so a failed call leaves it in
  // place.
  Replace(p);
  return TRUE;
}

QImage VorDIB::MakeBitmap(CPalette*) const {
  if (!m_lpbi) return {};
  return DibToImage(m_lpbi).convertToFormat(QImage::Format_RGB32);
}
