// The in-place repair of one DNS file on disk.
#pragma once

// Repairs the file at path in place, logging what it does (opening line, bad lines, finish line or
// one failure line) and showing progress in the title. strict selects the DNS-name set; the program
// passes StrictMode. Returns true when the file was repaired to the end and cut to its new length;
// false when it could not be opened, sized or mapped (the file untouched), its length not set, or the
// pass kept the rest as it was: growth refused, or a stop asked for (StopRequested), each logged and
// the file repaired up to a line boundary, every byte after it as it was, its length set to match.
bool RepairFile(const char* path, bool strict);
