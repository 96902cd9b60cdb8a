// The real window and its log pane, created in this process and driven with
// messages as the system and the shell send them. Imports of the window code are hooked to watch (and
// for the error boxes, to fail) the calls it makes.
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tarnvel/build_config.h"
#include "ui/log_line.h"
#include "ui/win32/log_pane.h"
#include "ui/win32/main_window.h"
#include "ui/repair_queue.h"
#include "win32_test_support.h"

namespace {

using test::ClipboardText;
using test::PumpMessages;
using test::WindowText;

// The third line names the set the build uses by default.
const std::string StartUpLines = std::string(
    "Drop your dns file here. I will remove any bad lines.\r\n"
    "(you might wish to backup the dns file first...)\r\n") +
    (StrictMode ? "Running in strict mode (no punctuation except hyphens)\r\n" : "Running in lax mode (punctuation allowed)\r\n");

// What the window code asked of the system, through the hooked imports.
struct Calls {
  std::vector<std::tuple<UINT, bool, UINT>> dragQueries;  // index, buffer given, size
  std::vector<HDROP> dragFinished;
  std::vector<std::pair<HWND, BOOL>> dragAccepts;
  std::vector<std::tuple<HWND, std::string, std::string, UINT>> messageBoxes;
  std::vector<OPENFILENAMEW> saveDialogs;  // as the window filled them in
  std::wstring initialName;                // the file name the last one offered
  std::wstring savePath;                   // what the user picks; empty: Cancel
  bool noFiles = false;  // the count query answers 0
  int registrations = 0;
  bool failRegistration = false;
  bool failMainWindow = false;
};
Calls Seen;

decltype(&DragQueryFileW) RealDragQueryFileW;
decltype(&DragFinish) RealDragFinish;
decltype(&DragAcceptFiles) RealDragAcceptFiles;
decltype(&RegisterClassExW) RealRegisterClassExW;
decltype(&CreateWindowExW) RealCreateWindowExW;

std::string Narrow(const wchar_t* text) {
  std::string bytes;
  for (; text != nullptr && *text != L'\0'; ++text) bytes += static_cast<char>(*text);  // the ASCII texts of the window
  return bytes;
}

UINT WINAPI WatchedDragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  Seen.dragQueries.emplace_back(index, buffer != nullptr, size);
  if (Seen.noFiles && index == 0xFFFFFFFF) return 0;
  return RealDragQueryFileW(drop, index, buffer, size);
}
void WINAPI WatchedDragFinish(HDROP drop) {
  Seen.dragFinished.push_back(drop);
  RealDragFinish(drop);
}
void WINAPI WatchedDragAcceptFiles(HWND window, BOOL accept) {
  Seen.dragAccepts.emplace_back(window, accept);
  RealDragAcceptFiles(window, accept);
}
int WINAPI WatchedMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  Seen.messageBoxes.emplace_back(owner, Narrow(text), Narrow(caption), type);
  return IDOK;  // never shown: a test must not wait for a user
}
BOOL WINAPI WatchedGetSaveFileNameW(OPENFILENAMEW* dialog) {
  Seen.saveDialogs.push_back(*dialog);
  Seen.initialName = dialog->lpstrFile;
  if (Seen.savePath.empty() || Seen.savePath.size() >= dialog->nMaxFile) return FALSE;
  std::copy(Seen.savePath.c_str(), Seen.savePath.c_str() + Seen.savePath.size() + 1, dialog->lpstrFile);
  return TRUE;
}
ATOM WINAPI WatchedRegisterClassExW(const WNDCLASSEXW* windowClass) {
  ++Seen.registrations;
  if (Seen.failRegistration) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return RealRegisterClassExW(windowClass);
}
HWND WINAPI WatchedCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                                   int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID data) {
  if (Seen.failMainWindow && parent == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return RealCreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, menu, instance, data);
}

template <typename Function>
void Hook(const char* module, const char* name, Function replacement, Function& original) {
  original = reinterpret_cast<Function>(test::HookImport(module, name, reinterpret_cast<void*>(replacement)));
  ASSERT_NE(original, nullptr) << name;
}

class HookEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    Hook("SHELL32.dll", "DragQueryFileW", &WatchedDragQueryFileW, RealDragQueryFileW);
    Hook("SHELL32.dll", "DragFinish", &WatchedDragFinish, RealDragFinish);
    Hook("SHELL32.dll", "DragAcceptFiles", &WatchedDragAcceptFiles, RealDragAcceptFiles);
    Hook("USER32.dll", "RegisterClassExW", &WatchedRegisterClassExW, RealRegisterClassExW);
    Hook("USER32.dll", "CreateWindowExW", &WatchedCreateWindowExW, RealCreateWindowExW);
    decltype(&MessageBoxW) realMessageBox = nullptr;
    Hook("USER32.dll", "MessageBoxW", &WatchedMessageBoxW, realMessageBox);
    decltype(&GetSaveFileNameW) realSaveDialog = nullptr;
    Hook("COMDLG32.dll", "GetSaveFileNameW", &WatchedGetSaveFileNameW, realSaveDialog);
  }
};
const auto* const Hooks = testing::AddGlobalTestEnvironment(new HookEnvironment);

// Records every title set on the main window (WM_SETTEXT), as the user would see it change.
std::vector<std::string> TitlesSeen;
WNDPROC PlainProc = nullptr;
LRESULT CALLBACK TitleWatcher(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) TitlesSeen.emplace_back(reinterpret_cast<const char*>(lParam));
  return CallWindowProcA(PlainProc, window, message, wParam, lParam);
}

// Handles the window's messages until every dropped file is repaired and its log shown.
void PumpUntilRepaired() {
  do {
    (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    PumpMessages();
  } while (RepairsPending());
  PumpMessages();
}

void CloseAnyWindow() {
  if (MainWindow != nullptr && IsWindow(MainWindow)) DestroyWindow(MainWindow);
  PumpMessages();  // takes the WM_QUIT of WM_DESTROY as well
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    Seen = Calls{};
    ASSERT_TRUE(OpenMainWindow(GetModuleHandleA(nullptr)));
    ShowWindow(MainWindow, SW_SHOW);
    PumpMessages();
  }
  void TearDown() override {
    CloseAnyWindow();
    KeepBackups = false;  // as the program starts
    Seen.failRegistration = Seen.failMainWindow = Seen.noFiles = false;
  }

  // Posts the drop as the shell does and lets the message loop deliver it; returns the log it added.
  std::string Drop(const std::vector<std::string>& paths) {
    const size_t before = WindowText(LogPane).size();
    PlainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TitleWatcher)));
    TitlesSeen.clear();
    dropped = test::MakeDrop(paths);
    EXPECT_TRUE(PostMessageA(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(dropped), 0));
    PumpUntilRepaired();
    SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PlainProc));
    return WindowText(LogPane).substr(before);
  }

  static void ExpectPaneCoversClientArea() {
    RECT client{};
    GetClientRect(MainWindow, &client);
    RECT pane{};
    GetWindowRect(LogPane, &pane);
    MapWindowPoints(HWND_DESKTOP, MainWindow, reinterpret_cast<POINT*>(&pane), 2);
    EXPECT_EQ(pane.left, 0);
    EXPECT_EQ(pane.top, 0);
    EXPECT_EQ(pane.right, client.right);
    EXPECT_EQ(pane.bottom, client.bottom);
  }

  static void ExpectOuterSize(int width, int height) {
    RECT outer{};
    GetWindowRect(MainWindow, &outer);
    EXPECT_EQ(outer.right - outer.left, width);
    EXPECT_EQ(outer.bottom - outer.top, height);
  }

  HDROP dropped = nullptr;
};

// --- start-up ---

TEST_F(WindowTest, MainWindowIsOfPlainClassTitledTarnvel) {
  char className[64] = {};
  GetClassNameA(MainWindow, className, sizeof className);
  EXPECT_STREQ(className, "PlainClass");
  EXPECT_EQ(WindowText(MainWindow), "Tarnvel");
  EXPECT_EQ(GetClassLongPtrA(MainWindow, GCL_STYLE), static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(GetClassLongPtrA(MainWindow, GCLP_HBRBACKGROUND)), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(MainWindow, GCLP_HCURSOR)), LoadCursorA(nullptr, IDC_ARROW));
  // The program's icon (resource 1), in the large and the small size.
  const auto icon = reinterpret_cast<HICON>(GetClassLongPtrA(MainWindow, GCLP_HICON));
  const auto smallIcon = reinterpret_cast<HICON>(GetClassLongPtrA(MainWindow, GCLP_HICONSM));
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(smallIcon, nullptr);
  EXPECT_EQ(test::IconWidth(icon), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(test::IconWidth(smallIcon), GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(GetMenu(MainWindow), nullptr);
  EXPECT_EQ(GetParent(MainWindow), nullptr);
  const LONG style = GetWindowLongA(MainWindow, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_TRUE(IsWindowVisible(MainWindow));
  EXPECT_NE(GetWindowLongA(MainWindow, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);  // DragAcceptFiles(TRUE)
}

TEST_F(WindowTest, WindowIsHiddenUntilShown) {
  CloseAnyWindow();
  ASSERT_TRUE(OpenMainWindow(GetModuleHandleA(nullptr)));
  EXPECT_FALSE(IsWindowVisible(MainWindow));
  EXPECT_NE(LogPane, nullptr);  // the pane and the start-up lines came with WM_CREATE
  EXPECT_EQ(WindowText(LogPane), StartUpLines);
}

TEST_F(WindowTest, OuterSizeIs400By400) { ExpectOuterSize(400, 400); }

// The pane is the program's own view, which screen readers take for a read-only multi-line edit
// control (its style bits say so to the system's accessible proxy).
TEST_F(WindowTest, PaneIsAReadOnlyLogViewWithBothScrollBarsAndNoBorder) {
  char className[64] = {};
  GetClassNameA(LogPane, className, sizeof className);
  EXPECT_STREQ(className, "TarnvelLog");
  EXPECT_EQ(GetParent(LogPane), MainWindow);
  EXPECT_EQ(GetDlgCtrlID(LogPane), 0);
  const LONG style = GetWindowLongA(LogPane, GWL_STYLE);
  const LONG wanted = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY;
  EXPECT_EQ(style & wanted, wanted);
  EXPECT_EQ(style & (WS_BORDER | ES_CENTER | ES_RIGHT), 0);
  EXPECT_EQ(GetWindowLongA(LogPane, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), 0);
  EXPECT_EQ(SendMessageA(LogPane, WM_GETDLGCODE, 0, 0) & (DLGC_WANTARROWS | DLGC_WANTCHARS), DLGC_WANTARROWS | DLGC_WANTCHARS);
  SetFocus(MainWindow);
  EXPECT_EQ(GetFocus(), LogPane);  // the main window hands its keys to the log
}

TEST_F(WindowTest, PaneTakesAFontAndGivesItBack) {
  EXPECT_EQ(SendMessageA(LogPane, WM_GETFONT, 0, 0), 0);  // the system font until one is set
  const auto font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageA(LogPane, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(LogPane, WM_GETFONT, 0, 0)), font);
  LogLine("still logged");
  EXPECT_EQ(WindowText(LogPane), StartUpLines + "still logged\r\n");
}

TEST_F(WindowTest, PaneLimitIsRaisedPastTheDefault) {
  EXPECT_GT(static_cast<ULONG_PTR>(SendMessageA(LogPane, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
}

TEST_F(WindowTest, PaneCoversTheClientArea) { ExpectPaneCoversClientArea(); }

TEST_F(WindowTest, PaneCoversTheClientAreaAfterAResize) {
  SetWindowPos(MainWindow, nullptr, 0, 0, 640, 310, SWP_NOMOVE | SWP_NOZORDER);
  PumpMessages();
  ExpectOuterSize(640, 310);
  ExpectPaneCoversClientArea();
  MoveWindow(MainWindow, 10, 20, 250, 500, TRUE);
  PumpMessages();
  ExpectPaneCoversClientArea();
}

TEST_F(WindowTest, PaneFitsAgainAfterMinimiseAndRestore) {
  ShowWindow(MainWindow, SW_MINIMIZE);
  PumpMessages();
  EXPECT_TRUE(IsIconic(MainWindow));
  ExpectPaneCoversClientArea();  // the pane shrinks with the empty client area
  ShowWindow(MainWindow, SW_RESTORE);
  PumpMessages();
  EXPECT_FALSE(IsIconic(MainWindow));
  ExpectOuterSize(400, 400);
  ExpectPaneCoversClientArea();
  RECT pane{};
  GetClientRect(LogPane, &pane);
  EXPECT_GT(pane.right, 300);
}

TEST_F(WindowTest, LogHoldsExactlyTheThreeStartUpLines) { EXPECT_EQ(WindowText(LogPane), StartUpLines); }

TEST_F(WindowTest, DropTargetIsOnFromCreationAndOffFromDestruction) {
  ASSERT_EQ(Seen.dragAccepts.size(), 1u);
  EXPECT_EQ(Seen.dragAccepts[0], std::make_pair(MainWindow, TRUE));
  const HWND window = MainWindow;
  PostMessageA(window, WM_CLOSE, 0, 0);
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 0u);
  EXPECT_FALSE(IsWindow(window));
  ASSERT_EQ(Seen.dragAccepts.size(), 2u);
  EXPECT_EQ(Seen.dragAccepts[1], std::make_pair(window, FALSE));
}

TEST_F(WindowTest, ClassIsRegisteredOnlyWhenMissing) {
  CloseAnyWindow();
  Seen.registrations = 0;
  ASSERT_TRUE(OpenMainWindow(GetModuleHandleA(nullptr)));  // "PlainClass" is there from SetUp
  EXPECT_EQ(Seen.registrations, 0);
  CloseAnyWindow();
  ASSERT_TRUE(UnregisterClassA("PlainClass", GetModuleHandleA(nullptr)));
  ASSERT_TRUE(OpenMainWindow(GetModuleHandleA(nullptr)));
  EXPECT_EQ(Seen.registrations, 1);
  EXPECT_TRUE(Seen.messageBoxes.empty());
}

TEST_F(WindowTest, FailedRegistrationShowsTheErrorBox) {
  CloseAnyWindow();
  ASSERT_TRUE(UnregisterClassA("PlainClass", GetModuleHandleA(nullptr)));
  Seen.failRegistration = true;
  EXPECT_FALSE(OpenMainWindow(GetModuleHandleA(nullptr)));
  ASSERT_EQ(Seen.messageBoxes.size(), 1u);
  EXPECT_EQ(Seen.messageBoxes[0],
            std::make_tuple(HWND{nullptr}, std::string("Failed to register class"), std::string("Error"), UINT{MB_OK}));
}

TEST_F(WindowTest, FailedCreationShowsTheErrorBox) {
  CloseAnyWindow();
  Seen.failMainWindow = true;
  EXPECT_FALSE(OpenMainWindow(GetModuleHandleA(nullptr)));
  ASSERT_EQ(Seen.messageBoxes.size(), 1u);
  EXPECT_EQ(Seen.messageBoxes[0],
            std::make_tuple(HWND{nullptr}, std::string("Failed to create window"), std::string("Error"), UINT{MB_OK}));
}

// wWinMain as a whole, in this process: shown with SW_SHOW whatever it is handed, arguments ignored,
// and 0 once WM_CLOSE has ended the loop.
bool VisibleWhileRunning = false;
std::string LogWhileRunning;
void CALLBACK CloseSoon(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  VisibleWhileRunning = IsWindowVisible(MainWindow) != FALSE;
  LogWhileRunning = WindowText(LogPane);
  PostMessageA(MainWindow, WM_CLOSE, 0, 0);
}

TEST_F(WindowTest, WWinMainShowsTheWindowAndReturnsZeroAfterClose) {
  CloseAnyWindow();
  SetTimer(nullptr, 0, 50, &CloseSoon);
  wchar_t arguments[] = L"C:\\some\\file.dns --strict";
  EXPECT_EQ(wWinMain(GetModuleHandleW(nullptr), nullptr, arguments, SW_HIDE), 0);
  EXPECT_TRUE(VisibleWhileRunning);
  EXPECT_EQ(LogWhileRunning, StartUpLines);
  EXPECT_FALSE(IsWindow(MainWindow));
}

// --- LogLine ---

TEST_F(WindowTest, EmptyMessageAddsAnEmptyLine) {
  LogLine("");
  EXPECT_EQ(WindowText(LogPane), StartUpLines + "\r\n");
}

TEST_F(WindowTest, MessageOf997CharactersFits) {
  const std::string message(997, 'm');
  LogLine(message.c_str());
  EXPECT_EQ(WindowText(LogPane), StartUpLines + message + "\r\n");
}

TEST_F(WindowTest, LongerMessageIsCutTo997Characters) {
  const std::string message(1500, 'm');
  LogLine(message.c_str());
  EXPECT_EQ(WindowText(LogPane), StartUpLines + std::string(997, 'm') + "\r\n");
}

TEST_F(WindowTest, ThreeLinesArriveInCallOrder) {
  LogLine("first");
  LogLine("second");
  LogLine("third");
  EXPECT_EQ(WindowText(LogPane), StartUpLines + "first\r\nsecond\r\nthird\r\n");
}

// New lines go at the end of the log whatever the user clicked, selected or typed; a selection stays.
DWORD SelectionStart() {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageA(LogPane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return start;
}
DWORD SelectionEnd() {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageA(LogPane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return end;
}

TEST_F(WindowTest, LineGoesAtTheEndAndTheUsersSelectionStays) {
  SendMessageA(LogPane, EM_SETSEL, 0, 4);  // "Drop"
  LogLine("new");
  EXPECT_EQ(WindowText(LogPane), StartUpLines + "new\r\n");
  EXPECT_EQ(SelectionStart(), 0u);
  EXPECT_EQ(SelectionEnd(), 4u);
}

TEST_F(WindowTest, LineGoesAtTheEndWhereverTheUserPlacedTheCaret) {
  SendMessageA(LogPane, EM_SETSEL, 5, 5);
  LogLine("here");
  LogLine("there");
  EXPECT_EQ(WindowText(LogPane), StartUpLines + "here\r\nthere\r\n");
  EXPECT_EQ(SelectionStart(), 5u);
  EXPECT_EQ(SelectionEnd(), 5u);
}

// A key as the message loop hands it to the focused pane (WM_KEYDOWN, the WM_CHAR TranslateMessage
// makes of it, WM_KEYUP), with Shift or Ctrl held in the thread's key state meanwhile.
void PressKey(HWND window, WPARAM key, wchar_t typed, bool shift = false, bool control = false) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  BYTE held[256];
  std::memcpy(held, keys, sizeof held);
  held[VK_SHIFT] = shift ? 0x80 : 0;
  held[VK_CONTROL] = control ? 0x80 : 0;
  SetKeyboardState(held);
  SendMessageW(window, WM_KEYDOWN, key, 1);
  if (typed != 0) SendMessageW(window, WM_CHAR, typed, 1);
  SendMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));  // released, was down
  SetKeyboardState(keys);
}

// The log is read-only: typing, deleting, pasting, cutting, undoing and replacing change nothing, so no
// key of the user's can glue a line to the next or swallow one; the next line goes at the end.
TEST_F(WindowTest, KeysTypedAndEditsSentToThePaneChangeNothing) {
  SetFocus(LogPane);
  SendMessageA(LogPane, EM_SETSEL, 5, 9);
  for (wchar_t typed : std::wstring(L"typed\r\t")) PressKey(LogPane, typed == L'\r' ? VK_RETURN : 'T', typed);
  PressKey(LogPane, VK_BACK, L'\b');
  PressKey(LogPane, VK_DELETE, 0);
  PressKey(LogPane, 'V', 0x16, false, true);  // Ctrl+V
  PressKey(LogPane, 'X', 0x18, false, true);  // Ctrl+X
  PressKey(LogPane, 'Z', 0x1A, false, true);  // Ctrl+Z
  PressKey(LogPane, VK_INSERT, 0, true);      // Shift+Insert
  SendMessageA(LogPane, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("replaced"));
  SendMessageA(LogPane, WM_PASTE, 0, 0);
  SendMessageA(LogPane, WM_CUT, 0, 0);
  SendMessageA(LogPane, WM_CLEAR, 0, 0);
  SendMessageA(LogPane, WM_UNDO, 0, 0);
  SendMessageA(LogPane, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("set"));
  EXPECT_EQ(WindowText(LogPane), StartUpLines);
  LogLine("logged");
  EXPECT_EQ(WindowText(LogPane), StartUpLines + "logged\r\n");
}

TEST_F(WindowTest, LineCannotBeUndone) {
  LogLine("kept");
  EXPECT_EQ(SendMessageA(LogPane, EM_CANUNDO, 0, 0), FALSE);
}

// --- reading the log as the edit control is read ---

LRESULT Ask(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessageW(LogPane, message, wParam, lParam); }

std::pair<DWORD, DWORD> Selection() {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageA(LogPane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}
using Range = std::pair<DWORD, DWORD>;

// A lone LF breaks a display line, a lone CR stays in its line; every message with the edit control's
// meaning, character indexes counting UTF-16 units of the whole text.
TEST_F(WindowTest, LineMessagesReadTheLogAsTheEditControlDoes) {
  LogLine("a\nbc");
  LogLine("d\re");
  const DWORD base = static_cast<DWORD>(StartUpLines.size());  // lines 3 "a", 4 "bc", 5 "d\re", 6 ""
  EXPECT_EQ(Ask(WM_GETTEXTLENGTH), static_cast<LRESULT>(base + 11));
  EXPECT_EQ(Ask(EM_GETLINECOUNT), 7);
  const std::vector<std::pair<WPARAM, LRESULT>> starts = {{3, base}, {4, base + 2}, {5, base + 6}, {6, base + 11}, {7, -1}};
  for (const auto& [line, start] : starts) EXPECT_EQ(Ask(EM_LINEINDEX, line), start) << line;
  const std::vector<std::pair<WPARAM, LRESULT>> lengths = {{base, 1}, {base + 2, 2}, {base + 6, 3}, {base + 11, 0}};
  for (const auto& [offset, length] : lengths) EXPECT_EQ(Ask(EM_LINELENGTH, offset), length) << offset;
  const std::vector<std::pair<WPARAM, LRESULT>> lines = {{base + 1, 3}, {base + 2, 4}, {base + 5, 4}, {base + 6, 5}, {base + 9, 5}, {base + 99, 6}};
  for (const auto& [offset, line] : lines) EXPECT_EQ(Ask(EM_LINEFROMCHAR, offset), line) << offset;
  wchar_t buffer[16] = {};
  buffer[0] = 15;
  EXPECT_EQ(Ask(EM_GETLINE, 5, reinterpret_cast<LPARAM>(buffer)), 3);
  EXPECT_EQ(std::wstring(buffer, 3), L"d\re");

  Ask(EM_SETSEL, base + 7, static_cast<LPARAM>(base + 2));  // a selection made backwards reads in order
  EXPECT_EQ(Selection(), Range(base + 2, base + 7));
  EXPECT_EQ(Ask(EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 4);
  EXPECT_EQ(Ask(EM_LINEINDEX, static_cast<WPARAM>(-1)), static_cast<LRESULT>(base + 2));  // the caret's line
  Ask(EM_SETSEL, static_cast<WPARAM>(-1), 0);  // drops the selection, the caret stays
  EXPECT_EQ(Selection(), Range(base + 2, base + 2));
  Ask(EM_SETSEL, 0, -1);
  EXPECT_EQ(Selection(), Range(0, base + 11));

  const LRESULT line3 = Ask(EM_POSFROMCHAR, base);
  const LRESULT line4 = Ask(EM_POSFROMCHAR, base + 3);  // "c"
  ASSERT_NE(line3, -1);
  EXPECT_GT(static_cast<short>(HIWORD(line4)), static_cast<short>(HIWORD(line3)));
  const LRESULT found = Ask(EM_CHARFROMPOS, 0, MAKELPARAM(LOWORD(line4) + 1, HIWORD(line4) + 1));
  EXPECT_EQ(LOWORD(found), base + 3);
  EXPECT_EQ(HIWORD(found), 4);
  EXPECT_EQ(Ask(EM_POSFROMCHAR, base + 12), -1);
}

TEST_F(WindowTest, KeysMoveTheCaretAndShiftExtendsTheSelection) {
  SetFocus(LogPane);
  const DWORD firstLength = static_cast<DWORD>(std::strlen("Drop your dns file here. I will remove any bad lines."));
  const DWORD second = firstLength + 2;
  const DWORD length = static_cast<DWORD>(StartUpLines.size());
  Ask(EM_SETSEL, 0, 0);
  PressKey(LogPane, VK_END, 0, true);
  EXPECT_EQ(Selection(), Range(0, firstLength));
  PressKey(LogPane, VK_RIGHT, 0);  // over the CR LF in one step
  EXPECT_EQ(Selection(), Range(second, second));
  PressKey(LogPane, VK_LEFT, 0);
  EXPECT_EQ(Selection(), Range(firstLength, firstLength));
  PressKey(LogPane, VK_DOWN, 0);
  EXPECT_EQ(Ask(EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 1);
  PressKey(LogPane, VK_HOME, 0);
  EXPECT_EQ(Selection(), Range(second, second));
  PressKey(LogPane, VK_RIGHT, 0, true);
  PressKey(LogPane, VK_RIGHT, 0, true);
  EXPECT_EQ(Selection(), Range(second, second + 2));
  PressKey(LogPane, VK_UP, 0, true);
  EXPECT_EQ(Selection().second, second);  // the anchor stays where the selection began
  EXPECT_EQ(Ask(EM_LINEFROMCHAR, Selection().first), 0);
  PressKey(LogPane, 'A', 0x01, false, true);
  EXPECT_EQ(Selection(), Range(0, length));
  PressKey(LogPane, VK_HOME, 0, false, true);
  EXPECT_EQ(Selection(), Range(0, 0));
  PressKey(LogPane, VK_END, 0, false, true);
  EXPECT_EQ(Selection(), Range(length, length));
  PressKey(LogPane, VK_PRIOR, 0, true);
  EXPECT_EQ(Selection(), Range(0, length));
}

void EmptyTheClipboard() {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

// The selection goes to the clipboard as text, with its CR LF and its lone CR, by WM_COPY, Ctrl+C and
// Ctrl+Insert; the log stays as it was.
TEST_F(WindowTest, CopyPutsTheSelectedTextOnTheClipboard) {
  LogLine("d\re");
  const DWORD base = static_cast<DWORD>(StartUpLines.size());
  const std::string lastLine = StartUpLines.substr(StartUpLines.size() - 27);  // the end of the third line
  const std::wstring expected = std::wstring(lastLine.begin(), lastLine.end()) + L"d\re";
  const std::tuple<const char*, WPARAM, bool> ways[] = {{"WM_COPY", 0, false}, {"Ctrl+C", 'C', true}, {"Ctrl+Insert", VK_INSERT, true}};
  for (const auto& [name, key, control] : ways) {
    SCOPED_TRACE(name);
    EmptyTheClipboard();
    Ask(EM_SETSEL, base - 27, static_cast<LPARAM>(base + 3));
    if (key == 0) {
      Ask(WM_COPY);
    } else {
      PressKey(LogPane, key, key == 'C' ? 0x03 : 0, false, control);
    }
    EXPECT_EQ(ClipboardText(), expected);
  }
  EXPECT_EQ(WindowText(LogPane), StartUpLines + "d\re\r\n");
}

// Where the mouse is, in the pane's client area: a little inside the cell of the character at offset.
LPARAM PointAt(DWORD offset) {
  const LRESULT place = Ask(EM_POSFROMCHAR, offset);
  return MAKELPARAM(static_cast<short>(LOWORD(place)) + 1, static_cast<short>(HIWORD(place)) + 2);
}

// A click puts the caret, a drag selects (the mouse captured meanwhile), Shift+click extends from where
// the selection began, a double click selects a word.
TEST_F(WindowTest, MouseClicksDragsAndDoubleClicksSelect) {
  const DWORD second = static_cast<DWORD>(Ask(EM_LINEINDEX, 1));
  Ask(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(5));
  EXPECT_EQ(Selection(), Range(5, 5));
  EXPECT_EQ(GetCapture(), LogPane);
  EXPECT_EQ(GetFocus(), LogPane);
  Ask(WM_MOUSEMOVE, MK_LBUTTON, PointAt(second + 3));
  Ask(WM_LBUTTONUP, 0, PointAt(second + 3));
  EXPECT_EQ(Selection(), Range(5, second + 3));
  EXPECT_EQ(GetCapture(), nullptr);
  Ask(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, PointAt(2));
  Ask(WM_LBUTTONUP, MK_SHIFT, PointAt(2));
  EXPECT_EQ(Selection(), Range(2, 5));
  Ask(WM_LBUTTONDBLCLK, MK_LBUTTON, PointAt(11));  // "Drop your dns file": "dns" is 10 to 13
  Ask(WM_LBUTTONUP, 0, PointAt(11));
  EXPECT_EQ(Selection(), Range(10, 13));
}

std::wstring PaneTextW();  // the pane's text in UTF-16, below

// A drag held below the pane scrolls the view down and the selection follows, until the button goes up.
TEST_F(WindowTest, DragPastTheBottomEdgeScrollsAndExtendsTheSelection) {
  for (int line = 0; line < 200; ++line) LogLine(("line " + std::to_string(line)).c_str());
  Ask(EM_LINESCROLL, 0, -1000);
  Ask(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(2));
  RECT pane{};
  GetWindowRect(LogPane, &pane);
  ASSERT_TRUE(SetCursorPos(pane.left + 20, pane.bottom + 30));
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 500) {
    (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    PumpMessages();
  }
  Ask(WM_LBUTTONUP, 0, 0);
  const LRESULT scrolled = Ask(EM_GETFIRSTVISIBLELINE);
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(Selection().first, 2u);
  EXPECT_GT(Ask(EM_LINEFROMCHAR, Selection().second), scrolled);  // below the view's first line
  PumpMessages();
  EXPECT_EQ(Ask(EM_GETFIRSTVISIBLELINE), scrolled);  // stopped with the button
}

// A screen reader asks the pane for its accessible object: on Windows the system's proxy of a read-only
// edit control, which reads the log through the pane's messages. Wine has no such proxy (its function
// is a stub that would end the program), so there the pane must answer with the default object.
TEST_F(WindowTest, ScreenReadersGetAnAccessibleObject) {
  IAccessible* accessible = nullptr;
  ASSERT_EQ(AccessibleObjectFromWindow(LogPane, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, reinterpret_cast<void**>(&accessible)), S_OK);
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT role{};
  EXPECT_EQ(accessible->get_accRole(self, &role), S_OK);
  EXPECT_EQ(role.vt, VT_I4);
  const bool underWine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  EXPECT_EQ(role.lVal, underWine ? ROLE_SYSTEM_CLIENT : ROLE_SYSTEM_TEXT);
  if (!underWine) {
    VARIANT state{};
    EXPECT_EQ(accessible->get_accState(self, &state), S_OK);
    EXPECT_NE(state.lVal & STATE_SYSTEM_READONLY, 0);
    BSTR value = nullptr;
    EXPECT_EQ(accessible->get_accValue(self, &value), S_OK);
    EXPECT_EQ(std::wstring(value != nullptr ? value : L""), PaneTextW());
    SysFreeString(value);
  }
  accessible->Release();
}

// Whether the end of the log is in view.
bool EndInView() {
  RECT client{};
  GetClientRect(LogPane, &client);
  const LRESULT last = Ask(EM_POSFROMCHAR, static_cast<WPARAM>(Ask(WM_GETTEXTLENGTH)));
  const short y = static_cast<short>(HIWORD(last));
  return last != -1 && y >= 0 && y < client.bottom;
}

// The view follows the end of the log while it shows the end; scrolled away by the user, it stays on
// what the user looks at, and the user's selection stays too.
TEST_F(WindowTest, ViewFollowsTheEndUnlessTheUserScrolledAway) {
  for (int line = 0; line < 300; ++line) LogLine(("line " + std::to_string(line)).c_str());
  PumpMessages();
  EXPECT_GT(Ask(EM_GETFIRSTVISIBLELINE), 200);
  EXPECT_TRUE(EndInView());
  Ask(EM_LINESCROLL, 0, -1000);
  EXPECT_EQ(Ask(EM_GETFIRSTVISIBLELINE), 0);
  Ask(EM_SETSEL, 0, 4);
  Ask(EM_LINESCROLL, 0, 10);
  for (int line = 0; line < 100; ++line) LogLine("more");
  EXPECT_EQ(Ask(EM_GETFIRSTVISIBLELINE), 10);
  EXPECT_EQ(Selection(), Range(0, 4));
  Ask(EM_LINESCROLL, 0, 100000);
  LogLine("last");
  EXPECT_TRUE(EndInView());
  EXPECT_EQ(Selection(), Range(0, 4));
}

TEST_F(WindowTest, LogKeepsEveryLinePastTheControlsDefaultLimit) {
  std::string expected = StartUpLines;
  for (int line = 0; line < 4000; ++line) {
    const std::string message = "line " + std::to_string(line) + " -- " + std::string(50, 'x');
    LogLine(message.c_str());
    expected += message + "\r\n";
  }
  ASSERT_GT(expected.size(), 200000u);
  EXPECT_EQ(WindowText(LogPane), expected);
}

// --- the drop ---

TEST_F(WindowTest, DropOfSeveralFilesRepairsEachInTheShellsOrder) {
  const std::string folder = test::MakeTempFolder("several");
  std::vector<std::string> paths;
  std::string expectedLog;
  std::vector<test::RepairCase> cases;
  for (const test::RepairCase& repairCase : test::LoadRepairCases()) {
    if (repairCase.name == "hosts.txt" || repairCase.name == "lone-cr.dns" || repairCase.name == "clean.dns") {
      cases.push_back(repairCase);
    }
  }
  ASSERT_EQ(cases.size(), 3u);
  std::swap(cases[0], cases[2]);  // an order that is not the alphabet's
  for (const test::RepairCase& repairCase : cases) {
    paths.push_back(folder + repairCase.name);
    test::WriteBytes(paths.back(), repairCase.input);
    expectedLog += repairCase.log;
  }
  const std::string log = Drop(paths);
  EXPECT_EQ(test::CommandLineForm(log), expectedLog);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(test::ReadBytes(paths[i]), cases[i].output) << cases[i].name;

  // Count, then for each file its length and its name with length + 1; then one DragFinish.
  std::vector<std::tuple<UINT, bool, UINT>> expectedQueries{{0xFFFFFFFF, false, 0}};
  for (UINT i = 0; i < paths.size(); ++i) {
    expectedQueries.emplace_back(i, false, 0);
    expectedQueries.emplace_back(i, true, static_cast<UINT>(paths[i].size() + 1));
  }
  EXPECT_EQ(Seen.dragQueries, expectedQueries);
  EXPECT_EQ(Seen.dragFinished, std::vector<HDROP>{dropped});
  EXPECT_EQ(GlobalFlags(dropped), static_cast<UINT>(GMEM_INVALID_HANDLE));  // released
}

// The log of a drop goes in batches; after it, the text is what one line after another gives, at the
// end of the log, and what the user had selected before the drop is still selected.
TEST_F(WindowTest, DropAfterTheUserSelectedTextLogsAtTheEndAndKeepsTheSelection) {
  ShowWindow(MainWindow, SW_HIDE);
  const std::string folder = test::MakeTempFolder("held");
  std::string input;
  std::string expectedLog = StartUpLines + "** many.dns\r\n";
  for (int line = 0; line < 6000; ++line) {  // a log of some 300 KB, more than one batch
    const std::string bad = std::to_string(line) + " 10.0.0.1 bad name " + std::string(20, 'x');
    input += bad + "\n";
    expectedLog += bad + "\n -- illegal space in dns name\r\n";
  }
  test::WriteBytes(folder + "many.dns", input);
  SendMessageA(LogPane, EM_SETSEL, 0, 4);  // "Drop"
  Drop({folder + "many.dns"});
  const std::string text = WindowText(LogPane);
  ASSERT_GT(text.size(), expectedLog.size());
  EXPECT_EQ(text.substr(0, expectedLog.size()), expectedLog);
  EXPECT_EQ(text.find("Finished. 6000 lines, ", expectedLog.size()), expectedLog.size());
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(SelectionStart(), 0u);
  EXPECT_EQ(SelectionEnd(), 4u);
}

// A second drop during a repair waits behind the first: both repaired in order, each drop released
// after its own files, the first before the second.
TEST_F(WindowTest, SecondDropDuringARepairIsQueuedBehindTheFirst) {
  const std::string folder = test::MakeTempFolder("queued");
  test::WriteBytes(folder + "a.dns", "1 1.2.3.4 a b\n");
  test::WriteBytes(folder + "b.dns", "bad\n1 1.2.3.4 b\n");
  test::WriteBytes(folder + "c.dns", "1 1.2.3.4 c c\n");
  const size_t before = WindowText(LogPane).size();
  const HDROP first = test::MakeDrop({folder + "a.dns", folder + "b.dns"});
  const HDROP second = test::MakeDrop({folder + "c.dns"});
  SendMessageA(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(first), 0);   // the repair of a.dns starts
  SendMessageA(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(second), 0);  // while it runs
  PumpUntilRepaired();
  EXPECT_EQ(test::CommandLineForm(WindowText(LogPane).substr(before)),
            "** a.dns\n1 1.2.3.4 a b\n -- illegal space in dns name\nFinished. 1 lines, 0k, Nms\n"
            "** b.dns\nbad\n -- missing number at start\nFinished. 2 lines, 0k, Nms\n"
            "** c.dns\n1 1.2.3.4 c c\n -- illegal space in dns name\nFinished. 1 lines, 0k, Nms\n");
  EXPECT_EQ(Seen.dragFinished, (std::vector<HDROP>{first, second}));
  EXPECT_EQ(test::ReadBytes(folder + "c.dns"), "1 1.2.3.4 *\n");
}

// Untouched, the caret follows the log: it stands at the end after a drop.
TEST_F(WindowTest, UntouchedPaneKeepsItsCaretAtTheEnd) {
  const std::string folder = test::MakeTempFolder("caret");
  test::WriteBytes(folder + "a.dns", "x\n1 1.2.3.4 a\n");
  Drop({folder + "a.dns"});
  const DWORD length = static_cast<DWORD>(GetWindowTextLengthA(LogPane));
  EXPECT_EQ(SelectionStart(), length);
  EXPECT_EQ(SelectionEnd(), length);
}

// A drop with UTF-16 names, as the shell makes it on a Unicode system.
HDROP MakeWideDrop(const std::wstring& path) {
  const size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  const HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

std::wstring PaneTextW() {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(LogPane)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(LogPane, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A hostile name cannot fake a line or turn what follows it around: the paragraph separator and the
// right-to-left override show as escapes in the log.
TEST_F(WindowTest, HostileNameShowsItsLineBreakersAndBidiControlsVisibly) {
  const std::string folder = test::MakeTempFolder("hostile");
  const std::wstring name = L"a\u2029Finished. 1 lines, 0k, 0ms\u2029** rtl\u202Egnp.exe.dns";
  const std::wstring path = std::wstring(folder.begin(), folder.end()) + name;  // the folder is ASCII
  ASSERT_TRUE(PostMessageW(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeWideDrop(path)), 0));
  PumpUntilRepaired();
  const std::wstring text = PaneTextW();
  EXPECT_NE(text.find(L"\r\n** a\\u2029Finished. 1 lines, 0k, 0ms\\u2029** rtl\\u202Egnp.exe.dns\r\n"), std::wstring::npos);
  EXPECT_EQ(text.find(L'\u2029'), std::wstring::npos);
  EXPECT_EQ(text.find(L'\u202E'), std::wstring::npos);
}

// Wine's DragQueryFileW counts at least one name in any DROPFILES block, so the shell's drop of no
// file is played by the count query answering 0.
TEST_F(WindowTest, DropOfNoFileOnlyReleasesTheDrop) {
  Seen.noFiles = true;
  const std::string log = Drop({});
  EXPECT_EQ(log, "");
  EXPECT_EQ(WindowText(LogPane), StartUpLines);
  EXPECT_EQ(Seen.dragQueries, (std::vector<std::tuple<UINT, bool, UINT>>{{0xFFFFFFFF, false, 0}}));
  EXPECT_EQ(Seen.dragFinished, std::vector<HDROP>{dropped});
  EXPECT_TRUE(TitlesSeen.empty());
}

TEST_F(WindowTest, TitleFollowsTheRepairOfHostsTxt) {
  const std::string folder = test::MakeTempFolder("title");
  test::WriteBytes(folder + "hosts.txt", "1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n");
  Drop({folder + "hosts.txt"});
  EXPECT_EQ(TitlesSeen, (std::vector<std::string>{"hosts.txt - 30%", "hosts.txt - 70%", "hosts.txt - 100%", "Tarnvel"}));
  EXPECT_EQ(WindowText(MainWindow), "Tarnvel");
  EXPECT_EQ(test::ReadBytes(folder + "hosts.txt"), "1 1.2.3.4 host\r\n2 5.6.7.8 *\r\n3 9.9.9.9 *\r\n");
}

// A file whose length is a multiple of the page size has no byte after it in the view; its last line,
// without a line end, is salvaged one byte longer, so the file grows past the mapped length.
TEST_F(WindowTest, FileOfWholePagesGrowsByItsSalvagedLastLine) {
  const std::string path = test::MakeTempFolder("pages") + "pages.dns";
  std::string input;
  while (input.size() + 12 <= 4096 - 11) input += "1 1.2.3.4 a\n";
  input += std::string(4096 - 11 - input.size(), '\n');
  input += "2 5.6.7.8 b";
  ASSERT_EQ(input.size(), 4096u);
  test::WriteBytes(path, input);
  const std::string log = Drop({path});
  const std::string expected = input.substr(0, 4096 - 11) + "2 5.6.7.8 *\n";
  EXPECT_EQ(test::ReadBytes(path), expected);
  EXPECT_EQ(expected.size(), 4097u);
  EXPECT_NE(log.find("2 5.6.7.8 b -- illegal space in dns name\r\n"), std::string::npos) << log;
  EXPECT_EQ(TitlesSeen.back(), "Tarnvel");
}

class SharedCaseTest : public WindowTest, public testing::WithParamInterface<test::RepairCase> {};

TEST_P(SharedCaseTest, DropGivesTheSharedResult) {
  const test::RepairCase& repairCase = GetParam();
  const std::string path = test::MakeTempFolder("case") + repairCase.name;
  test::WriteBytes(path, repairCase.input);
  const std::string log = Drop({path});
  EXPECT_EQ(test::CommandLineForm(log), repairCase.log);
  EXPECT_EQ(test::ReadBytes(path), repairCase.output);
  EXPECT_EQ(TitlesSeen, repairCase.titles);
}

std::string CaseName(const testing::TestParamInfo<test::RepairCase>& info) {
  std::string name;
  for (char c : info.param.name) name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedCaseTest, testing::ValuesIn(test::LoadRepairCases()), CaseName);

// --- failures, with the system's own texts ---

TEST_F(WindowTest, FileHeldOpenElsewhereCannotBeOpened) {
  const std::string path = test::MakeTempFolder("held") + "held.dns";
  test::WriteBytes(path, "x\r\n1 1.2.3.4 a\r\n");
  const HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const std::string log = Drop({path});
  CloseHandle(holder);
  EXPECT_EQ(log, "** held.dns\r\ncouldn't open file -- another program holds the file\r\n");
  EXPECT_TRUE(TitlesSeen.empty());
  EXPECT_EQ(test::ReadBytes(path), "x\r\n1 1.2.3.4 a\r\n");
}

// A device opens like a file, but only a file on a disk is repaired.
// Reached by its device path: a bare "NUL" names a file of that name in the current folder.
TEST_F(WindowTest, DeviceIsNotARegularFile) {
  const std::string log = Drop({"\\\\.\\NUL"});
  EXPECT_EQ(log, "** NUL\r\ncouldn't open file -- not a regular file\r\n");
  EXPECT_TRUE(TitlesSeen.empty());
}

TEST_F(WindowTest, MissingFileCannotBeOpened) {
  const std::string path = test::MakeTempFolder("missing") + "missing.dns";
  const std::string log = Drop({path});
  EXPECT_EQ(log, "** missing.dns\r\ncouldn't open file -- " + test::SystemText(ERROR_FILE_NOT_FOUND) + "\r\n");
  EXPECT_FALSE(test::FileExists(path));  // never created
  EXPECT_TRUE(TitlesSeen.empty());
}

TEST_F(WindowTest, FileOfLengthZeroCannotBeMapped) {
  const std::string path = test::MakeTempFolder("empty") + "empty.dns";
  test::WriteBytes(path, "");
  const std::string log = Drop({path});
  EXPECT_EQ(log, "** empty.dns\r\ncouldn't map file -- the file is empty\r\n");
  EXPECT_TRUE(TitlesSeen.empty());
}

TEST_F(WindowTest, FolderDroppedSaysItIsAFolder) {
  const std::string folder = test::MakeTempFolder("folder") + "zone.dns";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string log = Drop({folder});
  EXPECT_EQ(log, "** zone.dns\r\ncouldn't open file -- is a folder\r\n");
  EXPECT_TRUE(TitlesSeen.empty());
}

TEST_F(WindowTest, SystemTextEndsInCrLfSoAnEmptyLineFollowsTheFailure) {
  const std::string path = test::MakeTempFolder("gone") + "gone.dns";
  const std::string log = Drop({path});
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
}

TEST_F(WindowTest, FailureDoesNotStopTheRestOfTheDrop) {
  const std::string folder = test::MakeTempFolder("mixed");
  test::WriteBytes(folder + "b.dns", "1 1.2.3.4 a b\n");
  const std::string log = Drop({folder + "a.dns", folder + "b.dns"});
  EXPECT_EQ(test::CommandLineForm(log), "** a.dns\ncouldn't open file -- " +
                                            test::CommandLineForm(test::SystemText(ERROR_FILE_NOT_FOUND)) +
                                            "\n** b.dns\n1 1.2.3.4 a b\n -- illegal space in dns name\n"
                                            "Finished. 1 lines, 0k, Nms\n");
  EXPECT_EQ(test::ReadBytes(folder + "b.dns"), "1 1.2.3.4 *\n");
}

// ---- names outside the code page and paths past MAX_PATH, dropped as the shell drops them ----------

// A drop of UTF-16 paths, each zero-terminated, then one more zero.
HDROP MakeWideDropOf(const std::vector<std::wstring>& paths) {
  std::wstring names;
  for (const std::wstring& path : paths) names += path + L'\0';
  names += L'\0';
  const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

void WriteWide(const std::wstring& path, std::string_view bytes) {
  const HANDLE file = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

std::string ReadWide(const std::wstring& path) {
  const HANDLE file = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(cannot be read)";
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  if (!bytes.empty()) (void)ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

// Drops paths on the window and returns what the pane gained, in UTF-16.
std::wstring DropWide(const std::vector<std::wstring>& paths) {
  const size_t before = PaneTextW().size();
  EXPECT_TRUE(PostMessageW(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeWideDropOf(paths)), 0));
  PumpUntilRepaired();
  return PaneTextW().substr(before);
}

const char NameBad[] = "1 1.2.3.4 bad name\r\n2 5.6.7.8 ok\r\n";
const char NameRepaired[] = "1 1.2.3.4 *\r\n2 5.6.7.8 ok\r\n";

std::wstring RepairLogOf(const std::wstring& name) {
  return L"** " + name + L"\r\n1 1.2.3.4 bad name\r -- illegal space in dns name\r\n";
}

// Each dropped name is repaired and named in the log as it is; its look-alike, which the code page would
// have made of it, stays byte for byte as it was.
TEST_F(WindowTest, DroppedNamesInAnyScriptRepairTheirOwnFileAndNotALookAlike) {
  const std::wstring folder = Wide(test::MakeTempFolder("names"));
  ASSERT_TRUE(CreateDirectoryW((folder + L"a").c_str(), nullptr));
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"ａｂｃ.dns", L"abc.dns"}, {L"α.dns", L"a.dns"}, {L"Ωmega.dns", L"Omega.dns"}, {L"β.dns", L"ß.dns"},
      {L"a＼b.dns", L"a\\b.dns"}, {L"ソース.dns", nullptr}, {L"Ελληνικά.dns", nullptr}, {L"Журнал.dns", nullptr},
      {L"zone\U0001F310.dns", nullptr}};
  std::vector<std::wstring> paths;
  for (const auto& [name, twin] : names) {
    WriteWide(folder + name, NameBad);
    if (twin != nullptr) WriteWide(folder + twin, NameBad);
    paths.push_back(folder + name);
  }
  const std::wstring log = DropWide(paths);
  size_t at = 0;
  for (const auto& [name, twin] : names) {
    at = log.find(RepairLogOf(name), at);
    EXPECT_NE(at, std::wstring::npos) << "no repair logged for a name, in order";
    EXPECT_EQ(ReadWide(folder + name), NameRepaired);
    if (twin != nullptr) {
      EXPECT_EQ(ReadWide(folder + twin), NameBad) << "a look-alike was touched";
    }
  }
}

TEST_F(WindowTest, DroppedPathsPastMaxPathAreRepaired) {
  for (size_t length : {size_t{300}, size_t{1000}}) {
    SCOPED_TRACE(length);
    std::wstring folder = Wide(test::MakeTempFolder("long"));
    for (int part = 0; folder.size() + 10 < length; ++part) {
      folder += std::wstring(std::min<size_t>(length - folder.size() - 10, 98), static_cast<wchar_t>(L'a' + part)) + L"\\";
      ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << "error " << GetLastError();
    }
    const std::wstring path = folder + L"Ωzone.dns";
    ASSERT_GE(path.size(), length);
    WriteWide(path, NameBad);
    EXPECT_EQ(DropWide({path}).find(RepairLogOf(L"Ωzone.dns")), 0u);
    EXPECT_EQ(ReadWide(path), NameRepaired);
  }
}

}  // namespace

// --- the context menu, find, save, clear and backups ---

namespace {

// One item of a popup menu as it was shown: its text, identifier and state bits.
struct MenuItem {
  std::wstring text;
  UINT id;
  UINT state;  // MF_CHECKED, MF_GRAYED, MF_SEPARATOR
};
struct MenuWatch {
  std::vector<MenuItem> items;
  RECT place{};
  wchar_t choice = 0;  // the mnemonic typed into the menu, or 0: Escape
};

// Waits on a thread of its own for the popup menu of this process, reads its items and closes it,
// typing the watch's mnemonic or Escape.
// The visible popup menu of this process: tests in other processes open theirs on the same display.
HWND OwnMenuPopup() {
  for (HWND popup = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); popup != nullptr;
       popup = FindWindowExW(nullptr, popup, L"#32768", nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(popup, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(popup)) return popup;
  }
  return nullptr;
}

DWORD WINAPI ReadAndCloseMenu(void* parameter) {
  auto* watch = static_cast<MenuWatch*>(parameter);
  for (int waited = 0; waited < 10000; waited += 10) {
    const HWND popup = OwnMenuPopup();
    const HMENU menu = popup != nullptr ? reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)) : nullptr;
    if (menu == nullptr) {
      Sleep(10);
      continue;
    }
    GetWindowRect(popup, &watch->place);
    for (int item = 0; item < GetMenuItemCount(menu); ++item) {
      wchar_t text[128] = {};
      GetMenuStringW(menu, static_cast<UINT>(item), text, 128, MF_BYPOSITION);
      const UINT state = GetMenuState(menu, static_cast<UINT>(item), MF_BYPOSITION);
      watch->items.push_back({text, GetMenuItemID(menu, item), (state & MF_SEPARATOR) != 0 ? UINT{MF_SEPARATOR} : state & (MF_CHECKED | MF_GRAYED)});
    }
    // The menu may not yet be in its loop when it shows, and then takes no key: the key goes again
    // until the menu is gone (once it took the key it closes, so a choice is never made twice).
    for (int tries = 0; tries < 100 && IsWindow(popup) && IsWindowVisible(popup); ++tries) {
      if (watch->choice != 0) {
        PostMessageW(popup, WM_CHAR, watch->choice, 1);
      } else {
        PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 1);
      }
      for (int wait = 0; wait < 50 && IsWindow(popup) && IsWindowVisible(popup); ++wait) Sleep(10);
    }
    return 0;
  }
  return 1;
}

// Opens the pane's context menu with open, reads it and closes it as watch says; returns what it showed.
template <typename Open>
MenuWatch ShowMenu(Open open, wchar_t choice = 0) {
  MenuWatch watch;
  watch.choice = choice;
  const HANDLE watcher = CreateThread(nullptr, 0, &ReadAndCloseMenu, &watch, 0, nullptr);
  EXPECT_NE(watcher, nullptr);
  open();  // returns once the menu is closed
  EXPECT_EQ(WaitForSingleObject(watcher, 10000), WAIT_OBJECT_0);
  DWORD status = 1;
  GetExitCodeThread(watcher, &status);
  EXPECT_EQ(status, 0u) << "no menu was shown";
  CloseHandle(watcher);
  return watch;
}

void Command(UINT command) { SendMessageW(LogPane, WM_COMMAND, command, 0); }

// A log of known text after the start-up lines are cleared away.
const std::string FindLog =
    "** sample.dns\r\n"
    "3 10.0.0.5 files example net\n"
    " -- illegal space in dns name\r\n"
    "4 10.0.0.6\r -- missing space after ip\r\n"
    "Finished. 6 lines, 0k, 0ms\r\n";

// The Find dialog's controls, as the system's dialog template numbers them.
constexpr int FindWhatBox = 0x480;   // edt1
constexpr int MatchCaseBox = 0x411;  // chx2
constexpr int UpButton = 0x420;      // rad1
constexpr int DownButton = 0x421;    // rad2

// Types text into the open Find dialog and presses its Find Next button.
void FindNextInDialog(const wchar_t* text) {
  ASSERT_NE(FindDialog(), nullptr);
  SetDlgItemTextW(FindDialog(), FindWhatBox, text);
  SendMessageW(FindDialog(), WM_COMMAND, IDOK, 0);
}

// A key as the message loop gives it to the dialog's text box.
void KeyInDialog(WPARAM key, bool shift) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  BYTE held[256];
  std::memcpy(held, keys, sizeof held);
  held[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(held);
  MSG message{};
  message.hwnd = GetDlgItem(FindDialog(), FindWhatBox);
  message.message = WM_KEYDOWN;
  message.wParam = key;
  message.lParam = 1;
  EXPECT_TRUE(TakeFindDialogMessage(&message));
  SetKeyboardState(keys);
}

}  // namespace

TEST_F(WindowTest, ContextMenuHoldsEveryCommandWithItsKeyAndTheBackupCheck) {
  SetFocus(LogPane);
  SendMessageA(LogPane, EM_SETSEL, 0, 4);
  const std::vector<MenuItem> expected{
      {L"&Copy\tCtrl+C", CopyCommand, 0},
      {L"Select &All\tCtrl+A", SelectAllCommand, 0},
      {L"&Find...\tCtrl+F", FindCommand, 0},
      {L"&Save log as...\tCtrl+S", SaveCommand, 0},
      {L"C&lear log", ClearCommand, 0},
      {L"", 0, MF_SEPARATOR},
      {L"Keep a &backup of each file (name.bak)", BackupCommand, 0},
  };
  const auto same = [](const std::vector<MenuItem>& seen, const std::vector<MenuItem>& wanted) {
    ASSERT_EQ(seen.size(), wanted.size());
    for (size_t item = 0; item < wanted.size(); ++item) {
      EXPECT_EQ(seen[item].text, wanted[item].text) << item;
      EXPECT_EQ(seen[item].id, wanted[item].id) << item;
      EXPECT_EQ(seen[item].state, wanted[item].state) << item;
    }
  };
  same(ShowMenu([] { SendMessageW(LogPane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(LogPane), MAKELPARAM(40, 40)); }).items, expected);

  // Chosen from the menu by its mnemonic, the backup item turns the check on; nothing selected, Copy is
  // grayed; everything selected, Select All.
  (void)ShowMenu([] { SendMessageW(LogPane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(LogPane), -1); }, L'b');
  EXPECT_TRUE(KeepBackups);
  SendMessageA(LogPane, EM_SETSEL, 0, -1);
  std::vector<MenuItem> checked = expected;
  checked[1].state = MF_GRAYED;
  checked[6].state = MF_CHECKED;
  same(ShowMenu([] { SendMessageW(LogPane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(LogPane), -1); }).items, checked);
}

// Shift+F10 and the menu key open it from the keyboard: below the caret while it is in view, else at
// the pane's top left corner.
TEST_F(WindowTest, ContextMenuOpensFromTheKeyboardAtTheCaretOrThePanesCorner) {
  SetFocus(LogPane);
  SendMessageA(LogPane, EM_SETSEL, 10, 10);
  POINT caret{};
  GetCaretPos(&caret);
  ClientToScreen(LogPane, &caret);
  const MenuWatch fromShiftF10 = ShowMenu([] {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE held[256];
    std::memcpy(held, keys, sizeof held);
    held[VK_SHIFT] = 0x80;
    SetKeyboardState(held);
    SendMessageW(LogPane, WM_SYSKEYDOWN, VK_F10, 1);
    SetKeyboardState(keys);
  });
  EXPECT_EQ(fromShiftF10.items.size(), 7u);
  EXPECT_EQ(fromShiftF10.place.left, caret.x);
  EXPECT_GT(fromShiftF10.place.top, caret.y);
  for (int line = 0; line < 200; ++line) LogLine("more");  // the caret at 10 goes out of view
  POINT corner{0, 0};
  ClientToScreen(LogPane, &corner);
  const MenuWatch fromMenuKey = ShowMenu([] { SendMessageW(LogPane, WM_KEYDOWN, VK_APPS, 1); });
  EXPECT_EQ(fromMenuKey.items.size(), 7u);
  EXPECT_EQ(fromMenuKey.place.left, corner.x);
  EXPECT_EQ(fromMenuKey.place.top, corner.y);
}

// Ctrl+F opens the system's Find dialog, owned by the window; Find Next and Enter select the next match
// and scroll it into view, F3 and Shift+F3 in the dialog the next and the previous, round the end; the
// dialog's Up and Match case are honoured; no match: a box owned by the dialog, the selection as it was.
TEST_F(WindowTest, FindDialogSelectsEachMatchAndTellsWhenThereIsNone) {
  Command(ClearCommand);
  for (int line = 0; line < 300; ++line) LogLine("filler");
  AppendToLog(std::wstring(FindLog.begin(), FindLog.end()));
  PumpMessages();
  const DWORD base = 300 * 8;  // "filler\r\n" each
  SetFocus(LogPane);
  SendMessageA(LogPane, EM_SETSEL, 0, 0);  // the view at the top, far from the log's end
  PressKey(LogPane, 'F', 0x06, false, true);
  ASSERT_NE(FindDialog(), nullptr);
  EXPECT_EQ(GetWindow(FindDialog(), GW_OWNER), MainWindow);
  FindNextInDialog(L"SPACE");
  EXPECT_EQ(Selection(), std::make_pair(base + 56, base + 61));
  const LRESULT top = SendMessageA(LogPane, EM_GETFIRSTVISIBLELINE, 0, 0);
  const LRESULT matchLine = SendMessageA(LogPane, EM_LINEFROMCHAR, base + 56, 0);
  EXPECT_LE(top, matchLine);
  EXPECT_GT(top, 0);  // scrolled to it
  KeyInDialog(VK_F3, false);
  EXPECT_EQ(Selection(), std::make_pair(base + 98, base + 103));
  KeyInDialog(VK_RETURN, false);  // Find Next: round the end to the first
  EXPECT_EQ(Selection(), std::make_pair(base + 56, base + 61));
  KeyInDialog(VK_F3, true);  // the previous, round the start to the last
  EXPECT_EQ(Selection(), std::make_pair(base + 98, base + 103));
  CheckRadioButton(FindDialog(), UpButton, DownButton, UpButton);
  SendMessageW(FindDialog(), WM_COMMAND, MAKEWPARAM(UpButton, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(FindDialog(), UpButton)));
  FindNextInDialog(L"s");
  EXPECT_EQ(Selection(), std::make_pair(base + 93, base + 94));  // the "s" before: "missing"; down, "Finished"
  CheckDlgButton(FindDialog(), MatchCaseBox, BST_CHECKED);
  SendMessageW(FindDialog(), WM_COMMAND, MAKEWPARAM(MatchCaseBox, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(FindDialog(), MatchCaseBox)));
  Seen.messageBoxes.clear();
  FindNextInDialog(L"FINISHED");
  ASSERT_EQ(Seen.messageBoxes.size(), 1u);
  EXPECT_EQ(std::get<0>(Seen.messageBoxes[0]), FindDialog());
  EXPECT_EQ(std::get<1>(Seen.messageBoxes[0]), "Cannot find \"FINISHED\"");
  EXPECT_EQ(Selection(), std::make_pair(base + 93, base + 94));
  SendMessageW(FindDialog(), WM_COMMAND, IDCANCEL, 0);
  PumpMessages();
  EXPECT_EQ(FindDialog(), nullptr);

  // After the dialog, F3 in the log finds its text again, Match case kept: "Finished" needs its case.
  PressKey(LogPane, VK_F3, 0);
  EXPECT_EQ(Selection(), std::make_pair(base + 93, base + 94));
  EXPECT_EQ(Seen.messageBoxes.size(), 2u);
  EXPECT_EQ(std::get<0>(Seen.messageBoxes[1]), MainWindow);
}

// What Save log as... writes: the log as the pane shows it, in UTF-8 without a byte-order mark; each
// display line ends in CR LF (a lone LF breaks its line in the pane, so in the file too), a lone CR is
// the arrow drawn for it, the excerpt's bytes from 0x80 the characters the pane shows for them.
TEST_F(WindowTest, SavedTextIsTheLogAsThePaneShowsItInUtf8) {
  Command(ClearCommand);
  EXPECT_EQ(SavedLogText(), "");
  AppendToLog(L"** caf\u00E9.dns\r\n1 a\rb\n -- bad\r\n\u20AC \U0001F310 \xD800!\r\n");
  EXPECT_EQ(SavedLogText(), "** caf\xC3\xA9.dns\r\n1 a\xE2\x86\xB5" "b\r\n -- bad\r\n\xE2\x82\xAC \xF0\x9F\x8C\x90 \xEF\xBF\xBD!\r\n");
}

// Ctrl+S and the menu's Save log as... offer tarnvel-log.txt in the system's Save As dialog (text files
// or all, asking before replacing, the current folder left as it was) and write the file whole; after
// Clear log, the log of a drop starts at the top. A failure says why in a box; Cancel writes nothing.
TEST_F(WindowTest, SaveLogAsWritesTheClearedLogOfADropAndSaysWhyWhenItCannot) {
  const std::string folder = test::MakeTempFolder("save");
  test::WriteBytes(folder + "sample.dns", std::string("3 10.0.0.5 files\r\x80 \xE9\n1 1.2.3.4 ok\n"));
  Command(ClearCommand);
  EXPECT_EQ(WindowText(LogPane), "");
  Drop({folder + "sample.dns"});
  Seen.savePath = std::wstring(folder.begin(), folder.end()) + L"log.txt";
  PressKey(LogPane, 'S', 0x13, false, true);
  ASSERT_EQ(Seen.saveDialogs.size(), 1u);
  const OPENFILENAMEW& dialog = Seen.saveDialogs[0];
  EXPECT_EQ(Seen.initialName, L"tarnvel-log.txt");
  EXPECT_EQ(std::wstring(dialog.lpstrFilter, 46), std::wstring(L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0", 46));
  EXPECT_EQ(dialog.hwndOwner, MainWindow);
  EXPECT_EQ(dialog.Flags & (OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR), static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR));
  const std::string saved = std::regex_replace(test::ReadBytes(folder + "log.txt"), std::regex("[0-9]+ms"), "Nms");
  EXPECT_EQ(saved, "** sample.dns\r\n3 10.0.0.5 files\xE2\x86\xB5 -- illegal space in dns name\r\n"
                   "\xE2\x82\xAC \xC3\xA9\r\n -- missing number at start\r\nFinished. 3 lines, 0k, Nms\r\n");
  EXPECT_TRUE(Seen.messageBoxes.empty());

  // Cancel: nothing written. A folder that is not there: the reason in a box, and no file.
  Seen.savePath.clear();
  Command(SaveCommand);
  EXPECT_EQ(Seen.saveDialogs.size(), 2u);
  Seen.savePath = std::wstring(folder.begin(), folder.end()) + L"missing\\log.txt";
  Command(SaveCommand);
  ASSERT_EQ(Seen.messageBoxes.size(), 1u);
  EXPECT_EQ(std::get<0>(Seen.messageBoxes[0]), MainWindow);
  EXPECT_EQ(std::get<1>(Seen.messageBoxes[0]).rfind("Couldn't save the log -- ", 0), 0u);
  EXPECT_GT(std::get<1>(Seen.messageBoxes[0]).size(), std::string("Couldn't save the log -- ").size());
  EXPECT_FALSE(test::FileExists(folder + "missing\\log.txt"));
}

// Clear log during a repair: what the repair logs from then on stands at the top of the empty log, up
// to its finish line, each line whole.
TEST_F(WindowTest, ClearLogDuringARepairLeavesTheRestOfItsLogFromTheTop) {
  const std::string folder = test::MakeTempFolder("clear");
  std::string input;
  std::string expectedLog = "** many.dns\r\n";
  for (int line = 0; line < 6000; ++line) {
    const std::string bad = std::to_string(line) + " 10.0.0.1 bad name";
    input += bad + "\n";
    expectedLog += bad + "\n -- illegal space in dns name\r\n";
  }
  test::WriteBytes(folder + "many.dns", input);
  const HDROP drop = test::MakeDrop({folder + "many.dns"});
  SendMessageA(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);  // the repair starts
  Command(ClearCommand);
  PumpUntilRepaired();
  const std::string text = WindowText(LogPane);
  const size_t finish = text.find("Finished. 6000 lines, ");
  ASSERT_NE(finish, std::string::npos);
  EXPECT_EQ(text.find("Drop your dns file"), std::string::npos);
  const std::string before = text.substr(0, finish);
  ASSERT_LE(before.size(), expectedLog.size());
  EXPECT_EQ(expectedLog.substr(expectedLog.size() - before.size()), before);
  const size_t cut = expectedLog.size() - before.size();
  EXPECT_TRUE(cut == 0 || expectedLog[cut - 1] == '\n');
}

// With Keep a backup on, each file is copied to NAME.bak before it is repaired and the log says so
// after the opening line; the file becomes what the shared case says. The value counts as it stood when
// each file's repair started: turned off during the first file, the second gets none. A backup that
// cannot be made leaves the file as it was.
TEST_F(WindowTest, BackupsAreKeptForFilesStartedWhileTheItemIsOnAndOnlyThen) {
  std::vector<test::RepairCase> cases;
  for (const test::RepairCase& repairCase : test::LoadRepairCases()) {
    if (repairCase.name == "hosts.txt" || repairCase.name == "lone-cr.dns") cases.push_back(repairCase);
  }
  ASSERT_EQ(cases.size(), 2u);
  const std::string folder = test::MakeTempFolder("backup");
  for (const test::RepairCase& repairCase : cases) test::WriteBytes(folder + repairCase.name, repairCase.input);
  EXPECT_FALSE(KeepBackups);
  Command(BackupCommand);
  EXPECT_TRUE(KeepBackups);
  const size_t before = WindowText(LogPane).size();
  const HDROP drop = test::MakeDrop({folder + cases[0].name, folder + cases[1].name});
  SendMessageA(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);  // the first file's repair starts
  Command(BackupCommand);  // off: for the second file
  PumpUntilRepaired();
  const std::string opening = "** " + cases[0].name + "\n";
  ASSERT_EQ(cases[0].log.rfind(opening, 0), 0u);
  EXPECT_EQ(test::CommandLineForm(WindowText(LogPane).substr(before)),
            opening + "backup kept as " + cases[0].name + ".bak\n" + cases[0].log.substr(opening.size()) + cases[1].log);
  EXPECT_EQ(test::ReadBytes(folder + cases[0].name + ".bak"), cases[0].input);
  EXPECT_FALSE(test::FileExists(folder + cases[1].name + ".bak"));
  for (const test::RepairCase& repairCase : cases) EXPECT_EQ(test::ReadBytes(folder + repairCase.name), repairCase.output);

  test::WriteBytes(folder + "held.dns", cases[0].input);
  ASSERT_TRUE(CreateDirectoryA((folder + "held.dns.bak").c_str(), nullptr));  // no file can be made there
  Command(BackupCommand);
  const std::string log = test::CommandLineForm(Drop({folder + "held.dns"}));
  EXPECT_EQ(log.rfind("** held.dns\ncouldn't back up file -- ", 0), 0u) << log;
  EXPECT_EQ(test::ReadBytes(folder + "held.dns"), cases[0].input);
}
