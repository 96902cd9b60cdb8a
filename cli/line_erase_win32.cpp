// Windows: TERM is not how a console says what it takes. StandardErrorIsTerminal is true only for a
// console that took ENABLE_VIRTUAL_TERMINAL_PROCESSING, so where a live line is drawn at all, ESC [ K works.
#include "cli/line_erase.h"

bool TerminalErasesLineEnd() { return true; }
