// Without the X libraries at build time: no display connection to watch.
#include "ui/window_stop.h"

int DisplayConnectionFd() { return -1; }

void KeepRepairThroughDisplayLoss() {}

bool DisplayLost() { return false; }
