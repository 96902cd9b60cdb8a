/*
 * Finds a window by process and drops files on it from outside that process. DropOnWindow writes
 * one block into the target process, then runs two threads there in turn: the first loads the hook
 * DLL, the second calls its PostDrop with the block. The hook collects window titles in that same
 * block and sets a named event when the drop is released; only then are the titles read back.
 */
#include "remote_drop.h"

#include <cstddef>
#include <cstring>

#include "drop_request.h"

namespace {

// Runs start(parameter) on a new thread in process; returns its exit code, or 0 when it could not run.
DWORD RunRemote(HANDLE process, const void* start, const void* parameter) {
  const HANDLE thread = CreateRemoteThread(process, nullptr, 0,
                                           reinterpret_cast<LPTHREAD_START_ROUTINE>(const_cast<void*>(start)),
                                           const_cast<void*>(parameter), 0, nullptr);
  if (thread == nullptr) return 0;
  DWORD code = 0;
  // The exit code is read only once the thread has ended. After 30 seconds without that, the
  // caller gets 0, the same as for a thread that never started.
  if (WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0) GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return code;
}

struct WindowSearch {
  DWORD processId;
  HWND window;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
  auto* find = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  if (owner == find->processId && std::strcmp(className, "PlainClass") == 0) {
    // FALSE ends the enumeration at the first match; find->window stays null when no window
    // matches.
    find->window = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindTarnvelWindow(DWORD processId, DWORD timeout) {
  const DWORD start = GetTickCount();
  // Looks at least once, even with a timeout of 0. The unsigned difference stays right when the
  // tick count wraps around.
  do {
    WindowSearch find{processId, nullptr};
    EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&find));
    if (find.window != nullptr && IsWindowVisible(find.window)) return find.window;
    Sleep(20);
  } while (GetTickCount() - start < timeout);
  return nullptr;
}

RemoteDrop DropOnWindow(HWND window, const std::vector<std::string>& paths, const std::string& hookDll,
                        DWORD timeout) {
  RemoteDrop result;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
  if (process == nullptr) {
    result.problem = "cannot open the window's process";
    return result;
  }

  static unsigned serial = 0;
  DropRequest header{};
  header.window = window;
  // Process id and serial keep the names of separate drops apart. The hook opens the event by this
  // name, so it must exist before the drop is posted.
  wsprintfA(header.doneEvent, "TarnvelDropDone-%lu-%u", GetCurrentProcessId(), ++serial);
  const HANDLE done = CreateEventA(nullptr, TRUE, FALSE, header.doneEvent);
  bool posted = false;

  // The header is copied only up to paths, so the first path lands exactly where the hook reads
  // that member. Paths "a" and "b" become a, zero, b, zero, zero.
  std::string request(reinterpret_cast<const char*>(&header), offsetof(DropRequest, paths));
  for (const std::string& path : paths) request += path + '\0';
  request += '\0';
  // The DLL's path follows the list's closing zero, so one remote block serves both threads:
  // LoadLibraryA gets remote + dllAt, PostDrop gets remote itself.
  const size_t dllAt = request.size();
  request += hookDll + '\0';

  void* remote = VirtualAllocEx(process, nullptr, request.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  // Loaded here only to learn where PostDrop lies within the DLL.
  void* localHook = LoadLibraryA(hookDll.c_str());
  const void* postDrop = localHook != nullptr ? reinterpret_cast<const void*>(GetProcAddress(static_cast<HMODULE>(localHook), "PostDrop")) : nullptr;
  if (remote == nullptr) {
    result.problem = "cannot allocate in the window's process, error " + std::to_string(GetLastError());
  } else if (postDrop == nullptr) {
    result.problem = "cannot load " + hookDll + ", error " + std::to_string(GetLastError());
  } else if (!WriteProcessMemory(process, remote, request.data(), request.size(), nullptr)) {
    result.problem = "cannot write the request, error " + std::to_string(GetLastError());
  } else {
    // kernel32 lies at the same address in every process, so LoadLibraryA's address holds there too.
    const void* loadLibrary = reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA"));
    const DWORD remoteHook = RunRemote(process, loadLibrary, static_cast<char*>(remote) + dllAt);
    // The DLL may sit at another address in each process, but PostDrop's distance from its base is
    // the same. With base 0x10000000 and PostDrop at 0x10001230 here, 0x1230 is added to the base
    // there.
    const auto offset = static_cast<const char*>(postDrop) - static_cast<const char*>(localHook);
    if (remoteHook == 0) {
      result.problem = "cannot load the hook into the window's process";
    } else if (RunRemote(process, reinterpret_cast<const char*>(static_cast<ULONG_PTR>(remoteHook)) + offset, remote) != 1) {
      result.problem = "cannot post the drop";
    } else {
      // Set before the wait, so that a timeout leaves the remote block allocated.
      posted = true;
      if (WaitForSingleObject(done, timeout) != WAIT_OBJECT_0) {
        result.problem = "the window did not handle the drop in time";
      } else {
        DropRequest back{};
        ReadProcessMemory(process, remote, &back, offsetof(DropRequest, paths), nullptr);
        // Titles lie end to end, and the + 1 steps over each closing zero: "ab" and "c" fill 5
        // bytes, read at 0 and 3.
        for (DWORD at = 0; at < back.titlesLength && at < sizeof back.titles;) {
          result.titles.emplace_back(back.titles + at);
          at += static_cast<DWORD>(result.titles.back().size() + 1);
        }
        result.done = true;
      }
    }
  }
  // The hook stays loaded in Tarnvel.exe: its code may still be on the window thread's stack.
  // A drop posted but not waited for keeps its request: the hook writes the titles there until the
  // window releases the drop.
  if (remote != nullptr && (result.done || !posted)) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  if (localHook != nullptr) FreeLibrary(static_cast<HMODULE>(localHook));
  CloseHandle(done);
  CloseHandle(process);
  return result;
}
