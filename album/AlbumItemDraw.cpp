// The thumbnail part of a slide cell: the raised frame, the sunken picture well and the picture. Drawn
// only through the drawing target's virtual members, so tessaran-cli, which links the slide classes,
// links no GUI code for it.
#include "album/AlbumItem.h"

#include "platform/Gdi.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);

RECT Inset(const RECT& r, LONG d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// One line along the inside of rc's edges: top and left in one colour, bottom and right in the other,
// which takes the two corners where they meet.
void Bevel(CDC* dc, const RECT& rc, COLORREF topLeft, COLORREF bottomRight) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  dc->FillSolidRect(RECT{rc.left, rc.top, rc.right - 1, rc.top + 1}, topLeft);
  dc->FillSolidRect(RECT{rc.left, rc.top, rc.left + 1, rc.bottom - 1}, topLeft);
  dc->FillSolidRect(RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, bottomRight);
  dc->FillSolidRect(RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, bottomRight);
}

}  // namespace

void CThumbNail::DrawThumbnail(CDC* pDC, const RECT& cell, CPalette* pPalette) {
  if (!pDC) return;
  // The frame: a black border, then a raised bevel two lines wide.
  Bevel(pDC, cell, kBlack, kBlack);
  Bevel(pDC, Inset(cell, 1), kWhite, kGrey);
  Bevel(pDC, Inset(cell, 2), kWhite, kGrey);

  // The well: 8 in from the sides, 16 below the top, 20 above the bottom (the title strip's room).
  const RECT well{cell.left + 8, cell.top + 16, cell.right - 8, cell.bottom - 20};
  Bevel(pDC, well, kGrey, kWhite);
  if (m_image.IsEmpty()) return;

  CPalette* old = pDC->SelectPalette(pPalette, TRUE);
  pDC->RealizePalette();
  const int wellWidth = int(well.right - well.left), wellHeight = int(well.bottom - well.top);
  const int x = int(well.left) + (wellWidth - m_image.Width()) / 2;
  const int y = int(well.top) + (wellHeight - m_image.Height() - 2) / 2 + 1;
  m_image.Draw(pDC, x, y);
  pDC->SelectPalette(old, FALSE);
}
