// The texts of dialog templates as tables: one row per control, looked up by dialog and control id.
#pragma once

#include <span>
#include <string>

namespace res {

struct DialogItem {
  int dialog;
  int control;  // 0: the caption
  const char* text;
};

// The text of a control of a dialog in a table; empty when the table has no such row.
inline std::string FindDialogText(std::span<const DialogItem> items, int dialog, int control) {
  for (const DialogItem& item : items)
    if (item.dialog == dialog && item.control == control) return item.text;
  return std::string();
}

}  // namespace res
