// Test entry point: an offscreen QApplication for the folders that use Qt, plain gtest for imaging.
#include <gtest/gtest.h>
#ifndef TESSARAN_NO_QT
#include <QApplication>
#endif
#include <cstdlib>

int main(int argc, char** argv) {
#ifndef TESSARAN_NO_QT
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
