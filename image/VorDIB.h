// The one in-memory image type: a packed DIB in one global block, with its own pixel algorithms
// (pixel access, crop, auto crop, mapping onto a palette), drawing and the uncompressed BMP file.
#pragma once

#include <string>

#include "platform/File.h"
#include "platform/Gdi.h"
#include "platform/Object.h"
#include "platform/Types.h"

class CArchive;

// Measures of a packed DIB (40-byte or 12-byte core header); 0 or null for a null pointer.
DWORD DIBRowBytes(const BITMAPINFOHEADER* lpbi);
WORD DIBNumColors(const BITMAPINFOHEADER* lpbi);
WORD DIBPaletteSize(const BITMAPINFOHEADER* lpbi);
BYTE* DIBBits(const BITMAPINFOHEADER* lpbi);
// Rows of `width` pixels at `bits`, padded to 4 bytes.
constexpr DWORD DIBRowBytes(LONG width, WORD bits) { return DWORD((DWORD(bits) * DWORD(width) + 31) / 32 * 4); }
// The largest rectangle with the source's aspect ratio inside the box, centred in it.
void ScaleToFit(RECT* pRect, int srcW, int srcH, int boxW, int boxH);

class VorDIB : public CObject {
  DECLARE_SERIAL(VorDIB)

 public:
  VorDIB() = default;
  ~VorDIB() override;
  VorDIB(const VorDIB&) = delete;
  VorDIB& operator=(const VorDIB&) = delete;

  void Serialize(CArchive& ar) override;

  virtual BOOL ReadFromFile(CFile* pFile);
  virtual BOOL ReadFile(const std::string& path);
  virtual BOOL WriteToFile(CFile* pFile);
  virtual BOOL WriteFile(const std::string& path);
  virtual BOOL TakeOver(VorDIB* other);
  virtual void Draw(CDC* pDC, int xDest, int yDest, int cxDest, int cyDest, int xSrc, int ySrc, int cxSrc,
                    int cySrc);
  virtual void Draw(CDC* pDC, int x, int y, int cx, int cy);
  virtual void Draw(CDC* pDC, int x, int y);
  virtual BOOL MapToPalette(CPalette* pPal, BOOL bRemap);
  virtual BOOL AutoCrop(int nSensitivity);
  virtual BOOL Crop(const RECT* pRect, VorDIB* pDest);

  BOOL Attach(BITMAPINFOHEADER* p, BOOL bOwn);
  void Detach(BOOL bFree);
  BOOL CreateFromBitmap(const CBitmap* bitmap, CPalette* pPal);
  // A display bitmap of the image (the caller owns it); null image when there is none.
  QImage MakeBitmap(CPalette* pPal) const;
  BOOL GetPixelColor(int x, int y, COLORREF* pColor) const;
  // The colour-table index of a pixel of a 1-, 4- or 8-bit image; -1 for deeper images or outside.
  int GetPixelIndex(int x, int y) const;
  BYTE* GetPixelAddress(int x, int y) const;

  BITMAPINFOHEADER* GetInfoHeader() const { return m_lpbi; }
  bool IsEmpty() const { return m_lpbi == nullptr; }
  int Width() const { return m_lpbi ? m_lpbi->biWidth : 0; }
  int Height() const { return m_lpbi ? (m_lpbi->biHeight < 0 ? -m_lpbi->biHeight : m_lpbi->biHeight) : 0; }
  int BitCount() const { return m_lpbi ? m_lpbi->biBitCount : 0; }
  // Bytes of the whole packed image: header, colour table and pixels.
  size_t ImageSize() const;

  BITMAPINFOHEADER* m_lpbi = nullptr;
  BOOL m_bOwner = TRUE;

 protected:
  // Frees the current block when owned and installs a new owned one.
  void Replace(BITMAPINFOHEADER* p);
};

// Frees a packed-DIB block allocated by the program or handed back by the imaging library.
void FreeDIB(BITMAPINFOHEADER* p);
