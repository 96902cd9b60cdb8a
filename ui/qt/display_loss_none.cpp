// Without the X libraries at build time: no display connection to watch.
#include "ui/qt/display_loss.h"

int DisplayConnectionFd() { return -1; }

void KeepRepairThroughDisplayLoss() {}

bool DisplayLost() { return false; }

void WatchForOutsideDestroy(unsigned long, void (*)()) {}
