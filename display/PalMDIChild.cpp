// Palette child frame.
#include "display/PalMDIChild.h"


#include "display/PaletteDoc.h"
#include "inspector/PropertiesFrame.h"

IMPLEMENT_DYNCREATE(CPalMDIChild, CMDIChildWnd)

CPalMDIChild::CPalMDIChild() = default;

bool CPalMDIChild::OnCreateClient(CCreateContext* context) {
  if (!CMDIChildWnd::OnCreateClient(context)) return false;
  // The frame opens around the view's grid, not at the area's smallest window size; its borders are
  // known once it is laid out.
  resize(sizeHint());
  QMetaObject::invokeMethod(this, [this] {
    if (QWidget* view = widget()) resize(size() - view->size() + view->sizeHint());
  }, Qt::QueuedConnection);
  return true;
}

void CPalMDIChild::OnFrameActivated() {
  if (auto* doc = dynamic_cast<CPaletteDoc*>(GetActiveDocument())) doc->UpdatePaletteProperties();
}

void CPalMDIChild::OnLastFrameDeactivated() { CPropertiesFrame::ResetCurrentToNoSelection(); }
