// CClipboardAccess: the clipboard held for one operation, and the graphic and palette copy and paste.
#include "graphic/ClipboardAccess.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/VorDIB.h"
#include "image/VorPalette.h"
#include "platform/Clipboard.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Prompt.h"
#include "platform/docview/Texts.h"
#include "settings/AppSettings.h"

IMPLEMENT_DYNAMIC(CClipboardAccess, CObject)

namespace {

// A new palette of up to 256 entries of `source`; false for a missing or empty one.
bool CopyEntries(const CPalette* source, VorPalette* target) {
  if (!source || !source->IsCreated()) return false;
  const UINT n = std::min<UINT>(UINT(source->GetEntryCount()), 256);
  if (n == 0) return false;
  std::vector<BYTE> buf = MakeLogPalette(nullptr, n);
  LOGPALETTE* lp = AsLogPalette(buf);
  lp->palNumEntries = WORD(source->GetPaletteEntries(0, n, lp->palPalEntry));
  return lp->palNumEntries != 0 && target->CreatePalette(lp);
}

}  // namespace

CClipboardAccess::~CClipboardAccess() { Close(); }

BOOL CClipboardAccess::Open(const QObject* pOwner, BOOL bEmpty) {
  if (m_bHeld || !OpenClipboard(pOwner)) return FALSE;
  m_bHeld = true;
  m_waitCursor.emplace();
  if (bEmpty) {
    EmptyClipboard();
    m_bOpen = TRUE;
    return TRUE;
  }
  bool any = false;
  for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) {
    any = true;
    if (f == CF_DIB) m_bHasDIB = TRUE;
    else if (f == CF_BITMAP) m_bHasBitmap = TRUE;
    else if (f == CF_PALETTE) m_bHasPalette = TRUE;
  }
  m_bOpen = any ? TRUE : FALSE;
  return TRUE;
}

void CClipboardAccess::Close() {
  if (m_bHeld) CloseClipboard();
  m_bHeld = false;
  m_bOpen = m_bHasDIB = m_bHasBitmap = m_bHasPalette = FALSE;
  m_waitCursor.reset();
}

BOOL CClipboardAccess::PutDIB(const VorDIB* pDIB) {
  if (!m_bHeld || !pDIB || !pDIB->m_lpbi) return FALSE;
  // The whole block as it stands, or the image's own measure for a block of another origin.
  const HGLOBAL source = GlobalHandle(pDIB->m_lpbi);
  const size_t size = source ? GlobalSize(source) : pDIB->ImageSize();
  GlobalBlock copy(size);
  if (!copy || size == 0) return FALSE;
  std::memcpy(copy.data(), pDIB->m_lpbi, size);
  if (!SetClipboardData(CF_DIB, copy.get())) return FALSE;
  copy.release();
  return TRUE;
}

BOOL CClipboardAccess::PutBitmap(CBitmap* pBitmap, CPalette*, BOOL bCopy) {
  if (!m_bHeld || !pBitmap || pBitmap->IsNull()) return FALSE;
  // The display bitmap already holds the colours as the palette shows them.
  QImage image = bCopy ? pBitmap->Image().copy() : pBitmap->Detach();
  if (image.isNull()) return FALSE;
  return SetClipboardBitmap(std::move(image));
}

BOOL CClipboardAccess::PutPalette(const CPalette* pPal) {
  if (!m_bHeld) return FALSE;
  VorPalette copy;
  if (!CopyEntries(pPal, &copy)) return FALSE;
  try {
    CMemFile file(4096);
    if (!copy.WriteToFile(&file)) return FALSE;
    GlobalBlock block = GlobalBlock::Adopt(file.Detach());
    if (!SetClipboardData(CF_PALETTE, block.get())) return FALSE;
    block.release();
    return TRUE;
  } catch (const CException&) {
    return FALSE;
  }
}

BOOL CClipboardAccess::GetDIB(VorDIB* pDIB) {
  if (!m_bOpen || !m_bHasDIB || !pDIB) return FALSE;
  const HGLOBAL data = GetClipboardData(CF_DIB);
  const size_t size = GlobalSize(data);
  if (!data || size == 0) return FALSE;
  GlobalBlock copy(size);
  if (!copy) return FALSE;
  std::memcpy(copy.data(), GlobalLock(data), size);
  pDIB->Attach(static_cast<BITMAPINFOHEADER*>(GlobalLock(copy.release())), TRUE);
  return TRUE;
}

BOOL CClipboardAccess::GetBitmap(VorDIB* pDIB) {
  if (!m_bOpen || !m_bHasBitmap || !pDIB) return FALSE;
  CBitmap bitmap;
  if (!bitmap.Attach(GetClipboardBitmap())) return FALSE;
  VorPalette palette;
  const bool withPalette = m_bHasPalette && GetPalette(&palette);
  return pDIB->CreateFromBitmap(&bitmap, withPalette ? &palette : nullptr);
}

BOOL CClipboardAccess::GetPalette(VorPalette* pPal) {
  if (!m_bOpen || !m_bHasPalette || !pPal) return FALSE;
  const HGLOBAL data = GetClipboardData(CF_PALETTE);
  if (!data) return FALSE;
  VorPalette read;
  try {
    CMemFile file(static_cast<BYTE*>(GlobalLock(data)), GlobalSize(data));
    if (!read.ReadFromFile(&file)) return FALSE;
  } catch (const CException&) {
    return FALSE;
  }
  VorPalette result;
  if (!CopyEntries(&read, &result)) return FALSE;
  return pPal->CopyFrom(&result);
}

BOOL CClipboardAccess::CopyToClipboard(const QObject* pOwner, VorDIB* pImage, const RECT* pSelection,
                                       CPalette* pPalette, const CBitmap* pDisplayBitmap,
                                       const CAppSettings& settings) {
  if (!pImage || pImage->IsEmpty()) return FALSE;
  if (!settings.m_bClipBitmap && !settings.m_bClipDIB && !settings.m_bClipPalette) return FALSE;
  CClipboardAccess clip;
  if (!clip.Open(pOwner, TRUE)) return FALSE;
  VorDIB scratch;
  const VorDIB* copied = pImage;
  if (pSelection) {
    if (!pImage->Crop(pSelection, &scratch)) return FALSE;
    copied = &scratch;
  }
  if (settings.m_bClipDIB && !clip.PutDIB(copied)) return FALSE;
  if (settings.m_bClipBitmap) {
    CBitmap bitmap;
    if (pSelection) {
      if (!bitmap.Attach(scratch.MakeBitmap(pPalette))) return FALSE;
    } else {
      if (!pDisplayBitmap || pDisplayBitmap->IsNull()) return FALSE;
      bitmap.Attach(pDisplayBitmap->Image());
    }
    if (!clip.PutBitmap(&bitmap, pPalette, TRUE)) return FALSE;
  }
  if (settings.m_bClipPalette && !clip.PutPalette(pPalette)) return FALSE;
  return TRUE;
}

BOOL CClipboardAccess::PasteFromClipboard(const QObject* pOwner, VorDIB* pImage, const std::function<void()>& pushUndo,
                                          const std::function<BOOL()>& afterChange) {
  if (pushUndo) pushUndo();
  if (!pImage) return FALSE;
  BOOL ok = FALSE, offered = FALSE;
  {
    CClipboardAccess clip;
    if (!clip.Open(pOwner, FALSE)) return FALSE;
    // Read into a fresh image so a failure leaves the document's as it was.
    VorDIB pasted;
    if (clip.m_bHasDIB) ok = clip.GetDIB(&pasted);
    else if (clip.m_bHasBitmap) ok = clip.GetBitmap(&pasted);
    offered = clip.m_bHasDIB || clip.m_bHasBitmap;
    if (ok) ok = pImage->TakeOver(&pasted);
  }
  // A picture on offer that cannot be read (cut short or damaged) adds nothing, and the user is told,
  // as an album paste of damaged slides is.
  if (!ok && offered) AfxMessageBox(docview::kUnexpectedFormat, MB_ICONEXCLAMATION);
  if (!ok) return FALSE;
  return afterChange ? afterChange() : TRUE;
}

BOOL CClipboardAccess::CanPaste(const QObject* pOwner) {
  if (!OpenClipboard(pOwner)) return FALSE;
  UINT f = EnumClipboardFormats(0);
  while (f != 0 && f != CF_BITMAP && f != CF_DIB) f = EnumClipboardFormats(f);
  CloseClipboard();
  return f != 0;
}

BOOL CClipboardAccess::CopyPaletteToClipboard(const QObject* pOwner, const CPalette* pPalette) {
  if (!pPalette || !pPalette->IsCreated()) return FALSE;
  CClipboardAccess clip;
  if (!clip.Open(pOwner, TRUE)) return FALSE;
  return clip.PutPalette(pPalette);
}

BOOL CClipboardAccess::PastePaletteFromClipboard(const QObject* pOwner, VorPalette* pPalette) {
  CClipboardAccess clip;
  if (!clip.Open(pOwner, FALSE)) return FALSE;
  return clip.GetPalette(pPalette);
}

BOOL CClipboardAccess::CanPastePalette(const QObject* pOwner) {
  if (!OpenClipboard(pOwner)) return FALSE;
  UINT f = EnumClipboardFormats(0);
  while (f != 0 && f != CF_PALETTE) f = EnumClipboardFormats(f);
  CloseClipboard();
  return f != 0;
}
