// Command maps and routing.
#include "platform/docview/CmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

void CCmdTarget::OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler) {
  for (UINT id = first; id <= last; ++id) m_commands[id] = [handler, id] { handler(id); };
}

void CCmdTarget::OnUpdateCommandRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler) {
  for (UINT id = first; id <= last; ++id) m_updates[id] = handler;
}

bool CCmdTarget::ExecuteOwn(UINT id) {
  auto it = m_commands.find(id);
  if (it == m_commands.end()) return false;
  // A copy: the handler may replace the map's entries (or destroy this target).
  Handler h = it->second;
  h();
  return true;
}

bool CCmdTarget::UpdateOwn(CCmdUI* cmdUI) {
  auto it = m_updates.find(cmdUI->m_nID);
  if (it == m_updates.end()) return false;
  it->second(cmdUI);
  return true;
}

void CCmdTarget::GetRoute(std::vector<CCmdTarget*>& route) { route.push_back(this); }

bool CCmdTarget::Route(UINT id) {
  std::vector<CCmdTarget*> route;
  GetRoute(route);
  return RouteCommand(route, id);
}

CCmdUI CCmdTarget::Update(UINT id) {
  std::vector<CCmdTarget*> route;
  GetRoute(route);
  return UpdateCommand(route, id);
}

bool RouteCommand(std::span<CCmdTarget* const> route, UINT id) {
  for (CCmdTarget* t : route)
    if (t != nullptr && t->ExecuteOwn(id)) return true;
  return false;
}

CCmdUI UpdateCommand(std::span<CCmdTarget* const> route, UINT id) {
  CCmdUI ui(id);
  for (CCmdTarget* t : route)
    if (t != nullptr && t->UpdateOwn(&ui)) return ui;
  bool handled = false;
  for (CCmdTarget* t : route)
    if (t != nullptr && t->HasCommand(id)) handled = true;
  ui.m_bEnabled = handled;
  return ui;
}
