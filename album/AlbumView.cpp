// The album view: the slide grid, its cells, the right-button menu, double clicks, drops, and the
// hand-over of batch messages to the user-interface thread.
#include "album/AlbumView.h"

#include <memory>

#include <QAbstractListModel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "album/AlbumDoc.h"
#include "display/PopupMenu.h"
#include "graphic/DibDoc.h"
#include "platform/Gdi.h"
#include "platform/Prompt.h"
#include "platform/docview/WinApp.h"
#include "res/ResourceIds.h"
#include "settings/AppSettings.h"

// Shows an album's slides in a wrapping grid and turns double clicks, drops, palette changes and
// batch messages into work for the document. On each update the view copies the document's slide
// pointers into the list box's model, and the delegate paints every cell from them, using the
// document's cell sizes and palette. View and document point at each other: the view sets the
// document's two pointers on its initial update and on activation, and its destructor clears those
// that are still its own. The document's list owns the slides, so the model must be refilled or
// emptied before a slide it shows is deleted.
IMPLEMENT_DYNCREATE(CAlbumView, CView)

namespace {

const QColor kGrey(128, 128, 128);
const QColor kLightGrey(192, 192, 192);
constexpr int kListBoxId = 107;

// Darkens a cell except along diagonal lines: the pattern's set bits keep the cell, the others black.
const QImage& DisabledPattern() {
  // Built once, on the first call, and shared by all later paints. The mask 0x80 >> x reads each
  // row from its high bit, so x = 0 is the leftmost pixel.
  static const QImage pattern = [] {
    static const unsigned char rows[8] = {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88};
    QImage img(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) img.setPixel(x, y, (rows[y] & (0x80 >> x)) ? 0xFFFFFFFFu : 0xFF000000u);
    return img;
  }();
  return pattern;
}

// RECT's right and bottom lie just outside the area, while a QRect made from two points includes
// both, hence the -1. Left 4 and right 100 give the columns 4 to 99, a width of 96.
QRect ToQRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

}  // namespace

// The slides of the list box, one row each, the slide pointer as the row's data.
class CAlbumListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(m_items.size())) return {};
    CAlbumItem* item = m_items[size_t(index.row())];
    // The pointer travels as void*, so the reader must cast it back to exactly CAlbumItem*, as the
    // delegate's paint does.
    if (role == Qt::UserRole) return QVariant::fromValue(static_cast<void*>(item));
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return QString::fromStdString(item->m_strTitle);
    return {};
  }
  // Replaces all rows at once. The model reset also clears the view's selection and caret, and
  // does so without a selectionChanged signal, so a caller that needs either must restore it
  // afterwards.
  void Reset(std::vector<CAlbumItem*> items) {
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
  }
  CAlbumItem* At(int row) const { return row >= 0 && row < int(m_items.size()) ? m_items[size_t(row)] : nullptr; }

 private:
  // Borrowed pointers in album order; the model never deletes them.
  std::vector<CAlbumItem*> m_items;
};

// Draws one slide cell: the thumbnail with its frame, the overlay of a busy album, the title strip and
// the focus frame around it.
class CAlbumCellDelegate : public QStyledItemDelegate {
 public:
  explicit CAlbumCellDelegate(CAlbumListBox* list) : QStyledItemDelegate(list), m_pList(list) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    const int size = m_pList->CellPitch();
    return QSize(size, size);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    CAlbumDoc* doc = m_pList->m_pDoc;
    auto* item = static_cast<CAlbumItem*>(index.data(Qt::UserRole).value<void*>());
    if (doc == nullptr || item == nullptr) return;
    const int gap = doc->m_nCellGap;
    const QRect r = option.rect;
    // The gap is taken off on all four sides. With a pitch of 104 and a gap of 4 the frame is 96
    // wide, which leaves a picture well of 80 and room for a 78 pixel thumbnail inside its bevel.
    RECT cell{r.left() + gap, r.top() + gap, r.left() + r.width() - gap, r.top() + r.height() - gap};
    painter->save();
    painter->fillRect(r, kLightGrey);
    CDC dc(painter);
    item->DrawThumbnail(&dc, cell, &doc->m_palette);
    // A disabled list marks a busy album. The slide with m_bCurrent set is left undimmed, so it
    // stands out while the job works on it.
    if (!m_pList->isEnabled() && item->m_bCurrent == 0) {
      painter->save();
      // The AND keeps a pixel under white and turns it black under black, so the thumbnail already
      // drawn shows through the pattern. The inner save and restore keep this mode away from the
      // title drawn next.
      painter->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      painter->setBrushOrigin(0, 0);
      painter->fillRect(ToQRect(cell), QBrush(DisabledPattern()));
      painter->restore();
    }
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // The strip starts one pixel below the well, which ends 20 above the cell's bottom, and is 15
    // high.
    const RECT strip{cell.left + 8, cell.bottom - 19, cell.right - 8, cell.bottom - 4};
    const QRect stripRect = ToQRect(strip);
    painter->setPen(kGrey);
    painter->setBrush(selected ? QColor(Qt::black) : kLightGrey);
    // A one-pixel pen draws a rectangle one wider and higher than its QRect, so the size shrinks
    // by one to stay inside the strip.
    painter->drawRect(stripRect.adjusted(0, 0, -1, -1));
    painter->setFont(m_pList->font());
    const QString title = QString::fromStdString(item->m_strTitle);
    const int textWidth = painter->fontMetrics().horizontalAdvance(title);
    const int stripWidth = strip.right - strip.left;
    // Centres the title, but never starts it left of the strip's inner edge, so a long title loses
    // its end and not its beginning. In a strip of 80 a title of 50 starts at 14; one of 200 would
    // start at -61 and is moved to 1.
    const int x = std::max(strip.left + (stripWidth - textWidth - 2) / 2, strip.left + 1);
    painter->setClipRect(stripRect);
    painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    // The rectangle is made wider than the strip by the text's width; the clip set above does the
    // cutting.
    painter->drawText(QRect(x, strip.top, strip.right - x + textWidth, strip.bottom - strip.top),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    painter->setClipping(false);
    // The current cell keeps State_HasFocus only as a hint here; the list itself must also hold
    // the keyboard focus for the cyan frame.
    const bool focused = (option.state & QStyle::State_HasFocus) != 0 && m_pList->hasFocus();
    painter->setPen(focused ? QColor(0, 255, 255) : kLightGrey);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(stripRect.adjusted(0, 0, -1, -1));
    painter->restore();
  }

 private:
  CAlbumListBox* m_pList;
};

// --- The list box ----------------------------------------------------------------------------------------

CAlbumListBox::CAlbumListBox(QWidget* parent) : QListView(parent), m_pModel(new CAlbumListModel(this)) {
  setObjectName(QString::number(kListBoxId));
  // The model has to be set before the connect at the end, because setModel gives the view a new
  // selection model and a connection to an earlier one would stay silent.
  setModel(m_pModel);
  setItemDelegate(new CAlbumCellDelegate(this));
  // Columns filled top to bottom, as many whole rows as fit, scrolled sideways.
  setViewMode(QListView::ListMode);
  setFlow(QListView::TopToBottom);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setLayoutMode(QListView::Batched);
  setBatchSize(500);
  // Holds because sizeHint returns the same square for every index; cells of differing sizes would
  // be laid out wrongly with it.
  setUniformItemSizes(true);
  setSpacing(0);
  setMovement(QListView::Static);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  setFrameShape(QFrame::NoFrame);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, kLightGrey);
  pal.setColor(QPalette::Window, kLightGrey);
  setPalette(pal);
  // The title font: 8-point Arial (a Swiss face where Arial is missing).
  QFont titleFont("Arial");
  titleFont.setStyleHint(QFont::SansSerif);
  titleFont.setPointSize(8);
  titleFont.setWeight(QFont::Normal);
  setFont(titleFont);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit SelectionChanged(); });
}

CAlbumListBox::~CAlbumListBox() = default;

// Distance from one cell to the next. Without a document the default layout applies: 4 + 100 =
// 104.
int CAlbumListBox::CellPitch() const {
  return m_pDoc != nullptr ? m_pDoc->m_nCellGap + m_pDoc->m_nCellSize : kThumbCellGap + kThumbCellSize;
}

// Drops every slide pointer, so the slides can be deleted without a later paint reaching them.
void CAlbumListBox::ResetContent() { m_pModel->Reset({}); }

void CAlbumListBox::SetItems(const std::vector<CAlbumItem*>& items) {
  m_pModel->Reset(items);
  // The column width follows the cell pitch.
  setGridSize(QSize(CellPitch(), CellPitch()));
}

int CAlbumListBox::GetCount() const { return m_pModel->rowCount(); }
CAlbumItem* CAlbumListBox::GetItemData(int index) const { return m_pModel->At(index); }
int CAlbumListBox::GetSelCount() const { return int(selectionModel()->selectedRows().size()); }

// Selected rows come back in the order of the selection's ranges, so they are sorted to give
// callers the album's order.
std::vector<int> CAlbumListBox::GetSelItems() const {
  std::vector<int> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool CAlbumListBox::GetSel(int index) const { return selectionModel()->isRowSelected(index, {}); }

void CAlbumListBox::SetSel(int index, bool select) {
  if (index < 0 || index >= GetCount()) return;
  selectionModel()->select(m_pModel->index(index), select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

// Clamps the range to the list: -1 to 99 in a list of 10 becomes 0 to 9. An empty list gives last
// = -1 and returns. The whole range goes through one select call, which avoids a selection change
// for each row.
void CAlbumListBox::SelItemRange(bool select, int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, GetCount() - 1);
  if (first > last) return;
  const QItemSelection range(m_pModel->index(first), m_pModel->index(last));
  selectionModel()->select(range, select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void CAlbumListBox::SetCaretIndex(int index, bool scroll) {
  if (index < 0 || index >= GetCount()) return;
  const QModelIndex i = m_pModel->index(index);
  // NoUpdate moves the caret alone; the selection stays as it is.
  selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
  if (scroll) scrollTo(i, QAbstractItemView::EnsureVisible);
}

int CAlbumListBox::GetCaretIndex() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() : -1;
}

void CAlbumListBox::RepaintItem(int index) {
  if (index < 0 || index >= GetCount()) return;
  const QRect r = visualRect(m_pModel->index(index));
  if (!r.isValid()) return;
  // Paints at once instead of queuing an update, so progress shows even before control returns to
  // the event loop. Like all widget painting it must run on the user-interface thread.
  viewport()->repaint(r);
}

QRect CAlbumListBox::GetItemRect(int index) const { return visualRect(m_pModel->index(index)); }

void CAlbumListBox::SetColumnWidth(int width) { setGridSize(QSize(width, CellPitch())); }

void CAlbumListBox::ShowAlbumMenu(QPoint global) {
  // The main window's route reaches the active album, as menu commands do.
  std::unique_ptr<QMenu> menu(BuildPopupMenu(res::IDR_ALBUM_POPUP, this, m_pDoc));
  if (!menu) return;
  // exec runs its own event loop, so timers and queued calls can still arrive before it returns.
  // The flag is true for just that time.
  m_bMenuOpen = true;
  menu->exec(global);
  m_bMenuOpen = false;
}

void CAlbumListBox::mousePressEvent(QMouseEvent* event) {
  // The right button shows the menu and leaves the selection alone.
  if (event->button() == Qt::RightButton) {
    ShowAlbumMenu(event->globalPosition().toPoint());
    event->accept();
    return;
  }
  QListView::mousePressEvent(event);
}

// Only a left double click on a cell emits the signal; one on empty background goes no further
// than the base class.
void CAlbumListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QListView::mouseDoubleClickEvent(event);
  if (indexAt(event->position().toPoint()).isValid()) emit DoubleClicked();
}

void CAlbumListBox::contextMenuEvent(QContextMenuEvent* event) {
  // The menu key: at the caret's cell, or the list's corner.
  if (event->reason() == QContextMenuEvent::Keyboard) {
    const int caret = GetCaretIndex();
    const QRect r = caret >= 0 ? GetItemRect(caret) : QRect();
    ShowAlbumMenu(viewport()->mapToGlobal(r.isValid() ? r.center() : QPoint(0, 0)));
  }
  // A context event from the mouse is swallowed here, since the right press has already shown the
  // menu.
  event->accept();
}

// --- The view --------------------------------------------------------------------------------------------

CAlbumView::CAlbumView() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kGrey);
  setPalette(pal);
  setAutoFillBackground(true);
  m_pListBox = new CAlbumListBox(this);
  // A placeholder size; resizeEvent gives the list its real geometry.
  m_pListBox->setGeometry(0, 0, 1, 1);
  setFocusProxy(m_pListBox);
  setAcceptDrops(true);
  connect(m_pListBox, &CAlbumListBox::DoubleClicked, this, [this] { OnDoubleClick(); });
  connect(m_pListBox, &CAlbumListBox::SelectionChanged, this, [this] { OnSelectionChange(); });
}

CAlbumView::~CAlbumView() {
  // Another view may have taken over the document's pointers on activation, so each is cleared
  // only if it still refers to this view.
  if (CAlbumDoc* doc = GetDocument()) {
    if (doc->m_pListBox == m_pListBox) doc->m_pListBox = nullptr;
    if (doc->m_pView == this) doc->m_pView = nullptr;
  }
}

QSize CAlbumView::sizeHint() const {
  const int pitch = m_pListBox->CellPitch();
  const int bar = std::max(m_pListBox->horizontalScrollBar()->sizeHint().height(),
                           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pListBox));
  // Room for six columns and four rows. At a pitch of 104 and a bar of 16 that is 624 by 434.
  return QSize(6 * pitch, 4 * pitch + bar + 2);
}

CAlbumDoc* CAlbumView::GetDocument() const { return dynamic_cast<CAlbumDoc*>(m_pDocument); }

void CAlbumView::OnInitialUpdate() {
  if (CAlbumDoc* doc = GetDocument()) {
    m_pListBox->m_pDoc = doc;
    doc->m_pListBox = m_pListBox;
    doc->m_pView = this;
  }
  OnUpdate(nullptr, 0, nullptr);
}

// Ignores the hint and refills the whole list, so every update costs the selection and the caret.
void CAlbumView::OnUpdate(CView*, long, CObject*) {
  CAlbumDoc* doc = GetDocument();
  if (doc == nullptr) return;
  m_pListBox->m_pDoc = doc;
  m_pListBox->SetItems(doc->m_slides.Items());
  m_pListBox->SetColumnWidth(doc->m_nCellGap + doc->m_nCellSize);
}

void CAlbumView::OnActivateView(bool activate, CView* activated, CView* deactivated) {
  if (CAlbumDoc* doc = GetDocument()) {
    doc->m_pListBox = m_pListBox;
    doc->m_pView = this;
  }
  CView::OnActivateView(activate, activated, deactivated);
  if (!activate) return;
  RealizeAlbumPalette(false);
  // The other views in the main window then realize their palettes in turn; this one is skipped
  // because it has just done so.
  if (auto* main = qobject_cast<QMainWindow*>(window()))
    for (CView* v : main->findChildren<CView*>())
      if (v != this) v->OnPaletteChanged(this);
}

// Returns how many palette entries changed, 0 without a document or palette. A background call
// repaints even when nothing changed. The old palette is selected back before the temporary device
// context goes away.
int CAlbumView::RealizeAlbumPalette(bool background) {
  CAlbumDoc* doc = GetDocument();
  if (doc == nullptr || !doc->m_palette.IsCreated()) return 0;
  CDC dc;
  CPalette* old = dc.SelectPalette(&doc->m_palette, background ? TRUE : FALSE);
  const UINT changed = dc.RealizePalette();
  dc.SelectPalette(old, TRUE);
  if (changed > 0 || background) m_pListBox->viewport()->update();
  return int(changed);
}

void CAlbumView::OnPaletteChanged(QWidget* changer) {
  if (changer != this) RealizeAlbumPalette(true);
}

bool CAlbumView::OnQueryNewPalette() { return RealizeAlbumPalette(false) > 0; }

void CAlbumView::SendBatchMessage(UINT message, int index, void* lParam) {
  // The lambda captures the arguments by reference, so RunOnUiThread must not return before it has
  // run. The document is looked up inside it, on that thread, and a view without one drops the
  // message.
  RunOnUiThread([&] {
    if (CAlbumDoc* doc = GetDocument()) DeliverBatchMessage(doc, message, index, lParam);
  });
}

void CAlbumView::OnDoubleClick() {
  CAlbumDoc* doc = GetDocument();
  if (doc == nullptr) return;
  CAlbumItem* slide = doc->FirstSelectedSlide();
  if (slide == nullptr) return;
  // A copy, because the delayed case below runs 200 ms later, when the slide may be gone. With
  // `this` as the timer's context the call is dropped if the view is destroyed first, and the
  // document is fetched anew. Missing settings count as 0, opening the file.
  const std::string path = slide->m_strPath;
  CAppSettings* settings = CDibDoc::CurrentSettings();
  switch (settings != nullptr ? settings->m_nDoubleClick : 0) {
    case 0:
      if (CWinApp* app = AfxGetApp()) app->OpenDocumentFile(path);
      break;
    case 1:
      // The double click's own mouse messages settle before the full-screen window takes the screen.
      QTimer::singleShot(200, this, [this, path] {
        if (CAlbumDoc* d = GetDocument()) d->ViewFullScreen(path);
      });
      break;
    case 2: doc->LaunchEditor(path); break;
    default: break;
  }
}

void CAlbumView::OnSelectionChange() {
  if (CAlbumDoc* doc = GetDocument()) doc->RefreshSlideProperties();
}

void CAlbumView::OnDropFiles(const std::vector<std::string>& paths) {
  CAlbumDoc* doc = GetDocument();
  if (doc == nullptr || doc->IsBusy()) return;
  activateWindow();
  if (doc->AddSlidesForFiles(paths) == 0) return;
  CAppSettings* settings = CDibDoc::CurrentSettings();
  if (settings != nullptr && settings->m_bAutoThumbnail) {
    // Selects every slide, not just the dropped ones, before the job starts.
    m_pListBox->SelItemRange(true, 0, m_pListBox->GetCount() - 1);
    doc->StartThumbnailJob();
  }
}

void CAlbumView::resizeEvent(QResizeEvent* event) {
  CView::resizeEvent(event);
  // The list reaches one pixel past the right edge and stops one short of the bottom, where the
  // grey background shows as a line.
  m_pListBox->setGeometry(0, 0, width() + 1, height() - 1);
}

void CAlbumView::focusInEvent(QFocusEvent* event) {
  CView::focusInEvent(event);
  m_pListBox->setFocus();
}

void CAlbumView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Keeps the drop's order and skips URLs that are not local files. dragEnterEvent accepts any URL,
// so a drop may yield an empty list here, and dropEvent then does nothing.
std::vector<std::string> CAlbumView::DroppedPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (mime == nullptr) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

void CAlbumView::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = DroppedPaths(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  OnDropFiles(paths);
}
