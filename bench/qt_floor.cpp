// The least a Qt Widgets viewer can do to put a picture on the screen, for bench/paint_compare: the floor
// under our own start-up, timed by the same probe in the same rounds.
//
//   qt_floor [--chrome] FILE
//
// The picture is decoded by our imaging library on a thread started first thing, while the toolkit starts
// and the window is made and mapped; the first paint waits for it and converts only the part it shows, as
// our view does. (QImageReader on that thread, while QApplication was being made, crashed 2 starts in 80:
// the toolkit is not to be used before its application object exists.) One top-level widget at the size and place
// of our main window's first start (900 x 650, centred in the screen's free part), the picture at 100 %
// from the top left as our view opens it. No menus, no toolbars, no text, so no font is looked up.
// --chrome: a QMainWindow with a menu bar of eight empty menus and a status bar around the same picture,
// to see what the least chrome costs. QT_FLOOR_TRACE=1 prints milliseconds since the start at each step.
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <utility>

#include "imaging/Display.h"
#include "imaging/Imaging.h"

namespace {

const auto g_start = std::chrono::steady_clock::now();
bool g_trace = false;

void Mark(const char* what) {
  if (!g_trace) return;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start).count();
  std::fprintf(stderr, "qt_floor %7.2f ms  %s\n", ms, what);
}

// The decoded picture: the library's handle and its raster, or a failure.
struct Picture {
  imaging::Handle handle = -1;
  const imaging::Raster* raster = nullptr;
};

Picture Decode(const char* path) {
  Picture p;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "qt_floor: cannot open %s\n", path);
    return p;
  }
  p.handle = imaging::LoadFromFile(fd, 0);
  close(fd);
  if (p.handle >= 0) p.raster = imaging::RasterOf(p.handle);
  if (p.raster == nullptr) std::fprintf(stderr, "qt_floor: cannot read the picture %s\n", path);
  Mark("decoded");
  return p;
}

class PictureWidget : public QWidget {
 public:
  explicit PictureWidget(std::shared_future<Picture> picture, QWidget* parent = nullptr)
      : QWidget(parent), m_picture(std::move(picture)) {
    // Every pixel is painted here: no background fill before the paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    Mark("paint: waiting for the picture");
    const imaging::Raster* raster = m_picture.get().raster;
    Mark("paint: picture ready");
    if (raster == nullptr) {
      QCoreApplication::exit(1);  // said on stderr by the decode
      return;
    }
    QPainter painter(this);
    const QRect r = event->rect();
    const QRect image(0, 0, raster->width(), raster->height());
    const QRect shown = r.intersected(image);
    if (!shown.isEmpty()) {
      // A 24-bit picture converted for the screen only where it is shown; others once, whole.
      imaging::DeviceBitmap part;
      if (raster->bits() == 24 && imaging::MakeDeviceBitmapPart(*raster, shown.x(), shown.y(), shown.width(),
                                                                shown.height(), &part) == imaging::kOk) {
        painter.drawImage(shown.topLeft(),
                          QImage(part.data(), part.width, part.height, qsizetype(part.stride), QImage::Format_RGB32));
      } else {
        if (m_whole.width == 0) imaging::MakeDeviceBitmap(*raster, imaging::DisplayTarget{}, &m_whole);
        if (m_whole.bits == 32)
          painter.drawImage(
              shown.topLeft(),
              QImage(m_whole.data(), m_whole.width, m_whole.height, qsizetype(m_whole.stride), QImage::Format_RGB32),
              shown);
      }
    }
    // The part of the widget the picture does not cover.
    for (const QRect& part : QRegion(r).subtracted(QRegion(image))) painter.fillRect(part, Qt::darkGray);
    Mark("paint: drawn");
  }

 private:
  std::shared_future<Picture> m_picture;
  imaging::DeviceBitmap m_whole;
};

}  // namespace

int main(int argc, char** argv) {
  g_trace = std::getenv("QT_FLOOR_TRACE") != nullptr;
  bool chrome = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--chrome") == 0) {
    chrome = true;
    first = 2;
  }
  if (argc != first + 1) {
    std::fputs("usage: qt_floor [--chrome] FILE\n", stderr);
    return 2;
  }
  const char* path = argv[first];
  std::shared_future<Picture> picture = std::async(std::launch::async, Decode, path).share();
  // Widgets paint with the raster engine: the GLX integration (libGL and its probing) is never used.
  if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
  Mark("main");
  QApplication app(argc, argv);
  Mark("QApplication made");
  // As our main frame without a session bus: no global menu to look for.
  QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);

  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect avail = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  QRect place(0, 0, std::min(900, avail.width() * 9 / 10), std::min(650, avail.height() * 9 / 10));
  place.moveCenter(avail.center());

  QWidget* top = nullptr;
  if (chrome) {
    auto* frame = new QMainWindow;
    for (const char* title : {"&File", "&Edit", "&View", "&Image", "&Palette", "&Capture", "&Window", "&Help"})
      frame->menuBar()->addMenu(QString::fromLatin1(title));
    frame->setStatusBar(new QStatusBar);
    frame->setCentralWidget(new PictureWidget(picture));
    top = frame;
  } else {
    top = new PictureWidget(picture);
  }
  top->setWindowTitle(QStringLiteral("qt_floor"));
  top->setGeometry(place);
  Mark("window made");
  top->show();
  Mark("shown");
  const int code = QApplication::exec();
  delete top;
  return code;
}
