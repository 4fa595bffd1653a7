// Display bitmaps and drawing over QPainter.
#include "platform/Gdi.h"

#include <algorithm>
#include <climits>
#include <cstring>

void CBitmap::DeleteObject() {
  m_image = QImage();
  m_make = nullptr;
}

void CBitmap::Defer(std::function<void(CBitmap*)> make) {
  m_image = QImage();
  m_make = std::move(make);
}

const QImage& CBitmap::Image() const {
  if (m_image.isNull() && m_make) {
    // Made once; a failed make leaves the bitmap null.
    const std::function<void(CBitmap*)> make = std::move(m_make);
    m_make = nullptr;
    make(const_cast<CBitmap*>(this));
  }
  return m_image;
}

BOOL CBitmap::AttachPixels(uint32_t* buffer, int width, int height, size_t stride, int bits, const RGBQUAD* colours) {
  if (!buffer) return FALSE;
  // The QImage takes the buffer over without a copy.
  QImage shown(
      reinterpret_cast<uchar*>(buffer), width, height, qsizetype(stride),
      bits == 32   ? QImage::Format_RGB32
      : bits == 24 ? QImage::Format_BGR888
                   : QImage::Format_Indexed8,
      [](void* p) { delete[] static_cast<uint32_t*>(p); }, buffer);
  if (bits == 8 && colours) {
    QList<QRgb> ct(256);
    for (int i = 0; i < 256; ++i) ct[i] = qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue);
    shown.setColorTable(ct);
  }
  return Attach(std::move(shown));
}

BOOL CBitmap::Attach(QImage image) {
  if (image.isNull()) return FALSE;
  m_image = std::move(image);
  m_make = nullptr;
  return TRUE;
}

QImage CBitmap::Detach() {
  Image();
  QImage out = std::move(m_image);
  m_image = QImage();
  return out;
}

BOOL CBitmap::GetObject(BITMAP* out) const {
  if (Image().isNull() || !out) return FALSE;
  out->bmWidth = m_image.width();
  out->bmHeight = m_image.height();
  out->bmPlanes = 1;
  out->bmBitsPixel = WORD(m_image.depth());
  return TRUE;
}

QImage DibToImage(const BITMAPINFOHEADER* bi) {
  if (!bi || bi->biSize < 40 || bi->biWidth <= 0 || bi->biHeight == 0 || bi->biCompression != BI_RGB) return {};
  const int w = bi->biWidth, h = bi->biHeight < 0 ? -bi->biHeight : bi->biHeight;
  const int bits = bi->biBitCount;
  const int def = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  const int colors = def && bi->biClrUsed && bi->biClrUsed < DWORD(def) ? int(bi->biClrUsed) : def;
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(bi) + bi->biSize);
  const BYTE* pixels = reinterpret_cast<const BYTE*>(table) + colors * 4;
  const size_t stride = size_t((bits * w + 31) / 32) * 4;
  auto srcRow = [&](int y) { return pixels + stride * size_t(bi->biHeight < 0 ? y : h - 1 - y); };

  QImage img;
  switch (bits) {
    case 1:
    case 4:
    case 8: {
      img = QImage(w, h, QImage::Format_Indexed8);
      QList<QRgb> ct(256, qRgb(0, 0, 0));
      for (int i = 0; i < colors; ++i) ct[i] = qRgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
      img.setColorTable(ct);
      for (int y = 0; y < h; ++y) {
        const BYTE* s = srcRow(y);
        uchar* d = img.scanLine(y);
        if (bits == 8) std::memcpy(d, s, size_t(w));
        else if (bits == 4)
          for (int x = 0; x < w; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
        else
          for (int x = 0; x < w; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
      }
      break;
    }
    case 16:
      img = QImage(w, h, QImage::Format_RGB555);
      for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), srcRow(y), size_t(w) * 2);
      break;
    case 24:
      img = QImage(w, h, QImage::Format_BGR888);
      for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), srcRow(y), size_t(w) * 3);
      break;
    default:
      return {};
  }
  return img;
}

int CDC::StretchDIBits(int xDest, int yDest, int cxDest, int cyDest, int xSrc, int ySrc, int cxSrc, int cySrc,
                       const void*, const BITMAPINFO* info, UINT, DWORD) {
  if (!m_pPainter || !info) return 0;
  const QImage img = DibToImage(&info->bmiHeader);
  if (img.isNull()) return 0;
  // The source y of a bottom-up DIB counts from its bottom row.
  const int h = img.height();
  const QRect source(xSrc, h - ySrc - cySrc, cxSrc, cySrc);
  m_pPainter->save();
  m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, m_nStretchMode == HALFTONE);
  m_pPainter->drawImage(QRect(xDest, yDest, cxDest, cyDest), img, source);
  m_pPainter->restore();
  return cySrc;
}

void CDC::StretchBitmap(const CBitmap& bitmap, int x, int y, int cx, int cy, int xSrc, int ySrc, int cxSrc,
                        int cySrc) {
  if (!m_pPainter || bitmap.IsNull()) return;
  m_pPainter->save();
  m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, m_nStretchMode == HALFTONE);
  m_pPainter->drawImage(QRect(x, y, cx, cy), bitmap.Image(), QRect(xSrc, ySrc, cxSrc, cySrc));
  m_pPainter->restore();
}

void CDC::FillSolidRect(const RECT& rc, COLORREF color) {
  if (!m_pPainter) return;
  m_pPainter->fillRect(QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top),
                       QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
}

