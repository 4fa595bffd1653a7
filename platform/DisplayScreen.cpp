// The primary screen as the display's measures.
#include "platform/DisplayScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include "platform/Display.h"

namespace {

// Supplies the screen measures: after InstallScreenQuery, CDisplay calls this when no usable value
// was set, and falls back to its defaults on false.
bool PrimaryScreenMeasures(ScreenMeasures* out) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr || QThread::currentThread() != app->thread()) return false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return false;
  // Rounds to nearest, since the cast truncates: 95.6 gives 96.
  out->pixelsPerInch = int(screen->logicalDotsPerInch() + 0.5);
  out->size = SIZE{screen->size().width(), screen->size().height()};
  return true;
}

}  // namespace

void InstallScreenQuery() { CDisplay::SetScreenQuery(PrimaryScreenMeasures); }
