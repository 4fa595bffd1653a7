// The selection of a graphic document: a rectangle tracker in image pixels, with the view the user
// last selected in and whether the other views stay put after the drag.
#pragma once

#include "platform/RectTracker.h"

class CDibImageView;

class CSelectionTracker : public CRectTracker {
 public:
  // Hatched border, handles outside, handle size 8, the empty rectangle at 0,0.
  CSelectionTracker();

  CDibImageView* m_pTrackingView = nullptr;
  BOOL m_bKeepViews = FALSE;

 protected:
  // While a copy in window pixels is dragged: the tracking view's Pos and Sel panes follow it.
  void OnChangedRect(const RECT& rectOld) override;
};
