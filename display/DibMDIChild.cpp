// Graphic child frame.
#include "display/DibMDIChild.h"

#include <QEvent>
#include <QMetaObject>

#include "display/DibImageView.h"
#include "graphic/DibDoc.h"
#include "inspector/PropertiesFrame.h"
#include "platform/Object.h"
#include "platform/docview/TwoPaneSplitter.h"
#include "platform/docview/View.h"

IMPLEMENT_DYNCREATE(CDibMDIChild, CMDIChildWnd)

namespace {

const CRuntimeClass* g_palettePaneClass = nullptr;

// The palette pane's row shows once it is this high.
constexpr int kPaletteRowMinimum = 40;

}  // namespace

CDibMDIChild::CDibMDIChild() = default;

CDibMDIChild::~CDibMDIChild() = default;

void CDibMDIChild::SetPalettePaneClass(const CRuntimeClass* cls) { g_palettePaneClass = cls; }

const CRuntimeClass* CDibMDIChild::PalettePaneClass() {
  return g_palettePaneClass != nullptr ? g_palettePaneClass : CRuntimeClass::FromCreatableName("CPalView");
}

bool CDibMDIChild::OnCreateClient(CCreateContext* context) {
  if (context == nullptr) return false;
  const QSize client = contentsRect().size();

  // Graphic views above, the palette pane below.
  auto* outer = new VorTwoPaneSplitter;
  if (!outer->CreateStatic(nullptr, 2, 1, false, AFX_IDW_PANE_FIRST)) {
    delete outer;
    return false;
  }
  auto* inner = new VorTwoPaneSplitter;
  if (!inner->CreateStatic(outer, 1, 2, true, outer->IdFromRowCol(0, 0)) || !outer->SetPane(0, 0, inner)) {
    delete outer;
    return false;
  }

  // Two views of the context's class side by side; a failure leaves nothing behind in the document.
  const auto fail = [outer] {
    for (CView* v : outer->findChildren<CView*>())
      if (CDocument* d = v->GetDocument()) d->RemoveView(v);
    delete outer;
    return false;
  };
  CView* views[2] = {nullptr, nullptr};
  for (int column = 0; column < 2; ++column) {
    views[column] = CreateView(context, inner);
    if (views[column] == nullptr) return fail();
    views[column]->resize(0, 0);
    inner->SetPane(0, column, views[column]);
  }

  // The palette pane: a view of the same document, so it follows every change of the image.
  QWidget* palettePane = nullptr;
  if (const CRuntimeClass* cls = PalettePaneClass()) {
    CCreateContext paletteContext = *context;
    paletteContext.m_pNewViewClass = cls;
    palettePane = CreateView(&paletteContext, outer);
    if (palettePane == nullptr) return fail();
  } else {
    palettePane = new QWidget(outer);
    palettePane->setAutoFillBackground(true);
    QPalette grey = palettePane->palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    palettePane->setPalette(grey);
  }
  palettePane->resize(0, 0);
  outer->SetPane(1, 0, palettePane);

  // The first view fills the frame; the second view and the palette pane open when a bar is dragged.
  outer->SetRowInfo(0, client.height(), 0);
  outer->SetRowInfo(1, 0, kPaletteRowMinimum);
  inner->SetColumnInfo(0, client.width(), 0);

  // The panes cover the whole client area, so the frame itself draws nothing behind them.
  setWidget(outer);
  m_pOuter = outer;
  m_pInner = inner;
  for (QWidget* pane : {static_cast<QWidget*>(views[0]), static_cast<QWidget*>(views[1]), palettePane})
    WatchPane(pane);
  // After the splitter has laid its panes out again.
  for (VorTwoPaneSplitter* s : {outer, inner})
    connect(s, &QSplitter::splitterMoved, this, [this] { KeepActiveViewShown(); });

  SetActiveView(views[0]);
  // While the frame is minimised the first view repaints the frame instead of itself.
  if (auto* view = dynamic_cast<CDibImageView*>(views[0])) view->m_pOwnerFrame = this;
  return true;
}

void CDibMDIChild::showEvent(QShowEvent* event) {
  CMDIChildWnd::showEvent(event);
  if (m_bFitted) return;
  m_bFitted = true;
  // Once laid out, so that the first view's borders can be measured.
  QMetaObject::invokeMethod(this, [this] { FitToFirstView(); }, Qt::QueuedConnection);
}

void CDibMDIChild::FitToFirstView() {
  auto* view = m_pInner != nullptr ? dynamic_cast<CDibImageView*>(m_pInner->GetPane(0, 0)) : nullptr;
  auto* doc = view != nullptr ? view->GetDibDoc() : nullptr;
  if (doc == nullptr || doc->m_dib.IsEmpty() || IsDestroying() || isMinimized() || isMaximized()) return;
  view->RecalcLayout(FALSE);
  view->FitFrameToImage(this);
}

bool CDibMDIChild::IsShownPane(const QWidget* pane) {
  return pane != nullptr && pane->width() > 0 && pane->height() > 0;
}

void CDibMDIChild::KeepActiveViewShown() {
  if (m_pInner == nullptr || IsShownPane(GetActiveView())) return;
  // The pane of the active view was closed by its bar: the first view takes over.
  if (auto* first = dynamic_cast<CView*>(m_pInner->GetPane(0, 0)); first != nullptr && first != GetActiveView())
    SetActiveView(first);
}

void CDibMDIChild::resizeEvent(QResizeEvent* event) {
  CMDIChildWnd::resizeEvent(event);
  KeepActiveViewShown();
}

void CDibMDIChild::WatchPane(QWidget* pane) {
  pane->installEventFilter(this);
  for (QWidget* w : pane->findChildren<QWidget*>()) w->installEventFilter(this);
}

bool CDibMDIChild::eventFilter(QObject* watched, QEvent* event) {
  // A click or the focus in a pane makes its view the active one, so commands go to it.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
    for (QObject* o = watched; o != nullptr && o != this; o = o->parent())
      if (auto* view = dynamic_cast<CView*>(o)) {
        // A hidden pane (extent 0) can still be reached with Tab; it never becomes the active view.
        if (view->GetParentFrame() == this && view->GetDocument() != nullptr && IsShownPane(view))
          SetActiveView(view);
        break;
      }
  }
  return CMDIChildWnd::eventFilter(watched, event);
}

void CDibMDIChild::OnFrameActivated() {
  if (auto* doc = dynamic_cast<CDibDoc*>(GetActiveDocument())) doc->UpdateImageProperties();
}

void CDibMDIChild::OnLastFrameDeactivated() { CPropertiesFrame::ResetCurrentToNoSelection(); }
