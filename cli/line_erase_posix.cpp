// POSIX: a terminal says what it is through TERM; "dumb" (an editor's shell buffer, a serial console
// set up by hand) takes no control sequences, and neither may a terminal that names none.
#include <cstdlib>
#include <cstring>

#include "cli/line_erase.h"

bool TerminalErasesLineEnd() {
  const char* term = std::getenv("TERM");
  return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}
