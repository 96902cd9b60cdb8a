// How tarnvel-cli is stopped: the system's requests to end (signals on POSIX, console control events on
// Windows) become a stop request that the repair honours at a line boundary, so no file is left torn.
#pragma once

// Makes the requests to end (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break, closing the console,
// log-off and shutdown) call RequestStop and nothing else; makes a closed log pipe (SIGPIPE) and the file
// size limit (SIGXFSZ) plain write errors. Once, before the first file is opened.
void InstallStopHandlers();

// The exit status a stop calls for: 128 + the signal's number (Windows: 130 for Ctrl+C and Ctrl+Break,
// 129 for the rest); 0 while no stop was requested.
int StopExitStatus();

// Says that no file is open or changed any more: a handler that is waiting for the cut (Windows, where
// the process ends as the handler returns) may return. Once, after the last file.
void ReleaseStopHandlers();
