// The windowed program, in lifecycle order: WinMain, MainWndProc, then one small function
// per handled message. The title during a repair (ShowTitle) is set here too, on MainWindow.
#include "ui/main_window_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <vector>

#include "tarnvel/build_config.h"
#include "repair/repair_file.h"
#include "repair/report.h"
#include "ui/log_pane_win32.h"
#include "ui/startup_lines.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;

namespace {

constexpr const char PlainClassName[] = "PlainClass";
constexpr int MainWindowSize = 400;  // outer width and height, with the frame
constexpr WORD AppIconId = 1;        // the program's icon among its resources (cmake/windows_resources.rc.in)

void OnCreate(HWND window);
void OnSize(HWND window);
void OnPaint(HWND window);
void OnDropFiles(HDROP drop);
void OnClose(HWND window);
void OnDestroy(HWND window);

}  // namespace

// Only the instance handle is used: the command line and the show command are ignored.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  InitCommonControls();  // the manifest's common controls, loaded before the log pane (Windows XP needs it)
  if (!OpenMainWindow(instance)) return 0;
  ShowWindow(MainWindow, SW_SHOW);
  return RunMessageLoop();
}

namespace {

// A box with the caption "Error", the OK button alone, no icon and no owner window; returns when the user
// closes it.
void ShowErrorBox(const char* text) {
  MessageBoxA(nullptr,  // no owner window
              text,     // text
              "Error",  // caption
              MB_OK);   // the OK button alone, no icon
}

// Registers "PlainClass" for AppInstance unless it is registered already. Returns false when registration
// fails.
bool RegisterPlainClass() {
  WNDCLASSEXA plainClass{};
  plainClass.cbSize = sizeof plainClass;
  if (GetClassInfoExA(AppInstance, PlainClassName, &plainClass)) return true;

  plainClass = WNDCLASSEXA{};
  plainClass.cbSize = sizeof plainClass;
  plainClass.style = CS_HREDRAW | CS_VREDRAW;
  plainClass.lpfnWndProc = MainWndProc;
  plainClass.cbClsExtra = 0;
  plainClass.cbWndExtra = 0;
  plainClass.hInstance = AppInstance;
  plainClass.hIcon = LoadIconA(AppInstance, MAKEINTRESOURCEA(AppIconId));  // the program's own icon
  plainClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  plainClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  plainClass.lpszMenuName = nullptr;
  plainClass.lpszClassName = PlainClassName;
  plainClass.hIconSm = static_cast<HICON>(LoadImageA(AppInstance,                      // module
                                                     MAKEINTRESOURCEA(AppIconId),      // the same icon
                                                     IMAGE_ICON,                       // type
                                                     GetSystemMetrics(SM_CXSMICON),    // the small size
                                                     GetSystemMetrics(SM_CYSMICON),
                                                     LR_DEFAULTCOLOR));                // as drawn, not shared
  return RegisterClassExA(&plainClass) != 0;
}

// Creates the main window, hidden, into MainWindow. WM_CREATE arrives inside this call: the pane and the
// start-up lines exist before it returns. Returns false when the window could not be created.
bool CreateMainWindow() {
  MainWindow = CreateWindowExA(0,                    // extended style
                               PlainClassName,       // class
                               ProgramName,          // title
                               WS_OVERLAPPEDWINDOW,  // style; not visible yet
                               CW_USEDEFAULT,        // x: the system places the window
                               CW_USEDEFAULT,        // y
                               MainWindowSize,       // width
                               MainWindowSize,       // height
                               nullptr,              // parent
                               nullptr,              // menu
                               AppInstance,          // instance
                               nullptr);             // creation data
  return MainWindow != nullptr;
}

}  // namespace

bool OpenMainWindow(HINSTANCE instance) {
  AppInstance = instance;
  if (!RegisterPlainClass()) {
    ShowErrorBox("Failed to register class");
    return false;
  }
  if (!CreateMainWindow()) {
    ShowErrorBox("Failed to create window");
    return false;
  }
  return true;
}

int RunMessageLoop() {
  MSG message{};
  while (GetMessageA(&message,  // the message
                     nullptr,   // any window of the thread
                     0,         // any message
                     0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // WM_QUIT carries the 0 posted on WM_DESTROY; should GetMessageA fail, the exit status is 0 as well.
  return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      break;
    case WM_SIZE:
      OnSize(window);
      break;
    case WM_PAINT:
      OnPaint(window);
      break;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wParam));
      break;
    case WM_CLOSE:
      OnClose(window);
      break;
    case WM_DESTROY:
      OnDestroy(window);
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void ShowTitle(const char* title) { SetWindowTextA(MainWindow, title); }

namespace {

void OnCreate(HWND window) {
  CreateLogPane(window, AppInstance);
  LogStartupLines();
  DragAcceptFiles(window, TRUE);
}

// Neither the kind of sizing nor the new size in the message is looked at: the client area decides.
void OnSize(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  MoveWindow(LogPane,                     // the pane
             0,                           // x
             0,                           // y
             client.right - client.left,  // width
             client.bottom - client.top,  // height
             TRUE);                       // repaint
}

// Nothing is drawn: the pane covers the client area, and the class's white brush shows elsewhere.
void OnPaint(HWND window) {
  PAINTSTRUCT paint{};
  BeginPaint(window, &paint);
  EndPaint(window, &paint);
}

// Every dropped path goes to RepairFile, in the shell's order, each to its end before the next.
void OnDropFiles(HDROP drop) {
  const UINT count = DragQueryFileA(drop,      // the drop
                                    0xFFFFFFFF,  // index -1: the number of files
                                    nullptr,   // no buffer
                                    0);        // size
  HoldLogLines(true);  // the log of the whole drop goes in a few insertions
  for (UINT index = 0; index < count; ++index) {
    const UINT length = DragQueryFileA(drop, index, nullptr, 0);  // without the terminating zero
    std::vector<char> path(length + 1);
    DragQueryFileA(drop, index, path.data(), length + 1);
    (void)RepairFile(path.data(), StrictMode);  // the log has said everything about the file
  }
  HoldLogLines(false);
  DragFinish(drop);
}

// The pane goes with the window; WM_DESTROY arrives before DestroyWindow returns.
void OnClose(HWND window) { DestroyWindow(window); }

void OnDestroy(HWND window) {
  DragAcceptFiles(window, FALSE);
  PostQuitMessage(0);
}

}  // namespace
