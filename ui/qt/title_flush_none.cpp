// FlushTitle where Qt has no xcb platform: nothing to flush.
#include "ui/qt/title_flush.h"

void FlushTitle() {}
