// main for the tests of the native window: one QApplication for the whole run, on Qt's offscreen
// platform unless the environment names another, so the tests need no display; and a state folder of
// the run's own, so that the start-up lines list no broken-off repair of another test.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  (void)setenv("QT_QPA_PLATFORM", "offscreen", 0);  // keeps a platform the environment names
  char state[] = "/tmp/tarnvel-qt-state-XXXXXX";
  if (mkdtemp(state) != nullptr) (void)setenv("XDG_STATE_HOME", state, 1);
  QApplication application(argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(state, ignored);
  return status;
}
