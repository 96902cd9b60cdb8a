// What the Windows tests share: files in a folder of their own, drops built as the shell builds them,
// the window's texts, import hooks, the system's own error texts and the shared repair cases.
#pragma once

#include <windows.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// A fresh, empty folder under the prefix's temporary folder, named after tag; a Windows path with a
// trailing backslash.
std::string MakeTempFolder(const char* tag);
void WriteBytes(const std::string& path, std::string_view bytes);
// Every byte of file, which it then closes; a failure to open (INVALID_HANDLE_VALUE) fails the test,
// naming shownName, and gives no bytes.
std::string ReadOpenFile(HANDLE file, const std::string& shownName);
std::string ReadBytes(const std::string& path);
bool FileExists(const std::string& path);

// The Windows path of a Linux path, as Wine shows the Linux root on drive Z:.
std::string DosPath(const std::string& linuxPath);
// The Windows path of a file under the source tree.
std::string SourcePath(const std::string& relative);

// A drop as the shell makes it: a DROPFILES block in movable global memory, ANSI paths after it, each
// zero-terminated, then one more zero. The receiver releases it with DragFinish.
HDROP MakeDrop(const std::vector<std::string>& paths);

// The window's whole text, through WM_GETTEXT (works across processes too).
std::string WindowText(HWND window);
// The clipboard's text (CF_UNICODETEXT), empty when it holds none; waits up to a second while another
// program has the clipboard open.
std::wstring ClipboardText();

// The width in pixels of an icon's image.
int IconWidth(HICON icon);

// Handles every message waiting for this thread, then returns.
void PumpMessages();

// FormatMessageA's system text for code, as LastErrorText asks for it: untrimmed.
std::string SystemText(DWORD code);

// Replaces this program's import of function from module (e.g. "SHELL32.dll", "DragFinish") with
// replacement; returns the original, or nullptr when the program does not import it.
void* HookImport(const char* module, const char* function, void* replacement);

// One shared repair case of tests/data/cases: the file's name and bytes, what it must become, the log
// as the command line prints it (one LF after each line, the milliseconds written "Nms") and the titles.
// LoadRepairCases gives the cases whose results hold for the build's default set (NAME.mode).
struct RepairCase {
  std::string name;
  std::string input;
  std::string output;
  std::string log;
  std::vector<std::string> titles;
};
std::vector<RepairCase> LoadRepairCases();
void PrintTo(const RepairCase& repairCase, std::ostream* stream);  // its name, for test names

// The log text with each CR LF that ends a line made LF, and each finish line's milliseconds made
// "Nms", so that the pane's text compares with the command line's output.
std::string CommandLineForm(std::string_view paneText);

}  // namespace test
