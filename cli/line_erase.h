// Whether the terminal of standard error erases to the end of a line on ESC [ K, which the live
// progress line uses; where it does not, the line is erased with spaces instead.
#pragma once

// True where ESC [ K is known to work: on POSIX when TERM names a terminal (set, not empty, not "dumb");
// on Windows when the console took VT processing (StandardErrorIsTerminal asks it to; consoles before
// Windows 10 refuse). Asked once a run, after StandardErrorIsTerminal said yes.
bool TerminalErasesLineEnd();
