// The graphic child frame: two graphic views over a palette pane of one document, the second view and
// the pane opened by dragging the bars, every view following changes, closing, and the Properties
// window following the active graphic.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QTest>

#include <memory>
#include <vector>

#include "DisplayFixtures.h"
#include "display/DibImageView.h"
#include "display/DibMDIChild.h"
#include "graphic/DibDoc.h"
#include "inspector/PropertiesFrame.h"
#include "platform/Memory.h"
#include "platform/ScriptedPrompt.h"
#include "platform/docview/TwoPaneSplitter.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"

namespace {

// Stands in for the palette view: a view of the document that counts its updates and deletions.
class CStandInPaletteView : public CView {
  DECLARE_DYNCREATE(CStandInPaletteView)

 public:
  ~CStandInPaletteView() override { ++s_destroyed; }
  void OnUpdate(CView*, long, CObject*) override { ++updates; }
  int updates = 0;
  static int s_destroyed;
};
int CStandInPaletteView::s_destroyed = 0;
IMPLEMENT_DYNCREATE(CStandInPaletteView, CView)

// A 24-bit image whose red grows to the right and blue downwards.
BITMAPINFOHEADER* Gradient(int w, int h) {
  const DWORD row = DIBRowBytes(LONG(w), 24);
  auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, 40 + size_t(row) * h)));
  *p = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, row * DWORD(h), 0, 0, 0, 0};
  BYTE* bits = DIBBits(p);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* px = bits + size_t(h - 1 - y) * row + size_t(x) * 3;
      px[0] = BYTE(255 * y / h);
      px[2] = BYTE(255 * x / w);
    }
  return p;
}

// Drags a splitter's bar by `delta` pixels along the splitter.
void DragBar(VorTwoPaneSplitter* s, int delta) {
  QSplitterHandle* handle = s->handle(1);
  const QPointF start(handle->width() / 2, handle->height() / 2);
  const QPointF end = s->orientation() == Qt::Horizontal ? start + QPointF(delta, 0) : start + QPointF(0, delta);
  QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(handle, &press);
  QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(handle, &release);
  Pump();
}

QScrollBar* HorizontalBar(CDibImageView* v) {
  return qobject_cast<QAbstractScrollArea*>(v->Viewport()->parentWidget())->horizontalScrollBar();
}

class DibFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = RegisterStringTable(res::StringTable());
    CDibMDIChild::SetPalettePaneClass(RUNTIME_CLASS(CStandInPaletteView));
    CStandInPaletteView::s_destroyed = 0;
    main_ = std::make_unique<CMDIFrameWnd>();
    main_->resize(1000, 800);
    props_ = new CPropertiesFrame(main_.get());
    main_->show();
  }
  void TearDown() override {
    for (CMDIChildWnd* f : main_->ChildFrames()) f->DestroyWindow();
    Pump();
    main_.reset();
    Pump();
    CDibMDIChild::SetPalettePaneClass(nullptr);
    RegisterStringTable(previous_);
  }

  // A graphic document of a w x h image in a new frame, laid out and activated.
  CDibMDIChild* Open(int w, int h, QSize first = QSize(600, 450)) {
    auto* doc = new CDibDoc;
    doc->m_dib.Attach(Gradient(w, h), TRUE);
    EXPECT_TRUE(doc->RefreshDisplay());
    auto* frame = new CDibMDIChild;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CDibImageView);
    context.m_pCurrentDoc = doc;
    if (!frame->LoadFrame(&context)) {
      delete frame;
      delete doc;
      return nullptr;
    }
    main_->MDIArea()->addSubWindow(frame);
    frame->resize(first);
    // As a new document window comes up: initial updates, shown, activated.
    for (CView* v : doc->GetViews()) v->OnInitialUpdate();
    frame->show();
    main_->MDIActivate(frame);
    Pump();
    shrunk_ = frame->size();
    shrunkViewport_ = ViewAt(frame, 0)->Viewport()->size();
    frame->resize(600, 450);  // after the first update shrank it to the image
    Pump();
    return frame;
  }
  static CDibImageView* ViewAt(CDibMDIChild* f, int column) {
    return dynamic_cast<CDibImageView*>(f->InnerSplitter()->GetPane(0, column));
  }
  std::string ImagePageSize() const {
    auto* page = dynamic_cast<CPropInspImgPropPg*>(props_->GetSheet()->GetPage(0));
    return page ? page->m_strSize : std::string("(no image page)");
  }

  std::span<const StringTableEntry> previous_;
  std::unique_ptr<CMDIFrameWnd> main_;
  CPropertiesFrame* props_ = nullptr;
  QSize shrunk_, shrunkViewport_;
  CScriptedPrompt script_;
  CScopedPrompter scope_{&script_};
};

TEST_F(DibFrame, OneViewFillsTheFrameAndTheOtherPanesStartHidden) {
  CDibMDIChild* frame = Open(320, 240);
  ASSERT_NE(frame, nullptr);
  VorTwoPaneSplitter* outer = frame->OuterSplitter();
  VorTwoPaneSplitter* inner = frame->InnerSplitter();
  ASSERT_TRUE(outer && inner);
  EXPECT_EQ(frame->widget(), outer);
  EXPECT_EQ(outer->Rows(), 2);
  EXPECT_EQ(inner->Columns(), 2);
  EXPECT_EQ(outer->GetPane(0, 0), inner);
  EXPECT_EQ(inner->objectName(), "59648");
  EXPECT_EQ(inner->frameShape(), QFrame::Box);

  // Three views of the one document: two graphic views and the palette pane.
  CDibImageView* left = ViewAt(frame, 0);
  CDibImageView* right = ViewAt(frame, 1);
  ASSERT_TRUE(left && right);
  auto* pane = dynamic_cast<CStandInPaletteView*>(outer->GetPane(1, 0));
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->objectName(), "59664");
  CDocument* doc = frame->GetActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetViews(), (std::vector<CView*>{left, right, pane}));

  EXPECT_EQ(frame->GetActiveView(), left);
  EXPECT_EQ(left->m_pOwnerFrame, frame);
  EXPECT_EQ(right->m_pOwnerFrame, nullptr);
  int ideal = -1, minimum = -1;
  outer->GetPaneInfo(1, &ideal, &minimum);
  EXPECT_EQ(minimum, 40);

  // At first the frame shrank around the image.
  EXPECT_LT(shrunk_.width(), 320 + 40);
  EXPECT_LT(shrunk_.height(), 240 + 60);

  // The first view takes the whole client area.
  EXPECT_EQ(inner->sizes()[1], 0);
  EXPECT_EQ(outer->sizes()[1], 0);
  EXPECT_GT(left->width(), 500);
  EXPECT_GT(left->height(), 350);
}

TEST_F(DibFrame, AFrameSmallerThanTheImageOpensFittedExactlyWithoutBars) {
  // The first frame needs scroll bars; once fitted the image fills the view with no grey margin.
  CDibMDIChild* frame = Open(320, 240, QSize(200, 150));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(shrunkViewport_, QSize(320, 240));
}

TEST_F(DibFrame, DraggedBarsShowAnIndependentSecondViewAndThePalettePane) {
  CDibMDIChild* frame = Open(640, 480);
  ASSERT_NE(frame, nullptr);
  CDibImageView* left = ViewAt(frame, 0);
  CDibImageView* right = ViewAt(frame, 1);
  VorTwoPaneSplitter* outer = frame->OuterSplitter();

  DragBar(frame->InnerSplitter(), -frame->InnerSplitter()->width() / 2);
  EXPECT_GT(right->width(), 200);
  EXPECT_GT(left->width(), 200);

  // Clicking a view makes it the one the commands go to; its zoom and scroll are its own.
  QTest::mouseClick(right->Viewport(), Qt::LeftButton, {},
                    QPoint(2, 2));
  EXPECT_EQ(frame->GetActiveView(), right);
  ASSERT_TRUE(frame->Route(res::ID_ZOOM_200));
  EXPECT_EQ(right->m_nZoom, 200);
  EXPECT_EQ(left->m_nZoom, 100);
  HorizontalBar(right)->setValue(300);
  EXPECT_EQ(right->ScrollPosition().x(), 300);
  EXPECT_EQ(left->ScrollPosition().x(), 0);
  // Closing the right pane again hands the commands back to the left view; a hidden view never takes
  // them, even with the focus.
  DragBar(frame->InnerSplitter(), frame->InnerSplitter()->width());
  EXPECT_EQ(right->width(), 0);
  EXPECT_EQ(frame->GetActiveView(), left);
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(right->Viewport(), &focus);
  EXPECT_EQ(frame->GetActiveView(), left);
  DragBar(frame->InnerSplitter(), -frame->InnerSplitter()->width() / 2);
  EXPECT_EQ(right->m_nZoom, 200);  // its zoom and scroll stayed its own while hidden

  // The palette row shows only once it is 40 pixels high.
  auto* pane = outer->GetPane(1, 0);
  DragBar(outer, -30);
  EXPECT_EQ(outer->sizes()[1], 0);
  DragBar(outer, -120);
  EXPECT_GE(pane->height(), 40);
  EXPECT_NEAR(pane->height(), 120, 10);
  // The proportions stay when the frame grows.
  const double share = double(outer->sizes()[1]) / outer->height();
  frame->resize(700, 650);
  Pump();
  EXPECT_NEAR(double(outer->sizes()[1]) / outer->height(), share, 0.03);
}

TEST_F(DibFrame, AChangeInOneViewReachesTheOthersAndClosingDeletesEachViewOnce) {
  CDibMDIChild* frame = Open(640, 480);
  ASSERT_NE(frame, nullptr);
  CDibImageView* left = ViewAt(frame, 0);
  CDibImageView* right = ViewAt(frame, 1);
  auto* pane = dynamic_cast<CStandInPaletteView*>(frame->OuterSplitter()->GetPane(1, 0));
  DragBar(frame->InnerSplitter(), -frame->InnerSplitter()->width() / 2);
  const int paneUpdates = pane->updates;
  const int before = HorizontalBar(left)->maximum();

  // Rotate from the right view: the left one lays the rotated image out, the pane hears of it.
  QTest::mouseClick(right->Viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_TRUE(frame->Route(res::ID_ROTATE_90));
  auto* doc = dynamic_cast<CDibDoc*>(frame->GetActiveDocument());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_dib.Width(), 480);
  EXPECT_EQ(HorizontalBar(left)->maximum(), before - 160);
  EXPECT_GT(pane->updates, paneUpdates);

  // Crop in the right view.
  doc->SetSelection(RECT{0, 0, 100, 50});
  ASSERT_TRUE(frame->Route(res::ID_IMAGE_CROP));
  EXPECT_EQ(doc->m_dib.Width(), 100);
  EXPECT_EQ(HorizontalBar(left)->maximum(), 0);

  int destroyed = 0;
  for (QObject* v : {static_cast<QObject*>(left), static_cast<QObject*>(right)})
    QObject::connect(v, &QObject::destroyed, [&destroyed] { ++destroyed; });
  script_.QueueButton(IDNO);  // do not save the change
  frame->close();
  Pump();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(CStandInPaletteView::s_destroyed, 1);
  EXPECT_TRUE(main_->ChildFrames().empty());
}

TEST_F(DibFrame, WithoutAPaletteViewClassThePaneIsAPlainArea) {
  CDibMDIChild::SetPalettePaneClass(nullptr);
  const CRuntimeClass* registered = CRuntimeClass::FromCreatableName("CPalView");
  EXPECT_EQ(CDibMDIChild::PalettePaneClass(), registered);
  CDibMDIChild* frame = Open(64, 64);
  ASSERT_NE(frame, nullptr);
  QWidget* pane = frame->OuterSplitter()->GetPane(1, 0);
  ASSERT_NE(pane, nullptr);
  CDocument* doc = frame->GetActiveDocument();
  if (registered != nullptr) {
    auto* view = dynamic_cast<CView*>(pane);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsKindOf(registered));
    EXPECT_EQ(view->GetDocument(), doc);
  } else {
    EXPECT_EQ(dynamic_cast<CView*>(pane), nullptr);
    EXPECT_EQ(doc->GetViews().size(), 2u);
  }
}

TEST_F(DibFrame, PropertiesFollowTheActiveGraphicAndEndAtNoSelection) {
  CDibMDIChild* first = Open(320, 240);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(props_->windowTitle(), "Image Properties");
  EXPECT_EQ(ImagePageSize(), "320x240");
  CDibMDIChild* second = Open(50, 60);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ImagePageSize(), "50x60");
  main_->MDIActivate(first);
  Pump();
  EXPECT_EQ(ImagePageSize(), "320x240");

  // Closing one of two: the other takes over and shows its image.
  main_->MDIActivate(second);
  Pump();
  second->close();
  Pump();
  EXPECT_EQ(main_->MDIGetActive(), first);
  EXPECT_EQ(ImagePageSize(), "320x240");

  // Closing the last: "No Selection".
  first->close();
  Pump();
  EXPECT_TRUE(main_->ChildFrames().empty());
  EXPECT_EQ(props_->windowTitle(), "Properties");
  EXPECT_NE(dynamic_cast<CPropInspGenPropPg*>(props_->GetSheet()->GetPage(0)), nullptr);
  EXPECT_EQ(props_->GetSheet()->GetPageCount(), 1);
}

}  // namespace
