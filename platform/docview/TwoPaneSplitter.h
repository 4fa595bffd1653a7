// A splitter of exactly two panes (2 rows x 1 column or 1 row x 2 columns) that keeps its panes'
// shares of the extent, in percent, when it is resized, and hides a pane smaller than its minimum.
#pragma once

#include <QPointer>
#include <QSplitter>

#include "platform/Types.h"

// The id of a frame's first pane; a splitter's pane (row, column) is this + 16 × row + column.
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

class VorTwoPaneSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit VorTwoPaneSplitter(QWidget* parent = nullptr);

  // Only 2 x 1 and 1 x 2 are made; any other shape is refused and nothing is made. A bordered
  // splitter draws a thin frame around its panes. The id becomes the splitter's object name.
  bool CreateStatic(QWidget* parent, int rows, int columns, bool bordered = false, UINT id = AFX_IDW_PANE_FIRST);
  int Rows() const { return m_nRows; }
  int Columns() const { return m_nColumns; }
  UINT GetDlgCtrlID() const { return m_nId; }
  UINT IdFromRowCol(int row, int column) const { return AFX_IDW_PANE_FIRST + UINT(16 * row + column); }

  // Puts a widget into pane (row, column), named after the pane's id; false for a pane the splitter
  // does not have or one already filled.
  bool SetPane(int row, int column, QWidget* pane);
  QWidget* GetPane(int row, int column) const;

  // The ideal and minimum extent of a row (2 x 1) or a column (1 x 2); a pane whose extent would be
  // less than its minimum is hidden and the other pane takes the whole extent.
  void SetRowInfo(int row, int ideal, int minimum);
  void SetColumnInfo(int column, int ideal, int minimum);
  void GetPaneInfo(int index, int* ideal, int* minimum) const;
  // Lays the panes out from their ideal extents.
  void RecalcLayout();

  // The user let go of the split bar with its right (or bottom) edge at `position`: the shares follow
  // it and the panes are laid out again.
  void StopTracking(int position);
  int FirstShare() const { return m_nFirstShare; }
  int SecondShare() const { return m_nSecondShare; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct PaneInfo {
    int ideal = 0;
    int minimum = 0;
  };
  int Extent() const;
  int IndexOf(int row, int column) const;
  int m_nFirstShare = 100;
  int m_nSecondShare = 0;
  int m_nRows = 0;
  int m_nColumns = 0;
  UINT m_nId = 0;
  PaneInfo m_info[2];
  QPointer<QWidget> m_panes[2];
};
