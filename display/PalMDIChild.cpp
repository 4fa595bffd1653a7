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
