// log_pane_bench: what one line of the log pane costs as its text grows. Opens a visible window filled
// with an "EDIT" pane made as the main window makes it, appends lines the way LogLine does
// (EM_REPLACESEL, then EM_SETSEL -1, -1) without running the message loop, as during a drop, and
// prints the milliseconds per line for each slice of lines. With "quiet" the pane's drawing is switched
// off (WM_SETREDRAW) while the lines go in and the pane is drawn once at the end, as a window could do
// around each file: the text is the same, only the drawing waits. With "hidden" the window is never shown.
// usage: log_pane_bench [LINES] [SLICE] [quiet|hidden]     (built with mingw, run under Wine with a display)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

LRESULT CALLBACK PlainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int slice = argc > 2 ? std::atoi(argv[2]) : 500;
  const bool quiet = argc > 3 && std::strcmp(argv[3], "quiet") == 0;
  const bool hidden = argc > 3 && std::strcmp(argv[3], "hidden") == 0;
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = PlainWndProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "PaneBenchClass";
  RegisterClassExA(&windowClass);
  const HWND window = CreateWindowExA(0, "PaneBenchClass", "pane bench", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, 400, 400, nullptr, nullptr, instance, nullptr);
  RECT client{};
  GetClientRect(window, &client);
  const HWND pane = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE, 0, 0,
                                    client.right, client.bottom, window, nullptr, instance, nullptr);
  if (!hidden) ShowWindow(window, SW_SHOW);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);

  // A bad line's log line as the repair writes it: the excerpt with its CR, then the reason.
  const char line[] = "2 5.6.7.8 bad name\r -- illegal space in dns name\r\n";
  std::printf("lines   ms/line (this slice)   text bytes%s\n", quiet ? "   (drawing off)" : hidden ? "   (window hidden)" : "");
  const DWORD begin = GetTickCount();
  if (quiet) SendMessageA(pane, WM_SETREDRAW, FALSE, 0);
  for (int done = 0; done < lines;) {
    const DWORD start = GetTickCount();
    for (int i = 0; i < slice && done < lines; ++i, ++done) {
      SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line));
      SendMessageA(pane, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    }
    const DWORD elapsed = GetTickCount() - start;
    std::printf("%5d   %8.3f               %lu\n", done, static_cast<double>(elapsed) / slice,
                static_cast<unsigned long>(GetWindowTextLengthA(pane)));
    std::fflush(stdout);
  }
  if (quiet) {
    SendMessageA(pane, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(pane, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  }
  std::printf("all %d lines, drawn: %lu ms\n", lines, static_cast<unsigned long>(GetTickCount() - begin));
  DestroyWindow(window);
  return 0;
}
