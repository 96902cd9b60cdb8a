// tarnvel-cli.exe's entry point: the arguments arrive as UTF-16 (wmain, linked with -municode) and
// become UTF-8 once, here, so that no name passes through the ANSI code page. The runtime expands
// wildcards in them first, as it would for main (expand_wildcards.cpp asks it to).
#include <windows.h>

#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "platform/utf16_win32.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8FromWide(argv[i]));
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return RunCli(argc, pointers.data());
}
