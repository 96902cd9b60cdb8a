// main for the tests of the native window: one QApplication for the whole run, on Qt's offscreen
// platform unless the environment names another, so the tests need no display.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  (void)setenv("QT_QPA_PLATFORM", "offscreen", 0);  // keeps a platform the environment names
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
