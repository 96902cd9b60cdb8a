// What Tarnvel.exe lends the windows' core: CreateThread, PostMessageW to the main window, a critical
// section and an auto-reset event, GetTickCount. (The shipped compilers have no <thread> or <mutex>.)
#include "ui/window_port.h"

#include <windows.h>

#include "ui/win32/main_window.h"

struct PortThread {
  HANDLE handle;
  void (*run)(void*);
  void* argument;
};

namespace {

struct Port {
  CRITICAL_SECTION lock;
  HANDLE wake;  // auto-reset: set by WakePort
};

Port& ThePort() {
  static Port* port = [] {
    auto* made = new Port;  // lives as long as the program: repair threads may use it to the end
    InitializeCriticalSection(&made->lock);
    made->wake = CreateEventW(nullptr,   // default security
                              FALSE,     // auto-reset
                              FALSE,     // not set
                              nullptr);  // no name
    return made;
  }();
  return *port;
}

DWORD WINAPI RunPortThread(void* thread) {
  const auto* started = static_cast<const PortThread*>(thread);
  started->run(started->argument);
  return 0;
}

}  // namespace

PortThread* StartPortThread(void (*run)(void*), void* argument) {
  auto* thread = new PortThread{nullptr, run, argument};
  thread->handle = CreateThread(nullptr,         // default security
                                0,               // default stack
                                &RunPortThread,  // start
                                thread,          // its argument
                                0,               // runs at once
                                nullptr);        // no identifier wanted
  if (thread->handle == nullptr) {
    delete thread;
    return nullptr;
  }
  return thread;
}

void JoinPortThread(PortThread* thread) {
  (void)WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  delete thread;
}

void PostRepairDone(unsigned serial) { (void)PostMessageW(MainWindow, RepairDoneMessage, serial, 0); }

bool PostReportsReady() { return MainWindow != nullptr && PostMessageW(MainWindow, ReportsReadyMessage, 0, 0) != FALSE; }

void LockPort() { EnterCriticalSection(&ThePort().lock); }

void UnlockPort() { LeaveCriticalSection(&ThePort().lock); }

void WaitPort() {
  Port& port = ThePort();
  LeaveCriticalSection(&port.lock);
  (void)WaitForSingleObject(port.wake, 100);  // woken, or the caller looks again
  EnterCriticalSection(&port.lock);
}

void WakePort() { (void)SetEvent(ThePort().wake); }

uint32_t PortMilliseconds() { return GetTickCount(); }
