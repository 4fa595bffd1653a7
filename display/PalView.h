// The palette view: a palette as a grid of 16 x 16 colour cells (one row of 16 for a 4-bit graphic),
// the entry under the mouse in the status bar, and an entry edited by a double click. It shows a
// palette document or, as a graphic's palette pane, the graphic's palette.
#pragma once

#include <functional>

#include "platform/Types.h"
#include "platform/docview/View.h"

class QMenu;
class VorPalette;

class VorDIB;

// The Index pane's text: "Index: 005 RGB 255:000:128"; an index below 0 (a true-colour pixel) shows "---".
std::string ColorStatusText(int index, int red, int green, int blue);
// The pane's text for the pixel (x, y) of an image (top-down rows); empty outside the image.
std::string PixelStatusText(const VorDIB& image, int x, int y);

class CPalView : public CView {
  Q_OBJECT
  DECLARE_DYNCREATE(CPalView)

 public:
  explicit CPalView(QWidget* parent = nullptr);
  ~CPalView() override;

  // The Edit Palette Entry question: the entry (its colour on entry, the chosen one on IDOK) and its
  // index; IDOK, IDCANCEL or 106 for Delete. Unset counts as Cancel.
  static std::function<int(QWidget* parent, PALETTEENTRY* entry, int index)> s_editEntry;

  VorPalette* GetPalette() const;
  // The cell under a client point.
  int CellAt(QPoint client) const;
  // The text of status pane 3 for cell `index`.
  std::string StatusText(int index) const;

  void OnActivateView(bool activate, CView* activated, CView* deactivated) override;
  void OnUpdate(CView* sender, long hint, CObject* hintObject) override;
  void OnPaletteChanged(QWidget* changer) override;
  bool OnQueryNewPalette() override;
  // Realises the document's palette; returns how many entries changed.
  UINT RealizePalette(bool background);

  // The right-button menu (139); its commands route as from the main window.
  QMenu* BuildContextMenu();

  // Cells of 20 x 16 pixels at first.
  QSize sizeHint() const override { return QSize(320, 256); }

  BOOL m_bGridShown = TRUE;
  int m_nBitDepth = 8;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Fills the background grey unless the grid covers the whole view; true when it filled.
  bool EraseBackground(QPainter& painter);
  void OnDraw(QPainter& painter);
  void ShowStatus(const std::string& text);
  void EditEntry(QPoint client);
};
