// The palette grid drawing: in a file of its own, so programs without a screen link no GUI code for it.
#include <algorithm>

#include "image/VorPalette.h"

void VorPalette::DrawPalette(CDC* dc, const RECT* rc, BOOL bForceBackground, BOOL bOneRow) {
  if (!dc || !rc || !dc->Painter()) return;
  QPainter* p = dc->Painter();
  if (!IsCreated()) {
    p->fillRect(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top), Qt::black);
    return;
  }
  CPalette* old = dc->SelectPalette(this, bForceBackground);
  dc->RealizePalette();
  const int n = GetEntryCount();
  const int rows = bOneRow ? 1 : std::min(16, (n + 15) / 16);
  p->save();
  p->setPen(Qt::black);
  for (int r = 0; r < rows; ++r) {
    // In one-row mode the row takes the full height of the rectangle.
    const int top = r == 0 ? -1 : rc->bottom * r / 16 + 1 - 1;
    const int bottom = bOneRow ? rc->bottom : rc->bottom * (r + 1) / 16 + 1;
    for (int c = 0; c < 16 && 16 * r + c < n; ++c) {
      const int left = c == 0 ? -1 : rc->right * c / 16 + 1 - 1;
      const int right = rc->right * (c + 1) / 16 + 1;
      const PALETTEENTRY& e = Entries()[size_t(16 * r + c)];
      p->setBrush(QColor(e.peRed, e.peGreen, e.peBlue));
      // A Rectangle covers [left, right) x [top, bottom) with its outline inside.
      p->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    }
  }
  p->restore();
  dc->SelectPalette(old, FALSE);
}

