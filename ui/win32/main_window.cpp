// The windowed program, in lifecycle order: wWinMain, MainWndProc, then one small function
// per handled message. The title during a repair (ShowTitle) is set here too, on MainWindow.
//
// The drops go to the repair queue (ui/repair_queue.h), which repairs one file at a time on a thread of
// its own; the log lines and titles come back through the report batches (ui/report_batches.h), which
// the window shows in order, a batch at a time between input and painting.
#include "ui/win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarnvel/build_config.h"
#include "platform/utf16_win32.h"
#include "repair/report.h"
#include "ui/repair_queue.h"
#include "ui/report_batches.h"
#include "ui/startup_lines.h"
#include "ui/visible_text.h"
#include "ui/win32/log_pane.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;
bool KeepBackups = false;

namespace {

constexpr const wchar_t PlainClassName[] = L"PlainClass";
constexpr int MainWindowSize = 400;  // outer width and height, with the frame
constexpr WORD AppIconId = 1;        // the program's icon among its resources (cmake/windows_resources.rc.in)

// Shows the next batches of reports once input and painting have had their turn: a timer's message
// comes only when no input and no painting waits, where a posted message would come before them.
constexpr UINT_PTR ReportsTimer = 1;
// The longest one turn of the message loop spends putting batches into the pane, in milliseconds.
constexpr DWORD ReportsTurn = 30;
// While more files wait behind the one in repair, a title that comes sooner than this after the last
// waits, and a newer one takes its place: under Wine each title set costs some 2 ms, more than the
// repair of a small file, and a small file shows three to ten of them.
constexpr unsigned TitleGap = 40;  // milliseconds

void OnCreate(HWND window);
void OnSize(HWND window);
void OnPaint(HWND window);
void OnDropFiles(HWND window, HDROP drop);
bool OnClose(HWND window);
bool OnQueryEndSession(HWND window);
void OnEndSession(HWND window, bool ending);
void OnReportsReady(HWND window, bool yielded);
void OnDestroy(HWND window);

}  // namespace

// Only the instance handle is used: the command line and the show command are ignored. The wide entry
// point, so that not even the start-up code reads the command line through the ANSI code page.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  InitCommonControls();  // the manifest's common controls, loaded before the log pane (Windows XP needs it)
  if (!OpenMainWindow(instance)) return 0;
  ShowWindow(MainWindow, SW_SHOW);
  return RunMessageLoop();
}

namespace {

// A box with the caption "Error", the OK button alone, no icon and no owner window; returns when the user
// closes it.
void ShowErrorBox(const wchar_t* text) {
  MessageBoxW(nullptr,   // no owner window
              text,      // text
              L"Error",  // caption
              MB_OK);    // the OK button alone, no icon
}

// Registers "PlainClass" for AppInstance unless it is registered already. Returns false when registration
// fails.
bool RegisterPlainClass() {
  WNDCLASSEXW plainClass{};
  plainClass.cbSize = sizeof plainClass;
  if (GetClassInfoExW(AppInstance, PlainClassName, &plainClass)) return true;

  plainClass = WNDCLASSEXW{};
  plainClass.cbSize = sizeof plainClass;
  plainClass.style = CS_HREDRAW | CS_VREDRAW;
  plainClass.lpfnWndProc = MainWndProc;
  plainClass.cbClsExtra = 0;
  plainClass.cbWndExtra = 0;
  plainClass.hInstance = AppInstance;
  plainClass.hIcon = LoadIconW(AppInstance, MAKEINTRESOURCEW(AppIconId));  // the program's own icon
  plainClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  plainClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  plainClass.lpszMenuName = nullptr;
  plainClass.lpszClassName = PlainClassName;
  plainClass.hIconSm = static_cast<HICON>(LoadImageW(AppInstance,                      // module
                                                     MAKEINTRESOURCEW(AppIconId),      // the same icon
                                                     IMAGE_ICON,                       // type
                                                     GetSystemMetrics(SM_CXSMICON),    // the small size
                                                     GetSystemMetrics(SM_CYSMICON),
                                                     LR_DEFAULTCOLOR));                // as drawn, not shared
  return RegisterClassExW(&plainClass) != 0;
}

// Creates the main window, hidden, into MainWindow. WM_CREATE arrives inside this call: the pane and the
// start-up lines exist before it returns. Returns false when the window could not be created.
bool CreateMainWindow() {
  const std::wstring title(ProgramName, ProgramName + std::char_traits<char>::length(ProgramName));  // ASCII
  MainWindow = CreateWindowExW(0,                    // extended style
                               PlainClassName,       // class
                               title.c_str(),        // title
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
    ShowErrorBox(L"Failed to register class");
    return false;
  }
  if (!CreateMainWindow()) {
    ShowErrorBox(L"Failed to create window");
    return false;
  }
  return true;
}

int RunMessageLoop() {
  MSG message{};
  while (GetMessageW(&message,  // the message
                     nullptr,   // any window of the thread
                     0,         // any message
                     0) > 0) {
    if (TakeFindDialogMessage(&message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // WM_QUIT carries the 0 posted on WM_DESTROY; should GetMessageW fail, the exit status is 0 as well.
  return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bool passOn = true;  // whether the default handling follows
  LRESULT result = 0;  // the answer when it does not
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
    case WM_SETFOCUS:
      SetFocus(LogPane);  // the keys go to the log: Ctrl+A and Ctrl+C work as soon as the window is active
      break;
    case WM_DROPFILES:
      OnDropFiles(window, reinterpret_cast<HDROP>(wParam));
      break;
    case WM_CLOSE:
      passOn = !OnClose(window);
      break;
    case WM_QUERYENDSESSION:
      if (OnQueryEndSession(window)) {
        passOn = false;
        result = TRUE;  // the file is safe: the session may end
      }
      break;
    case WM_ENDSESSION:
      OnEndSession(window, wParam != FALSE);
      break;
    case ReportsReadyMessage:
      OnReportsReady(window, false);
      break;
    case WM_TIMER:
      if (wParam == ReportsTimer) OnReportsReady(window, true);
      break;
    case RepairDoneMessage:
      OnRepairDone(static_cast<unsigned>(wParam));
      break;
    case WM_DESTROY:
      OnDestroy(window);
      break;
  }
  return passOn ? DefWindowProcW(window, message, wParam, lParam) : result;
}

namespace {

void SetTitleNow(std::u16string_view title) {
  const std::wstring text(title.begin(), title.end());  // zero-terminated for the call
  SetWindowTextW(MainWindow, text.c_str());
}

// The pane takes its batches as the toolkit's text.
void AppendBatch(std::u16string_view text) { AppendToLog(std::wstring(text.begin(), text.end())); }

bool KeepingBackups() { return KeepBackups; }

void ReleaseDrop(void* drop) { DragFinish(static_cast<HDROP>(drop)); }

}  // namespace

// On the repair thread a progress title goes to the window before the log that waits, so it shows
// how far the repair is now; the program's name, which ends a file, comes back with the file's last log
// line. On the window's own thread the title is set at once.
void ShowTitle(const char* title) {
  const std::wstring wide = WideFromUtf8(VisibleText(title));
  const std::u16string_view text(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
  if (GetWindowThreadProcessId(MainWindow, nullptr) == GetCurrentThreadId()) {
    SetTitleNow(text);
  } else {
    QueueTitle(text, std::strcmp(title, ProgramName) == 0);
  }
}

namespace {

void OnCreate(HWND window) {
  OpenReportBatches(&AppendBatch, &SetTitleNow, TitleGap);
  OpenRepairQueue(&KeepingBackups, &ReleaseDrop);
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

// The dropped paths, fetched at once (as UTF-8, converted once here), go behind any drop still being
// repaired; the handle is released after the drop's last file.
void OnDropFiles(HWND, HDROP drop) {
  std::vector<DroppedItem> items;
  const UINT count = DragQueryFileW(drop,        // the drop
                                    0xFFFFFFFF,  // index -1: the number of files
                                    nullptr,     // no buffer
                                    0);          // size
  for (UINT index = 0; index < count; ++index) {
    const UINT length = DragQueryFileW(drop, index, nullptr, 0);  // without the terminating zero
    std::vector<wchar_t> path(length + 1);
    DragQueryFileW(drop, index, path.data(), length + 1);
    items.push_back(DroppedItem{Utf8FromWide(std::wstring_view(path.data(), length)), true});
  }
  QueueDrop(std::move(items), drop);
}

// During a repair the close waits for the line-boundary stop and the cut, then destroys the window; the
// default handling never sees it. Returns whether it handled the close itself.
bool OnClose(HWND window) {
  const bool repairing = RepairRunning();
  StopRepairs();
  DestroyWindow(window);  // the pane goes with it; WM_DESTROY arrives before DestroyWindow returns
  return repairing;
}

// Log-off or shutdown asks: during a repair the answer waits until the file is safe. Returns whether
// it answered itself.
bool OnQueryEndSession(HWND) {
  if (!RepairsUnderWay()) return false;
  StopRepairs();
  return true;
}

// The session ends: nothing returns before the stop is done. When it goes on after all (another
// program refused), the window does too, ready for the next drop; the stopped file is safe as it is.
void OnEndSession(HWND window, bool ending) {
  if (ending) {
    StopRepairs();
    DestroyWindow(window);
  } else {
    ResumeAfterStop();  // the stopped file is safe; what the next repair reports is shown again
  }
}

// Whether keys, the mouse or painting wait for the window's thread.
bool InputWaits() { return HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT)) != 0; }

// Puts batches of the waiting reports into the pane for up to ReportsTurn, but not while input or
// painting waits: then the rest goes on at the timer, after them. Once it has yielded (the timer), a
// turn takes at least one batch, so that a moving mouse cannot hold the log back.
void OnReportsReady(HWND window, bool yielded) {
  KillTimer(window, ReportsTimer);
  const DWORD start = GetTickCount();
  bool more = true;
  for (bool first = true; more && (first ? yielded || !InputWaits() : !InputWaits() && GetTickCount() - start < ReportsTurn); first = false) {
    more = DeliverReportBatch();
  }
  if (more) {
    if (SetTimer(window, ReportsTimer, USER_TIMER_MINIMUM, nullptr) == 0) {
      (void)PostMessageW(window, ReportsReadyMessage, 0, 0);  // no timer to be had: before input, but on
    }
  } else {
    StartNextRepair();
  }
}

void OnDestroy(HWND window) {
  DragAcceptFiles(window, FALSE);
  PostQuitMessage(0);
}

}  // namespace
