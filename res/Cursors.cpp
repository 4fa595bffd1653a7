// Cursors from the bundled bitmaps: ink and mask as X bitmaps, the hot spot stored in the ink file.
#include "res/Cursors.h"

#include <QBitmap>
#include <QFile>
#include <QRegularExpression>
#include <QString>

// The bitmaps live in this static library: its resource registration must be pulled in by name.
static void InitCursorResources() { Q_INIT_RESOURCE(cursors); }

namespace res {

namespace {

// The "_x_hot" / "_y_hot" defines of an X bitmap.
QPoint HotSpot(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QPoint(-1, -1);
  const QString text = QString::fromLatin1(f.readAll());
  const auto x = QRegularExpression(R"(_x_hot\s+(\d+))").match(text);
  const auto y = QRegularExpression(R"(_y_hot\s+(\d+))").match(text);
  return x.hasMatch() && y.hasMatch() ? QPoint(x.captured(1).toInt(), y.captured(1).toInt()) : QPoint(-1, -1);
}

}  // namespace

QCursor LoadCursor(int id) {
  static const bool registered = (InitCursorResources(), true);
  (void)registered;
  const QString ink = QStringLiteral(":/res/cursors/%1").arg(id);
  const QBitmap bitmap(ink, "XBM");
  const QBitmap mask(ink + QStringLiteral("-mask"), "XBM");
  if (bitmap.isNull() || mask.isNull()) return QCursor(Qt::ArrowCursor);
  const QPoint hot = HotSpot(ink);
  return QCursor(bitmap, mask, hot.x(), hot.y());
}

}  // namespace res
