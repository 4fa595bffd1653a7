// Selection tracker.
#include "display/SelectionTracker.h"

#include "display/DibImageView.h"

CSelectionTracker::CSelectionTracker() : CRectTracker(RECT{0, 0, 0, 0}, hatchedBorder | resizeOutside) {
  m_nHandleSize = 8;
}

void CSelectionTracker::OnChangedRect(const RECT&) {
  if (m_pTrackingView) m_pTrackingView->ShowTrackingStatus(m_rect);
}
