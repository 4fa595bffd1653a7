// Toolbar pictures that stay visible on the palette's background, light or dark.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace toolbaricons {

// How far a picture stands out from the background, 0 to 1: the larger of the shares of its opaque
// pixels and of its outline pixels whose lightness is well apart from the background's.
double Contrast(const QPixmap& pixmap, const QColor& background);
// The icon as it is when it stands out enough from the background; else each size with an outline
// in the background's opposite (light on a dark palette, dark on a light one).
QIcon Visible(const QIcon& icon, const QColor& background);

}  // namespace toolbaricons
