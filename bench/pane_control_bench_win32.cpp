// pane_control_bench: what a big drop's log costs each candidate control for the log pane. For each
// control named, opens a visible 400x400 window filled with it, appends LINES log lines (CR LF ended,
// about 60 characters) at the end of the text in batches of BATCH characters the way the window's
// AppendToLog does (redraw off, the selection to the end, EM_REPLACESEL without undo, redraw on, one
// turn of the message loop between batches), and prints the time, then reads the text back and says
// whether it equals what went in, byte for byte.
//   edit     the system's "EDIT", as the log pane makes it
//   rich20   "RichEdit20W" of riched20.dll, plain text mode, no undo, no length limit
//   rich50   "RICHEDIT50W" of msftedit.dll, the same
// With "excerpt" every tenth line holds a lone CR, as the log line of a bad line with its excerpt does.
// usage: pane_control_bench [LINES] [BATCH] [edit|rich20|rich50]... [excerpt]
// (built with mingw by the bench-win32 preset, run under Wine with a display)
#include <windows.h>
#include <richedit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

LRESULT CALLBACK PlainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The log of a drop: LINES lines of about 60 characters.
std::wstring LogText(int lines, bool excerpt) {
  std::wstring text;
  text.reserve(static_cast<size_t>(lines) * 64);
  wchar_t line[128];
  for (int i = 0; i < lines; ++i) {
    if (excerpt && i % 10 == 0) {
      std::swprintf(line, 128, L"%d 5.6.7.8 bad name\r -- illegal space in dns name at %07d\r\n", i % 7, i);
    } else {
      std::swprintf(line, 128, L"Line %08d: 10.1.2.3 host-%06d.example -- bad character\r\n", i, i % 999983);
    }
    text += line;
  }
  return text;
}

struct Pane {
  HWND window = nullptr;
  HWND control = nullptr;
  bool rich = false;
};

Pane MakePane(const char* kind, HINSTANCE instance) {
  Pane pane;
  const wchar_t* className = L"EDIT";
  if (std::strcmp(kind, "rich20") == 0 || std::strcmp(kind, "rich50") == 0) {
    const bool fifty = kind[4] == '5';
    if (LoadLibraryW(fifty ? L"msftedit.dll" : L"riched20.dll") == nullptr) {
      std::printf("%s: the DLL did not load (%lu)\n", kind, GetLastError());
      return pane;
    }
    className = fifty ? L"RICHEDIT50W" : L"RichEdit20W";
    pane.rich = true;
  }
  pane.window = CreateWindowExW(0, L"PaneControlBench", L"pane control bench", WS_OVERLAPPEDWINDOW, 0, 0, 400, 400,
                                nullptr, nullptr, instance, nullptr);
  RECT client{};
  GetClientRect(pane.window, &client);
  pane.control = CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_LEFT, 0,
                                 0, client.right, client.bottom, pane.window, nullptr, instance, nullptr);
  if (pane.control == nullptr) {
    std::printf("%s: no control (%lu)\n", kind, GetLastError());
    return pane;
  }
  if (pane.rich) {
    const LRESULT mode = SendMessageW(pane.control, EM_SETTEXTMODE, TM_PLAINTEXT | TM_SINGLELEVELUNDO | TM_SINGLECODEPAGE, 0);
    const LRESULT now = SendMessageW(pane.control, EM_GETTEXTMODE, 0, 0);
    std::printf("%s: EM_SETTEXTMODE -> %ld, EM_GETTEXTMODE -> 0x%lx (plain text %s)\n", kind, static_cast<long>(mode),
                static_cast<long>(now), (now & TM_PLAINTEXT) != 0 ? "yes" : "NO");
    SendMessageW(pane.control, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    SendMessageW(pane.control, EM_SETUNDOLIMIT, 0, 0);
    SendMessageW(pane.control, EM_SETTARGETDEVICE, 0, 1);  // no word wrap: the horizontal scroll bar instead
  } else {
    SendMessageW(pane.control, EM_SETLIMITTEXT, 0, 0);
  }
  ShowWindow(pane.window, SW_SHOW);
  UpdateWindow(pane.window);
  Pump();
  return pane;
}

// The length where the next batch goes: the rich edit counts a line end as one position.
DWORD EndOf(const Pane& pane) {
  if (!pane.rich) return static_cast<DWORD>(GetWindowTextLengthW(pane.control));
  GETTEXTLENGTHEX how{GTL_NUMCHARS | GTL_PRECISE, 1200};
  return static_cast<DWORD>(SendMessageW(pane.control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
}

void Append(const Pane& pane, const std::wstring& text) {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(pane.control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const DWORD length = EndOf(pane);
  SendMessageW(pane.control, WM_SETREDRAW, FALSE, 0);
  SendMessageW(pane.control, EM_SETSEL, length, static_cast<LPARAM>(length));
  SendMessageW(pane.control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(pane.control, WM_SETREDRAW, TRUE, 0);
  (void)InvalidateRect(pane.control, nullptr, TRUE);
}

std::wstring ReadBack(const Pane& pane, bool textEx) {
  const int length = GetWindowTextLengthW(pane.control);
  std::vector<wchar_t> buffer(static_cast<size_t>(length) * 2 + 16, L'\0');
  if (textEx) {
    GETTEXTEX how{};
    how.cb = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    how.flags = GT_USECRLF;
    how.codepage = 1200;
    SendMessageW(pane.control, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(buffer.data()));
  } else {
    SendMessageW(pane.control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  }
  return std::wstring(buffer.data());
}

void Report(const char* kind, const char* how, const std::wstring& got, const std::wstring& sent) {
  size_t at = 0;
  while (at < got.size() && at < sent.size() && got[at] == sent[at]) ++at;
  if (got == sent) {
    std::printf("%s: %s read back: %zu characters, equal\n", kind, how, got.size());
  } else {
    std::printf("%s: %s read back: %zu characters (sent %zu), DIFFERS at %zu:", kind, how, got.size(), sent.size(), at);
    for (size_t i = at; i < at + 12 && i < got.size(); ++i) std::printf(" %04x", static_cast<unsigned>(got[i]));
    std::printf("  (sent");
    for (size_t i = at; i < at + 12 && i < sent.size(); ++i) std::printf(" %04x", static_cast<unsigned>(sent[i]));
    std::printf(")\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 170000;
  const size_t batch = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 128 * 1024;
  bool excerpt = false;
  std::vector<const char*> kinds;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "excerpt") == 0) {
      excerpt = true;
    } else {
      kinds.push_back(argv[i]);
    }
  }
  if (kinds.empty()) kinds = {"edit", "rich20", "rich50"};
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = PlainWndProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.lpszClassName = L"PaneControlBench";
  RegisterClassExW(&windowClass);

  const std::wstring text = LogText(lines, excerpt);
  for (const char* kind : kinds) {
    const Pane pane = MakePane(kind, instance);
    if (pane.control == nullptr) continue;
    const DWORD begin = GetTickCount();
    for (size_t at = 0; at < text.size();) {
      size_t cut = at + batch < text.size() ? at + batch : text.size();
      while (cut < text.size() && text[cut - 1] != L'\n') --cut;  // whole lines only
      Append(pane, text.substr(at, cut - at));
      Pump();
      at = cut;
    }
    UpdateWindow(pane.window);
    Pump();
    const DWORD elapsed = GetTickCount() - begin;
    std::printf("%s: %d lines (%zu characters, batches of %zu): %lu ms, %.1f us a line\n", kind, lines, text.size(), batch,
                static_cast<unsigned long>(elapsed), 1000.0 * elapsed / lines);
    Report(kind, "WM_GETTEXT", ReadBack(pane, false), text);
    if (pane.rich) Report(kind, "EM_GETTEXTEX(GT_USECRLF)", ReadBack(pane, true), text);
    std::fflush(stdout);
    DestroyWindow(pane.window);
    Pump();
  }
  return 0;
}
