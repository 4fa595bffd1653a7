// The wait cursor as an override cursor of the GUI application.
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QCursor>
#include <QThread>

namespace {

bool OnGuiThread() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

CWaitCursor::CWaitCursor() {
  if (!OnGuiThread()) return;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  m_shown = true;
}

CWaitCursor::~CWaitCursor() {
  if (m_shown && QCoreApplication::instance()) QApplication::restoreOverrideCursor();
}

void CWaitCursor::Restore() {
  if (m_shown) QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
}
