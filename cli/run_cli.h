// The whole of tarnvel-cli behind its entry point: arguments in the program's path strings (UTF-8 or
// the system's code page, as the platform hands them over).
#pragma once

// Runs the program on argv[1, argc) and returns its exit status. Call once.
int RunCli(int argc, char** argv);
