// Which of the two names beside a file gives its crash record (os.h: OpenCrashRecord): this build's,
// unless it is missing or was never begun and the other build's was begun. Both platform layers use it,
// each with its own way of opening one name.
#pragma once

#include "platform/os.h"

// Whether a record's maker began it: its first byte (the header's) is written.
inline bool RecordBegun(const OsRecord& record) { return record.file.size != 0 && record.file.view[0] != '\0'; }

// openOwn(record) and openOther(record) open the record under this build's name and under the other
// build's, as OpenCrashRecord does; the record chosen ends in record (otherBuildName set when it is the
// other's), and one opened and passed over is closed. None when neither name holds one.
template <typename OpenOwn, typename OpenOther>
RecordFound OpenRecordBeside(OpenOwn openOwn, OpenOther openOther, OsRecord& record) {
  RecordFound found = openOwn(record);
  if (found == RecordFound::None || (found == RecordFound::Found && !RecordBegun(record))) {
    OsRecord other;
    const RecordFound theirs = openOther(other);
    if (theirs == RecordFound::Found && RecordBegun(other)) {
      if (found == RecordFound::Found) CloseCrashRecord(record);
      record = other;
      record.otherBuildName = true;
      return theirs;
    }
    if (theirs == RecordFound::Found) {
      CloseCrashRecord(other);  // never begun: perhaps no record at all, and left alone
    } else if (found == RecordFound::None) {
      found = theirs;
    }
  }
  return found;
}
