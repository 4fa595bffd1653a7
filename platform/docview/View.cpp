// Views.
#include "platform/docview/View.h"

#include "platform/docview/Document.h"
#include "platform/docview/Frame.h"

IMPLEMENT_DYNAMIC(CView, CCmdTarget)

CView::CView(QWidget* parent) : QWidget(parent) {}

CView::~CView() {
  if (CMDIChildWnd* f = GetParentFrame(); f != nullptr && f->GetActiveView() == this) f->SetActiveView(nullptr);
  if (m_pDocument != nullptr) {
    CDocument* doc = m_pDocument;
    doc->RemoveView(this);
  }
}

CMDIChildWnd* CView::GetParentFrame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* f = qobject_cast<CMDIChildWnd*>(w)) return f;
  return nullptr;
}

void CView::OnUpdate(CView*, long, CObject*) { update(); }

void CView::OnActivateView(bool, CView*, CView*) {}

void CView::GetRoute(std::vector<CCmdTarget*>& route) {
  route.push_back(this);
  if (m_pDocument != nullptr) route.push_back(m_pDocument);
  AppendFrameRoute(GetParentFrame(), route);
}
