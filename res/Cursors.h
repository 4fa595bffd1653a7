// The program's own mouse cursors, by resource id.
#pragma once

#include <QCursor>

namespace res {

// The graphic view's selection cursor: a thin cross, hot spot at its centre, a small square below right.
constexpr int IDC_SELECTION = 186;
// The capture cursors: a hand for picking windows, a dotted cross (hot spot at its centre) for rectangles.
constexpr int IDC_CAPTURE_HAND = 134;
constexpr int IDC_CAPTURE_SELECT = 135;

// The cursor of a resource id; the arrow for an id without one.
QCursor LoadCursor(int id);

}  // namespace res
