// The two toolbars as data: control id, bitmap id, window-text string and the buttons' command ids.
#pragma once

#include <span>

namespace res {

struct Toolbar {
  int controlId;
  int bitmapId;
  int titleId;                    // the bar's window text
  std::span<const int> buttons;   // command ids, 0 for a separator
};

const Toolbar& StandardToolbar();
const Toolbar& CaptureToolbar();

}  // namespace res
