// The windowed program, in lifecycle order: wWinMain, MainWndProc, then one small function
// per handled message. The title during a repair (ShowTitle) is set here too, on MainWindow.
//
// A repair runs on a thread of its own, one file at a time, so that the window repaints, shows each
// tenth in its title and takes a close while a large file is repaired. The repair thread queues its log
// lines and titles (report_queue_win32.h) and posts to the window, which shows them in order; when the
// file is done it posts RepairDoneMessage and the window starts the next file of its queue of drops.
#include "ui/main_window_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tarnvel/build_config.h"
#include "repair/repair_file.h"
#include "repair/report.h"
#include "repair/stop_request.h"
#include "ui/log_pane_win32.h"
#include "ui/report_queue_win32.h"
#include "ui/startup_lines.h"
#include "ui/visible_text.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;
bool KeepBackups = false;

namespace {

constexpr const wchar_t PlainClassName[] = L"PlainClass";
constexpr int MainWindowSize = 400;  // outer width and height, with the frame
constexpr WORD AppIconId = 1;        // the program's icon among its resources (cmake/windows_resources.rc.in)

// Posted by the report queue: log lines or titles wait to be shown.
constexpr UINT ReportsReadyMessage = WM_APP + 1;
// Shows the next batches of reports once input and painting have had their turn: a timer's message
// comes only when no input and no painting waits, where a posted message would come before them.
constexpr UINT_PTR ReportsTimer = 1;
// The longest one turn of the message loop spends putting batches into the pane, in milliseconds.
constexpr DWORD ReportsTurn = 30;
// Posted by the repair thread as its last act, with its thread identifier: its file is safe, the next
// may start.
constexpr UINT RepairDoneMessage = WM_APP + 2;

// A drop of files: its handle, released with DragFinish once its last file is done (or the queue is
// abandoned), and its paths, UTF-8, in the shell's order.
struct QueuedDrop {
  HDROP drop;
  std::vector<std::string> paths;
  size_t next;  // the first path not yet started
};

// One file's repair as the window's thread started it: the path, and whether a backup is kept, as
// KeepBackups stood then. Written before the thread is created, only read by it while it runs.
struct RepairJob {
  std::string path;
  bool keepBackup = false;
};

constexpr char BackupSuffix[] = ".bak";  // as tarnvel-cli --backup names the copy

std::deque<QueuedDrop> drops;     // in the order they came; the first is being repaired
HANDLE repairThread = nullptr;    // the thread repairing repairJob, or null
DWORD repairThreadId = 0;         // its identifier, which its RepairDoneMessage carries
RepairJob repairJob;
bool stopped = false;             // a close or the session's end stopped the repairs: none starts again

void OnCreate(HWND window);
void OnSize(HWND window);
void OnPaint(HWND window);
void OnDropFiles(HWND window, HDROP drop);
bool OnClose(HWND window);
bool OnQueryEndSession(HWND window);
void OnEndSession(HWND window, bool ending);
void OnReportsReady(HWND window, bool yielded);
void OnRepairDone(HWND window, DWORD threadId);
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
      OnRepairDone(window, static_cast<DWORD>(wParam));
      break;
    case WM_DESTROY:
      OnDestroy(window);
      break;
  }
  return passOn ? DefWindowProcW(window, message, wParam, lParam) : result;
}

bool RepairsPending() { return repairThread != nullptr || !drops.empty() || ReportsWaiting(); }

namespace {

// Text of the program (UTF-8) as the window system takes it.
std::wstring WideOfUtf8(const char* text) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);  // with the terminating zero
  if (count <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(count), L'\0');
  (void)MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), count);  // sized above
  wide.resize(static_cast<size_t>(count) - 1);
  return wide;
}

std::string Utf8OfWide(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  const int count = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(count > 0 ? count : 0), '\0');
  if (count > 0) (void)WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), bytes.data(), count, nullptr, nullptr);
  return bytes;
}

void SetTitleNow(const std::wstring& title) { SetWindowTextW(MainWindow, title.c_str()); }

}  // namespace

// On the repair thread a progress title goes to the window before the log that waits, so it shows
// how far the repair is now; the program's name, which ends a file, comes back with the file's last log
// line. On the window's own thread the title is set at once.
void ShowTitle(const char* title) {
  const std::wstring wide = WideOfUtf8(VisibleText(title).c_str());
  if (GetWindowThreadProcessId(MainWindow, nullptr) == GetCurrentThreadId()) {
    SetTitleNow(wide);
  } else {
    QueueTitle(wide, std::strcmp(title, ProgramName) == 0);
  }
}

namespace {

void OnCreate(HWND window) {
  OpenReportQueue(window, ReportsReadyMessage);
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

// The repair thread: one file, then the window is told.
DWORD WINAPI RepairOneFile(void* job) {
  const auto* repair = static_cast<const RepairJob*>(job);
  (void)RepairFile(repair->path.c_str(), StrictMode, repair->keepBackup ? BackupSuffix : nullptr);  // the log has said everything about the file
  PostQueuedReports();
  (void)PostMessageW(MainWindow, RepairDoneMessage, GetCurrentThreadId(), 0);  // the window outlives every repair thread
  return 0;
}

// Starts the next queued file when no repair runs and the log so far is shown, releasing each drop
// whose files are all done.
void StartNextRepair() {
  while (repairThread == nullptr && !stopped && !drops.empty() && !ReportsWaiting()) {
    QueuedDrop& first = drops.front();
    if (first.next == first.paths.size()) {
      DragFinish(first.drop);
      drops.pop_front();
      continue;
    }
    repairJob.path = first.paths[first.next++];
    repairJob.keepBackup = KeepBackups;  // the thread's creation hands it over
    repairThread = CreateThread(nullptr, 0, &RepairOneFile, &repairJob, 0, &repairThreadId);
    if (repairThread == nullptr) {
      (void)RepairFile(repairJob.path.c_str(), StrictMode, repairJob.keepBackup ? BackupSuffix : nullptr);  // no thread to be had: on this one, as before
    }
  }
}

// Waits until the repair thread has stopped at a line boundary and cut its file, showing nothing more,
// then abandons the queued files (their drops released, none started).
void StopRepairs() {
  stopped = true;
  if (repairThread != nullptr) {
    RequestStop();
    DiscardReports();  // nobody reads them now, and the repair thread never waits for room
    (void)WaitForSingleObject(repairThread, INFINITE);
    CloseHandle(repairThread);
    repairThread = nullptr;
  }
  for (const QueuedDrop& queued : drops) DragFinish(queued.drop);
  drops.clear();
}

// The dropped paths, fetched at once (as UTF-8, converted once here), go behind any drop still being
// repaired; the handle is released after the drop's last file.
void OnDropFiles(HWND, HDROP drop) {
  QueuedDrop queued{drop, {}, 0};
  const UINT count = DragQueryFileW(drop,        // the drop
                                    0xFFFFFFFF,  // index -1: the number of files
                                    nullptr,     // no buffer
                                    0);          // size
  for (UINT index = 0; index < count; ++index) {
    const UINT length = DragQueryFileW(drop, index, nullptr, 0);  // without the terminating zero
    std::vector<wchar_t> path(length + 1);
    DragQueryFileW(drop, index, path.data(), length + 1);
    queued.paths.push_back(Utf8OfWide(path.data(), length));
  }
  if (stopped) {
    DragFinish(drop);
    return;
  }
  drops.push_back(std::move(queued));
  StartNextRepair();
}

// During a repair the close waits for the line-boundary stop and the cut, then destroys the window; the
// default handling never sees it. Returns whether it handled the close itself.
bool OnClose(HWND window) {
  const bool repairing = repairThread != nullptr;
  StopRepairs();
  DestroyWindow(window);  // the pane goes with it; WM_DESTROY arrives before DestroyWindow returns
  return repairing;
}

// Log-off or shutdown asks: during a repair the answer waits until the file is safe. Returns whether
// it answered itself.
bool OnQueryEndSession(HWND) {
  if (repairThread == nullptr && drops.empty()) return false;
  StopRepairs();
  return true;
}

// The session ends: nothing returns before the stop is done. When it goes on after all (another
// program refused), the window does too, ready for the next drop; the stopped file is safe as it is.
void OnEndSession(HWND window, bool ending) {
  if (ending) {
    StopRepairs();
    DestroyWindow(window);
  } else if (stopped) {
    WithdrawStopRequest();  // the stopped repair has returned: StopRepairs waited for it
    stopped = false;
    OpenReportQueue(window, ReportsReadyMessage);  // shows what the next repair reports again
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
    more = DeliverQueuedReports(&AppendToLog, &SetTitleNow);
  }
  if (more) {
    (void)SetTimer(window, ReportsTimer, USER_TIMER_MINIMUM, nullptr);  // without a timer, the next post goes on
  } else {
    StartNextRepair();
  }
}

void OnRepairDone(HWND, DWORD threadId) {
  if (repairThread == nullptr || threadId != repairThreadId) return;  // a stop has waited for it already
  (void)WaitForSingleObject(repairThread, INFINITE);  // it posted as its last act: ends at once
  CloseHandle(repairThread);
  repairThread = nullptr;
  StartNextRepair();
}

void OnDestroy(HWND window) {
  DragAcceptFiles(window, FALSE);
  PostQuitMessage(0);
}

}  // namespace
