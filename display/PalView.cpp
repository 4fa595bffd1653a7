// Palette view.
#include "display/PalView.h"

#include "image/VorDIB.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <memory>
#include <span>

#include "display/PaletteDoc.h"
#include "display/PopupMenu.h"
#include "graphic/ClipboardAccess.h"
#include "graphic/DibDoc.h"
#include "image/VorPalette.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "platform/docview/Frame.h"
#include "platform/docview/WinApp.h"
#include "res/Menus.h"
#include "res/ResourceIds.h"

// Shows the palette of the attached document and turns mouse positions into palette entries.
// OnUpdate takes the bit depth from a graphic and decides whether the grid is shown; with a
// palette document both members keep their defaults, 8 bits and a visible grid. The palette is
// looked up afresh through GetPalette rather than kept. CellAt gives the status pane and EditEntry
// their index, and EditEntry leaves the change itself to ApplyPaletteEntryEdit.
IMPLEMENT_DYNCREATE(CPalView, CView)

std::function<int(QWidget*, PALETTEENTRY*, int)> CPalView::s_editEntry;

namespace {

const QColor kGrey(128, 128, 128);

QMainWindow* MainWindow() {
  CWinApp* app = AfxGetApp();
  return app ? static_cast<QMainWindow*>(app->m_pMainWnd) : nullptr;
}

}  // namespace

CPalView::CPalView(QWidget* parent) : CView(parent) {
  // Tracking delivers move events with no button held, so the status pane can follow the pointer.
  setMouseTracking(true);
  // Qt then does not clear the widget before a paint, so paintEvent has to cover the whole area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  OnCommand(res::ID_EDIT_COPY, [this] {
    if (!m_bGridShown) return;
    if (auto* palDoc = dynamic_cast<CPaletteDoc*>(GetDocument())) palDoc->CopyPalette(this);
    else if (VorPalette* pal = GetPalette()) CClipboardAccess::CopyPaletteToClipboard(this, pal);
  });
  OnUpdateCommand(res::ID_EDIT_COPY, [this](CCmdUI* ui) { ui->Enable(m_bGridShown); });
  OnCommand(res::ID_EDIT_PASTE, [this] {
    if (m_bGridShown) PastePaletteIntoDocument(GetDocument(), this);
  });
  OnUpdateCommand(res::ID_EDIT_PASTE, [this](CCmdUI* ui) {
    ui->Enable(m_bGridShown && CClipboardAccess::CanPastePalette(this));
  });
}

CPalView::~CPalView() = default;

VorPalette* CPalView::GetPalette() const { return PaletteOfDocument(GetDocument()); }

// Scales the point to a 16 x 16 grid, so cells follow the view's size. In a 320 x 256 view the
// point (45, 35) is column 2, row 2, index 34. At 4 bits the row is ignored and the index stays
// within one row of 16. The result can lie past the palette's last entry, so callers compare it
// with the entry count.
int CPalView::CellAt(QPoint pt) const {
  const int w = std::max(1, width()), h = std::max(1, height());
  int index = pt.x() * 16 / w;
  if (m_nBitDepth != 4) index += (pt.y() * 16 / h) * 16;
  return index;
}

std::string CPalView::StatusText(int index) const {
  PALETTEENTRY e{0, 0, 0, 0};
  // A cell without an entry keeps its index but reads as black, RGB 000:000:000.
  if (VorPalette* pal = GetPalette(); pal && index >= 0 && index < pal->GetEntryCount())
    e = pal->Entries()[size_t(index)];
  return ColorStatusText(index, e.peRed, e.peGreen, e.peBlue);
}

std::string ColorStatusText(int index, int red, int green, int blue) {
  const std::string shown = index < 0 ? std::string("---") : Format("%03d", index);
  return Format("%s: %s RGB %03d:%03d:%03d", LoadString(res::IDS_INDEX).c_str(), shown.c_str(), red, green, blue);
}

std::string PixelStatusText(const VorDIB& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) return {};
  COLORREF c = 0;
  image.GetPixelColor(x, y, &c);
  return ColorStatusText(image.GetPixelIndex(x, y), GetRValue(c), GetGValue(c), GetBValue(c));
}

void CPalView::ShowStatus(const std::string& text) {
  QMainWindow* main = MainWindow();
  if (!main) return;
  // The pane is found by its object name, the resource id written in decimal; without such a label
  // the text is dropped.
  if (auto* pane = main->findChild<QLabel*>(QString::number(res::ID_INDICATOR_INDEX)))
    pane->setText(QString::fromStdString(text));
}

void CPalView::OnUpdate(CView*, long, CObject*) {
  if (auto* dib = dynamic_cast<CDibDoc*>(GetDocument())) {
    // An empty image counts as depth 0, which falls outside 4 to 8 and so hides the grid in favour
    // of the message.
    m_nBitDepth = dib->m_dib.IsEmpty() ? 0 : dib->m_dib.BitCount();
    m_bGridShown = m_nBitDepth >= 4 && m_nBitDepth <= 8;
  }
  repaint();
}

bool CPalView::EraseBackground(QPainter& p) {
  VorPalette* pal = GetPalette();
  // A palette of 256 entries fills the grid, so only a shorter one needs grey beneath the cells.
  if (!pal || !pal->IsCreated() || pal->GetEntryCount() >= 256) return false;
  p.fillRect(rect(), kGrey);
  return true;
}

void CPalView::OnDraw(QPainter& p) {
  VorPalette* pal = GetPalette();
  if (!pal) {
    p.fillRect(rect(), kGrey);  // no document (yet)
    return;
  }
  if (m_bGridShown) {
    CDC dc(&p);
    const RECT rc{0, 0, width(), height()};
    pal->DrawPalette(&dc, &rc, TRUE, m_nBitDepth == 4 ? TRUE : FALSE);
    return;
  }
  p.fillRect(rect(), kGrey);
  p.setPen(Qt::black);
  p.setBackground(kGrey);
  p.setBackgroundMode(Qt::OpaqueMode);
  p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
             QString::fromStdString(LoadString(res::IDS_NO_ASSOCIATED_PALETTE)));
}

void CPalView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  EraseBackground(p);
  OnDraw(p);
}

// Selects the palette into a temporary device context just long enough to realise it, then puts
// the old one back before the context goes. A background call repaints even when no entry changed.
// Returns 0 without a created palette.
UINT CPalView::RealizePalette(bool background) {
  VorPalette* pal = GetPalette();
  if (!pal || !pal->IsCreated()) return 0;
  CDC dc;
  CPalette* old = dc.SelectPalette(pal, background ? TRUE : FALSE);
  const UINT changed = dc.RealizePalette();
  dc.SelectPalette(old, TRUE);
  if (changed > 0 || background) update();
  return changed;
}

bool CPalView::OnQueryNewPalette() { return RealizePalette(false) > 0; }

void CPalView::OnPaletteChanged(QWidget* changer) {
  // OnActivateView notifies each view under the main window, this one included, so the view skips
  // the change it caused itself.
  if (changer != this) RealizePalette(true);
}

void CPalView::OnActivateView(bool activate, CView* activated, CView* deactivated) {
  CView::OnActivateView(activate, activated, deactivated);
  if (!activate) return;
  RealizePalette(false);
  // The other windows take what is left of the system palette.
  if (QMainWindow* main = MainWindow())
    for (CView* v : main->findChildren<CView*>()) v->OnPaletteChanged(this);
}

void CPalView::mouseMoveEvent(QMouseEvent* event) {
  CView::mouseMoveEvent(event);
  // A drag that leaves the view keeps reporting; only points over the grid name a cell.
  const QPoint pt = event->position().toPoint();
  if (m_bGridShown && rect().contains(pt)) ShowStatus(StatusText(CellAt(pt)));
}

void CPalView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // The menu belongs to this scope: exec blocks until it closes, and it is deleted afterwards.
    std::unique_ptr<QMenu> menu(BuildContextMenu());
    // The click that closes the menu stays with the menu.
    if (menu) menu->exec(event->globalPosition().toPoint());
    return;
  }
  if (event->button() == Qt::LeftButton && m_bGridShown) ShowStatus(StatusText(CellAt(event->position().toPoint())));
  CView::mousePressEvent(event);
}

void CPalView::mouseReleaseEvent(QMouseEvent* event) {
  // The release replaces the colour shown by the press with the string stored under the pane's own
  // id.
  if (event->button() == Qt::LeftButton && m_bGridShown) ShowStatus(LoadString(res::ID_INDICATOR_INDEX));
  CView::mouseReleaseEvent(event);
}

void CPalView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  EditEntry(event->position().toPoint());
}

void CPalView::EditEntry(QPoint client) {
  VorPalette* pal = GetPalette();
  if (!m_bGridShown || !pal || !pal->IsCreated()) return;
  const int index = CellAt(client);
  const int n = pal->GetEntryCount();
  // An empty cell starts the edit from black; at 8 bits, accepting it appends a new entry.
  PALETTEENTRY entry = index < n ? pal->Entries()[size_t(index)] : PALETTEENTRY{0, 0, 0, 0};
  // The hook changes the local copy only, so a cancelled edit leaves the palette untouched.
  const int result = s_editEntry ? s_editEntry(this, &entry, index) : IDCANCEL;
  if (result == IDOK || result == kEntryDelete) ApplyPaletteEntryEdit(GetDocument(), index, m_nBitDepth, result, entry);
  // The dialog's sample held the display's palette; the view takes it back, edited or cancelled.
  RealizePalette(false);
  update();
}

QMenu* CPalView::BuildContextMenu() { return BuildPopupMenu(res::IDR_PALETTE_POPUP, this, this); }
