// Graphic view: the layout at zoom and fitted, the window-to-image conversion with clamping, the zoom
// commands, and what is drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <memory>

#include "display/DibImageView.h"
#include "display/FullScreenWnd.h"
#include "graphic/DibDoc.h"
#include "platform/Memory.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"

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
  // A press without a drag clears the selection and makes none.
  doc_->SetSelection(RECT{1, 1, 5, 5});
  QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(5, 5));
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
