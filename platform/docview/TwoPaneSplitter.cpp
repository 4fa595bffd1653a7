// The two-pane splitter.
#include "platform/docview/TwoPaneSplitter.h"

#include <algorithm>

#include <QResizeEvent>

VorTwoPaneSplitter::VorTwoPaneSplitter(QWidget* parent) : QSplitter(parent) {
  setChildrenCollapsible(true);
  connect(this, &QSplitter::splitterMoved, this, [this](int pos, int) { StopTracking(pos); });
}

bool VorTwoPaneSplitter::CreateStatic(QWidget* parent, int rows, int columns) {
  if (!((rows == 2 && columns == 1) || (rows == 1 && columns == 2))) return false;
  m_nRows = rows;
  m_nColumns = columns;
  setOrientation(columns == 2 ? Qt::Horizontal : Qt::Vertical);
  if (parent != nullptr) setParent(parent);
  return true;
}

void VorTwoPaneSplitter::StopTracking(int position) {
  const int extent = orientation() == Qt::Horizontal ? width() : height();
  if (extent <= 0) return;
  m_nFirstShare = std::clamp(position * 100 / extent, 0, 100);
  m_nSecondShare = 100 - m_nFirstShare;
}

void VorTwoPaneSplitter::ApplyShares(int extent) {
  if (count() < 2) return;
  setSizes({std::max(0, extent * m_nFirstShare / 100), std::max(0, extent * m_nSecondShare / 100)});
}

void VorTwoPaneSplitter::resizeEvent(QResizeEvent* event) {
  // The shares are set before the base lays out, so the panes keep their proportions.
  QSplitter::resizeEvent(event);
  if (m_nRows != 0)
    ApplyShares(orientation() == Qt::Horizontal ? event->size().width() : event->size().height());
}
