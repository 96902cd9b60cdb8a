// Tarnvel.exe as a process, for the tests that drive it from outside: started, dropped on, closed;
// and the long repair they stop.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "remote_drop.h"

namespace test {

// One running Tarnvel.exe, closed with WM_CLOSE at the end of the test unless the test closed it.
class Tarnvel {
 public:
  explicit Tarnvel(const std::string& arguments = "", WORD show = SW_SHOWNORMAL);
  ~Tarnvel();
  Tarnvel(const Tarnvel&) = delete;
  Tarnvel& operator=(const Tarnvel&) = delete;
  // Closes the window as the user does and returns the exit status.
  DWORD Close();
  RemoteDrop Drop(const std::vector<std::string>& paths);
  // Posts the drop and returns at once, while the window repairs.
  void DropAndGoOn(const std::vector<std::string>& paths);
  // Waits for the process to end; returns its exit status.
  DWORD Ended();
  std::string Log() const;

  PROCESS_INFORMATION process{};
  HWND window = nullptr;
  HWND pane = nullptr;
};

// A file whose log is long enough to keep the repair going while the window shows it: every line bad,
// each salvaged. Returns the bytes an uninterrupted repair gives.
std::string WriteLongRepair(const std::string& path);
// Repairs path with tarnvel-cli.exe, which lies beside Tarnvel.exe, options (such as "--backup")
// before the path: the second repair after a stop, the reference for the window's backup.
void RepairWithCli(const std::string& path, const std::string& options = "");
// Whether another program may open the file for writing now, as one does once the window let it go.
bool Released(const std::string& path);

}  // namespace test
