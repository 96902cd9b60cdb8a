// FlushTitle where Qt has no xcb platform: nothing to flush.
#include "ui/title_flush.h"

void FlushTitle() {}
