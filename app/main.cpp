// Tessaran's GUI entry point.
#include <QApplication>
#include <QMainWindow>

#include "display/SlideShowWnd.h"
#include "res/StringTable.h"

int main(int argc, char** argv) {
  res::InitResources();
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Vorlane");
  QApplication::setApplicationName("Tessaran");
  // `tessaran --slideshow FILE...`: the show alone, with the stored "SlideShow" settings.
  if (const QStringList args = QApplication::arguments(); args.size() > 1 && args[1] == "--slideshow")
    return RunSlideShowCommand(args.mid(2));
  QMainWindow frame;
  frame.setWindowTitle("Tessaran");
  frame.resize(800, 600);
  frame.show();
  return app.exec();
}
