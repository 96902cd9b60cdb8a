// A fake of platform/os.h for the fault tests: files live in memory, every call is recorded, and any
// one step of the repair can be made to fail with a chosen error text. It includes no system header,
// so the fault tests build and run wherever the repair does (Linux, and Windows under Wine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os.h"

namespace fake {

// The steps of RepairFile that can fail, in their order; Stage and Publish are the backup's.
enum class Step { None, Open, Size, Map, View, Stage, Publish, Extend, FlushView, SetLength, FlushFile, Record };

struct Counters {
  int openAttempts = 0;
  int opens = 0;  // opens that succeeded
  int closes = 0;
  int maps = 0;  // mappings created
  int mapCloses = 0;
  int views = 0;
  int viewCloses = 0;
  int setLengths = 0;
  int extends = 0;
  int leases = 0;  // leases that were had
  int leaseEnds = 0;
};

// Forgets every file, failure and count.
void Reset();
void PutFile(const std::string& path, const std::string& bytes);
bool HasFile(const std::string& path);
std::string FileBytes(const std::string& path);

// The next call of step fails, with errorText as the last error.
void FailAt(Step step, const std::string& errorText);
// How the next OpenExclusive refuses the file, without a system error (the file untouched).
void RefuseOpen(OpenResult result);
// How a cut by another program meets the pass: Met, the pass reads zeros from the cut on (as the
// system's zero pages give it) and what it writes there is lost; Behind, the pass had read past it
// already; Abandoned, the pass is left at its first access and never runs.
enum class Cut { Met, Behind, Abandoned };
// While the pass runs another program appends bytes to the file (they arrive before its first line,
// so a growth of the view meets them too); cuts the file to length bytes; or puts another file in
// its place.
void AppendDuringPass(const std::string& bytes);
// Another program appends bytes just before the repair first asks for the lease (at its end, for a file
// that does not grow).
void AppendBeforeLease(const std::string& bytes);
void ShortenDuringPass(size_t length, Cut cut);
void ReplaceDuringPass();
// LeaseFile cannot be had.
void RefuseLease();
// QuerySize reports this size instead of the file's (a file of 4 GiB or more, without the bytes).
void ReportSize(uint64_t size);
// With ReportSize: the mapping succeeds and the view is these bytes, which the test owns (a large view
// made of one page mapped many times, say). Nothing is copied back; growing such a view is refused.
void ProvideView(char* bytes);
// The tick counts TickMilliseconds returns, in turn.
void SetTicks(std::vector<uint32_t> ticks);

const Counters& Count();
// Every call, in order: "open zone.txt", "size", "map 49", "view", "pass" (RunOverView), "extend 52",
// "lease", "samefile", "flushview", "unview", "unmap", "setlength 42", "flushfile", "endlease", "close",
// and "lasterror" for each LastErrorText.
const std::vector<std::string>& Calls();
// Bytes of the view that the pass changed (0 when it left the view as it was).
size_t ViewBytesChanged();

// --- Crash records: each is a file of its own, ".NAME.tarnvel-resume" beside the file ---

// The record of the file at path, as it stands; empty when there is none.
std::string RecordBytes(const std::string& path);
bool HasRecord(const std::string& path);
void PutRecord(const std::string& path, const std::string& bytes);
// The next OpenCrashRecord finds the record untrusted (another user's).
void DistrustRecord();
// The boot CurrentBoot gives (SameBoot compares with it); "boot-1" at first.
void SetBoot(const std::string& boot);
// The file at path is another file from now on (a new identity), its bytes as they are.
void ReplaceFile(const std::string& path);
// The index of records, one path per line.
std::string RecordIndex();

// How a test ends the repair in progress from outside, after the seam stopped it: a kill leaves what
// the process had stored (its views, with the file's length as set); a power cut leaves, of each
// 512-byte sector written since its last flush, either the new bytes or the old at random (seed), and
// of a length set since the last FlushFile either the new or the old. Either way nothing is left open.
void Kill();
void PowerCut(uint32_t seed);

}  // namespace fake
