// The text of a boot identity (os.h: CurrentBoot), the same in every build, so that one build tells
// whether a record that another made comes from this boot: "SECONDS ID", SECONDS the time the system
// started in seconds since 1970 (decimal), ID the kernel's boot_id where one can be read (Linux, and
// the Windows build under Wine: the host's), empty otherwise. Pure, for both platform layers.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes "SECONDS ID" (or "SECONDS" without an ID) into boot, room bytes (at least 2), cut to fit and
// ended by a zero; seconds 0 means not known, and with no ID either the text is empty.
void ComposeBoot(char* boot, size_t room, uint64_t seconds, const char* id);
// Whether the boot text then names the boot text now names. When both hold an ID, the IDs alone decide;
// otherwise both must hold seconds, within 2 s of each other (each was rounded down, from two clocks
// read one after the other): a clock set since reads as another boot, the safe side. A text that does
// not read, or tells nothing, is another boot.
bool SameBootText(const char* then, const char* now);
