// Other processes on the X clipboard for the tests that run under xvfb-run: a program run to its end
// while this process serves the clipboard, and xclip offering a file under one type.
#pragma once

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTimer>

#include <memory>

// Runs a program to its end while this process keeps serving the clipboard.
inline QByteArray RunProgram(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  QProcess p;
  QEventLoop loop;
  QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  QTimer::singleShot(15000, &loop, &QEventLoop::quit);
  p.start(program, args);
  loop.exec();
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished();
  }
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return p.readAllStandardOutput();
}

// xclip owning the clipboard with one file under one type, until the process is dropped.
inline std::unique_ptr<QProcess> Offer(const QString& type, const QString& file) {
  auto p = std::make_unique<QProcess>();
  p->start("xclip", {"-quiet", "-selection", "clipboard", "-t", type, "-i", file});
  if (!p->waitForStarted()) return nullptr;
  // Wait until the X server says xclip owns it.
  for (int i = 0; i < 100; ++i) {
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    if (md && md->hasFormat(type)) return p;
  }
  return nullptr;
}

inline void Drop(std::unique_ptr<QProcess>& p) {
  if (!p) return;
  p->kill();
  p->waitForFinished();
  p.reset();
}
