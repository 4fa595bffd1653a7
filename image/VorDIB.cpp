// VorDIB: packed-DIB ownership, pixel algorithms, drawing and the uncompressed BMP reader and writer.
#include "image/VorDIB.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Archive.h"
#include "platform/Memory.h"

// Keeps an image as one global memory block holding header, colour table and rows in sequence, so
// each part is found by offset from the header. The free functions measure such a block, and the
// methods rely on them for row size, table size and the start of the pixels. Reading and cropping
// build a complete new block first and only then install it through Attach, which frees the old
// one if the object owns it. The pair m_lpbi and m_bOwner must therefore change together. Pixel
// access counts y from the top while the rows are stored bottom-up.
IMPLEMENT_SERIAL(VorDIB, CObject, 0)

namespace {

// Both header kinds begin with their own size, so biSize can be read before the kind is known.
bool IsCore(const BITMAPINFOHEADER* p) { return p->biSize == sizeof(BITMAPCOREHEADER); }

// A negative biHeight marks rows stored top-down; the core header's height is unsigned and needs
// no such test.
int AbsHeight(const BITMAPINFOHEADER* p) {
  if (IsCore(p)) return reinterpret_cast<const BITMAPCOREHEADER*>(p)->bcHeight;
  return p->biHeight < 0 ? -p->biHeight : p->biHeight;
}

// GHND gives zeroed memory, so row padding and bytes that no later copy or read fills stay 0. The
// block remains locked, as m_lpbi is used as a plain pointer; FreeDIB undoes the lock.
BITMAPINFOHEADER* NewBlock(size_t bytes) {
  return static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, bytes)));
}

}  // namespace

void FreeDIB(BITMAPINFOHEADER* p) {
  if (!p) return;
  if (HGLOBAL h = GlobalHandle(p)) {
    GlobalUnlock(h);
    GlobalFree(h);
  }
}

DWORD DIBRowBytes(const BITMAPINFOHEADER* p) {
  if (!p) return 0;
  if (IsCore(p)) {
    const auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(p);
    return DIBRowBytes(LONG(c->bcWidth), c->bcBitCount);
  }
  return DIBRowBytes(p->biWidth, p->biBitCount);
}

// Pixels start right after the table, so a wrong count here shifts every pixel address. A
// biClrUsed of 0 means the full table for the depth, and a larger count is cut to it: 300 at 8
// bits gives 256. At 16 or 24 bits the default is 0, but a stated count still occupies space and
// is returned.
WORD DIBNumColors(const BITMAPINFOHEADER* p) {
  if (!p) return 0;
  const WORD bits = IsCore(p) ? reinterpret_cast<const BITMAPCOREHEADER*>(p)->bcBitCount : p->biBitCount;
  const WORD def = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  if (!IsCore(p) && p->biClrUsed != 0) {
    if (def != 0 && p->biClrUsed > def) return def;
    return WORD(std::min<DWORD>(p->biClrUsed, 0xFFFF));
  }
  return def;
}

WORD DIBPaletteSize(const BITMAPINFOHEADER* p) {
  if (!p) return 0;
  // Core tables use three bytes a colour and the others four: 16 colours take 48 or 64 bytes.
  return WORD(DIBNumColors(p) * (IsCore(p) ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD)));
}

BYTE* DIBBits(const BITMAPINFOHEADER* p) {
  if (!p) return nullptr;
  return const_cast<BYTE*>(reinterpret_cast<const BYTE*>(p)) + p->biSize + DIBPaletteSize(p);
}

// Fits the longer source side first, then shrinks by the other side if that overflows. For 400 x
// 300 in a 100 x 50 box, h is first 75, over 50, so w becomes 100 * 50 / 75 = 66 and h 50; left is
// 17 and right 83. A zero source side gives a zero extent instead of a division by zero.
void ScaleToFit(RECT* r, int srcW, int srcH, int boxW, int boxH) {
  int w, h;
  if (srcH < srcW) {
    h = srcW ? srcH * boxW / srcW : 0;
    w = boxW;
    if (boxH < h) {
      w = h ? boxW * boxH / h : 0;
      h = boxH;
    }
  } else {
    w = srcH ? srcW * boxH / srcH : 0;
    h = boxH;
    if (boxW < w) {
      h = w ? boxW * boxH / w : 0;
      w = boxW;
    }
  }
  r->left = (boxW - w) / 2;
  r->right = r->left + w;
  r->top = (boxH - h) / 2;
  r->bottom = r->top + h;
}

VorDIB::~VorDIB() { Detach(TRUE); }

size_t VorDIB::ImageSize() const {
  if (!m_lpbi) return 0;
  return m_lpbi->biSize + DIBPaletteSize(m_lpbi) + size_t(DIBRowBytes(m_lpbi)) * size_t(AbsHeight(m_lpbi));
}

void VorDIB::Replace(BITMAPINFOHEADER* p) {
  Attach(p, TRUE);
}

BOOL VorDIB::Attach(BITMAPINFOHEADER* p, BOOL bOwn) {
  // Attaching the block already held must not free it; then only the ownership flag changes.
  if (m_lpbi && m_bOwner && m_lpbi != p) FreeDIB(m_lpbi);
  m_lpbi = p;
  m_bOwner = bOwn;
  return TRUE;
}

// With bFree FALSE the block survives, and whoever kept its pointer must free it.
void VorDIB::Detach(BOOL bFree) {
  if (bFree && m_lpbi && m_bOwner) FreeDIB(m_lpbi);
  m_lpbi = nullptr;
  m_bOwner = FALSE;
}

// Moves the block together with its ownership flag, so a borrowed block stays borrowed. Taking
// over from itself is refused, because the block would be freed and then kept.
BOOL VorDIB::TakeOver(VorDIB* other) {
  if (!other || other == this) return FALSE;
  if (m_lpbi && m_bOwner) FreeDIB(m_lpbi);
  m_lpbi = other->m_lpbi;
  m_bOwner = other->m_bOwner;
  other->m_lpbi = nullptr;
  other->m_bOwner = FALSE;
  return TRUE;
}

void VorDIB::Serialize(CArchive& ar) {
  // The image bypasses the archive's buffer, so the file position must first be brought level with
  // the archive.
  ar.Flush();
  if (ar.IsLoading()) ReadFromFile(ar.GetFile());
  else WriteToFile(ar.GetFile());
}

BOOL VorDIB::ReadFile(const std::string& path) {
  if (path.empty()) return FALSE;
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return FALSE;
  const BOOL ok = ReadFromFile(&file);
  file.Abort();
  return ok;
}

BOOL VorDIB::WriteFile(const std::string& path) {
  if (path.empty()) return FALSE;
  CFile file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive)) return FALSE;
  BOOL ok = WriteToFile(&file);
  // Closing can still fail while pending data is written, and that counts as a failed save.
  try {
    file.Close();
  } catch (const CFileException&) {
    ok = FALSE;
  }
  return ok;
}

BOOL VorDIB::ReadFromFile(CFile* f) {
  if (!f) return FALSE;
  try {
    const uint64_t start = f->GetPosition();
    BITMAPFILEHEADER fh;
    if (f->Read(&fh, sizeof fh) != sizeof fh || fh.bfType != 0x4D42) return FALSE;
    BITMAPINFOHEADER bi;
    if (f->Read(&bi, sizeof bi) != sizeof bi) return FALSE;
    bool core = false;
    if (bi.biSize == 12) {
      // The 40 bytes just read ran past a 12-byte header, so go back and read it at its true size.
      // It is widened to a 40-byte header, and the object then holds a single header form.
      f->Seek(int64_t(start + sizeof fh), CFile::begin);
      BITMAPCOREHEADER ch;
      if (f->Read(&ch, sizeof ch) != sizeof ch) return FALSE;
      bi = BITMAPINFOHEADER{40, LONG(ch.bcWidth), LONG(ch.bcHeight), ch.bcPlanes, ch.bcBitCount, 0, 0, 0, 0, 0, 0};
      core = true;
    } else if (bi.biSize != 40) {
      return FALSE;
    }
    // Only depths and layouts the program handles; anything else is not this reader's.
    if (bi.biWidth <= 0 || bi.biHeight == 0 || bi.biCompression != BI_RGB) return FALSE;
    const WORD b = bi.biBitCount;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24) return FALSE;
    const int64_t h = bi.biHeight < 0 ? -int64_t(bi.biHeight) : bi.biHeight;
    // The sides are tested before the product, and the 2^28 pixel limit keeps the row bytes within
    // 32 bits: at 24 bits that is about 805 million.
    if (bi.biWidth > (1 << 24) || h > (1 << 24) || int64_t(bi.biWidth) * h > (int64_t(1) << 28)) return FALSE;
    const size_t n = DIBNumColors(&bi);
    const size_t image = bi.biSizeImage ? bi.biSizeImage : size_t(DIBRowBytes(&bi)) * size_t(h);
    // A stated image size smaller than the rows would leave the block short of its rows: allocate both.
    const size_t rows = size_t(DIBRowBytes(&bi)) * size_t(h);
    const size_t need = std::max(image, rows);
    // Refuses a header that claims more pixel data than the whole file holds before any memory is
    // requested.
    if (need > f->GetLength()) return FALSE;
    BITMAPINFOHEADER* p = NewBlock(40 + 4 * n + need);
    if (!p) return FALSE;
    *p = bi;
    auto* table = reinterpret_cast<RGBQUAD*>(p + 1);
    bool ok = true;
    if (core) {
      std::vector<RGBTRIPLE> t(n);
      ok = f->Read(t.data(), UINT(n * 3)) == n * 3;
      for (size_t i = 0; ok && i < n; ++i) table[i] = RGBQUAD{t[i].rgbtBlue, t[i].rgbtGreen, t[i].rgbtRed, 0};
    } else {
      ok = f->Read(table, UINT(4 * n)) == 4 * n;
    }
    if (ok) {
      // The pixels are found through the stated offset, since a gap may follow the table, as in
      // the files WriteToFile makes.
      f->Seek(int64_t(start + fh.bfOffBits), CFile::begin);
      ok = f->Read(reinterpret_cast<BYTE*>(table) + 4 * n, UINT(image)) == image;
    }
    // A short read drops only the new block; the image held before stays in place.
    if (!ok) {
      FreeDIB(p);
      return FALSE;
    }
    Replace(p);
    return TRUE;
  } catch (const CException&) {
    return FALSE;
  }
}

BOOL VorDIB::WriteToFile(CFile* f) {
  if (!f || !m_lpbi) return FALSE;
  try {
    const DWORD image = DIBRowBytes(m_lpbi) * DWORD(AbsHeight(m_lpbi));
    // The table is written with 256 entries at any depth, so the pixels begin at 14 + 40 + 1024 =
    // 1078. Unused entries are zero.
    BITMAPFILEHEADER fh{0x4D42, image + 1078, 0, 0, 1078};
    f->Write(&fh, sizeof fh);
    RGBQUAD table[256] = {};
    std::memcpy(table, m_lpbi + 1, std::min<size_t>(DIBPaletteSize(m_lpbi), sizeof table));
    BITMAPINFOHEADER bi = *m_lpbi;
    f->Write(&bi, sizeof bi);
    f->Write(table, sizeof table);
    f->Write(DIBBits(m_lpbi), image);
    return TRUE;
  } catch (const CFileException&) {
    return FALSE;
  }
}

void VorDIB::Draw(CDC* dc, int xDest, int yDest, int cxDest, int cyDest, int xSrc, int ySrc, int cxSrc, int cySrc) {
  if (!dc || !m_lpbi) return;
  const int old = dc->SetStretchBltMode(COLORONCOLOR);
  dc->StretchDIBits(xDest, yDest, cxDest, cyDest, xSrc, ySrc, cxSrc, cySrc, DIBBits(m_lpbi),
                    reinterpret_cast<const BITMAPINFO*>(m_lpbi), DIB_RGB_COLORS, SRCCOPY);
  dc->SetStretchBltMode(old);
}

void VorDIB::Draw(CDC* dc, int x, int y, int cx, int cy) { Draw(dc, x, y, cx, cy, 0, 0, Width(), Height()); }

void VorDIB::Draw(CDC* dc, int x, int y) { Draw(dc, x, y, Width(), Height()); }

BYTE* VorDIB::GetPixelAddress(int x, int y) const {
  if (!m_lpbi || x < 0 || y < 0 || x >= Width() || y >= Height()) return nullptr;
  // Row 0 of the picture is the last one in memory: with height 10, y = 0 skips nine rows.
  BYTE* row = DIBBits(m_lpbi) + size_t(DIBRowBytes(m_lpbi)) * size_t(Height() - y - 1);
  switch (m_lpbi->biBitCount) {
    case 1: return row + x / 8;
    case 4: return row + x / 2;
    case 8: return row + x;
    case 16: return row + 2 * x;
    case 24: return row + 3 * x;
    default: return nullptr;
  }
}

int VorDIB::GetPixelIndex(int x, int y) const {
  const BYTE* p = GetPixelAddress(x, y);
  if (!p) return -1;
  switch (m_lpbi->biBitCount) {
    case 1:
      // The leftmost pixel sits in the highest bit, and at 4 bits in the high nibble: x = 0 shifts
      // by 7, x = 7 by 0.
      return (*p >> (7 - (x & 7))) & 1;
    case 4:
      return (x & 1) ? (*p & 0x0F) : (*p >> 4);
    case 8:
      return *p;
    default:
      return -1;
  }
}

// A point outside the image leaves *pColor as it was and still returns TRUE, so callers set a
// default first, as AutoCrop does.
BOOL VorDIB::GetPixelColor(int x, int y, COLORREF* pColor) const {
  const BYTE* p = GetPixelAddress(x, y);
  if (!p || !pColor) return TRUE;
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(m_lpbi) + m_lpbi->biSize);
  const int n = DIBNumColors(m_lpbi);
  switch (m_lpbi->biBitCount) {
    case 1:
    case 4:
    case 8:
      // A short colour table may lack the pixel's index; the colour is then left unchanged.
      if (const int i = GetPixelIndex(x, y); i < n) *pColor = RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
      break;
    case 16: {
      const unsigned v = unsigned(p[0] | p[1] << 8);
      // Five bits for each channel, widened by repeating the top bits so that full range is
      // reached: 31 becomes 255 and 16 becomes 132.
      const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      *pColor = RGB(BYTE(r << 3 | r >> 2), BYTE(g << 3 | g >> 2), BYTE(b << 3 | b >> 2));
      break;
    }
    case 24: *pColor = RGB(p[2], p[1], p[0]); break;
  }
  return TRUE;
}

BOOL VorDIB::Crop(const RECT* rc, VorDIB* pDest) {
  if (!m_lpbi || !rc) return FALSE;
  const int w = rc->right - rc->left, h = rc->bottom - rc->top;
  if (w <= 0 || h <= 0) return FALSE;
  // Keep the rectangle inside the image; the program only asks for rectangles within it.
  if (rc->left < 0 || rc->top < 0 || rc->right > Width() || rc->bottom > Height()) return FALSE;
  const int bits = m_lpbi->biBitCount;
  const DWORD dstRow = DIBRowBytes(LONG(w), WORD(bits));
  const size_t pal = DIBPaletteSize(m_lpbi);
  BITMAPINFOHEADER* p = NewBlock(40 + pal + size_t(dstRow) * size_t(h));
  if (!p) return FALSE;
  std::memcpy(p, m_lpbi, 40 + pal);
  p->biSize = 40;
  p->biWidth = w;
  p->biHeight = h;
  // A size kept from the source would be saved with the crop, and ReadFromFile would then ask for
  // more bytes than the crop has.
  p->biSizeImage = dstRow * DWORD(h);
  // Sub-byte depths start at the byte holding the left edge.
  const int left = bits == 1 ? rc->left / 8 * 8 : bits == 4 ? rc->left / 2 * 2 : rc->left;
  // Copying starts at the rectangle's lowest row, which comes first in bottom-up storage.
  const BYTE* src = GetPixelAddress(left, rc->top + h - 1);
  // The bytes left in the source row limit the copy. An 8-bit row of 10 pixels takes 12 bytes; a
  // one-pixel crop at x = 9 has a 4-byte row, but only 3 bytes remain.
  const DWORD srcRow = DIBRowBytes(m_lpbi);
  const BYTE* srcRowStart = DIBBits(m_lpbi) + size_t(srcRow) * size_t(Height() - (rc->top + h - 1) - 1);
  // Never read past the source row: the last bytes of a sub-byte crop may lie beyond it.
  const size_t copy = std::min<size_t>(dstRow, size_t(srcRow) - size_t(src - srcRowStart));
  BYTE* dst = DIBBits(p);
  for (int y = 0; y < h; ++y, src += srcRow, dst += dstRow) std::memcpy(dst, src, copy);
  VorDIB scratch;
  VorDIB* target = pDest ? pDest : &scratch;
  target->Attach(p, TRUE);
  // The old block is freed only here, after its rows were copied, and scratch is left empty so its
  // destructor frees nothing.
  if (!pDest) TakeOver(&scratch);
  return TRUE;
}

// Takes the top-left pixel as background and trims edge rows and columns where no channel differs
// from it by more than s. With s = 10 and a background of 250, a value of 240 is still background
// and 239 is not.
BOOL VorDIB::AutoCrop(int s) {
  if (!m_lpbi) return FALSE;
  const int w = Width(), h = Height();
  COLORREF ref = 0;
  GetPixelColor(0, 0, &ref);
  auto differs = [&](int x, int y) {
    COLORREF c = ref;
    GetPixelColor(x, y, &c);
    return std::abs(GetRValue(c) - GetRValue(ref)) > s || std::abs(GetGValue(c) - GetGValue(ref)) > s ||
           std::abs(GetBValue(c) - GetBValue(ref)) > s;
  };
  auto rowDiffers = [&](int y) {
    for (int x = 0; x < w; ++x)
      if (differs(x, y)) return true;
    return false;
  };
  auto columnDiffers = [&](int x) {
    for (int y = 0; y < h; ++y)
      if (differs(x, y)) return true;
    return false;
  };
  int top = 0;
  while (top < h && !rowDiffers(top)) ++top;
  int bottom = h;
  while (bottom > 0 && !rowDiffers(bottom - 1)) --bottom;
  int left = 0;
  while (left < w && !columnDiffers(left)) ++left;
  int right = w;
  while (right > 0 && !columnDiffers(right - 1)) --right;
  // In a uniform 100 x 80 image top reaches 80 and bottom 0, so the height is -80; Crop refuses it
  // and the image stays whole.
  const RECT rc{left, top, right, bottom};
  return Crop(&rc, nullptr);
}

// With bRemap, pixels move to the nearest palette colour and keep roughly their look; without it
// they keep their indices and take whatever colours the palette has there. The index map must be
// built before the table is overwritten, as it needs the old colours.
BOOL VorDIB::MapToPalette(CPalette* pal, BOOL bRemap) {
  if (!pal || !m_lpbi || !pal->IsCreated()) return FALSE;
  const int bits = m_lpbi->biBitCount;
  if (bits != 4 && bits != 8) return FALSE;
  const int n = bits == 4 ? 16 : 256;
  const int have = DIBNumColors(m_lpbi);  // entries that exist in the block
  const int m = pal->GetEntryCount();
  auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(m_lpbi) + m_lpbi->biSize);
  if (bRemap) {
    // Indices beyond the block's table map to entry 0.
    BYTE map[256] = {};
    for (int i = 0; i < std::min(n, have); ++i) {
      const UINT k = pal->GetNearestPaletteIndex(RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue));
      // A nibble holds indices below 16 only.
      map[i] = BYTE(bits == 4 ? std::min<UINT>(k, 15) : std::min<UINT>(k, 255));
    }
    BYTE* px = DIBBits(m_lpbi);
    // Row padding is translated too, which changes no visible pixel.
    const size_t bytes = size_t(DIBRowBytes(m_lpbi)) * size_t(Height());
    if (bits == 8)
      for (size_t i = 0; i < bytes; ++i) px[i] = map[px[i]];
    else
      for (size_t i = 0; i < bytes; ++i) px[i] = BYTE(map[px[i] >> 4] << 4 | map[px[i] & 0x0F]);
  }
  const std::vector<PALETTEENTRY>& e = pal->Entries();
  // Writing past the entries present would overwrite pixels. Entries the palette does not reach
  // turn black: with 236 colours, 236 to 255 of a full table.
  for (int i = 0; i < std::min(n, have); ++i) {
    if (i < m) {
      table[i].rgbRed = e[size_t(i)].peRed;
      table[i].rgbGreen = e[size_t(i)].peGreen;
      table[i].rgbBlue = e[size_t(i)].peBlue;
    } else {
      table[i] = RGBQUAD{0, 0, 0, 0};
    }
  }
  return TRUE;
}

