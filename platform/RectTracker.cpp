// Rectangle tracker.
#include "platform/RectTracker.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <utility>

namespace {

QRect ToQRect(const RECT& r) { return QRect(int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)); }

RECT Inflated(const RECT& r, int d) { return RECT{r.left - d, r.top - d, r.right + d, r.bottom + d}; }

bool Contains(const RECT& r, POINT pt) { return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom; }

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Diagonal hatching: a black line with a white one beside it, so it shows on any picture.
const QBrush& HatchBrush() {
  static const QBrush brush = [] {
    QImage tile(8, 8, QImage::Format_ARGB32);
    tile.fill(Qt::transparent);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int d = (x + y) % 8;
        if (d == 0)
          tile.setPixel(x, y, qRgb(0, 0, 0));
        else if (d == 1)
          tile.setPixel(x, y, qRgb(255, 255, 255));
      }
    return QBrush(tile);
  }();
  return brush;
}

// XORed over the picture: every other pixel inverted, the others moved by half the range, so the
// outline stays visible where plain inversion of a mid-tone would leave it unchanged.
const QBrush& InvertBrush() {
  static const QBrush brush = [] {
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.setPixel(0, 0, qRgb(255, 255, 255));
    tile.setPixel(1, 1, qRgb(255, 255, 255));
    tile.setPixel(1, 0, qRgb(128, 128, 128));
    tile.setPixel(0, 1, qRgb(128, 128, 128));
    return QBrush(tile);
  }();
  return brush;
}

}  // namespace

RECT NormalizedRect(const RECT& rc) {
  RECT r = rc;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

void CRectTracker::NormalizeRect() { m_rect = NormalizedRect(m_rect); }

RECT CRectTracker::GetTrueRect() const {
  const RECT n = NormalizedRect(m_rect);
  return (m_nStyle & (resizeOutside | hatchedBorder)) ? Inflated(n, m_nHandleSize) : n;
}

UINT CRectTracker::GetHandleMask() const {
  if (!(m_nStyle & (resizeInside | resizeOutside))) return 0;
  const RECT n = NormalizedRect(m_rect);
  UINT mask = 0x0F;  // the corners always
  // A side handle needs a side of three handles, or it would crowd the corners.
  if (n.right - n.left >= 3 * m_nHandleSize) mask |= (1u << hitTop) | (1u << hitBottom);
  if (n.bottom - n.top >= 3 * m_nHandleSize) mask |= (1u << hitLeft) | (1u << hitRight);
  return mask;
}

RECT CRectTracker::GetHandleRect(int hit) const {
  const RECT n = NormalizedRect(m_rect);
  const int s = m_nHandleSize;
  const int cx = int((n.left + n.right) / 2) - s / 2, cy = int((n.top + n.bottom) / 2) - s / 2;
  const bool out = (m_nStyle & resizeOutside) != 0;
  // Outside: the handle lies against the edge beyond it; inside: within it.
  const int l = out ? n.left - s : n.left, r = out ? n.right : n.right - s;
  const int t = out ? n.top - s : n.top, b = out ? n.bottom : n.bottom - s;
  switch (hit) {
    case hitTopLeft:
      return RECT{l, t, l + s, t + s};
    case hitTopRight:
      return RECT{r, t, r + s, t + s};
    case hitBottomRight:
      return RECT{r, b, r + s, b + s};
    case hitBottomLeft:
      return RECT{l, b, l + s, b + s};
    case hitTop:
      return RECT{cx, t, cx + s, t + s};
    case hitRight:
      return RECT{r, cy, r + s, cy + s};
    case hitBottom:
      return RECT{cx, b, cx + s, b + s};
    case hitLeft:
      return RECT{l, cy, l + s, cy + s};
    default:
      return RECT{0, 0, 0, 0};
  }
}

int CRectTracker::HitTest(POINT pt) const {
  if (!Contains(GetTrueRect(), pt)) return hitNothing;
  const UINT mask = GetHandleMask();
  for (int h = hitTopLeft; h <= hitLeft; ++h)
    if ((mask & (1u << h)) && Contains(GetHandleRect(h), pt)) return h;
  return hitMiddle;
}

int CRectTracker::NormalizeHit(int hit) const {
  if (m_rect.right < m_rect.left) {
    switch (hit) {
      case hitTopLeft:
        hit = hitTopRight;
        break;
      case hitTopRight:
        hit = hitTopLeft;
        break;
      case hitBottomLeft:
        hit = hitBottomRight;
        break;
      case hitBottomRight:
        hit = hitBottomLeft;
        break;
      case hitLeft:
        hit = hitRight;
        break;
      case hitRight:
        hit = hitLeft;
        break;
      default:
        break;
    }
  }
  if (m_rect.bottom < m_rect.top) {
    switch (hit) {
      case hitTopLeft:
        hit = hitBottomLeft;
        break;
      case hitBottomLeft:
        hit = hitTopLeft;
        break;
      case hitTopRight:
        hit = hitBottomRight;
        break;
      case hitBottomRight:
        hit = hitTopRight;
        break;
      case hitTop:
        hit = hitBottom;
        break;
      case hitBottom:
        hit = hitTop;
        break;
      default:
        break;
    }
  }
  return hit;
}

Qt::CursorShape CRectTracker::CursorOf(int hit) {
  switch (hit) {
    case hitTopLeft:
    case hitBottomRight:
      return Qt::SizeFDiagCursor;
    case hitTopRight:
    case hitBottomLeft:
      return Qt::SizeBDiagCursor;
    case hitTop:
    case hitBottom:
      return Qt::SizeVerCursor;
    case hitLeft:
    case hitRight:
      return Qt::SizeHorCursor;
    case hitMiddle:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}

bool CRectTracker::GetCursor(POINT pt, Qt::CursorShape* shape) const {
  const int hit = HitTest(pt);
  if (hit == hitNothing) return false;
  if (shape) *shape = CursorOf(NormalizeHit(hit));
  return true;
}

void CRectTracker::BeginTrack(int hit, POINT pt, bool allowInvert) {
  // Hit codes name the sides of the normalised rectangle.
  NormalizeRect();
  m_nTrackHit = hit;
  m_bAllowInvert = allowInvert;
  m_ptStart = pt;
  m_rectStart = m_rect;
}

void CRectTracker::BeginRubberBand(POINT pt, bool allowInvert) {
  m_rect = RECT{pt.x, pt.y, pt.x, pt.y};
  BeginTrack(hitBottomRight, pt, allowInvert);
}

void CRectTracker::TrackTo(POINT pt) {
  if (!IsTracking()) return;
  const LONG dx = pt.x - m_ptStart.x, dy = pt.y - m_ptStart.y;
  RECT r = m_rectStart;
  bool left = false, top = false, right = false, bottom = false;
  switch (m_nTrackHit) {
    case hitMiddle:
      left = top = right = bottom = true;
      break;
    case hitTopLeft:
      left = top = true;
      break;
    case hitTopRight:
      right = top = true;
      break;
    case hitBottomRight:
      right = bottom = true;
      break;
    case hitBottomLeft:
      left = bottom = true;
      break;
    case hitTop:
      top = true;
      break;
    case hitRight:
      right = true;
      break;
    case hitBottom:
      bottom = true;
      break;
    case hitLeft:
      left = true;
      break;
    default:
      break;
  }
  if (left) r.left += dx;
  if (right) r.right += dx;
  if (top) r.top += dy;
  if (bottom) r.bottom += dy;
  if (!m_bAllowInvert && m_nTrackHit != hitMiddle) {
    // The dragged side stops at the opposite one.
    if (left && r.left > r.right) r.left = r.right;
    if (right && r.right < r.left) r.right = r.left;
    if (top && r.top > r.bottom) r.top = r.bottom;
    if (bottom && r.bottom < r.top) r.bottom = r.top;
  }
  if (Same(r, m_rect)) return;
  const RECT old = m_rect;
  m_rect = r;
  OnChangedRect(old);
}

bool CRectTracker::EndTrack(POINT pt) {
  if (!IsTracking()) return false;
  TrackTo(pt);
  m_nTrackHit = hitNothing;
  return !Same(m_rect, m_rectStart);
}

void CRectTracker::CancelTrack() {
  if (!IsTracking()) return;
  m_rect = m_rectStart;
  m_nTrackHit = hitNothing;
}

void CRectTracker::Draw(QPainter& p) const {
  p.save();
  const RECT n = NormalizedRect(m_rect);
  const QRect r = ToQRect(n);
  if (m_nStyle & (solidLine | dottedLine)) {
    // The line on the rectangle's outermost pixels: white under black dots, so both tones show.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 0));
    if (r.width() > 0 && r.height() > 0) p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(QPen(Qt::black, 0, (m_nStyle & dottedLine) ? Qt::DotLine : Qt::SolidLine));
    if (r.width() > 0 && r.height() > 0) p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  if (m_nStyle & hatchedBorder) {
    const QRect outer = ToQRect(Inflated(n, m_nHandleSize));
    p.setBrushOrigin(outer.topLeft());
    for (const QRect& band : QRegion(outer) - QRegion(r)) p.fillRect(band, HatchBrush());
  }
  if ((m_nStyle & hatchInside) && !r.isEmpty()) {
    p.setBrushOrigin(r.topLeft());
    p.fillRect(r, HatchBrush());
  }
  const UINT mask = GetHandleMask();
  for (int h = hitTopLeft; h <= hitLeft; ++h) {
    if (!(mask & (1u << h))) continue;
    // Black with a white rim: visible on dark and light pictures.
    const QRect handle = ToQRect(GetHandleRect(h));
    p.fillRect(handle, Qt::white);
    p.fillRect(handle.adjusted(1, 1, -1, -1), Qt::black);
  }
  p.restore();
}

void CRectTracker::DrawTrackerRect(QPainter& p) const {
  const RECT n = NormalizedRect(m_rect);
  QRegion outline;
  if (m_nStyle & hatchedBorder) {
    // A band as wide as the hatching, outside the rectangle.
    const int w = std::max(1, m_nHandleSize - 1);
    outline = QRegion(ToQRect(Inflated(n, w))) - QRegion(ToQRect(n));
  } else {
    const QRect r = ToQRect(Inflated(n, 1));
    outline = QRegion(r) - QRegion(r.adjusted(1, 1, -1, -1));
  }
  p.save();
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setBrushOrigin(0, 0);
  for (const QRect& part : outline) p.fillRect(part, InvertBrush());
  p.restore();
}
