// Palette child frame.
#include "display/PalMDIChild.h"


#include "display/PaletteDoc.h"
#include "inspector/PropertiesFrame.h"

// Sizes the palette frame to its view once the client area exists, points the Properties window at
// the active palette on activation, and resets it to no selection when the last frame is
// deactivated.
IMPLEMENT_DYNCREATE(CPalMDIChild, CMDIChildWnd)

CPalMDIChild::CPalMDIChild() = default;

bool CPalMDIChild::OnCreateClient(CCreateContext* context) {
  if (!CMDIChildWnd::OnCreateClient(context)) return false;
  // The frame opens around the view's grid.
  FitToViewSizeHint();
  return true;
}

void CPalMDIChild::OnFrameActivated() {
  if (auto* doc = dynamic_cast<CPaletteDoc*>(GetActiveDocument())) doc->UpdatePaletteProperties();
}

void CPalMDIChild::OnLastFrameDeactivated() { CPropertiesFrame::ResetCurrentToNoSelection(); }
