// Palette child frame.
#include "display/PalMDIChild.h"

#include <QMdiArea>

#include "display/PaletteDoc.h"
#include "inspector/PropertiesFrame.h"

IMPLEMENT_DYNCREATE(CPalMDIChild, CMDIChildWnd)

CPalMDIChild::CPalMDIChild() {
  connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
    const bool was = before.testFlag(Qt::WindowActive), is = now.testFlag(Qt::WindowActive);
    if (was != is) OnMDIActivate(is);
  });
}

void CPalMDIChild::OnMDIActivate(bool active) {
  if (active) {
    if (auto* doc = dynamic_cast<CPaletteDoc*>(GetActiveDocument())) doc->UpdatePaletteProperties();
    return;
  }
  // Only when no other document window takes over.
  QMdiArea* area = mdiArea();
  auto* next = area ? qobject_cast<CMDIChildWnd*>(area->currentSubWindow()) : nullptr;
  if (next == nullptr || next == this || next->IsDestroying()) {
    if (next == this && !IsDestroying()) return;  // still current: the application lost the focus
    CPropertiesFrame::ResetCurrentToNoSelection();
  }
}
