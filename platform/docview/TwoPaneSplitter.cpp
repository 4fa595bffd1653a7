// The two-pane splitter.
#include "platform/docview/TwoPaneSplitter.h"

#include <algorithm>

#include <QResizeEvent>

VorTwoPaneSplitter::VorTwoPaneSplitter(QWidget* parent) : QSplitter(parent) {
  setChildrenCollapsible(true);
  // The bar is tracked as an outline and the panes change when it is let go.
  setOpaqueResize(false);
  // The share is taken at the bar's far edge, so a bar let go at either end closes that pane.
  connect(this, &QSplitter::splitterMoved, this, [this](int pos, int) {
    const int start = orientation() == Qt::Horizontal ? contentsRect().left() : contentsRect().top();
    StopTracking(pos - start + handleWidth());
  });
}

bool VorTwoPaneSplitter::CreateStatic(QWidget* parent, int rows, int columns, bool bordered, UINT id) {
  if (!((rows == 2 && columns == 1) || (rows == 1 && columns == 2))) return false;
  m_nRows = rows;
  m_nColumns = columns;
  m_nId = id;
  setObjectName(QString::number(id));
  setOrientation(columns == 2 ? Qt::Horizontal : Qt::Vertical);
  if (bordered) {
    setFrameShape(QFrame::Box);
    setLineWidth(1);
  }
  if (parent != nullptr) setParent(parent);
  return true;
}

int VorTwoPaneSplitter::IndexOf(int row, int column) const {
  if (m_nRows == 0 || row < 0 || column < 0 || row >= m_nRows || column >= m_nColumns) return -1;
  return m_nRows == 2 ? row : column;
}

bool VorTwoPaneSplitter::SetPane(int row, int column, QWidget* pane) {
  const int index = IndexOf(row, column);
  if (index < 0 || pane == nullptr || !m_panes[index].isNull()) return false;
  m_panes[index] = pane;
  pane->setObjectName(QString::number(IdFromRowCol(row, column)));
  // The splitter's own minimum rule decides; without this the pane's size hint would stop the bar.
  pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  insertWidget(index == 0 ? 0 : count(), pane);
  setCollapsible(indexOf(pane), true);
  return true;
}

QWidget* VorTwoPaneSplitter::GetPane(int row, int column) const {
  const int index = IndexOf(row, column);
  return index < 0 || index >= count() ? nullptr : widget(index);
}

void VorTwoPaneSplitter::SetRowInfo(int row, int ideal, int minimum) {
  if (m_nRows == 2 && row >= 0 && row < 2) m_info[row] = {std::max(0, ideal), std::max(0, minimum)};
}

void VorTwoPaneSplitter::SetColumnInfo(int column, int ideal, int minimum) {
  if (m_nColumns == 2 && column >= 0 && column < 2) m_info[column] = {std::max(0, ideal), std::max(0, minimum)};
}

void VorTwoPaneSplitter::GetPaneInfo(int index, int* ideal, int* minimum) const {
  if (index < 0 || index > 1) return;
  if (ideal) *ideal = m_info[index].ideal;
  if (minimum) *minimum = m_info[index].minimum;
}

// The client extent: inside the border of a bordered splitter.
int VorTwoPaneSplitter::Extent() const {
  return orientation() == Qt::Horizontal ? contentsRect().width() : contentsRect().height();
}

void VorTwoPaneSplitter::RecalcLayout() {
  if (count() < 2) return;
  // The bar keeps its place between the panes, hidden or not.
  const int extent = std::max(0, Extent() - handleWidth());
  // The first pane takes its ideal extent less the bar, the second the rest; one below its minimum is
  // hidden, and so is one narrower than the bar (a bar let go at the edge closes the pane).
  const int bar = handleWidth();
  int first = std::clamp(m_info[0].ideal - bar, 0, extent);
  if (first < std::max(m_info[0].minimum, bar)) first = 0;
  int second = extent - first;
  if (second < std::max(m_info[1].minimum, bar)) {
    second = 0;
    first = extent;
  }
  setSizes({first, second});
}

void VorTwoPaneSplitter::StopTracking(int position) {
  const int extent = Extent();
  if (extent <= 0) return;
  m_nFirstShare = std::clamp(position * 100 / extent, 0, 100);
  m_nSecondShare = 100 - m_nFirstShare;
  m_info[0].ideal = extent * m_nFirstShare / 100;
  m_info[1].ideal = extent * m_nSecondShare / 100;
  RecalcLayout();
}

void VorTwoPaneSplitter::resizeEvent(QResizeEvent* event) {
  QSplitter::resizeEvent(event);
  if (m_nRows == 0) return;
  // The panes keep their shares of the new extent.
  const int extent = Extent();
  m_info[0].ideal = std::max(0, extent * m_nFirstShare / 100);
  m_info[1].ideal = std::max(0, extent * m_nSecondShare / 100);
  RecalcLayout();
}
