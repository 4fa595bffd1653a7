// Clipboard access for graphics and palettes: the DIB, bitmap and palette formats, and the graphic
// document's copy and paste built on them.
#pragma once

#include <functional>
#include <optional>

#include "platform/Gdi.h"
#include "platform/Object.h"
#include "platform/Types.h"
#include "platform/WaitCursor.h"

class CAppSettings;
class QObject;
class VorDIB;
class VorPalette;

class CClipboardAccess : public CObject {
  DECLARE_DYNAMIC(CClipboardAccess)

 public:
  CClipboardAccess() = default;
  // A clipboard still held is closed.
  ~CClipboardAccess() override;
  CClipboardAccess(const CClipboardAccess&) = delete;
  CClipboardAccess& operator=(const CClipboardAccess&) = delete;

  // With bEmpty the clipboard is emptied for writing; without it the formats on offer are noted.
  BOOL Open(const QObject* pOwner, BOOL bEmpty);
  void Close();

  // A byte-for-byte copy of the image's block as the DIB.
  BOOL PutDIB(const VorDIB* pDIB);
  // Without bCopy the bitmap itself goes to the clipboard (pBitmap is left empty).
  BOOL PutBitmap(CBitmap* pBitmap, CPalette* pPal, BOOL bCopy);
  // Up to 256 entries of the palette.
  BOOL PutPalette(const CPalette* pPal);
  // The clipboard's DIB, copied into a new block the image owns.
  BOOL GetDIB(VorDIB* pDIB);
  // The clipboard's bitmap, with the clipboard's palette when there is one.
  BOOL GetBitmap(VorDIB* pDIB);
  // Up to 256 entries of the clipboard palette; an empty or unreadable one changes nothing.
  BOOL GetPalette(VorPalette* pPal);

  // The graphic document's copy: the selection (image pixels, y from the top; null when none) is
  // cropped into a scratch image first; the "Clipboard" settings choose DIB, bitmap and palette.
  // Without a selection the bitmap is the display bitmap, the image as it is shown.
  static BOOL CopyToClipboard(const QObject* pOwner, VorDIB* pImage, const RECT* pSelection, CPalette* pPalette,
                              const CBitmap* pDisplayBitmap, const CAppSettings& settings);
  // The graphic document's paste: pushUndo runs before anything else; the DIB is preferred over the
  // bitmap, and a DIB that cannot be read does not fall back to it. On success the image is replaced
  // and the result is that of afterChange (TRUE without one); on failure the image is as it was.
  static BOOL PasteFromClipboard(const QObject* pOwner, VorDIB* pImage, const std::function<void()>& pushUndo = {},
                                 const std::function<BOOL()>& afterChange = {});
  // The enabling of a graphic's Paste: the clipboard offers a bitmap or a DIB.
  static BOOL CanPaste(const QObject* pOwner);
  // The palette document's copy, paste and Paste enabling.
  static BOOL CopyPaletteToClipboard(const QObject* pOwner, const CPalette* pPalette);
  static BOOL PastePaletteFromClipboard(const QObject* pOwner, VorPalette* pPalette);
  static BOOL CanPastePalette(const QObject* pOwner);

  BOOL m_bOpen = FALSE;       // open, and held at least one format when opened for reading
  BOOL m_bHasDIB = FALSE;
  BOOL m_bHasBitmap = FALSE;
  BOOL m_bHasPalette = FALSE;
  std::optional<CWaitCursor> m_waitCursor;  // shown while the clipboard is held

 private:
  bool m_bHeld = false;  // the platform clipboard is open through this object
};
