// tarnvel-cli's body, behind the platform's own entry point (main_posix.cpp, main_win32.cpp).
#pragma once

// Runs tarnvel-cli over argv[1, argc): options, then the files, each a path in UTF-8 (on POSIX, the
// bytes the system gave). Returns the exit status.
int RunCli(int argc, char** argv);
