// Selection tracker: hit codes and their cursors, the drag (move, resize, rubber band, inside out),
// and a drawing that shows on dark, light and mid-tone pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "display/SelectionTracker.h"

namespace {

using T = CRectTracker;

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

CSelectionTracker At(RECT rc) {
  CSelectionTracker t;
  t.m_rect = rc;
  return t;
}

TEST(SelectionTracker, HitCodesAroundTheRectangle) {
  // 40 x 30 at (20, 20): handles of 8 outside, side handles in the middle of each side.
  const CSelectionTracker t = At(RECT{20, 20, 60, 50});
  struct Case { POINT pt; int hit; };
  const Case cases[] = {
      {{12, 12}, T::hitTopLeft},     {{19, 19}, T::hitTopLeft},     {{60, 12}, T::hitTopRight},
      {{67, 19}, T::hitTopRight},    {{60, 50}, T::hitBottomRight}, {{67, 57}, T::hitBottomRight},
      {{12, 57}, T::hitBottomLeft},  {{36, 12}, T::hitTop},         {{43, 19}, T::hitTop},
      {{36, 50}, T::hitBottom},      {{12, 31}, T::hitLeft},        {{60, 38}, T::hitRight},
      {{40, 35}, T::hitMiddle},      {{20, 20}, T::hitMiddle},      {{59, 49}, T::hitMiddle},
      {{28, 14}, T::hitMiddle},  // the hatched band between handles
      {{11, 12}, T::hitNothing},     {{68, 57}, T::hitNothing},     {{40, 58}, T::hitNothing},
      {{35, 12}, T::hitMiddle},      {{44, 12}, T::hitMiddle},  // just beside the top handle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
    EXPECT_EQ(t.HitTest(c.pt), c.hit);
  }
  // A small rectangle has its corners only: the middle of a short side is the band.
  const CSelectionTracker small = At(RECT{20, 20, 30, 30});
  EXPECT_EQ(small.GetHandleMask(), 0x0Fu);
  EXPECT_EQ(small.HitTest(POINT{24, 15}), T::hitMiddle);
  EXPECT_EQ(small.HitTest(POINT{15, 15}), T::hitTopLeft);
  // Handles inside: the corner pixels of the rectangle itself.
  CRectTracker inside(RECT{20, 20, 60, 50}, T::resizeInside | T::solidLine);
  EXPECT_EQ(inside.HitTest(POINT{20, 20}), T::hitTopLeft);
  EXPECT_EQ(inside.HitTest(POINT{59, 49}), T::hitBottomRight);
  EXPECT_EQ(inside.HitTest(POINT{19, 20}), T::hitNothing);
}

TEST(SelectionTracker, CursorPerHitCodeTurnsWithAnInvertedRectangle) {
  struct Case { int hit; Qt::CursorShape shape; };
  const Case cases[] = {
      {T::hitTopLeft, Qt::SizeFDiagCursor}, {T::hitBottomRight, Qt::SizeFDiagCursor},
      {T::hitTopRight, Qt::SizeBDiagCursor}, {T::hitBottomLeft, Qt::SizeBDiagCursor},
      {T::hitTop, Qt::SizeVerCursor},       {T::hitBottom, Qt::SizeVerCursor},
      {T::hitLeft, Qt::SizeHorCursor},      {T::hitRight, Qt::SizeHorCursor},
      {T::hitMiddle, Qt::SizeAllCursor},    {T::hitNothing, Qt::ArrowCursor},
  };
  for (const Case& c : cases) EXPECT_EQ(T::CursorOf(c.hit), c.shape) << c.hit;
  Qt::CursorShape shape = Qt::BlankCursor;
  const CSelectionTracker t = At(RECT{20, 20, 60, 50});
  EXPECT_TRUE(t.GetCursor(POINT{12, 12}, &shape));
  EXPECT_EQ(shape, Qt::SizeFDiagCursor);
  EXPECT_FALSE(t.GetCursor(POINT{0, 0}, &shape));
  // Inside out across: the left handle is the right one, the top-left corner the top-right.
  const CSelectionTracker flipped = At(RECT{60, 20, 20, 50});
  EXPECT_EQ(flipped.NormalizeHit(T::hitLeft), T::hitRight);
  EXPECT_EQ(flipped.NormalizeHit(T::hitTopLeft), T::hitTopRight);
  EXPECT_EQ(flipped.NormalizeHit(T::hitTop), T::hitTop);
  const CSelectionTracker both = At(RECT{60, 50, 20, 20});
  EXPECT_EQ(both.NormalizeHit(T::hitTopLeft), T::hitBottomRight);
  EXPECT_EQ(both.NormalizeHit(T::hitBottom), T::hitTop);
}

TEST(SelectionTracker, DragMovesAndResizes) {
  struct Case { const char* what; int hit; POINT from, to; bool invert; RECT result; bool changed; };
  const RECT start{20, 20, 60, 50};
  const Case cases[] = {
      {"move", T::hitMiddle, {40, 35}, {50, 30}, true, {30, 15, 70, 45}, true},
      {"move off the left", T::hitMiddle, {40, 35}, {0, 35}, false, {-20, 20, 20, 50}, true},
      {"top-left", T::hitTopLeft, {15, 15}, {10, 5}, true, {15, 10, 60, 50}, true},
      {"bottom-right", T::hitBottomRight, {63, 53}, {70, 60}, true, {20, 20, 67, 57}, true},
      {"right side only", T::hitRight, {63, 38}, {73, 99}, true, {20, 20, 70, 50}, true},
      {"top side only", T::hitTop, {40, 15}, {99, 25}, true, {20, 30, 60, 50}, true},
      {"left past the right edge", T::hitLeft, {15, 35}, {75, 35}, true, {80, 20, 60, 50}, true},
      {"corner past both edges", T::hitTopLeft, {15, 15}, {85, 65}, true, {90, 70, 60, 50}, true},
      {"left stops at the right edge", T::hitLeft, {15, 35}, {75, 35}, false, {60, 20, 60, 50}, true},
      {"released where pressed", T::hitBottomRight, {63, 53}, {63, 53}, true, start, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSelectionTracker t = At(start);
    t.BeginTrack(c.hit, c.from, c.invert);
    EXPECT_TRUE(t.IsTracking());
    EXPECT_EQ(t.EndTrack(c.to), c.changed);
    EXPECT_FALSE(t.IsTracking());
    EXPECT_EQ(Str(t.m_rect), Str(c.result));
  }
  // Inside out, the rectangle normalises to the one the user sees.
  CSelectionTracker t = At(start);
  t.BeginTrack(T::hitLeft, POINT{15, 35}, true);
  t.TrackTo(POINT{75, 35});
  EXPECT_EQ(t.NormalizeHit(t.TrackingHit()), T::hitRight);
  t.EndTrack(POINT{75, 35});
  t.NormalizeRect();
  EXPECT_EQ(Str(t.m_rect), Str(RECT{60, 20, 80, 50}));
  // Escape puts it back.
  t.BeginTrack(T::hitMiddle, POINT{70, 30}, true);
  t.TrackTo(POINT{0, 0});
  t.CancelTrack();
  EXPECT_FALSE(t.IsTracking());
  EXPECT_EQ(Str(t.m_rect), Str(RECT{60, 20, 80, 50}));
}

TEST(SelectionTracker, RubberBandFromThePressPoint) {
  struct Case { POINT from, to; RECT raw; bool changed; };
  const Case cases[] = {
      {{50, 50}, {80, 70}, {50, 50, 80, 70}, true},
      {{50, 50}, {30, 70}, {50, 50, 30, 70}, true},  // up and left: inside out until normalised
      {{50, 50}, {50, 50}, {50, 50, 50, 50}, false},  // a click is no rubber band
  };
  for (const Case& c : cases) {
    CSelectionTracker t = At(RECT{1, 2, 3, 4});
    t.BeginRubberBand(c.from, true);
    EXPECT_EQ(t.TrackingHit(), T::hitBottomRight);
    EXPECT_EQ(t.EndTrack(c.to), c.changed);
    EXPECT_EQ(Str(t.m_rect), Str(c.raw));
  }
}

// Every change during a drag is reported once, with the rectangle it replaced.
class CountingTracker : public CRectTracker {
 public:
  std::vector<std::string> changes;

 protected:
  void OnChangedRect(const RECT& old) override { changes.push_back(Str(old) + ">" + Str(m_rect)); }
};

TEST(SelectionTracker, ReportsEachChangeOfTheDraggedRectangle) {
  CountingTracker t;
  t.BeginRubberBand(POINT{10, 10}, true);
  t.TrackTo(POINT{20, 15});
  t.TrackTo(POINT{20, 15});  // no change, no report
  t.EndTrack(POINT{25, 15});
  const std::vector<std::string> expected = {"10,10,10,10>10,10,20,15", "10,10,20,15>10,10,25,15"};
  EXPECT_EQ(t.changes, expected);
}

// Pixels of `img` inside `area` whose colour is at least `minDiff` away from `bg` on some channel.
int Changed(const QImage& img, const QRect& area, QRgb bg, int minDiff = 96) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (std::abs(qRed(c) - qRed(bg)) >= minDiff || std::abs(qGreen(c) - qGreen(bg)) >= minDiff ||
          std::abs(qBlue(c) - qBlue(bg)) >= minDiff)
        ++n;
    }
  return n;
}

TEST(SelectionTracker, DrawingShowsOnDarkLightAndMidTones) {
  const CSelectionTracker t = At(RECT{30, 30, 90, 70});
  for (const QRgb bg : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(127, 127, 127)}) {
    SCOPED_TRACE(testing::Message() << std::hex << bg);
    QImage img(120, 100, QImage::Format_RGB32);
    img.fill(bg);
    {
      QPainter p(&img);
      t.Draw(p);
    }
    // The hatched band shows, the handles are solid, the inside is left alone.
    const QRect band(22, 22, 76, 8);  // above the rectangle, between the corners' handles too
    EXPECT_GT(Changed(img, band, bg), band.width() * band.height() / 8);
    const QRect corner(22, 22, 8, 8);
    EXPECT_GT(Changed(img, corner, bg), 16);
    EXPECT_EQ(Changed(img, QRect(30, 30, 60, 40), bg, 1), 0);
    EXPECT_EQ(Changed(img, QRect(0, 0, 120, 21), bg, 1), 0);

    // The drag outline inverts what is under it, and shows where plain inversion would not.
    QImage drag(120, 100, QImage::Format_RGB32);
    drag.fill(bg);
    {
      QPainter p(&drag);
      t.DrawTrackerRect(p);
    }
    const QRect top(23, 23, 74, 7);
    EXPECT_GE(Changed(drag, top, bg), top.width() * top.height() / 2 - 1);
    EXPECT_EQ(Changed(drag, QRect(30, 30, 60, 40), bg, 1), 0);
    // Drawn twice it is gone: the outline is an inversion, not paint.
    {
      QPainter p(&drag);
      t.DrawTrackerRect(p);
    }
    EXPECT_EQ(Changed(drag, drag.rect(), bg, 1), 0);
  }
}

}  // namespace
