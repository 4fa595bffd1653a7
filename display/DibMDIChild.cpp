// Graphic child frame.
#include "display/DibMDIChild.h"

#include <QEvent>
#include <QMdiArea>

#include "display/DibImageView.h"
#include "graphic/DibDoc.h"

IMPLEMENT_DYNCREATE(CDibMDIChild, CMDIChildWnd)

bool CDibMDIChild::OnCreateClient(CCreateContext* context) {
  if (!CMDIChildWnd::OnCreateClient(context)) return false;
  if (auto* view = dynamic_cast<CDibImageView*>(GetActiveView())) view->m_pOwnerFrame = this;
  return true;
}

void CDibMDIChild::changeEvent(QEvent* event) {
  CMDIChildWnd::changeEvent(event);
  // The Properties window shows the active graphic.
  if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::ActivationChange)
    if (isActiveWindow() || (mdiArea() && mdiArea()->activeSubWindow() == this))
      if (auto* doc = dynamic_cast<CDibDoc*>(GetActiveDocument())) doc->UpdateImageProperties();
}
