// The backup of a file before its repair: a whole copy beside it, or none at all.
#pragma once

struct OsFile;

enum class BackupResult {
  Made,       // the copy stands under its name, whole and on the disk
  IsTheFile,  // the backup's name is the file itself (a hard link, a bind mount): nothing was made
  Failed,     // the reason is the last error; nothing of the copy is left, and the name is as it was
};

// Copies the mapped file (file.view, file.size bytes) to its name with suffix added, in the folder
// its open ended in (file.folder, file.name): the copy is made as a staged file, given the file's
// owner, group, permission bits less the set-id bits and times, flushed, then renamed over whatever
// stands under that name, which is never opened for writing and stays whole until then. Reads the
// view, so call it where a cut of the file under the view is guarded.
BackupResult MakeBackup(const OsFile& file, const char* suffix);
