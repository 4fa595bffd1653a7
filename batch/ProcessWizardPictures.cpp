// The wizard's illustrations: small pictures drawn once and kept, and the before-and-after composition.
#include "batch/ProcessWizard.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <map>

#include "res/WizardDialogs.h"

using namespace res;

namespace {

// Every picture is drawn in this box; the arrow has a box of its own.
constexpr int kW = 96;
constexpr int kH = 80;
constexpr int kArrowW = 18;
constexpr int kArrowH = 22;
// Used both ways in ComposeWizardPicture: across, between the two arrows, and down, between the
// arrow row and each bitmap.
constexpr int kGap = 6;

const QColor kOutline(60, 66, 78);

// A closed outline through the points.
QPainterPath Polygon(std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.addPolygon(QPolygonF(QList<QPointF>(points)));
  // Adding a polygon leaves its path open; closing it makes the pen draw the last edge, from the
  // final point back to the first.
  path.closeSubpath();
  return path;
}

QPainterPath RoundedRect(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// A raised card: a soft shadow below and to the right, then the outlined shape.
void Card(QPainter& p, const QPainterPath& shape, const QBrush& fill) {
  // The shadow has no outline, so the pen is off until the shape itself is drawn over it. The
  // painter is left with the outline pen and the fill, which callers may draw on with.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 50));
  p.drawPath(shape.translated(2, 2));
  p.setBrush(fill);
  p.setPen(QPen(kOutline, 1));
  p.drawPath(shape);
}

// The landscape every picture shows, in a 100 x 80 space: sky, sun, two hills and a tree.
void Scene(QPainter& p) {
  QLinearGradient sky(0, 0, 0, 80);
  sky.setColorAt(0, QColor(86, 164, 226));
  sky.setColorAt(1, QColor(206, 234, 252));
  p.fillRect(QRectF(0, 0, 100, 80), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 214, 64));
  p.drawEllipse(QPointF(74, 22), 10, 10);
  p.setBrush(QColor(255, 240, 170));
  p.drawEllipse(QPointF(71, 19), 3.5, 3.5);
  p.setBrush(QColor(120, 186, 92));
  // Both hills reach outside the 100 x 80 space, here from x = -30 and down to y = 114. The
  // caller's clip or the image's edge has to cut them off.
  p.drawEllipse(QRectF(-30, 44, 110, 70));
  p.setBrush(QColor(62, 140, 66));
  p.drawEllipse(QRectF(30, 52, 110, 60));
  p.setBrush(QColor(112, 74, 44));
  // The trunk ends at y = 56, below the first hill's top at 44, so it stands in the grass; the
  // crown drawn next covers its upper end.
  p.drawRect(QRectF(24, 42, 4, 14));
  p.setBrush(QColor(38, 112, 52));
  p.drawEllipse(QPointF(26, 38), 9, 10);
}

// The scene as a framed photograph inside `r`; `mirror` flips the scene, `quarter` turns it 90 degrees.
void Photo(QPainter& p, const QRectF& r, bool mirror = false, bool quarter = false) {
  // Clip, transform, pen and brush all change below; the restore at the end lets callers go on in
  // their own coordinates with the pen they had set.
  p.save();
  Card(p, RoundedRect(r, 2), Qt::white);
  const QRectF inner = r.adjusted(3, 3, -3, -3);
  // Set before the transform, so the clip is in the caller's coordinates and holds whichever way
  // the scene is turned.
  p.setClipRect(inner);
  p.translate(inner.topLeft());
  if (quarter) {
    // Clockwise, with the scene's top ending at the right edge. A 48 x 64 frame has a 42 x 58
    // inside: scene point (0, 0) lands at its top right (42, 0), and (0, 80) at its top left (0,
    // 0). The scene's width therefore scales to the frame's height. `mirror` has no effect here.
    p.translate(inner.width(), 0);
    p.rotate(90);
    p.scale(inner.height() / 100.0, inner.width() / 80.0);
  } else {
    if (mirror) {
      p.translate(inner.width(), 0);
      p.scale(-1, 1);
    }
    p.scale(inner.width() / 100.0, inner.height() / 80.0);
  }
  Scene(p);
  p.restore();
}

// The colours of the palette pictures: a ring of hues and four greys.
QColor Swatch(int i) {
  // Indexes 12 to 15 give the grey values 40, 110, 180 and 250; 0 to 11 give hues 30 degrees
  // apart, 0 to 330. Callers stay within 0 to 15, as 16 would ask for a value of 320, above the
  // limit of 255.
  if (i >= 12) return QColor::fromHsv(0, 0, 40 + (i - 12) * 70);
  return QColor::fromHsv(i * 30, 200, 235);
}

// `order` must hold 16 swatch indexes, read row by row. In a 64 x 64 card a cell measures (64 - 6)
// / 4 = 14.5, so i = 5, in column 1 and row 1, starts 17.5 from the card's left and top.
void PaletteGrid(QPainter& p, const QRectF& r, const int* order) {
  Card(p, RoundedRect(r, 3), QColor(236, 236, 236));
  const double cw = (r.width() - 6) / 4, ch = (r.height() - 6) / 4;
  for (int i = 0; i < 16; ++i) {
    const QRectF cell(r.left() + 3 + (i % 4) * cw, r.top() + 3 + (i / 4) * ch, cw, ch);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Swatch(order[i]));
    p.drawRect(cell.adjusted(1, 1, -1, -1));
  }
}

constexpr int kInOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// A permutation of 0 to 15, so both grids show the same sixteen colours and differ only in their
// order.
constexpr int kJumbled[16] = {9, 14, 2, 7, 12, 4, 11, 0, 5, 15, 8, 1, 13, 6, 3, 10};

// The photograph through a few colours (three levels a channel) and a 4 x 4 ordered dither.
QImage FewColours(int w, int h) {
  // The image starts uninitialised; the scene's sky fills all of it.
  QImage scene(w, h, QImage::Format_RGB32);
  {
    // This block ends the painter before the pixels are read and rewritten directly.
    QPainter p(&scene);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(w / 100.0, h / 80.0);
    Scene(p);
  }
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(scene.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int t = kBayer[y & 3][x & 3];
      // Between two levels the threshold decides, by how far the value lies towards the upper one.
      auto level = [t](int v) {
        // A value of 64 gives 64 * 16 / 128 = 8, which exceeds the thresholds 0 to 7: half the
        // cells of a tile become 128 and half 0, averaging 64. Exactly 0 and exactly 128 stay as
        // they are in every cell.
        return v < 128 ? (v * 16 / 128 > t ? 128 : 0) : ((v - 128) * 16 / 128 > t ? 255 : 128);
      };
      const QRgb c = row[x];
      row[x] = qRgb(level(qRed(c)), level(qGreen(c)), level(qBlue(c)));
    }
  }
  return scene;
}

void FramedImage(QPainter& p, const QRectF& r, const QImage& image) {
  Card(p, RoundedRect(r, 2), Qt::white);
  p.drawImage(r.adjusted(3, 3, -3, -3), image);
}

// A sheet of paper with a folded corner.
QPainterPath PagePath(const QRectF& r, double fold) {
  return Polygon(
      {r.topLeft(), {r.right() - fold, r.top()}, {r.right(), r.top() + fold}, r.bottomRight(), r.bottomLeft()});
}

void FileFormat(QPainter& p) {
  const QRectF page(22, 4, 52, 70);
  const double fold = 12;
  Card(p, PagePath(page, fold), Qt::white);
  const QPainterPath corner = Polygon(
      {{page.right() - fold, page.top()}, {page.right() - fold, page.top() + fold}, {page.right(), page.top() + fold}});
  // Only the brush changes: the fold is outlined with the pen Card left behind.
  p.setBrush(QColor(214, 220, 230));
  p.drawPath(corner);
  Photo(p, QRectF(28, 18, 40, 32));
  // The format's label: a coloured band with lines of text.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(226, 92, 60));
  p.drawRoundedRect(QRectF(28, 56, 40, 12), 2, 2);
  p.setBrush(Qt::white);
  for (int i = 0; i < 3; ++i) p.drawRect(QRectF(32 + i * 11, 61, 8, 2));
}

void Resized(QPainter& p) {
  p.setPen(QPen(QColor(110, 120, 140), 1, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(6, 4, 82, 68));
  // Shares its bottom left corner (6, 72) with the dashed old frame, so the shrinking shows at the
  // top right, where the arrow runs.
  Photo(p, QRectF(6, 34, 46, 38));
  // An arrow from the old corner to the new one.
  p.setPen(QPen(QColor(42, 92, 168), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(84, 8), QPointF(58, 30));
  const QPainterPath head = Polygon({{55, 33}, {57, 23}, {65, 31}});
  p.setBrush(QColor(42, 92, 168));
  p.drawPath(head);
}

// An arc of an ellipse from `start` degrees (counter-clockwise from 3 o'clock) over `span` with a head
// at its end.
void CurvedArrow(QPainter& p, const QRectF& ellipse, double start, double span) {
  const QColor blue(42, 92, 168);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(blue, 2.5, Qt::SolidLine, Qt::RoundCap));
  // Qt takes arc angles in sixteenths of a degree; a negative span runs clockwise.
  p.drawArc(ellipse, int(start * 16), int(span * 16));
  const double end = qDegreesToRadians(start + span);
  const double rx = ellipse.width() / 2, ry = ellipse.height() / 2;
  // Screen y grows downwards, hence the minus before the sine. For the arc in Rotated, 100 - 160 =
  // -60 degrees on a 14 x 40 ellipse centred at (83, 36) puts the tip near (86.5, 53.3).
  const QPointF tip(ellipse.center().x() + rx * std::cos(end), ellipse.center().y() - ry * std::sin(end));
  // The direction of travel at the end, in screen coordinates.
  const double sign = span < 0 ? -1 : 1;
  // The derivative of the tip's position by angle, turned round for a clockwise span. In the same
  // example it is about (-6.1, 10), down and to the left. Scaled to length 1, it makes the head's
  // size independent of the ellipse.
  QPointF dir(-rx * std::sin(end) * sign, -ry * std::cos(end) * sign);
  dir /= std::hypot(dir.x(), dir.y());
  const QPointF side(-dir.y(), dir.x());
  const QPainterPath head = Polygon({tip + dir * 4, tip - dir * 4 + side * 4.5, tip - dir * 4 - side * 4.5});
  p.setPen(Qt::NoPen);
  p.setBrush(blue);
  p.drawPath(head);
}

void Rotated(QPainter& p) {
  Photo(p, QRectF(26, 6, 48, 64), false, true);
  // A quarter turn clockwise, beside the picture.
  CurvedArrow(p, QRectF(76, 16, 14, 40), 100, -160);
}

void Flipped(QPainter& p) {
  // The frame spans x = 10 to 86, so its middle is x = 48, where the axis is drawn over it.
  Photo(p, QRectF(10, 8, 76, 60), true);
  // The mirror's axis.
  p.setPen(QPen(QColor(42, 92, 168), 1.5, Qt::DashLine));
  p.drawLine(QPointF(48, 2), QPointF(48, 76));
}

void Arrow(QPainter& p) {
  const QPainterPath path = Polygon({{5, 1}, {13, 1}, {13, 11}, {17, 11}, {9, 21}, {1, 11}, {5, 11}});
  QLinearGradient fill(0, 0, 0, kArrowH);
  fill.setColorAt(0, QColor(104, 164, 232));
  fill.setColorAt(1, QColor(36, 84, 164));
  p.setPen(QPen(QColor(28, 60, 120), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawPath(path);
}

void NewImage(QPainter& p) {
  // Fades the picture behind. Photo restores the painter to this opacity, so it has to be set back
  // to 1 before the one in front.
  p.setOpacity(0.7);
  Photo(p, QRectF(4, 4, 58, 46));
  p.setOpacity(1);
  Photo(p, QRectF(30, 26, 58, 46));
  // A badge saying "one more".
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(QColor(54, 160, 72));
  p.drawEllipse(QPointF(80, 66), 10, 10);
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(75, 66), QPointF(85, 66));
  p.drawLine(QPointF(80, 61), QPointF(80, 71));
}

void Overwrite(QPainter& p) {
  Photo(p, QRectF(6, 8, 72, 58));
  // A pencil writing over the picture.
  p.save();
  // The origin is where the barrel meets the point, and the turn makes the x axis run up to the
  // right. The point at x = -9 thus lands near (55.6, 56.4), on the photograph.
  p.translate(62, 50);
  p.rotate(-45);
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(250, 196, 48));
  p.drawRect(QRectF(0, -4, 28, 8));
  p.setBrush(QColor(236, 130, 140));
  p.drawRect(QRectF(28, -4, 6, 8));
  const QPainterPath tip = Polygon({{0, -4}, {-9, 0}, {0, 4}});
  p.setBrush(QColor(240, 214, 170));
  p.drawPath(tip);
  p.setBrush(kOutline);
  p.drawEllipse(QPointF(-7.5, 0), 1.3, 1.3);
  p.restore();
}

void Folder(QPainter& p) {
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(QColor(222, 170, 46));
  const QPainterPath back = Polygon({{8, 22}, {8, 12}, {30, 12}, {36, 18}, {88, 18}, {88, 22}});
  p.drawPath(back);
  p.drawRect(QRectF(8, 20, 80, 52));
  // Drawn between the folder's back and its front flap, which starts at y = 34 and hides the
  // photograph's lower part. The flap still gets the brown pen, since Photo restores it.
  Photo(p, QRectF(20, 8, 50, 40));
  QLinearGradient front(0, 34, 0, 74);
  front.setColorAt(0, QColor(255, 218, 104));
  front.setColorAt(1, QColor(240, 184, 56));
  p.setBrush(front);
  const QPainterPath flap = Polygon({{4, 34}, {92, 34}, {88, 72}, {8, 72}});
  p.drawPath(flap);
}

void PaletteManager(QPainter& p) {
  // A screen showing the system palette.
  p.setPen(QPen(kOutline, 1));
  p.setBrush(QColor(72, 78, 92));
  p.drawRoundedRect(QRectF(8, 4, 80, 54), 4, 4);
  p.setBrush(QColor(160, 166, 178));
  p.drawRect(QRectF(42, 58, 12, 8));
  p.drawRoundedRect(QRectF(28, 66, 40, 7), 3, 3);
  const QRectF screen(13, 9, 70, 44);
  p.fillRect(screen, QColor(28, 32, 40));
  const double cw = screen.width() / 4, ch = screen.height() / 3;
  p.setPen(QPen(QColor(28, 32, 40), 1.5));
  for (int i = 0; i < 12; ++i) {
    p.setBrush(Swatch(i));
    p.drawRect(QRectF(screen.left() + (i % 4) * cw, screen.top() + (i / 4) * ch, cw, ch).adjusted(1, 1, -1, -1));
  }
}

QPixmap Draw(int id) {
  const bool arrow = id == IDB_WIZ_ARROW;
  const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  // Sized in device pixels but drawn in logical ones: at a ratio of 2 a picture has 192 x 160
  // pixels, while the painter still works in 96 x 80. The ratio must be set before the painter
  // starts.
  QImage image(QSize(arrow ? kArrowW : kW, arrow ? kArrowH : kH) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  switch (id) {
    case IDB_WIZ_ORIGINAL:
      Photo(p, QRectF(10, 8, 76, 60));
      break;
    case IDB_WIZ_FLIPPED:
      Flipped(p);
      break;
    case IDB_WIZ_FILE_FORMAT:
      FileFormat(p);
      break;
    case IDB_WIZ_COLORS:
      // The frame's inside is 70 x 54, the size of the dithered image, so each dither dot covers
      // one logical pixel and the pattern is not resampled unevenly.
      FramedImage(p, QRectF(10, 8, 76, 60), FewColours(70, 54));
      break;
    case IDB_WIZ_PALETTE:
      PaletteGrid(p, QRectF(16, 6, 64, 64), kInOrder);
      break;
    case IDB_WIZ_RESIZED:
      Resized(p);
      break;
    case IDB_WIZ_ROTATED:
      Rotated(p);
      break;
    case IDB_WIZ_ARROW:
      Arrow(p);
      break;
    case IDB_WIZ_IMAGE_PALETTE:
      PaletteGrid(p, QRectF(16, 6, 64, 64), kJumbled);
      break;
    case IDB_WIZ_NEW_IMAGE:
      NewImage(p);
      break;
    case IDB_WIZ_OVERWRITE:
      Overwrite(p);
      break;
    case IDB_WIZ_FOLDER:
      Folder(p);
      break;
    case IDB_WIZ_PALETTE_MANAGER:
      PaletteManager(p);
      break;
    default:
      return QPixmap();
  }
  p.end();
  return QPixmap::fromImage(image);
}

}  // namespace

QPixmap WizardBitmap(int id) {
  // Drawn once on the user-interface thread, then kept.
  static std::map<int, QPixmap> cache;
  auto it = cache.find(id);
  // An id that Draw does not know is kept too, as a null pixmap.
  if (it == cache.end()) it = cache.emplace(id, Draw(id)).first;
  return it->second;
}

QPixmap ComposeWizardPicture(int first, int second) {
  const QPixmap a = WizardBitmap(first);
  if (second == 0 || a.isNull()) return a;
  const QPixmap b = WizardBitmap(second);
  const QPixmap arrow = WizardBitmap(IDB_WIZ_ARROW);
  // Without the second bitmap or the arrow, the first one stands alone.
  if (b.isNull() || arrow.isNull()) return a;
  // Layout is in logical pixels, as the painter below expects.
  auto size = [](const QPixmap& p) { return p.deviceIndependentSize().toSize(); };
  const int arrowsWidth = 2 * size(arrow).width() + kGap;
  const int w = std::max({size(a).width(), size(b).width(), arrowsWidth});
  // Two 96 x 80 pictures make 80 + 22 + 80 + 12 = 194. The arrows, 2 * 18 + 6 = 42 wide, start at
  // x = 27 and 51 and y = 86; the second picture starts at y = 114.
  const int h = size(a).height() + size(arrow).height() + size(b).height() + 2 * kGap;
  const qreal dpr = a.devicePixelRatio();
  QPixmap out(QSize(w, h) * dpr);
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawPixmap((w - size(a).width()) / 2, 0, a);
  const int arrowY = size(a).height() + kGap;
  p.drawPixmap((w - arrowsWidth) / 2, arrowY, arrow);
  p.drawPixmap((w - arrowsWidth) / 2 + size(arrow).width() + kGap, arrowY, arrow);
  p.drawPixmap((w - size(b).width()) / 2, arrowY + size(arrow).height() + kGap, b);
  return out;
}
