// Graphic view: the layout at zoom and fitted, the window-to-image conversion with clamping, the zoom
// commands, and what is drawn.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "display/DibImageView.h"
#include "display/FullScreenWnd.h"
#include "graphic/DibDoc.h"
#include "image/VorDIBXIO.h"
#include "platform/Memory.h"
#include "platform/ScratchStorage.h"
#include "platform/docview/Frame.h"
#include "platform/docview/WinApp.h"
#include "res/Cursors.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

BITMAPINFOHEADER* Gradient(int w, int h) {
  const DWORD row = DIBRowBytes(LONG(w), 24);
  auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, 40 + size_t(row) * h)));
  *p = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, row * DWORD(h), 0, 0, 0, 0};
  BYTE* bits = DIBBits(p);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* px = bits + size_t(h - 1 - y) * row + size_t(x) * 3;  // bottom-up rows, BGR
      px[0] = BYTE(255 * y / h);
      px[1] = 40;
      px[2] = BYTE(255 * x / w);
    }
  return p;
}

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(DibLayout, FitZoomAndCentre) {
  struct Case { int zoom; BOOL centred; int w, h, cw, ch; RECT image; int tx, ty; };
  const Case cases[] = {
      {-1, TRUE, 100, 50, 300, 300, {0, 75, 300, 225}, 300, 300},
      {-1, TRUE, 50, 100, 300, 300, {75, 0, 225, 300}, 300, 300},
      {-1, TRUE, 100, 100, 300, 300, {0, 0, 300, 300}, 300, 300},
      {-1, FALSE, 100, 50, 300, 300, {0, 0, 300, 150}, 300, 300},
      {50, FALSE, 640, 480, 200, 200, {0, 0, 320, 240}, 320, 240},
      {200, TRUE, 100, 50, 300, 300, {50, 100, 250, 200}, 300, 300},
      {200, TRUE, 100, 200, 300, 300, {50, 0, 250, 400}, 300, 400},
      {10, FALSE, 15, 15, 300, 300, {0, 0, 1, 1}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.w << "x" << c.h << " centred " << c.centred);
    const CDibLayout l = ComputeDibLayout(c.zoom, c.centred, c.w, c.h, c.cw, c.ch);
    EXPECT_TRUE(l.image == c.image) << l.image.left << "," << l.image.top << "," << l.image.right << "," << l.image.bottom;
    EXPECT_EQ(l.totalCx, c.tx);
    EXPECT_EQ(l.totalCy, c.ty);
  }
}

TEST(DibLayout, WindowToImageClamps) {
  struct Case { RECT window; int zoom; RECT image; };
  const Case cases[] = {
      {{10, 10, 30, 30}, 50, {20, 20, 60, 60}},     // a rubber band at 50 %
      {{-20, 5, 30, 25}, 100, {0, 5, 50, 25}},      // past the left edge: moved in, width kept
      {{180, 10, 240, 40}, 100, {140, 10, 200, 40}},  // past the right edge of a 200-wide image
      {{-10, 0, 300, 50}, 100, {0, 0, 200, 50}},    // wider than the image: cut to it
      {{0, 90, 10, 130}, 100, {0, 60, 10, 100}},    // past the bottom
  };
  for (const Case& c : cases) {
    const RECT r = WindowToImageClamped(c.window, c.zoom, 200, 100);
    EXPECT_TRUE(r == c.image) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

class DibView : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = RegisterStringTable(res::StringTable());
    doc_ = std::make_unique<CDibDoc>();
    doc_->m_dib.Attach(Gradient(640, 480), TRUE);
    ASSERT_TRUE(doc_->RefreshDisplay());
    view_ = new CDibImageView;
    doc_->AddView(view_);
    view_->resize(400, 300);
    view_->show();
    view_->OnInitialUpdate();
    QApplication::processEvents();
  }
  void TearDown() override {
    doc_->RemoveView(view_);
    delete view_;
    doc_.reset();
    RegisterStringTable(previous_);
  }
  std::span<const StringTableEntry> previous_;
  std::unique_ptr<CDibDoc> doc_;
  CDibImageView* view_ = nullptr;
};

TEST_F(DibView, ChoosingTheCheckedZoomAgainReturnsToHundred) {
  EXPECT_EQ(view_->GetCheck(res::ID_ZOOM_100), 1);
  ASSERT_TRUE(view_->Route(res::ID_ZOOM_200));
  EXPECT_EQ(view_->m_nZoom, 200);
  EXPECT_EQ(view_->GetCheck(res::ID_ZOOM_200), 1);
  EXPECT_EQ(view_->GetCheck(res::ID_ZOOM_100), 0);
  view_->Route(res::ID_ZOOM_200);
  EXPECT_EQ(view_->m_nZoom, 100);
  EXPECT_EQ(view_->GetCheck(res::ID_ZOOM_100), 1);
  doc_->SetSelection(RECT{1, 1, 10, 10});
  view_->Route(res::ID_ZOOM_FIT);
  EXPECT_EQ(view_->m_nZoom, -1);
  EXPECT_FALSE(doc_->HasSelection());
  view_->Route(res::ID_ZOOM_FIT);
  EXPECT_EQ(view_->m_nZoom, 100);
  // Without an image the view commands are off.
  CDibDoc empty;
  CDibImageView other;
  empty.AddView(&other);
  EXPECT_FALSE(other.IsEnabled(res::ID_ZOOM_50));
  EXPECT_FALSE(other.IsEnabled(res::ID_VIEW_CENTER_GRAPHIC));
  empty.RemoveView(&other);
}

TEST_F(DibView, DrawsTheImageScrolledAndGreyAround) {
  // At 100 % the 640 x 480 image is larger than the view: it scrolls.
  QImage shot = view_->Viewport()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(0, 0)).red(), 0);
  EXPECT_GT(view_->Update(res::ID_ZOOM_50).m_bEnabled, 0);
  view_->Route(res::ID_ZOOM_25);  // 160 x 120: grey to the right and below
  QApplication::processEvents();
  shot = view_->Viewport()->grab().toImage();
  shot.save(QString(TESSARAN_BINARY_DIR) + "/dibview-25.png");
  EXPECT_EQ(QColor(shot.pixel(300, 250)), QColor(192, 192, 192));
  const QColor inside(shot.pixel(150, 10));
  EXPECT_GT(inside.red(), 200);  // the right end of the red ramp
  EXPECT_EQ(QColor(shot.pixel(170, 10)), QColor(192, 192, 192));
  view_->Route(res::ID_VIEW_CENTER_GRAPHIC);
  QApplication::processEvents();
  shot = view_->Viewport()->grab().toImage();
  const QPoint centre(shot.width() / 2, shot.height() / 2);
  EXPECT_NE(QColor(shot.pixel(centre)), QColor(192, 192, 192));
  EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(192, 192, 192));
}

TEST_F(DibView, RubberBandAtHalfZoomSelectsImagePixels) {
  view_->Route(res::ID_ZOOM_50);
  QApplication::processEvents();
  QWidget* vp = view_->Viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(vp, QPoint(20, 20));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(30, 30));
  ASSERT_TRUE(doc_->HasSelection());
  const RECT& r = doc_->GetSelection();
  EXPECT_TRUE(r == (RECT{20, 20, 60, 60})) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  ASSERT_TRUE(doc_->IsEnabled(res::ID_IMAGE_CROP));
  doc_->Route(res::ID_IMAGE_CROP);
  EXPECT_EQ(doc_->m_dib.Width(), 40);
  EXPECT_EQ(doc_->m_dib.Height(), 40);
  // A press away from the selection without a drag clears it and makes none.
  doc_->SetSelection(RECT{1, 1, 5, 5});
  QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_FALSE(doc_->HasSelection());
  // Fitted, the mouse selects nothing.
  view_->Route(res::ID_ZOOM_FIT);
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_FALSE(doc_->HasSelection());
}

TEST_F(DibView, OtherViewsFollowTheSelectionUnlessCtrlWasHeld) {
  auto* right = new CDibImageView;
  doc_->AddView(right);
  right->resize(200, 150);
  right->show();
  right->OnInitialUpdate();
  QApplication::processEvents();
  QWidget* vp = view_->Viewport();
  struct Case { Qt::KeyboardModifiers keys; QPoint expected; };
  for (const Case& c : {Case{Qt::ControlModifier, QPoint(0, 0)}, Case{Qt::NoModifier, QPoint(100, 50)}}) {
    SCOPED_TRACE(int(c.keys));
    doc_->ClearSelection();
    QTest::mousePress(vp, Qt::LeftButton, c.keys, QPoint(100, 50));
    QTest::mouseRelease(vp, Qt::LeftButton, c.keys, QPoint(150, 90));
    ASSERT_TRUE(doc_->HasSelection());
    EXPECT_EQ(right->ScrollPosition(), c.expected);
    EXPECT_EQ(view_->ScrollPosition(), QPoint(0, 0));  // the view selected in stays
  }
  doc_->RemoveView(right);
  delete right;
}

TEST_F(DibView, RightButtonMenuHoldsTheViewCommands) {
  std::unique_ptr<QMenu> menu(view_->BuildContextMenu());
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> texts;
  for (QAction* a : menu->actions()) texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  const std::vector<std::string> expected = {"Center Graphic", "&Full Screen", "Zoom", "-", "&Crop", "&Auto Crop", "-",
                                             "&Copy\tCtrl+C", "&Paste\tCtrl+V", "-", "&Properties..."};
  EXPECT_EQ(texts, expected);
  // The zoom popup routes to the view and shows the checked zoom.
  QMenu* zoom = menu->actions()[2]->menu();
  ASSERT_NE(zoom, nullptr);
  ASSERT_EQ(zoom->actions().size(), 9);
  EXPECT_TRUE(zoom->actions()[3]->isChecked());  // 100%
  zoom->actions()[2]->trigger();                 // 50%
  EXPECT_EQ(view_->m_nZoom, 50);
  EXPECT_FALSE(menu->actions()[4]->isEnabled());  // Crop without a selection
}

// A 24-bit picture on a true-colour display is painted from the picture itself, a part at a time,
// with no display bitmap of the whole made; what shows is what the whole bitmap shows, at every zoom
// and scrolled.
TEST_F(DibView, PaintsThePictureByPartsAsTheWholeBitmapWould) {
  ASSERT_TRUE(doc_->m_bitmap.IsDeferred());
  for (int zoom : {res::ID_ZOOM_100, res::ID_ZOOM_200, res::ID_ZOOM_50, res::ID_ZOOM_25}) {
    SCOPED_TRACE(zoom);
    ASSERT_TRUE(doc_->RefreshDisplay());
    if (view_->GetCheck(zoom) == 0) view_->Route(zoom);
    ASSERT_EQ(view_->GetCheck(zoom), 1);
    auto* area = qobject_cast<QAbstractScrollArea*>(view_->Viewport()->parentWidget());
    ASSERT_NE(area, nullptr);
    area->horizontalScrollBar()->setValue(37);
    area->verticalScrollBar()->setValue(21);
    QApplication::processEvents();
    const QImage byParts = view_->Viewport()->grab().toImage();
    if (zoom == res::ID_ZOOM_100 || zoom == res::ID_ZOOM_200) EXPECT_TRUE(doc_->m_bitmap.IsDeferred());
    ASSERT_FALSE(doc_->m_bitmap.Image().isNull());  // the whole bitmap, made now
    view_->Viewport()->update();
    EXPECT_EQ(byParts, view_->Viewport()->grab().toImage());
  }
}

TEST_F(DibView, WithoutDisplayBitmapSaysSo) {
  doc_->m_bitmap.DeleteObject();
  view_->Viewport()->update();
  QImage shot = view_->Viewport()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(Qt::black));
}

}  // namespace

namespace {

// Full Screen from the graphic: a full-screen window shows the document's picture borrowed, and
// closing it leaves the document's image as it was. Print commands follow the image.
TEST_F(DibView, FullScreenShowsTheDocumentsPictureBorrowed) {
  EXPECT_TRUE(view_->IsEnabled(res::ID_FILE_PRINT));
  EXPECT_TRUE(view_->IsEnabled(res::ID_FILE_PRINT_PREVIEW));
  BITMAPINFOHEADER* before = doc_->m_dib.m_lpbi;
  ASSERT_TRUE(view_->Route(res::ID_VIEW_FULL_SCREEN));
  QApplication::processEvents();
  CFullScreenWnd* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = dynamic_cast<CFullScreenWnd*>(w); f && f->isVisible()) shown = f;
  ASSERT_NE(shown, nullptr);
  shown->close();
  QApplication::processEvents();
  EXPECT_EQ(doc_->m_dib.m_lpbi, before);
  EXPECT_EQ(doc_->m_dib.Width(), 640);
  CDibDoc empty;
  CDibImageView other;
  empty.AddView(&other);
  EXPECT_FALSE(other.IsEnabled(res::ID_VIEW_FULL_SCREEN));
  EXPECT_FALSE(other.IsEnabled(res::ID_FILE_PRINT));
  empty.RemoveView(&other);
}

}  // namespace

namespace {

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// A drag on the viewport, with the moves the mouse would make on the way.
void Drag(QWidget* vp, QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
  QTest::mousePress(vp, Qt::LeftButton, keys, from);
  QTest::mouseMove(vp, (from + to) / 2);
  QTest::mouseMove(vp, to);
  QTest::mouseRelease(vp, Qt::LeftButton, keys, to);
}

void ScrollTo(CDibImageView* view, QPoint pos) {
  auto* area = view->Viewport()->parentWidget();
  auto* scroll = static_cast<QAbstractScrollArea*>(area);
  scroll->horizontalScrollBar()->setValue(pos.x());
  scroll->verticalScrollBar()->setValue(pos.y());
}

TEST_F(DibView, HandlesMoveAndResizeTheSelectionAtAnyZoom) {
  view_->Route(res::ID_ZOOM_50);
  QApplication::processEvents();
  QWidget* vp = view_->Viewport();
  // The selection (20,20)-(60,60) is drawn at (10,10)-(30,30); the 320 x 240 picture fits the view.
  struct Case { const char* what; QPoint from, to; RECT result; };
  const Case cases[] = {
      {"move", {20, 20}, {30, 25}, {40, 30, 80, 70}},
      {"bottom-right handle", {33, 33}, {43, 38}, {20, 20, 80, 70}},
      {"top-left handle past both edges", {5, 5}, {45, 45}, {60, 60, 100, 100}},
      {"moved past the picture's right edge: back inside, width kept", {20, 20}, {320, 20}, {600, 20, 640, 60}},
      {"a click inside keeps it", {20, 20}, {20, 20}, {20, 20, 60, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc_->SetSelection(RECT{20, 20, 60, 60});
    Drag(vp, c.from, c.to);
    EXPECT_EQ(view_->Drag(), nullptr);
    ASSERT_TRUE(doc_->HasSelection());
    EXPECT_EQ(Str(doc_->GetSelection()), Str(c.result));
  }
  // Scrolled at 200 %: the handles are where the selection is drawn, (120,70)-(160,110).
  view_->Route(res::ID_ZOOM_200);
  QApplication::processEvents();
  ScrollTo(view_, QPoint(100, 50));
  doc_->SetSelection(RECT{110, 60, 130, 80});
  EXPECT_EQ(view_->CursorAt(QPoint(163, 113)).shape(), Qt::SizeFDiagCursor);
  Drag(vp, QPoint(163, 113), QPoint(173, 123));
  EXPECT_EQ(Str(doc_->GetSelection()), Str(RECT{110, 60, 135, 85}));
  view_->Route(res::ID_ZOOM_50);
  QApplication::processEvents();
  // Escape ends a drag and leaves the selection where it was.
  doc_->SetSelection(RECT{20, 20, 60, 60});
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(vp, QPoint(60, 60));
  ASSERT_NE(view_->Drag(), nullptr);
  EXPECT_EQ(Str(view_->Drag()->m_rect), Str(RECT{50, 50, 70, 70}));
  QTest::keyClick(vp->parentWidget(), Qt::Key_Escape);
  EXPECT_EQ(view_->Drag(), nullptr);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(60, 60));
  EXPECT_EQ(Str(doc_->GetSelection()), Str(RECT{20, 20, 60, 60}));
}

TEST_F(DibView, RubberBandWithScrollingAndPastTheEdges) {
  QWidget* vp = view_->Viewport();
  struct Case { const char* what; int zoomId; QPoint scroll, from, to; RECT result; };
  const Case cases[] = {
      {"100 % scrolled", res::ID_ZOOM_100, {100, 50}, {10, 10}, {30, 30}, {110, 60, 130, 80}},
      {"200 % scrolled", res::ID_ZOOM_200, {100, 50}, {10, 10}, {30, 30}, {55, 30, 65, 40}},
      {"drawn up and left", res::ID_ZOOM_100, {0, 0}, {30, 30}, {10, 20}, {10, 20, 30, 30}},
      {"past the window's left edge: starts at 0, width kept", res::ID_ZOOM_100, {0, 0}, {30, 10}, {-20, 30},
       {0, 10, 50, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (view_->m_nZoomCommand != UINT(c.zoomId)) view_->Route(c.zoomId);
    QApplication::processEvents();
    ScrollTo(view_, c.scroll);
    ASSERT_EQ(view_->ScrollPosition(), c.scroll);
    doc_->ClearSelection();
    Drag(vp, c.from, c.to);
    ASSERT_TRUE(doc_->HasSelection());
    EXPECT_EQ(Str(doc_->GetSelection()), Str(c.result));
    EXPECT_EQ(doc_->m_tracker.m_pTrackingView, view_);
  }
}

TEST_F(DibView, CursorOverTheSelectionItsHandlesAndElsewhere) {
  doc_->SetSelection(RECT{20, 20, 60, 50});
  struct Case { QPoint at; Qt::CursorShape shape; };
  const Case cases[] = {
      {{14, 14}, Qt::SizeFDiagCursor}, {{64, 14}, Qt::SizeBDiagCursor}, {{40, 54}, Qt::SizeVerCursor},
      {{40, 35}, Qt::SizeAllCursor},   {{200, 200}, Qt::BitmapCursor},
  };
  for (const Case& c : cases) EXPECT_EQ(view_->CursorAt(c.at).shape(), c.shape) << c.at.x() << "," << c.at.y();
  // The selection cursor is the cross of resource 186, its hot spot in the middle.
  const QCursor cross = view_->CursorAt(QPoint(200, 200));
  EXPECT_EQ(cross.hotSpot(), QPoint(15, 15));
  const QImage ink = cross.bitmap().toImage().convertToFormat(QImage::Format_Mono);
  ASSERT_EQ(ink.size(), QSize(32, 32));
  EXPECT_EQ(res::LoadCursor(res::IDC_SELECTION).hotSpot(), QPoint(15, 15));
  EXPECT_EQ(res::LoadCursor(12345).shape(), Qt::ArrowCursor);
  // The mouse shows it as it moves.
  QTest::mouseMove(view_->Viewport(), QPoint(14, 14));
  EXPECT_EQ(view_->Viewport()->cursor().shape(), Qt::SizeFDiagCursor);
  QTest::mouseMove(view_->Viewport(), QPoint(200, 200));
  EXPECT_EQ(view_->Viewport()->cursor().shape(), Qt::BitmapCursor);
  // Neither while the menu is open, nor fitted or centred, where the view does not select.
  view_->m_bMenuOpen = TRUE;
  EXPECT_EQ(view_->CursorAt(QPoint(200, 200)).shape(), Qt::ArrowCursor);
  view_->m_bMenuOpen = FALSE;
  view_->m_bCentred = TRUE;
  EXPECT_EQ(view_->CursorAt(QPoint(40, 35)).shape(), Qt::ArrowCursor);
  view_->m_bCentred = FALSE;
  view_->Route(res::ID_ZOOM_FIT);
  EXPECT_EQ(view_->CursorAt(QPoint(200, 200)).shape(), Qt::ArrowCursor);
}

TEST_F(DibView, TheClickThatClosesTheMenuStartsNoSelection) {
  view_->window()->activateWindow();
  QApplication::processEvents();
  QWindow* window = view_->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  QWidget* vp = view_->Viewport();
  const QPoint inWindow = vp->mapTo(view_->window(), QPoint(100, 100));
  bool shown = false;
  QTimer::singleShot(50, [&] {
    shown = QApplication::activePopupWidget() != nullptr;
    // A press that reaches the picture while the menu is up, as where the closing click is passed on.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(vp, QPoint(140, 130));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(140, 130));
    // The closing click, through the window as the user makes it.
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
    // And one still queued for the view when the menu has gone.
    const QPointF at(100, 100);
    QCoreApplication::postEvent(vp, new QMouseEvent(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton,
                                                    Qt::LeftButton, Qt::NoModifier));
  });
  // A safety net: a menu still open later is closed so that the test ends.
  QTimer::singleShot(2000, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  view_->OnContextMenu(QPoint(10, 10));
  EXPECT_TRUE(shown);
  EXPECT_FALSE(view_->m_bMenuOpen);
  QCoreApplication::sendPostedEvents(vp, 0);
  QTest::mouseMove(vp, QPoint(160, 150));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(160, 150));
  EXPECT_EQ(view_->Drag(), nullptr);
  EXPECT_FALSE(doc_->HasSelection());
  // Once the menu's clicks are over, the next drag selects again.
  QApplication::processEvents();
  Drag(vp, QPoint(10, 10), QPoint(50, 40));
  EXPECT_TRUE(doc_->HasSelection());
}

TEST_F(DibView, SelectionIsDrawnWithHandlesOnlyWhereTheViewCanEditIt) {
  // The gradient is nearly black at the top left: the white rim of the handles shows there.
  const QImage before = view_->Viewport()->grab().toImage();
  const QColor dark(before.pixel(12, 12));
  EXPECT_LT(dark.red() + dark.blue(), 40);
  doc_->SetSelection(RECT{20, 20, 60, 50});
  view_->Viewport()->repaint();
  QImage shot = view_->Viewport()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(12, 12)), QColor(Qt::white));  // top-left handle's rim
  EXPECT_EQ(QColor(shot.pixel(15, 15)), QColor(Qt::black));  // its inside
  EXPECT_EQ(shot.copy(20, 20, 40, 30), before.copy(20, 20, 40, 30));  // the picture inside untouched
  // Centred, the same selection is neither drawn nor grabbed.
  view_->m_bCentred = TRUE;
  view_->RecalcLayout(TRUE);
  view_->Viewport()->repaint();
  const QImage centred = view_->Viewport()->grab().toImage();
  doc_->ClearSelection();
  view_->Viewport()->repaint();
  EXPECT_EQ(centred, view_->Viewport()->grab().toImage());
}

TEST_F(DibView, ImageChangesClearTheSelectionAndUndoBringsNoneBack) {
  QTemporaryDir dir;
  std::unique_ptr<CScratchStorage> root = CScratchStorage::Create(dir.path().toStdString());
  ASSERT_NE(root, nullptr);
  CAppSettings settings;
  CDibDoc::SetEnvironment(&settings, root.get());
  CDibDoc doc;
  doc.m_dib.Attach(Gradient(64, 48), TRUE);
  ASSERT_TRUE(doc.RefreshDisplay());
  CDibImageView view;
  doc.AddView(&view);
  view.resize(200, 200);
  view.OnInitialUpdate();
  Drag(view.Viewport(), QPoint(10, 8), QPoint(30, 20));
  ASSERT_TRUE(doc.HasSelection());
  ASSERT_TRUE(doc.Route(res::ID_IMAGE_CROP));
  EXPECT_EQ(doc.m_dib.Width(), 20);
  EXPECT_EQ(doc.m_dib.Height(), 12);
  EXPECT_FALSE(doc.HasSelection());
  EXPECT_FALSE(doc.IsEnabled(res::ID_IMAGE_CROP));
  Drag(view.Viewport(), QPoint(2, 2), QPoint(10, 6));
  ASSERT_TRUE(doc.HasSelection());
  ASSERT_TRUE(doc.Route(res::ID_ROTATE_90));
  EXPECT_FALSE(doc.HasSelection());
  doc.SetSelection(RECT{1, 1, 4, 4});
  doc.Route(res::ID_EDIT_UNDO);
  EXPECT_EQ(doc.m_dib.Width(), 20);
  EXPECT_FALSE(doc.HasSelection());
  doc.Route(res::ID_EDIT_UNDO);
  EXPECT_EQ(doc.m_dib.Width(), 64);
  EXPECT_FALSE(doc.HasSelection());
  doc.RemoveView(&view);

  // A crop whose display cannot be rebuilt (a compression nothing draws) still drops the selection
  // of the old picture.
  CDibDoc odd;
  BITMAPINFOHEADER* p = Gradient(64, 48);
  p->biCompression = 99;
  odd.m_dib.Attach(p, TRUE);
  ASSERT_FALSE(odd.RefreshDisplay());
  odd.SetSelection(RECT{10, 10, 30, 20});
  ASSERT_TRUE(odd.Route(res::ID_IMAGE_CROP));
  EXPECT_EQ(odd.m_dib.Width(), 20);
  EXPECT_FALSE(odd.HasSelection());
  CDibDoc::SetEnvironment(nullptr, nullptr);
}

// The main window's Pos and Sel panes, as the status bar names them.
class DibViewStatus : public DibView {
 protected:
  void SetUp() override {
    app_ = std::make_unique<CWinApp>();
    frame_ = std::make_unique<CMDIFrameWnd>();
    pos_ = new QLabel(frame_.get());
    pos_->setObjectName(QString::number(res::ID_INDICATOR_POS));
    sel_ = new QLabel(frame_.get());
    sel_->setObjectName(QString::number(res::ID_INDICATOR_SEL));
    app_->m_pMainWnd = frame_.get();
    DibView::SetUp();
  }
  void TearDown() override {
    DibView::TearDown();
    app_->m_pMainWnd = nullptr;
    frame_.reset();
    app_.reset();
  }
  std::string Pos() const { return pos_->text().toStdString(); }
  std::string Sel() const { return sel_->text().toStdString(); }
  std::unique_ptr<CWinApp> app_;
  std::unique_ptr<CMDIFrameWnd> frame_;
  QLabel* pos_ = nullptr;
  QLabel* sel_ = nullptr;
};

TEST_F(DibViewStatus, PosAndSelFollowTheMouseAndTheDrag) {
  QWidget* vp = view_->Viewport();
  ScrollTo(view_, QPoint(10, 0));
  QTest::mouseMove(vp, QPoint(30, 40));
  EXPECT_EQ(Pos(), "Pos: 40,40");
  EXPECT_EQ(Sel(), "Sel: 0,0,0,0");
  doc_->SetSelection(RECT{5, 6, 25, 16});
  QTest::mouseMove(vp, QPoint(200, 100));
  EXPECT_EQ(Sel(), "Sel: 5,6,20,10");
  // During a rubber band at 50 %: Pos at the view's corner, Sel the band in image pixels.
  view_->Route(res::ID_ZOOM_50);
  QApplication::processEvents();
  doc_->ClearSelection();
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(vp, QPoint(30, 40));
  EXPECT_EQ(Pos(), "Pos: 0,0");
  EXPECT_EQ(Sel(), "Sel: 20,20,40,60");
  QTest::mouseMove(vp, QPoint(1, 1));  // drawn back past the press point
  EXPECT_EQ(Sel(), "Sel: 2,2,18,18");
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(30, 40));
  // Fitted, the mouse reports nothing.
  view_->Route(res::ID_ZOOM_FIT);
  doc_->SetSelection(RECT{5, 6, 25, 16});
  QTest::mouseMove(vp, QPoint(120, 90));
  EXPECT_EQ(Pos(), "Pos: 0,0");
  EXPECT_EQ(Sel(), "Sel: 0,0,0,0");
}

TEST_F(DibView, OtherViewsFollowAMovedSelectionAndAFittedOneIgnoresIt) {
  // A tall second view: its client holds the picture's height, so it scrolls across only.
  auto* right = new CDibImageView;
  doc_->AddView(right);
  right->resize(200, 600);
  right->show();
  right->OnInitialUpdate();
  QApplication::processEvents();
  QWidget* vp = view_->Viewport();
  struct Case { Qt::KeyboardModifiers keys; QPoint expected; };
  for (const Case& c : {Case{Qt::NoModifier, QPoint(140, 0)}, Case{Qt::ControlModifier, QPoint(140, 0)}}) {
    SCOPED_TRACE(int(c.keys));
    doc_->SetSelection(RECT{100, 50, 150, 90});
    ScrollTo(right, QPoint(0, 0));
    Drag(vp, QPoint(120, 70), QPoint(160, 100), c.keys);  // moved by (40, 30)
    ASSERT_EQ(Str(doc_->GetSelection()), Str(RECT{140, 80, 190, 120}));
    EXPECT_EQ(right->ScrollPosition(), c.keys ? QPoint(0, 0) : c.expected);
    EXPECT_FALSE(doc_->m_tracker.m_bKeepViews);
  }
  // A fitted view neither grabs nor moves a selection made elsewhere.
  right->Route(res::ID_ZOOM_FIT);
  doc_->SetSelection(RECT{100, 50, 150, 90});
  EXPECT_EQ(right->CursorAt(QPoint(60, 30)).shape(), Qt::ArrowCursor);
  Drag(right->Viewport(), QPoint(60, 30), QPoint(90, 50));
  EXPECT_EQ(Str(doc_->GetSelection()), Str(RECT{100, 50, 150, 90}));
  EXPECT_TRUE(doc_->HasSelection());
  doc_->RemoveView(right);
  delete right;
}

}  // namespace

namespace {

TEST_F(DibView, ZoomKeysStepThroughTheListAndBack) {
  QWidget* vp = view_->Viewport();
  view_->activateWindow();
  vp->setFocus();
  // 100 % up to the top of the list, one key at a time, then down again; the ends stay put.
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(vp, Qt::Key_Plus);
    seen.push_back(view_->m_nZoom);
  }
  EXPECT_EQ(seen, (std::vector<int>{150, 200, 500, 1000, 1000, 1000}));
  EXPECT_EQ(view_->GetCheck(res::ID_ZOOM_1000), 1);
  seen.clear();
  for (int i = 0; i < 8; ++i) {
    QTest::keyClick(vp, Qt::Key_Minus, i % 2 ? Qt::KeypadModifier : Qt::NoModifier);
    seen.push_back(view_->m_nZoom);
  }
  EXPECT_EQ(seen, (std::vector<int>{500, 200, 150, 100, 50, 25, 10, 10}));
  // Ctrl+0 fits (640 x 480 into 400 x 300 is 62 %) and stays fitted; + goes on from the fit's size.
  QTest::keyClick(vp, Qt::Key_0, Qt::ControlModifier);
  QTest::keyClick(vp, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(view_->m_nZoom, -1);
  EXPECT_EQ(view_->EffectivePercent(), 62);
  QTest::keyClick(vp, Qt::Key_Plus);
  EXPECT_EQ(view_->m_nZoom, 100);
  QTest::keyClick(vp, Qt::Key_1, Qt::ControlModifier);
  QTest::keyClick(vp, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(view_->m_nZoom, 100);
}

TEST_F(DibView, CtrlWheelZoomsAboutThePointerTheWheelScrolls) {
  const QPoint at(100, 80);
  const QPoint before = view_->ClientToImage(at);
  EXPECT_TRUE(view_->OnWheel(at, QPoint(0, 120), Qt::ControlModifier));
  EXPECT_EQ(view_->m_nZoom, 150);
  const QPoint after = view_->ClientToImage(at);
  EXPECT_LE(std::abs(after.x() - before.x()), 1);
  EXPECT_LE(std::abs(after.y() - before.y()), 1);
  // Half a notch does nothing yet, the other half zooms out.
  view_->OnWheel(at, QPoint(0, -60), Qt::ControlModifier);
  EXPECT_EQ(view_->m_nZoom, 150);
  view_->OnWheel(at, QPoint(0, -60), Qt::ControlModifier);
  EXPECT_EQ(view_->m_nZoom, 100);
  // Plain wheel down scrolls down, Shift+wheel sideways.
  const QPoint scroll = view_->ScrollPosition();
  view_->OnWheel(at, QPoint(0, -120), Qt::NoModifier);
  EXPECT_GT(view_->ScrollPosition().y(), scroll.y());
  EXPECT_EQ(view_->ScrollPosition().x(), scroll.x());
  view_->OnWheel(at, QPoint(0, -120), Qt::ShiftModifier);
  EXPECT_GT(view_->ScrollPosition().x(), scroll.x());
}

}  // namespace

namespace {

// Full screen opened from a graphic: the folder keys step and keep it open, another key closes it.
TEST_F(DibView, FullScreenStepsThroughTheFolderWithTheSameKeys) {
  QTemporaryDir dir;
  for (int w : {300, 200}) {
    VorDIBXIO dib;
    dib.Attach(Gradient(w, 100), TRUE);
    dib.m_nFormat = 1;
    ASSERT_TRUE(dib.WriteFile(dir.filePath(QString("p%1.bmp").arg(w / 100)).toStdString()));
  }
  ASSERT_TRUE(doc_->OnOpenDocument(dir.filePath("p2.bmp").toStdString()));
  doc_->SetPathName(dir.filePath("p2.bmp").toStdString(), false);
  ASSERT_TRUE(view_->Route(res::ID_VIEW_FULL_SCREEN));
  QApplication::processEvents();
  CFullScreenWnd* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = dynamic_cast<CFullScreenWnd*>(w); f && f->isVisible()) shown = f;
  ASSERT_NE(shown, nullptr);
  QTest::keyClick(shown, Qt::Key_Space);
  QApplication::processEvents();
  EXPECT_EQ(doc_->m_dib.Width(), 300);
  EXPECT_TRUE(shown->isVisible());
  QTest::keyClick(shown, Qt::Key_Home);
  EXPECT_EQ(doc_->m_dib.Width(), 200);
  EXPECT_TRUE(shown->isVisible());
  // Another key closes it; the closed window deletes itself, so it is watched through a guard.
  QPointer<CFullScreenWnd> watched(shown);
  QTest::keyClick(shown, Qt::Key_A);
  QApplication::processEvents();
  EXPECT_TRUE(watched.isNull() || !watched->isVisible());
}

}  // namespace
