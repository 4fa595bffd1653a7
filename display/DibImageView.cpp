// Graphic view.
#include "display/DibImageView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>

#include "graphic/DibDoc.h"
#include "image/VorDIB.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"

IMPLEMENT_DYNCREATE(CDibImageView, CView)

namespace {
const QColor kBackground(192, 192, 192);
}  // namespace

// The scrolled area: draws what is exposed of the view.
class CDibCanvas : public QAbstractScrollArea {
 public:
  explicit CDibCanvas(CDibImageView* view) : QAbstractScrollArea(view), m_view(view) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override { m_view->Paint(event); }
  void scrollContentsBy(int, int) override { viewport()->update(); }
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

CDibImageView::CDibImageView(QWidget* parent) : CView(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_pArea = new CDibCanvas(this);
  layout->addWidget(m_pArea);

  struct Zoom { UINT id; int percent; };
  const Zoom zooms[] = {{res::ID_ZOOM_10, 10},   {res::ID_ZOOM_25, 25},   {res::ID_ZOOM_50, 50},
                        {res::ID_ZOOM_100, 100}, {res::ID_ZOOM_150, 150}, {res::ID_ZOOM_200, 200},
                        {res::ID_ZOOM_500, 500}, {res::ID_ZOOM_1000, 1000}};
  const auto hasImage = [this] {
    CDibDoc* doc = GetDibDoc();
    return doc && !doc->m_dib.IsEmpty();
  };
  for (const Zoom& z : zooms) {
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
}

CDibDoc* CDibImageView::GetDibDoc() const { return dynamic_cast<CDibDoc*>(m_pDocument); }

QWidget* CDibImageView::Viewport() const { return m_pArea->viewport(); }

QPoint CDibImageView::ScrollPosition() const {
  return QPoint(m_pArea->horizontalScrollBar()->value(), m_pArea->verticalScrollBar()->value());
}

void CDibImageView::SetZoom(int percent, UINT commandId) {
  if (commandId == m_nZoomCommand) {
    m_nZoom = 100;
    m_nZoomCommand = res::ID_ZOOM_100;
  } else {
    m_nZoom = percent;
    m_nZoomCommand = commandId;
  }
  RecalcLayout(TRUE);
  if (CDibDoc* doc = GetDibDoc()) doc->UpdateAllViews(nullptr, 0);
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
    m_pArea->horizontalScrollBar()->setRange(0, std::max(0, m_layout.totalCx - vp->width()));
    m_pArea->verticalScrollBar()->setRange(0, std::max(0, m_layout.totalCy - vp->height()));
    m_pArea->horizontalScrollBar()->setPageStep(std::max(1, vp->width()));
    m_pArea->verticalScrollBar()->setPageStep(std::max(1, vp->height()));
    m_pArea->horizontalScrollBar()->setSingleStep(std::max(1, vp->width() / 10));
    m_pArea->verticalScrollBar()->setSingleStep(std::max(1, vp->height() / 10));
    m_pArea->setHorizontalScrollBarPolicy(m_nZoom == -1 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_pArea->setVerticalScrollBarPolicy(m_nZoom == -1 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  }
  return m_layout;
}

void CDibImageView::OnInitialUpdate() {
  RecalcLayout(TRUE);
  CView::OnInitialUpdate();
}

void CDibImageView::OnUpdate(CView*, long, CObject*) {
  RecalcLayout(TRUE);
  m_pArea->viewport()->update();
}

void CDibImageView::resizeEvent(QResizeEvent* event) {
  CView::resizeEvent(event);
  RecalcLayout(TRUE);
}

void CDibImageView::Paint(QPaintEvent* event) {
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
  const QImage& bitmap = doc->m_bitmap.Image();
  if (bitmap.isNull()) {
    const QRect client = m_pArea->viewport()->rect();
    p.fillRect(client, Qt::black);
    p.setPen(Qt::white);
    p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(LoadString(res::IDS_BITMAP_NOT_CREATED)));
    return;
  }
  // Only the exposed part of the image is drawn: its source rectangle at the zoom.
  const QRect part = target.intersected(exposed);
  if (part.isEmpty()) return;
  const double sx = double(bitmap.width()) / target.width(), sy = double(bitmap.height()) / target.height();
  const QRectF source((part.x() - target.x()) * sx, (part.y() - target.y()) * sy, part.width() * sx, part.height() * sy);
  p.drawImage(QRectF(part), bitmap, source);
}
