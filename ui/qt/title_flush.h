// Getting a title that was just set to the display server while the event loop is not running.
#pragma once

// Sends what Qt has buffered for the display server, a title just set included, at once: on X11 it
// flushes the xcb connection. On other platforms it does nothing.
void FlushTitle();
