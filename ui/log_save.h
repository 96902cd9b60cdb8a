// The window's "Save log as...": the log's text in a file, whole or not at all.
#pragma once

#include <string_view>

// Writes text (UTF-8, with the line ends the caller chose) to path: a new file in path's folder,
// reached as a repair reaches a file (no link of another user followed), flushed and then renamed
// over whatever stands there, so that path holds the whole text or what it held before, and nothing
// is left of a write that failed. An existing file keeps its owner and mode; a new one gets what a
// new file of the user's gets. Returns null when saved, or the reason it was not (the system's text,
// valid until the next call into the platform layer).
const char* SaveLogText(const char* path, std::string_view text);
