// Menus and the accelerator table as data: texts, command ids and order, for the main frame to build.
#pragma once

#include <span>

#include <QKeyCombination>

namespace res {

// A menu item: a command, a separator (no text) or a popup (items of its own). Texts use "&" for the
// mnemonic and "\t" before the shortcut shown.
struct MenuItem {
  const char* text;
  int id;                           // command id; 0 for separators and popups
  std::span<const MenuItem> popup;  // the popup's items
  bool checked;                     // checked when the menu is built

  bool IsSeparator() const { return text == nullptr; }
  bool IsPopup() const { return !popup.empty(); }
};

// A menu resource: a menu bar (menus 120, 129, 130, 131) or, for the right-button menus (137, 138,
// 139), a bar whose first popup is the one tracked.
struct Menu {
  int id;
  std::span<const MenuItem> items;
};

std::span<const Menu> Menus();
// Null for an unknown id.
const Menu* FindMenu(int id);

struct Accelerator {
  QKeyCombination keys;
  int id;
};
// The accelerator table of an id: 120 (the design's, window-wide), IDR_OWN_ACCELERATORS (ours,
// window-wide) and 130 (ours, the graphic view's while it has the focus); empty for an unknown id.
std::span<const Accelerator> Accelerators(int tableId);

}  // namespace res
