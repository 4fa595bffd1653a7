// Right-button menus of the views, made from a menu resource.
#pragma once

class CCmdTarget;
class QMenu;
class QWidget;

// The first popup of menu resource `menuId` as a menu of `parent`, each item enabled and checked as the
// route says and routed there when chosen. The route is the main window when there is one (so frame and
// application commands are reached too), else `fallback`. Null when the resource has no popup.
QMenu* BuildPopupMenu(int menuId, QWidget* parent, CCmdTarget* fallback);
