// Child frames and the MDI main frame.
#include "platform/docview/Frame.h"

#include <algorithm>
#include <optional>

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>

#include "platform/docview/CommandIds.h"
#include "platform/docview/Document.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/View.h"
#include "platform/docview/WinApp.h"

IMPLEMENT_DYNAMIC(CMDIChildWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CMDIFrameWnd, CCmdTarget)

// --- CMDIChildWnd --------------------------------------------------------------------------------------

CMDIChildWnd::CMDIChildWnd() { setAttribute(Qt::WA_DeleteOnClose); }

CMDIChildWnd::~CMDIChildWnd() { m_bDestroying = true; }

bool CMDIChildWnd::LoadFrame(CCreateContext* context) {
  if (!OnCreateClient(context)) return false;
  OnUpdateFrameTitle();
  return true;
}

bool CMDIChildWnd::OnCreateClient(CCreateContext* context) {
  CView* view = CreateView(context);
  if (view == nullptr) return false;
  setWidget(view);
  SetActiveView(view);
  return true;
}

CView* CMDIChildWnd::CreateView(CCreateContext* context, QWidget* parent) {
  if (context == nullptr || context->m_pNewViewClass == nullptr) return nullptr;
  CObject* ob = context->m_pNewViewClass->CreateObject();
  auto* view = dynamic_cast<CView*>(ob);
  if (view == nullptr) {
    delete ob;
    return nullptr;
  }
  view->setParent(parent != nullptr ? parent : this);
  if (context->m_pCurrentDoc != nullptr) context->m_pCurrentDoc->AddView(view);
  return view;
}

void CMDIChildWnd::SetActiveView(CView* view) {
  if (view == m_pActiveView) return;
  CView* old = m_pActiveView;
  m_pActiveView = view;
  if (old != nullptr) old->OnActivateView(false, view, old);
  if (view != nullptr) view->OnActivateView(true, view, old);
}

CDocument* CMDIChildWnd::GetActiveDocument() const {
  return m_pActiveView != nullptr ? m_pActiveView->GetDocument() : nullptr;
}

void CMDIChildWnd::OnUpdateFrameTitle() {
  CDocument* doc = GetActiveDocument();
  if (doc == nullptr) return;
  QString title = QString::fromStdString(doc->GetTitle());
  if (m_nWindow > 0) title += QString(":%1").arg(m_nWindow);
  if (doc->IsModified()) title += '*';
  setWindowTitle(title);
}

void CMDIChildWnd::GetRoute(std::vector<CCmdTarget*>& route) {
  if (m_pActiveView != nullptr) {
    m_pActiveView->GetRoute(route);
    return;
  }
  AppendFrameRoute(this, route);
}

void CMDIChildWnd::DestroyWindow() {
  if (m_bDestroying) return;
  m_bDestroying = true;
  // Views leave their document now; the document closes when the last one is gone.
  std::vector<CDocument*> docs;
  for (CView* v : findChildren<CView*>())
    if (CDocument* d = v->GetDocument()) {
      d->RemoveView(v);
      if (std::find(docs.begin(), docs.end(), d) == docs.end()) docs.push_back(d);
    }
  m_pActiveView = nullptr;
  if (QMdiArea* area = mdiArea()) area->removeSubWindow(this);
  hide();
  deleteLater();
  for (CDocument* d : docs)
    if (d->GetViews().empty()) d->OnCloseDocument();
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd) app->m_pMainWnd->OnChildDestroyed();
}

bool CMDIChildWnd::event(QEvent* event) {
  const bool handled = QMdiSubWindow::event(event);
  if (event->type() == QEvent::ParentChange) WatchArea();
  // Shown also before the main window had its size (files from the command line or another start):
  // placed once the area is laid out, after the size the view asks for.
  if (event->type() == QEvent::Show)
    QMetaObject::invokeMethod(
        this, [this] { KeepInsideArea(); }, Qt::QueuedConnection);
  return handled;
}

void CMDIChildWnd::KeepInsideArea() {
  QMdiArea* area = mdiArea();
  if (area == nullptr || m_bDestroying || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) return;
  const QRect room = area->viewport()->rect();
  if (room.isEmpty()) return;
  QRect g = geometry();
  g.setSize(g.size().boundedTo(room.size()));
  g.moveLeft(std::clamp(g.left(), 0, room.width() - g.width()));
  g.moveTop(std::clamp(g.top(), 0, room.height() - g.height()));
  if (g != geometry()) setGeometry(g);
}

void CMDIChildWnd::WatchArea() {
  QMdiArea* area = mdiArea();
  if (area == m_pWatchedArea) return;
  QMdiArea* old = m_pWatchedArea;
  QObject::disconnect(m_areaConnection);
  m_pWatchedArea = area;
  if (area != nullptr)
    m_areaConnection = connect(area, &QMdiArea::subWindowActivated, this,
                               [this](QMdiSubWindow* w) { OnMDIActivate(w == this, w); });
  // Taken out of its area (closed): a deactivation, with whatever window the area made current.
  if (old != nullptr && area == nullptr && m_bActive) {
    QMdiSubWindow* next = old->currentSubWindow();
    OnMDIActivate(false, next == this ? nullptr : next);
  }
}

void CMDIChildWnd::OnMDIActivate(bool activate, QMdiSubWindow* activated) {
  if (activate) {
    if (m_bActive || IsDestroying()) return;
    m_bActive = true;
    OnFrameActivated();
    return;
  }
  if (!m_bActive) return;
  m_bActive = false;
  // Only when no other document window takes over; the area losing the focus to another window keeps
  // this one current and changes nothing.
  if (activated != nullptr) return;
  QMdiSubWindow* current = m_pWatchedArea != nullptr ? m_pWatchedArea->currentSubWindow() : nullptr;
  if (current == nullptr || (current == this && IsDestroying())) OnLastFrameDeactivated();
}

void CMDIChildWnd::FitToViewSizeHint() {
  resize(sizeHint());
  QMetaObject::invokeMethod(this, [this] {
    if (QWidget* view = widget()) resize(size() - view->size() + view->sizeHint());
  }, Qt::QueuedConnection);
}

void CMDIChildWnd::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (m_bDestroying) return;
  CDocument* doc = GetActiveDocument();
  if (doc != nullptr && !doc->CanCloseFrame(this)) return;
  DestroyWindow();
}

// --- CMDIFrameWnd ----------------------------------------------------------------------------------------

CMDIFrameWnd::CMDIFrameWnd() : m_pMdiArea(new QMdiArea(this)) {
  setCentralWidget(m_pMdiArea);
  connect(m_pMdiArea, &QMdiArea::subWindowActivated, this,
          [this](QMdiSubWindow* w) { OnChildActivated(qobject_cast<CMDIChildWnd*>(w)); });
  OnCommand(docview::ID_WINDOW_NEW, [this] { OnWindowNew(); });
  OnCommand(docview::ID_WINDOW_CASCADE, [this] { m_pMdiArea->cascadeSubWindows(); });
  OnCommand(docview::ID_WINDOW_TILE, [this] { m_pMdiArea->tileSubWindows(); });
  // Minimised windows line up along the bottom when the area is tiled or cascaded; arranging them is
  // a cascade of the minimised ones, which Qt does on its own, so the command only re-lays them out.
  OnCommand(docview::ID_WINDOW_ARRANGE, [this] {
    for (QMdiSubWindow* w : m_pMdiArea->subWindowList())
      if (w->isMinimized()) w->showMinimized();
  });
  for (UINT id : {docview::ID_WINDOW_NEW, docview::ID_WINDOW_CASCADE, docview::ID_WINDOW_TILE,
                  docview::ID_WINDOW_ARRANGE})
    OnUpdateCommand(id, [this](CCmdUI* ui) { ui->Enable(MDIGetActive() != nullptr); });
  OnCommand(docview::ID_APP_EXIT, [this] { close(); });
}

CMDIFrameWnd::~CMDIFrameWnd() {
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
  auto* w = qobject_cast<CMDIChildWnd*>(m_pMdiArea->currentSubWindow());
  if (w != nullptr && w->IsDestroying()) return nullptr;
  return w;
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* frame) {
  if (frame == nullptr) return;
  m_pMdiArea->setActiveSubWindow(frame);
  OnChildActivated(frame);
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::ChildFrames() const {
  std::vector<CMDIChildWnd*> out;
  for (QMdiSubWindow* w : m_pMdiArea->subWindowList(QMdiArea::CreationOrder))
    if (auto* f = qobject_cast<CMDIChildWnd*>(w); f != nullptr && !f->IsDestroying()) out.push_back(f);
  return out;
}

CDocument* CMDIFrameWnd::GetActiveDocument() const {
  CMDIChildWnd* f = MDIGetActive();
  return f != nullptr ? f->GetActiveDocument() : nullptr;
}

CView* CMDIFrameWnd::GetActiveView() const {
  CMDIChildWnd* f = MDIGetActive();
  return f != nullptr ? f->GetActiveView() : nullptr;
}

void CMDIFrameWnd::OnUpdateFrameTitle() {
  QString title = QString::fromStdString(m_strTitle);
  if (CDocument* doc = GetActiveDocument()) {
    QString docTitle = QString::fromStdString(doc->GetTitle());
    if (CMDIChildWnd* f = MDIGetActive(); f != nullptr && f->m_nWindow > 0)
      docTitle += QString(":%1").arg(f->m_nWindow);
    if (doc->IsModified()) docTitle += '*';
    title += " - " + docTitle;
  }
  setWindowTitle(title);
}

void CMDIFrameWnd::OnChildDestroyed() { OnChildActivated(MDIGetActive()); }

void CMDIFrameWnd::OnChildActivated(CMDIChildWnd*) {
  OnUpdateFrameTitle();
  emit activeDocumentChanged();
}

QAction* CMDIFrameWnd::CreateCommandAction(UINT id, const QString& text) {
  auto* action = new QAction(text, this);
  action->setData(id);
  connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
  m_actions.emplace(id, action);
  return action;
}

bool CMDIFrameWnd::ExecuteCommand(UINT id) {
  // The action's state is asked first, so a command cannot run while its item shows disabled.
  if (!IsEnabled(id)) return false;
  return Route(id);
}

namespace {

void ShowState(QAction* action, const CCmdUI& ui) {
  action->setEnabled(ui.m_bEnabled);
  if (action->isCheckable() || ui.m_nCheck != 0) {
    action->setCheckable(true);
    action->setChecked(ui.m_nCheck != 0);
  }
}

}  // namespace

void CMDIFrameWnd::UpdateAction(QAction* action) {
  bool ok = false;
  const UINT id = action->data().toUInt(&ok);
  if (!ok || id == 0) return;
  ShowState(action, Update(id));
}

void CMDIFrameWnd::UpdateMenuActions(QMenu* menu) {
  for (QAction* a : menu->actions())
    if (a->menu() == nullptr && !a->isSeparator()) UpdateAction(a);
}

void CMDIFrameWnd::UpdateAllActions() {
  // A command asked once for all its items (menus, toolbar, keys): some questions, such as whether
  // the clipboard holds a picture, are round trips to the display.
  for (auto it = m_actions.begin(); it != m_actions.end();) {
    const auto end = m_actions.upper_bound(it->first);
    std::optional<CCmdUI> ui;
    for (; it != end; ++it) {
      bool ok = false;
      const UINT id = it->second->data().toUInt(&ok);
      if (!ok || id == 0) continue;
      if (id != it->first) {  // an item given another command since
        UpdateAction(it->second);
        continue;
      }
      if (!ui) ui = Update(id);
      ShowState(it->second, *ui);
    }
  }
}

void CMDIFrameWnd::GetRoute(std::vector<CCmdTarget*>& route) {
  if (CMDIChildWnd* f = MDIGetActive()) {
    f->GetRoute(route);
    return;
  }
  route.push_back(this);
  if (CWinApp* app = AfxGetApp()) route.push_back(app);
}

void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd* active = MDIGetActive();
  CDocument* doc = active != nullptr ? active->GetActiveDocument() : nullptr;
  if (doc == nullptr || doc->GetDocTemplate() == nullptr) return;
  CMDIChildWnd* frame = doc->GetDocTemplate()->CreateNewFrame(doc, active);
  if (frame == nullptr) return;
  doc->GetDocTemplate()->InitialUpdateFrame(frame, doc, true);
}

void CMDIFrameWnd::closeEvent(QCloseEvent* event) {
  CWinApp* app = AfxGetApp();
  if (app != nullptr && !app->SaveAllModified()) {
    event->ignore();
    return;
  }
  if (app != nullptr) app->CloseAllDocuments(false);
  QMainWindow::closeEvent(event);
}
