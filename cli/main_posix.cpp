// tarnvel-cli's entry point on POSIX: the arguments are the system's bytes, passed on as they are.
#include "cli/cli_main.h"

int main(int argc, char** argv) { return RunCli(argc, argv); }
