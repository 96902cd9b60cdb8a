// tarnvel-cli's entry point: everything else is RunCli.
#include "cli/run_cli.h"

int main(int argc, char** argv) { return RunCli(argc, argv); }
