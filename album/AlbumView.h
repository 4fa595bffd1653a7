// The album view: the slides as a grid of 104-pixel cells in columns, filled top to bottom, scrolled
// sideways; its selection is what the album commands act on.
#pragma once

#include <string>
#include <vector>

#include <QListView>

#include "batch/BatchJob.h"
#include "platform/docview/View.h"

class CAlbumDoc;
class CAlbumItem;
class CAlbumListModel;
class QMimeData;

// The slide list (control id 107): one item per slide, the slide pointer as the item's data.
// The list box's calls of the design, in Qt terms.
class CAlbumListBox : public QListView {
  Q_OBJECT

 public:
  explicit CAlbumListBox(QWidget* parent = nullptr);
  ~CAlbumListBox() override;

  void ResetContent();
  void SetItems(const std::vector<CAlbumItem*>& items);
  int GetCount() const;
  CAlbumItem* GetItemData(int index) const;
  int GetSelCount() const;
  // Selected positions in ascending order.
  std::vector<int> GetSelItems() const;
  bool GetSel(int index) const;
  void SetSel(int index, bool select = true);
  // Selects (or clears) first..last.
  void SelItemRange(bool select, int first, int last);
  // The caret (current item), scrolled until it is at least partly visible.
  void SetCaretIndex(int index, bool scroll = true);
  int GetCaretIndex() const;
  // Repaints one item now (a batch step).
  void RepaintItem(int index);
  // The cell of an item in the list's coordinates (the item rectangle before the gap is taken off).
  QRect GetItemRect(int index) const;
  void SetColumnWidth(int width);
  // The item height and column width: the document's gap plus its cell size.
  int CellPitch() const;
  // Menu 138 at a screen point, routed as the main window routes its menus.
  void ShowAlbumMenu(QPoint global);
  bool IsMenuOpen() const { return m_bMenuOpen; }

  // The document whose cell geometry and palette the cells use.
  CAlbumDoc* m_pDoc = nullptr;

 signals:
  void DoubleClicked();
  void SelectionChanged();

 protected:
  // The right button opens the album's menu 138 at the point without changing the selection.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  CAlbumListModel* m_pModel;
  bool m_bMenuOpen = false;
};

class CAlbumView : public CView, public CBatchTarget {
  Q_OBJECT
  DECLARE_DYNCREATE(CAlbumView)

 public:
  CAlbumView();
  ~CAlbumView() override;

  CAlbumDoc* GetDocument() const;
  CAlbumListBox* GetListBox() const { return m_pListBox; }
  // Six columns of four cells and the scroll bar.
  QSize sizeHint() const override;

  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, long hint, CObject* hintObject) override;
  void OnActivateView(bool activate, CView* activated, CView* deactivated) override;
  void OnPaletteChanged(QWidget* changer) override;
  bool OnQueryNewPalette() override;

  // The batch messages, handed to the user-interface thread and handled there before returning.
  void SendBatchMessage(UINT message, int index, void* lParam) override;

  // The number of album palette entries that changed; repaints the cells when any did or in background.
  int RealizeAlbumPalette(bool background);
  // Double click by the "DoubleClick" setting; the selection change refreshing the slide page; dropped
  // files becoming slides.
  void OnDoubleClick();
  void OnSelectionChange();
  void OnDropFiles(const std::vector<std::string>& paths);
  // The local files of a drop from a file manager (text/uri-list), in its order.
  static std::vector<std::string> DroppedPaths(const QMimeData* mime);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  CAlbumListBox* m_pListBox = nullptr;
};
