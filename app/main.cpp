// Tessaran's GUI entry point.
#include <QApplication>
#include <QMainWindow>

#include "res/StringTable.h"

int main(int argc, char** argv) {
  res::InitResources();
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Vorlane");
  QApplication::setApplicationName("Tessaran");
  QMainWindow frame;
  frame.setWindowTitle("Tessaran");
  frame.resize(800, 600);
  frame.show();
  return app.exec();
}
