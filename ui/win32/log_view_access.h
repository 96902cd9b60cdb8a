// What screen readers see of the log pane.
#pragma once

#include <windows.h>

// The accessible object of the pane for WM_GETOBJECT with OBJID_CLIENT: the system's proxy for a
// read-only multi-line edit control, from oleacc.dll, loaded the first time a screen reader asks.
// Returns 0 where it cannot be had, and the default object follows. Wine (8.0) exports the proxy's
// function only as a stub that ends the program when called, so under Wine the pane keeps the default.
LRESULT AccessibleObject(HWND window, WPARAM flags);
