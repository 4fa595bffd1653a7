// Logical palettes and their selection into a drawing target: apart from the drawing code, so programs
// without a screen link no GUI code for them.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/Display.h"
#include "platform/Gdi.h"

IMPLEMENT_DYNAMIC(CPalette, CObject)

std::vector<BYTE> MakeLogPalette(const PALETTEENTRY* entries, size_t count) {
  std::vector<BYTE> buffer(LogPaletteSize(count));
  LOGPALETTE* lp = AsLogPalette(buffer);
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(count);
  if (entries && count > 0) std::memcpy(lp->palPalEntry, entries, count * sizeof(PALETTEENTRY));
  return buffer;
}

CPalette::~CPalette() { CDisplay::Instance().ReleasePalette(this); }

void CPalette::DeleteObject() {
  CDisplay::Instance().ReleasePalette(this);
  m_entries.clear();
  m_bCreated = false;
}

BOOL CPalette::UnrealizeObject() {
  if (!m_bCreated) return FALSE;
  CDisplay::Instance().UnrealizePalette(this);
  return TRUE;
}

BOOL CPalette::CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palNumEntries == 0) return FALSE;
  CDisplay::Instance().ReleasePalette(this);
  m_entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  m_bCreated = true;
  return TRUE;
}

UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const {
  if (!m_bCreated || start >= m_entries.size()) return 0;
  const UINT n = std::min<UINT>(count, UINT(m_entries.size()) - start);
  if (out) std::memcpy(out, &m_entries[start], n * sizeof(PALETTEENTRY));
  return n;
}

UINT CPalette::SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* in) {
  if (!m_bCreated || !in || start >= m_entries.size()) return 0;
  const UINT n = std::min<UINT>(count, UINT(m_entries.size()) - start);
  std::memcpy(&m_entries[start], in, n * sizeof(PALETTEENTRY));
  return n;
}

BOOL CPalette::ResizePalette(UINT count) {
  if (!m_bCreated || count == 0 || count > 1024) return FALSE;
  m_entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
  return TRUE;
}

BOOL CPalette::AnimatePalette(UINT start, UINT count, const PALETTEENTRY* entries) {
  if (!m_bCreated || !entries || start >= m_entries.size()) return FALSE;
  const UINT n = std::min<UINT>(count, UINT(m_entries.size()) - start);
  for (UINT k = 0; k < n; ++k) {
    PALETTEENTRY& e = m_entries[start + k];
    if (e.peFlags & PC_RESERVED) e = PALETTEENTRY{entries[k].peRed, entries[k].peGreen, entries[k].peBlue, e.peFlags};
  }
  CDisplay::Instance().AnimatePalette(this, start, n, entries);
  return TRUE;
}

UINT CPalette::GetNearestPaletteIndex(COLORREF color) const {
  const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  UINT best = 0;
  int bestDist = INT_MAX;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const PALETTEENTRY& e = m_entries[i];
    const int d = (e.peRed - r) * (e.peRed - r) + (e.peGreen - g) * (e.peGreen - g) + (e.peBlue - b) * (e.peBlue - b);
    if (d < bestDist) {
      bestDist = d;
      best = UINT(i);
      if (d == 0) break;
    }
  }
  return best;
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground) {
  CPalette* old = m_pPalette;
  m_pPalette = palette;
  m_bBackground = forceBackground != FALSE;
  return old;
}

UINT CDC::RealizePalette() {
  if (!m_pPalette || !m_pPalette->IsCreated()) return 0;
  const auto& e = m_pPalette->Entries();
  return CDisplay::Instance().RealizePalette(m_pPalette, e.data(), UINT(e.size()), m_bBackground);
}
