// Drawing objects the program uses: logical palettes, display bitmaps, and a drawing target over
// QPainter with a selected palette and a stretch mode.
#pragma once

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Object.h"
#include "platform/Types.h"

constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// A logical palette: up to 256 entries with their flags. Empty until created.
// A LOGPALETTE (version 0x300) of `count` entries in a buffer of its own: copied from `entries`, or
// zero for the caller to fill when that is null. AsLogPalette reads the buffer as one.
std::vector<BYTE> MakeLogPalette(const PALETTEENTRY* entries, size_t count);
inline LOGPALETTE* AsLogPalette(std::vector<BYTE>& buffer) { return reinterpret_cast<LOGPALETTE*>(buffer.data()); }

class CPalette : public CObject {
  DECLARE_DYNAMIC(CPalette)

 public:
  CPalette() = default;
  ~CPalette() override;

  BOOL CreatePalette(const LOGPALETTE* lp);
  void DeleteObject();
  bool IsCreated() const { return m_bCreated; }
  // Stands in for the palette handle: non-null while a palette exists.
  const void* GetSafeHandle() const { return m_bCreated ? this : nullptr; }

  int GetEntryCount() const { return m_bCreated ? int(m_entries.size()) : 0; }
  UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const;
  UINT SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* in);
  BOOL ResizePalette(UINT count);
  // Changes PC_RESERVED entries in place, and the system colours they show where the palette is
  // realised, so what is drawn with them changes without another realisation.
  BOOL AnimatePalette(UINT start, UINT count, const PALETTEENTRY* entries);
  // The entry closest to the colour (squared distance in RGB; the first of equals).
  UINT GetNearestPaletteIndex(COLORREF color) const;
  // The display maps the palette afresh at its next realisation.
  BOOL UnrealizeObject();
  const std::vector<PALETTEENTRY>& Entries() const { return m_entries; }

 private:
  std::vector<PALETTEENTRY> m_entries;
  bool m_bCreated = false;
};

struct BITMAP {
  LONG bmWidth;
  LONG bmHeight;
  WORD bmPlanes;
  WORD bmBitsPixel;
};

// A display bitmap: the screen form of an image, held as a QImage (xRGB32 on a true-colour display).
// What the image classes call on it is virtual, so programs that never show a picture link no GUI code.
class CBitmap : public CObject {
 public:
  CBitmap() = default;
  ~CBitmap() override = default;

  BOOL Attach(QImage image);
  // Takes over `buffer` (rows of `stride` bytes, 32-bit xRGB or 8-bit indices into `colours`; freed
  // with delete[]) without a copy. FALSE for an empty picture.
  virtual BOOL AttachPixels(uint32_t* buffer, int width, int height, size_t stride, int bits, const RGBQUAD* colours);
  QImage Detach();
  virtual void DeleteObject();
  // A bitmap made only when first asked for: `make` attaches it. A view that paints its picture a part
  // at a time leaves it unmade, and the picture then has no second copy in memory.
  void Defer(std::function<void(CBitmap*)> make);
  bool IsDeferred() const { return m_image.isNull() && m_make != nullptr; }
  bool IsNull() const { return m_image.isNull() && m_make == nullptr; }
  const void* GetSafeHandle() const { return IsNull() ? nullptr : this; }
  BOOL GetObject(BITMAP* out) const;
  const QImage& Image() const;

 private:
  QImage m_image;
  mutable std::function<void(CBitmap*)> m_make;
};

// The picture of a packed DIB as a QImage (row order turned to top-down); null for depths it cannot show.
QImage DibToImage(const BITMAPINFOHEADER* dib);

// A drawing target: a painter with a selected palette and a stretch mode. Its drawing of a DIB is
// virtual for the same reason as CBitmap's members.
class CDC {
 public:
  explicit CDC(QPainter* painter = nullptr) : m_pPainter(painter) {}
  virtual ~CDC() = default;
  QPainter* Painter() const { return m_pPainter; }

  // Selecting and realising need no painter (platform/Palette.cpp).
  CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
  UINT RealizePalette();
  CPalette* SelectedPalette() const { return m_pPalette; }
  int SetStretchBltMode(int mode) {
    const int old = m_nStretchMode;
    m_nStretchMode = mode;
    return old;
  }
  int GetStretchBltMode() const { return m_nStretchMode; }

  // Draws the source rectangle of a packed DIB (y counted from the bottom row, as the DIB stores it)
  // into the destination rectangle; the stretch mode decides smoothing (COLORONCOLOR: nearest pixel).
  virtual int StretchDIBits(int xDest, int yDest, int cxDest, int cyDest, int xSrc, int ySrc, int cxSrc,
                            int cySrc, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
  // Draws a bitmap stretched, as StretchBlt from a memory context holding it.
  void StretchBitmap(const CBitmap& bitmap, int x, int y, int cx, int cy, int xSrc, int ySrc, int cxSrc, int cySrc);
  // Virtual like the DIB drawing, so code that draws frames links no GUI code in programs without a screen.
  virtual void FillSolidRect(const RECT& rc, COLORREF color);

 private:
  QPainter* m_pPainter;
  CPalette* m_pPalette = nullptr;
  bool m_bBackground = false;
  int m_nStretchMode = BLACKONWHITE;
};
