// Right-button menus of the views.
#include "display/PopupMenu.h"

#include <QMenu>

#include <span>

#include "platform/docview/CmdTarget.h"
#include "platform/docview/Frame.h"
#include "platform/docview/WinApp.h"
#include "res/Menus.h"

namespace {

void AddMenuItems(QMenu* menu, std::span<const res::MenuItem> items, CCmdTarget* route) {
  for (const res::MenuItem& item : items) {
    if (item.IsSeparator()) {
      menu->addSeparator();
    } else if (item.IsPopup()) {
      AddMenuItems(menu->addMenu(item.text), item.popup, route);
    } else {
      QAction* a = menu->addAction(item.text);
      const UINT id = UINT(item.id);
      a->setData(id);
      const CCmdUI ui = route->Update(id);
      a->setEnabled(ui.m_bEnabled);
      if (ui.m_nCheck) {
        a->setCheckable(true);
        a->setChecked(true);
      }
      QObject::connect(a, &QAction::triggered, menu, [route, id] { route->Route(id); });
    }
  }
}

}  // namespace

QMenu* BuildPopupMenu(int menuId, QWidget* parent, CCmdTarget* fallback) {
  const res::Menu* m = res::FindMenu(menuId);
  if (!m || m->items.empty() || !m->items[0].IsPopup()) return nullptr;
  auto* menu = new QMenu(parent);
  CWinApp* app = AfxGetApp();
  CCmdTarget* route = app && app->m_pMainWnd ? static_cast<CCmdTarget*>(app->m_pMainWnd) : fallback;
  AddMenuItems(menu, m->items[0].popup, route);
  return menu;
}
