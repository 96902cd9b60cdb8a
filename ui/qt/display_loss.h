// The Linux window's display connection and its own X window, where they can be lost without the
// window being closed: the display going away (the X server ended, the log-out, a broken ssh -X link),
// or the window destroyed from outside (xdotool windowclose, a window manager's kill). Defined for X11
// in display_loss_x11.cpp, and as nothing to lose in display_loss_none.cpp for a build without the X
// libraries.
#pragma once

// The display connection's socket, or -1 where there is none to watch (not X11).
int DisplayConnectionFd();

// Whether the display connection is known to be broken: nothing more may be sent on it. Any thread.
bool DisplayLost();

// Keeps a broken display connection from ending the process in the middle of a repair: where the X
// library would end it at once, it requests the stop and lets the repair go on to the next line boundary.
void KeepRepairThroughDisplayLoss();

// Calls onDestroyed, on the application's thread, when the X window windowId is destroyed by another
// client: the window is gone, and the program ends as a close ends it. Nothing where there is no X.
void WatchForOutsideDestroy(unsigned long windowId, void (*onDestroyed)());
