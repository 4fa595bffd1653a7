// Graphic view.
#include "display/DibImageView.h"

#include "display/DibMDIChild.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <span>

#include "display/FullScreenWnd.h"
#include "display/PalView.h"
#include "display/PopupMenu.h"
#include "graphic/DibDoc.h"
#include "image/VorDIB.h"
#include "platform/StartupTrace.h"
#include "platform/Prompt.h"
#include "printing/GraphicPrint.h"
#include "printing/VorPageSetup.h"
#include "platform/Strings.h"
#include "platform/docview/Frame.h"
#include "platform/docview/WinApp.h"
#include "res/Cursors.h"
#include "res/Menus.h"
#include "res/ResourceIds.h"
#include "settings/AppSettings.h"

IMPLEMENT_DYNCREATE(CDibImageView, CView)

namespace {
const QColor kBackground(192, 192, 192);

struct ZoomEntry {
  UINT id;
  int percent;
};
// The zoom list of the Zoom menu, smallest first.
constexpr ZoomEntry kZoomList[] = {{res::ID_ZOOM_10, 10},   {res::ID_ZOOM_25, 25},    {res::ID_ZOOM_50, 50},
                                   {res::ID_ZOOM_100, 100}, {res::ID_ZOOM_150, 150},  {res::ID_ZOOM_200, 200},
                                   {res::ID_ZOOM_500, 500}, {res::ID_ZOOM_1000, 1000}};

// The folder step a key in the graphic's key table stands for; 0 for other keys.
UINT StepCommandOfKey(int key, Qt::KeyboardModifiers modifiers) {
  const QKeyCombination pressed(modifiers & ~Qt::KeypadModifier, Qt::Key(key));
  for (const res::Accelerator& acc : res::Accelerators(res::IDR_GRAPHICTYPE)) {
    const bool step = acc.id == res::ID_VIEW_NEXT_PICTURE || acc.id == res::ID_VIEW_PREVIOUS_PICTURE ||
                      acc.id == res::ID_VIEW_FIRST_PICTURE || acc.id == res::ID_VIEW_LAST_PICTURE;
    if (step && acc.keys == pressed) return UINT(acc.id);
  }
  return 0;
}
}  // namespace

// The scrolled area: draws what is exposed of the view.
class CDibCanvas : public QAbstractScrollArea {
 public:
  explicit CDibCanvas(CDibImageView* view) : QAbstractScrollArea(view), m_view(view) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent* event) override { m_view->Paint(event); }
  bool viewportEvent(QEvent* event) override {
    return m_view->OnViewportEvent(event) || QAbstractScrollArea::viewportEvent(event);
  }
  void scrollContentsBy(int, int) override { viewport()->update(); }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && m_view->Drag()) {
      m_view->CancelDrag();
      return;
    }
    QAbstractScrollArea::keyPressEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    m_view->RecalcLayout(TRUE);
  }

 private:
  CDibImageView* m_view;
};

CDibLayout ComputeDibLayout(int zoom, BOOL centred, int w, int h, int cw, int ch) {
  CDibLayout l{{0, 0, 0, 0}, 0, 0};
  if (w <= 0 || h <= 0) return l;
  if (zoom == -1) {
    RECT fit;
    ScaleToFit(&fit, w, h, cw, ch);
    const int dw = fit.right - fit.left, dh = fit.bottom - fit.top;
    const int x = centred ? fit.left : 0, y = centred ? fit.top : 0;
    l.image = RECT{x, y, x + dw, y + dh};
    l.totalCx = cw;
    l.totalCy = ch;
    return l;
  }
  const int dw = zoom * w / 100, dh = h * zoom / 100;
  int x = 0, y = 0;
  if (centred) {
    if (dw < cw) x = (cw - dw) / 2;
    if (dh < ch) y = (ch - dh) / 2;
    l.totalCx = std::max(cw, dw);
    l.totalCy = std::max(ch, dh);
  } else {
    l.totalCx = dw;
    l.totalCy = dh;
  }
  l.image = RECT{x, y, x + dw, y + dh};
  return l;
}

RECT WindowToImageClamped(RECT rc, int zoom, int w, int h) {
  if (zoom <= 0) zoom = 100;
  rc.left = rc.left * 100 / zoom;
  rc.top = rc.top * 100 / zoom;
  rc.right = rc.right * 100 / zoom;
  rc.bottom = rc.bottom * 100 / zoom;
  const int wd = rc.right - rc.left, hd = rc.bottom - rc.top;
  if (rc.left < 0) {
    rc.left = 0;
    rc.right = w <= wd ? w : wd;
  }
  if (rc.top < 0) {
    rc.top = 0;
    rc.bottom = h <= hd ? h : hd;
  }
  if (rc.right > w) {
    rc.right = w;
    rc.left = w - std::min(wd, w);
  }
  if (rc.bottom > h) {
    rc.bottom = h;
    rc.top = h - std::min(hd, h);
  }
  return rc;
}

CDibImageView::CDibImageView(QWidget* parent) : CView(parent), m_selectionCursor(res::LoadCursor(res::IDC_SELECTION)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_pArea = new CDibCanvas(this);
  layout->addWidget(m_pArea);

  const auto hasImage = [this] {
    CDibDoc* doc = GetDibDoc();
    return doc && !doc->m_dib.IsEmpty();
  };
  for (const ZoomEntry& z : kZoomList) {
    const UINT id = z.id;
    const int percent = z.percent;
    OnCommand(id, [this, id, percent] { SetZoom(percent, id); });
    OnUpdateCommand(id, [this, id, hasImage](CCmdUI* ui) {
      ui->Enable(hasImage());
      ui->SetCheck(m_nZoomCommand == id);
    });
  }
  OnCommand(res::ID_ZOOM_FIT, [this] {
    if (CDibDoc* doc = GetDibDoc()) doc->ClearSelection();
    SetZoom(-1, res::ID_ZOOM_FIT);
  });
  OnUpdateCommand(res::ID_ZOOM_FIT, [this, hasImage](CCmdUI* ui) {
    ui->Enable(hasImage());
    ui->SetCheck(m_nZoomCommand == res::ID_ZOOM_FIT);
  });
  // The zoom keys: through the list, fit and 100 % without the menu's toggle.
  OnCommand(res::ID_VIEW_ZOOM_IN, [this] { StepZoom(+1); });
  OnCommand(res::ID_VIEW_ZOOM_OUT, [this] { StepZoom(-1); });
  OnCommand(res::ID_VIEW_ZOOM_TO_FIT, [this] {
    if (CDibDoc* doc = GetDibDoc()) doc->ClearSelection();
    ApplyZoom(-1, res::ID_ZOOM_FIT);
  });
  OnCommand(res::ID_VIEW_ACTUAL_SIZE, [this] { ApplyZoom(100, res::ID_ZOOM_100); });
  for (UINT id : {res::ID_VIEW_ZOOM_IN, res::ID_VIEW_ZOOM_OUT, res::ID_VIEW_ZOOM_TO_FIT, res::ID_VIEW_ACTUAL_SIZE})
    OnUpdateCommand(id, [hasImage](CCmdUI* ui) { ui->Enable(hasImage()); });

  // The graphic's own keys, while this view (or its scrolled area) has the focus.
  for (const res::Accelerator& acc : res::Accelerators(res::IDR_GRAPHICTYPE)) {
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(acc.keys));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    const UINT id = UINT(acc.id);
    connect(action, &QAction::triggered, this, [this, id] {
      if (IsEnabled(id)) Route(id);
    });
    addAction(action);
  }

  OnCommand(res::ID_VIEW_CENTER_GRAPHIC, [this] {
    CDibDoc* doc = GetDibDoc();
    if (!doc) return;
    doc->ClearSelection();
    m_bCentred = !m_bCentred;
    doc->UpdateAllViews(nullptr, 0);
  });
  OnUpdateCommand(res::ID_VIEW_CENTER_GRAPHIC, [this, hasImage](CCmdUI* ui) {
    ui->Enable(hasImage());
    ui->SetCheck(m_bCentred);
  });

  // Full Screen shows the document's picture borrowed, with the "FullScreen" settings.
  OnCommand(res::ID_VIEW_FULL_SCREEN, [this, hasImage] {
    if (!hasImage()) return;
    CDibDoc* doc = GetDibDoc();
    const CAppSettings defaults;
    const CAppSettings* settings = CDibDoc::CurrentSettings() ? CDibDoc::CurrentSettings() : &defaults;
    CFullScreenWnd* wnd = ShowFullScreen(window(), *settings, &doc->m_dib, &doc->m_bitmap, &doc->m_palette);
    if (!wnd) return;
    // The folder keys step in full screen too; the document's objects stay the ones shown.
    QPointer<CDibImageView> view(this);
    QPointer<CFullScreenWnd> shown(wnd);
    wnd->m_onKey = [view, shown](int key, Qt::KeyboardModifiers modifiers) {
      const UINT id = StepCommandOfKey(key, modifiers);
      if (!id || !view || !shown) return false;
      CDibDoc* d = view->GetDibDoc();
      if (d && view->IsEnabled(id) && view->Route(id)) shown->SetImages(&d->m_dib, &d->m_bitmap, &d->m_palette);
      return true;
    };
  });
  OnUpdateCommand(res::ID_VIEW_FULL_SCREEN, [hasImage](CCmdUI* ui) { ui->Enable(hasImage()); });

  // Print and Print Preview: the one page with the "Page Setup" header, footer and margins, read
  // afresh at every print so Page Setup changes take effect at the next one.
  OnCommand(res::ID_FILE_PRINT, [this, hasImage] {
    VorPageSetup setup;
    if (hasImage()) DoPrintGraphic(window(), PrintJob(), setup);
  });
  OnCommand(res::ID_FILE_PRINT_PREVIEW, [this, hasImage] {
    VorPageSetup setup;
    if (hasImage()) DoPrintPreview(window(), PrintJob(), setup);
  });
  OnUpdateCommand(res::ID_FILE_PRINT, [hasImage](CCmdUI* ui) { ui->Enable(hasImage()); });
  OnUpdateCommand(res::ID_FILE_PRINT_PREVIEW, [hasImage](CCmdUI* ui) { ui->Enable(hasImage()); });
}

CGraphicPrintJob CDibImageView::PrintJob() const {
  CGraphicPrintJob job;
  if (CDibDoc* doc = GetDibDoc()) {
    job.image = &doc->m_dib;
    job.palette = &doc->m_palette;
    job.displayBitmap = &doc->m_bitmap;
    const std::string& path = doc->GetPathName();
    job.fileName = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  }
  return job;
}

CDibImageView::~CDibImageView() {
  if (CDibDoc* doc = GetDibDoc()) doc->RemoveTrackingView(this);
  // The scrolled area goes first: its events during the widget teardown would reach a view that is gone.
  delete m_pArea;
  m_pArea = nullptr;
}

CDibDoc* CDibImageView::GetDibDoc() const { return dynamic_cast<CDibDoc*>(m_pDocument); }

QWidget* CDibImageView::Viewport() const { return m_pArea->viewport(); }

QPoint CDibImageView::ScrollPosition() const {
  return QPoint(m_pArea->horizontalScrollBar()->value(), m_pArea->verticalScrollBar()->value());
}

void CDibImageView::SetZoom(int percent, UINT commandId) {
  if (commandId == m_nZoomCommand)
    ApplyZoom(100, res::ID_ZOOM_100);
  else
    ApplyZoom(percent, commandId);
}

void CDibImageView::ApplyZoom(int percent, UINT commandId) {
  m_nZoom = percent;
  m_nZoomCommand = commandId;
  RecalcLayout(TRUE);
  if (CDibDoc* doc = GetDibDoc()) doc->UpdateAllViews(nullptr, 0);
}

int CDibImageView::EffectivePercent() const {
  if (m_nZoom > 0) return m_nZoom;
  CDibDoc* doc = GetDibDoc();
  if (!doc || doc->m_dib.Width() <= 0) return 100;
  return std::max(1, int((m_layout.image.right - m_layout.image.left) * 100LL / doc->m_dib.Width()));
}

void CDibImageView::StepZoom(int direction, std::optional<QPoint> about) {
  CDibDoc* doc = GetDibDoc();
  if (!doc || doc->m_dib.IsEmpty()) return;
  const int now = EffectivePercent();
  const ZoomEntry* next = nullptr;
  if (direction > 0) {
    for (const ZoomEntry& z : kZoomList)
      if (z.percent > now) {
        next = &z;
        break;
      }
  } else {
    for (const ZoomEntry& z : kZoomList)
      if (z.percent < now) next = &z;
  }
  if (!next) return;  // at the end of the list
  // The image point under `about` before, in image pixels scaled by 1000 to keep the fraction.
  const QPoint at = about.value_or(QPoint(Viewport()->width() / 2, Viewport()->height() / 2));
  const QPoint scroll = ScrollPosition();
  const double ix = double(at.x() + scroll.x() - m_layout.image.left) * 100.0 / now;
  const double iy = double(at.y() + scroll.y() - m_layout.image.top) * 100.0 / now;
  doc->ClearSelection();
  ApplyZoom(next->percent, next->id);
  m_pArea->horizontalScrollBar()->setValue(int(ix * next->percent / 100.0) + int(m_layout.image.left) - at.x());
  m_pArea->verticalScrollBar()->setValue(int(iy * next->percent / 100.0) + int(m_layout.image.top) - at.y());
  Viewport()->update();
}

bool CDibImageView::OnWheel(QPoint client, QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
  CDibDoc* doc = GetDibDoc();
  if (!doc || doc->m_dib.IsEmpty()) return false;
  const int delta = angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x();
  if (modifiers & Qt::ControlModifier) {
    m_nWheelSteps += delta;
    while (std::abs(m_nWheelSteps) >= 120) {
      const int direction = m_nWheelSteps > 0 ? 1 : -1;
      m_nWheelSteps -= direction * 120;
      StepZoom(direction, client);
    }
    return true;
  }
  QScrollBar* bar = (modifiers & Qt::ShiftModifier) || angleDelta.y() == 0 ? m_pArea->horizontalScrollBar()
                                                                           : m_pArea->verticalScrollBar();
  if (bar->maximum() > 0) {
    bar->setValue(bar->value() - delta * bar->singleStep() * 3 / 120);
    return true;
  }
  if (modifiers & Qt::ShiftModifier) return true;
  // Nothing to scroll: the wheel walks through the folder, down to the next picture.
  m_nWheelSteps += delta;
  while (std::abs(m_nWheelSteps) >= 120) {
    const int direction = m_nWheelSteps > 0 ? 1 : -1;
    m_nWheelSteps -= direction * 120;
    const UINT id = direction < 0 ? res::ID_VIEW_NEXT_PICTURE : res::ID_VIEW_PREVIOUS_PICTURE;
    if (IsEnabled(id)) Route(id);
  }
  return true;
}

CDibLayout CDibImageView::RecalcLayout(BOOL bSetScroll) {
  CDibDoc* doc = GetDibDoc();
  QWidget* vp = m_pArea->viewport();
  // The client without scroll bars decides the fit.
  const int cw = m_pArea->width(), ch = m_pArea->height();
  if (!doc || doc->m_dib.IsEmpty()) {
    m_layout.image = RECT{0, 0, m_layout.totalCx, m_layout.totalCy};
    return m_layout;
  }
  m_layout = ComputeDibLayout(m_nZoom, m_bCentred, doc->m_dib.Width(), doc->m_dib.Height(), cw, ch);
  if (bSetScroll) {
    // An image that fits the client without bars needs none, even while bars shown before take room.
    int vw = vp->width(), vh = vp->height();
    const int fullW = cw - 2 * m_pArea->frameWidth(), fullH = ch - 2 * m_pArea->frameWidth();
    if (m_layout.totalCx <= fullW && m_layout.totalCy <= fullH) vw = fullW, vh = fullH;
    m_pArea->horizontalScrollBar()->setRange(0, std::max(0, m_layout.totalCx - vw));
    m_pArea->verticalScrollBar()->setRange(0, std::max(0, m_layout.totalCy - vh));
    m_pArea->horizontalScrollBar()->setPageStep(std::max(1, vw));
    m_pArea->verticalScrollBar()->setPageStep(std::max(1, vh));
    m_pArea->horizontalScrollBar()->setSingleStep(std::max(1, vw / 10));
    m_pArea->verticalScrollBar()->setSingleStep(std::max(1, vh / 10));
    m_pArea->setHorizontalScrollBarPolicy(m_nZoom == -1 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_pArea->setVerticalScrollBarPolicy(m_nZoom == -1 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  }
  return m_layout;
}

void CDibImageView::OnInitialUpdate() {
  RecalcLayout(TRUE);
  CView::OnInitialUpdate();
  // The frame shrinks to the image the first time, never grows.
  CDibDoc* doc = GetDibDoc();
  if (m_bShrunk || !doc || doc->m_dib.IsEmpty()) return;
  auto* frame = qobject_cast<QMdiSubWindow*>(GetParentFrame());
  if (!frame) return;
  m_bShrunk = true;
  // A graphic child frame fits itself to its first view once shown; its other views leave it alone.
  if (qobject_cast<CDibMDIChild*>(frame)) return;
  // Once the frame is laid out, so that its borders can be measured.
  QMetaObject::invokeMethod(this, [this, frame] { FitFrameToImage(frame); }, Qt::QueuedConnection);
}

void CDibImageView::FitFrameToImage(QMdiSubWindow* frame) {
  // Measured without the scroll bars the small first frame needed: they go once the image fits.
  QSize viewport = m_pArea->viewport()->size();
  if (const QScrollBar* bar = m_pArea->verticalScrollBar(); bar->isVisible()) viewport.rwidth() += bar->width();
  if (const QScrollBar* bar = m_pArea->horizontalScrollBar(); bar->isVisible()) viewport.rheight() += bar->height();
  const QSize chrome = frame->size() - viewport;
  const QSize want = QSize(m_layout.totalCx, m_layout.totalCy) + chrome;
  // Up to most of the MDI area: the platform's first frame size is far smaller than a window's.
  QSize limit = frame->size();
  if (QWidget* area = frame->parentWidget()) limit = limit.expandedTo(area->size() * 9 / 10);
  frame->resize(want.boundedTo(limit));
}

void CDibImageView::OnUpdate(CView*, long, CObject*) {
  CDibDoc* doc = GetDibDoc();
  // Other views follow the selection to its corner, unless Ctrl ended the drag.
  if (doc && !doc->m_tracker.m_bKeepViews && doc->m_tracker.m_pTrackingView != this) {
    RecalcLayout(TRUE);
    const int zoom = m_nZoom > 0 ? m_nZoom : 100;
    const QSize client = m_pArea->viewport()->size();
    const int x = client.width() >= m_layout.totalCx ? 0 : doc->GetSelection().left * zoom / 100;
    const int y = client.height() >= m_layout.totalCy ? 0 : doc->GetSelection().top * zoom / 100;
    m_pArea->horizontalScrollBar()->setValue(x);
    m_pArea->verticalScrollBar()->setValue(y);
  }
  RecalcLayout(TRUE);
  m_pArea->viewport()->update();
}

QPoint CDibImageView::ClientToImage(QPoint c) const {
  const int zoom = m_nZoom > 0 ? m_nZoom : 100;
  const QPoint scroll = ScrollPosition();
  return QPoint((c.x() + scroll.x()) * 100 / zoom, (c.y() + scroll.y()) * 100 / zoom);
}

RECT CDibImageView::ImageToWindow(const RECT& rc) const {
  const int zoom = m_nZoom > 0 ? m_nZoom : 100;
  const QPoint scroll = ScrollPosition();
  return RECT{rc.left * zoom / 100 - scroll.x(), rc.top * zoom / 100 - scroll.y(), rc.right * zoom / 100 - scroll.x(),
              rc.bottom * zoom / 100 - scroll.y()};
}

CSelectionTracker CDibImageView::WindowTracker() const {
  CSelectionTracker t;
  if (CDibDoc* doc = GetDibDoc()) {
    t = doc->m_tracker;
    t.m_rect = ImageToWindow(doc->m_tracker.m_rect);
  }
  return t;
}

bool CDibImageView::CanSelect() const {
  CDibDoc* doc = GetDibDoc();
  return doc && !doc->m_dib.IsEmpty() && m_nZoom != -1 && !m_bCentred;
}

void CDibImageView::ShowStatus(QPoint pt, const RECT& sel) {
  CWinApp* app = AfxGetApp();
  QWidget* main = app ? static_cast<QMainWindow*>(app->m_pMainWnd) : nullptr;
  if (!main) return;
  if (auto* pos = main->findChild<QLabel*>(QString::number(res::ID_INDICATOR_POS)))
    pos->setText(QString::fromStdString(Format("%s: %d,%d", LoadString(res::IDS_POS).c_str(), pt.x(), pt.y())));
  if (auto* s = main->findChild<QLabel*>(QString::number(res::ID_INDICATOR_SEL)))
    s->setText(QString::fromStdString(Format("%s: %d,%d,%d,%d", LoadString(res::IDS_SEL).c_str(), int(sel.left),
                                             int(sel.top), int(sel.right - sel.left), int(sel.bottom - sel.top))));
}

bool CDibImageView::PixelAt(QPoint client, QPoint* pixel) const {
  CDibDoc* doc = GetDibDoc();
  if (!doc || doc->m_dib.IsEmpty()) return false;
  const RECT& r = m_layout.image;
  const int dw = r.right - r.left, dh = r.bottom - r.top;
  if (dw <= 0 || dh <= 0) return false;
  const QPoint scroll = ScrollPosition();
  const int x = client.x() + scroll.x() - r.left, y = client.y() + scroll.y() - r.top;
  if (x < 0 || y < 0 || x >= dw || y >= dh) return false;
  *pixel = QPoint(int(int64_t(x) * doc->m_dib.Width() / dw), int(int64_t(y) * doc->m_dib.Height() / dh));
  return true;
}

void CDibImageView::ShowPixelStatus(QPoint client) {
  CWinApp* app = AfxGetApp();
  QWidget* main = app ? static_cast<QMainWindow*>(app->m_pMainWnd) : nullptr;
  auto* pane = main ? main->findChild<QLabel*>(QString::number(res::ID_INDICATOR_INDEX)) : nullptr;
  if (!pane) return;
  QPoint pixel;
  pane->setText(PixelAt(client, &pixel)
                    ? QString::fromStdString(PixelStatusText(GetDibDoc()->m_dib, pixel.x(), pixel.y()))
                    : QString());
}

void CDibImageView::ShowTrackingStatus(const RECT& windowRect) {
  const int zoom = m_nZoom > 0 ? m_nZoom : 100;
  const QPoint scroll = ScrollPosition();
  const RECT n = NormalizedRect(windowRect);
  const int l = (n.left + scroll.x()) * 100 / zoom, t = (n.top + scroll.y()) * 100 / zoom;
  const int w = (n.right - n.left) * 100 / zoom, h = (n.bottom - n.top) * 100 / zoom;
  ShowStatus(ClientToImage(QPoint(0, 0)), RECT{l, t, l + w, t + h});
}

QCursor CDibImageView::CursorAt(QPoint client) const {
  CDibDoc* doc = GetDibDoc();
  Qt::CursorShape shape;
  // A selection this view does not show has no handles to grab.
  if (doc && doc->HasSelection() && CanSelect() && WindowTracker().GetCursor(POINT{client.x(), client.y()}, &shape))
    return QCursor(shape);
  if (!m_bMenuOpen && m_nZoom != -1 && !m_bCentred && m_pArea->viewport()->rect().contains(client))
    return m_selectionCursor;
  return QCursor(Qt::ArrowCursor);
}

void CDibImageView::UpdateCursor(QPoint client) {
  QWidget* vp = m_pArea->viewport();
  if (m_drag) {
    // A dragged handle keeps its cursor, turned with the rectangle when it goes inside out.
    if (!m_bDragIsBand) vp->setCursor(CRectTracker::CursorOf(m_drag->NormalizeHit(m_drag->TrackingHit())));
    return;
  }
  vp->setCursor(CursorAt(client));
}


QMenu* CDibImageView::BuildContextMenu() { return BuildPopupMenu(137, this, this); }

void CDibImageView::OnContextMenu(QPoint client) {
  std::unique_ptr<QMenu> menu(BuildContextMenu());
  if (!menu) return;
  m_bMenuOpen = TRUE;
  menu->exec(m_pArea->viewport()->mapToGlobal(client));
  m_bMenuOpen = FALSE;
  // The click that closed the menu starts no selection, even when it reaches the view after it.
  m_bDropPresses = true;
  QTimer::singleShot(0, this, [this] { m_bDropPresses = false; });
}

void CDibImageView::OnLButtonDown(QPoint client) {
  CDibDoc* doc = GetDibDoc();
  doc->m_tracker.m_pTrackingView = this;
  const POINT pt{client.x(), client.y()};
  // Hit-tested where it is drawn, in viewport pixels, so that handles keep their size at any zoom.
  if (doc->HasSelection()) {
    CSelectionTracker copy = WindowTracker();
    const int hit = copy.HitTest(pt);
    if (hit != CRectTracker::hitNothing) {
      m_drag = copy;
      m_bDragIsBand = false;
      m_drag->BeginTrack(hit, pt, true);
      UpdateCursor(client);
      return;
    }
    doc->ClearSelection();
    doc->UpdateAllViews(nullptr, 0);
  }
  m_drag = WindowTracker();
  m_bDragIsBand = true;
  m_drag->BeginRubberBand(pt, true);
}

void CDibImageView::OnLButtonUp(QPoint client, bool ctrl) {
  CDibDoc* doc = GetDibDoc();
  CSelectionTracker drag = *m_drag;
  m_drag.reset();
  m_pArea->viewport()->update();
  if (doc && drag.EndTrack(POINT{client.x(), client.y()})) {
    // A handle dragged past the opposite edge turns the rectangle inside out: the selection is the
    // normalised one, like the rubber band's.
    drag.NormalizeRect();
    const QPoint scroll = ScrollPosition();
    RECT rc = drag.m_rect;
    rc.left += scroll.x(), rc.right += scroll.x(), rc.top += scroll.y(), rc.bottom += scroll.y();
    doc->m_tracker = drag;
    if (ctrl) doc->m_tracker.m_bKeepViews = TRUE;
    doc->SetSelection(WindowToImageClamped(rc, m_nZoom, doc->m_dib.Width(), doc->m_dib.Height()));
    doc->UpdateAllViews(nullptr, 0);
  }
  if (doc) doc->m_tracker.m_bKeepViews = FALSE;
  UpdateCursor(client);
}

void CDibImageView::CancelDrag() {
  if (!m_drag) return;
  m_drag.reset();
  m_pArea->viewport()->update();
}

bool CDibImageView::OnViewportEvent(QEvent* event) {
  CDibDoc* doc = GetDibDoc();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (m_bMenuOpen || m_bDropPresses) return true;
      if (me->button() == Qt::RightButton) {
        // The right button ends a drag without changing anything, as Escape does.
        if (m_drag) CancelDrag();
        else if (event->type() == QEvent::MouseButtonPress) OnContextMenu(me->position().toPoint());
        return true;
      }
      if (me->button() != Qt::LeftButton || !CanSelect() || m_drag) return false;
      m_pArea->setFocus(Qt::MouseFocusReason);
      OnLButtonDown(me->position().toPoint());
      return true;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint pt = me->position().toPoint();
      if (m_drag) {
        m_drag->TrackTo(POINT{pt.x(), pt.y()});
        UpdateCursor(pt);
        m_pArea->viewport()->update();
        return true;
      }
      UpdateCursor(pt);
      ShowPixelStatus(pt);
      if (!CanSelect()) ShowStatus(QPoint(0, 0), RECT{0, 0, 0, 0});
      else ShowStatus(ClientToImage(pt), doc->HasSelection() ? doc->GetSelection() : RECT{0, 0, 0, 0});
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (!m_drag || me->button() != Qt::LeftButton) return false;
      OnLButtonUp(me->position().toPoint(), (me->modifiers() & Qt::ControlModifier) != 0);
      return true;
    }
    case QEvent::Enter:
      UpdateCursor(m_pArea->viewport()->mapFromGlobal(QCursor::pos()));
      return false;
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(event);
      return OnWheel(we->position().toPoint(), we->angleDelta(), we->modifiers());
    }
    default:
      return false;
  }
}

void CDibImageView::resizeEvent(QResizeEvent* event) {
  CView::resizeEvent(event);
  RecalcLayout(TRUE);
}

namespace {

// The rectangle of a w x h picture shown in the part of the target rectangle, in picture pixels.
QRectF SourceOf(const QRect& part, const QRect& target, int w, int h) {
  const double sx = double(w) / target.width(), sy = double(h) / target.height();
  return QRectF((part.x() - target.x()) * sx, (part.y() - target.y()) * sy, part.width() * sx, part.height() * sy);
}

}  // namespace

bool CDibImageView::PaintPart(QPainter& p, const QRect& part, const QRect& target) {
  CDibDoc* doc = GetDibDoc();
  const int w = doc->m_dib.Width(), h = doc->m_dib.Height();
  const QRectF source = SourceOf(part, target, w, h);
  // Zoomed far out the part would be most of the picture at every paint: the whole bitmap is made.
  if (source.width() * source.height() > 4.0 * part.width() * part.height() + 4096) return false;
  // The pixels the source touches and one more each side, so a part's edge samples as the whole would.
  const int x0 = std::max(0, int(std::floor(source.left())) - 1), y0 = std::max(0, int(std::floor(source.top())) - 1);
  const int x1 = std::min(w, int(std::ceil(source.right())) + 1), y1 = std::min(h, int(std::ceil(source.bottom())) + 1);
  if (x1 <= x0 || y1 <= y0) return true;
  CBitmap shown;
  if (!doc->m_dib.ShowPart(&shown, x0, y0, x1 - x0, y1 - y0)) return false;
  p.drawImage(QRectF(part), shown.Image(), source.translated(-x0, -y0));
  return true;
}

void CDibImageView::Paint(QPaintEvent* event) {
  StartupMark("graphic view paints");
  QPainter p(m_pArea->viewport());
  const QRect exposed = event->rect();
  CDibDoc* doc = GetDibDoc();
  const QPoint scroll = ScrollPosition();
  QRect target;
  if (doc && !doc->m_dib.IsEmpty()) {
    const RECT& r = m_layout.image;
    target = QRect(r.left - scroll.x(), r.top - scroll.y(), r.right - r.left, r.bottom - r.top);
  }
  // Grey around the image only.
  QRegion grey(exposed);
  grey -= target;
  for (const QRect& g : grey) p.fillRect(g, kBackground);
  if (target.isEmpty()) return;
  const QRect part = target.intersected(exposed);
  // A picture shown a part at a time, else (also when its part cannot be had) from the display bitmap.
  const bool byParts = doc->m_bitmap.IsDeferred() && doc->m_dib.CanShowParts() &&
                       (part.isEmpty() || PaintPart(p, part, target));
  if (!byParts) {
    const QImage& bitmap = doc->m_bitmap.Image();
    if (bitmap.isNull()) {
      const QRect client = m_pArea->viewport()->rect();
      p.fillRect(client, Qt::black);
      p.setPen(Qt::white);
      p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine,
                 QString::fromStdString(LoadString(res::IDS_BITMAP_NOT_CREATED)));
      return;
    }
    // Only the exposed part of the image is drawn: its source rectangle at the zoom.
    if (!part.isEmpty()) p.drawImage(QRectF(part), bitmap, SourceOf(part, target, bitmap.width(), bitmap.height()));
  }
  // The selection where this view can edit it, and over it the inverted outline of a drag.
  if (doc->HasSelection() && CanSelect()) WindowTracker().Draw(p);
  if (m_drag) m_drag->DrawTrackerRect(p);
}
