#include "app/ToolbarIcons.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace toolbaricons {

namespace {

// Lightness as seen (sRGB weights), 0 to 1.
double Lightness(QRgb c) { return (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255.0; }

constexpr double kStandsOut = 0.3;  // lightness apart from the background
constexpr double kEnough = 0.35;    // share of the opaque pixels that must stand out
constexpr int kSizes[] = {16, 22, 24, 32, 48};

}  // namespace

double Contrast(const QPixmap& pixmap, const QColor& background) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  const double back = Lightness(background.rgb());
  auto opaqueAt = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qAlpha(image.pixel(x, y)) >= 128;
  };
  // Over all opaque pixels, and over the outer ones, which draw the picture's outline.
  int opaque = 0, apart = 0, edge = 0, edgeApart = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (!opaqueAt(x, y)) continue;
      const bool out = std::abs(Lightness(image.pixel(x, y)) - back) >= kStandsOut;
      ++opaque;
      apart += out;
      if (!opaqueAt(x - 1, y) || !opaqueAt(x + 1, y) || !opaqueAt(x, y - 1) || !opaqueAt(x, y + 1)) {
        ++edge;
        edgeApart += out;
      }
    }
  if (opaque == 0) return 0.0;
  return std::max(double(apart) / opaque, double(edgeApart) / edge);
}

QIcon Visible(const QIcon& icon, const QColor& background) {
  if (icon.isNull() || Contrast(icon.pixmap(16, 16), background) >= kEnough) return icon;
  const QColor outline = Lightness(background.rgb()) < 0.5 ? QColor(240, 240, 240) : QColor(20, 20, 20);
  QIcon out;
  for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
    for (int size : kSizes) {
      const QPixmap src = icon.pixmap(QSize(size, size), 1.0, mode);
      if (src.isNull()) continue;
      // The picture's shape in the outline colour, drawn around it one pixel each way, the picture on top.
      QImage shape = src.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      {
        QPainter p(&shape);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shape.rect(),
                   mode == QIcon::Disabled ? QColor(outline.red(), outline.green(), outline.blue(), 110) : outline);
      }
      QImage result(src.size(), QImage::Format_ARGB32_Premultiplied);
      result.fill(Qt::transparent);
      QPainter p(&result);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx != 0 || dy != 0) p.drawImage(dx, dy, shape);
      p.drawPixmap(0, 0, src);
      p.end();
      out.addPixmap(QPixmap::fromImage(result), mode);
    }
  }
  return out;
}

}  // namespace toolbaricons
