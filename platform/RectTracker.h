// A rectangle the user moves and resizes with the mouse: its handles, hit codes, cursors, the drag and
// its drawing. The geometry and the drag are plain code; a window forwards its mouse events to it.
#pragma once

#include <Qt>

#include "platform/Types.h"

class QPainter;

class CRectTracker {
 public:
  enum StyleFlags : UINT {
    solidLine = 1,
    dottedLine = 2,
    hatchedBorder = 4,   // a hatched band of the handle size outside the rectangle
    resizeInside = 8,    // handles inside the rectangle
    resizeOutside = 16,  // handles outside the rectangle
    hatchInside = 32,
  };
  enum TrackerHit : int {
    hitNothing = -1,
    hitTopLeft = 0,
    hitTopRight = 1,
    hitBottomRight = 2,
    hitBottomLeft = 3,
    hitTop = 4,
    hitRight = 5,
    hitBottom = 6,
    hitLeft = 7,
    hitMiddle = 8,
  };

  CRectTracker() = default;
  CRectTracker(const RECT& rect, UINT style) : m_rect(rect), m_nStyle(style) {}
  CRectTracker(const CRectTracker&) = default;
  CRectTracker& operator=(const CRectTracker&) = default;
  virtual ~CRectTracker() = default;

  // Geometry, in the coordinates of m_rect. Handles and hatching sit on the normalised rectangle.
  // The rectangle with everything drawn outside it; a point outside this hits nothing.
  RECT GetTrueRect() const;
  // Bit n set: handle n (a TrackerHit) is shown. Side handles only where the side has room for them.
  UINT GetHandleMask() const;
  RECT GetHandleRect(int hit) const;
  // A handle, hitMiddle anywhere else inside the true rectangle, or hitNothing.
  int HitTest(POINT pt) const;
  // The code of the same handle seen on the normalised rectangle (an inverted rectangle swaps sides).
  int NormalizeHit(int hit) const;
  static Qt::CursorShape CursorOf(int hit);
  // The cursor the tracker shows at pt: false where it shows none (outside).
  bool GetCursor(POINT pt, Qt::CursorShape* shape) const;
  void NormalizeRect();

  // The drag: a press on a hit code or a rubber band from a point, the moves, the release. With
  // allowInvert a handle may be dragged past the opposite edge (the rectangle turns inside out).
  void BeginTrack(int hit, POINT pt, bool allowInvert);
  void BeginRubberBand(POINT pt, bool allowInvert);
  bool IsTracking() const { return m_nTrackHit != hitNothing; }
  // The handle or edge being dragged (hitBottomRight for a rubber band), hitNothing when idle.
  int TrackingHit() const { return m_nTrackHit; }
  void TrackTo(POINT pt);
  // True when the drag changed the rectangle; a press released where it started changes nothing.
  bool EndTrack(POINT pt);
  // Escape: the rectangle as it was before the drag.
  void CancelTrack();

  // Drawing in the painter's coordinates, which are those of m_rect.
  void Draw(QPainter& painter) const;
  // The drag outline: the pixels under it inverted in a fine pattern, so it shows on dark, light
  // and mid-tone pictures alike.
  void DrawTrackerRect(QPainter& painter) const;

  RECT m_rect{0, 0, 0, 0};
  UINT m_nStyle = 0;
  int m_nHandleSize = 8;

 protected:
  // Called after every change of m_rect during a drag.
  virtual void OnChangedRect(const RECT& rectOld) { (void)rectOld; }

 private:
  int m_nTrackHit = hitNothing;
  bool m_bAllowInvert = false;
  POINT m_ptStart{0, 0};
  RECT m_rectStart{0, 0, 0, 0};
};

RECT NormalizedRect(const RECT& rc);
