/*
 * Copies the mapped view into a staged file in the same folder and publishes it under the suffixed
 * name, discarding the staged file when writing or access fails.
 */
#include "repair/backup.h"

#include <string>

#include "platform/os.h"

BackupResult MakeBackup(const OsFile& file, const char* suffix) {
  const std::string name = file.name + suffix;
  // Checked before anything is staged, since publishing under this name would replace the file
  // itself.
  if (NamesSameFile(file.folder, name.c_str(), file)) return BackupResult::IsTheFile;
  OsStaged staged;
  if (!CreateStaged(file.folder, name.c_str(), staged)) return BackupResult::Failed;
  if (!WriteBytes(staged.file, file.view, static_cast<size_t>(file.size)) || !GiveBackupAccess(staged, file)) {
    DiscardStaged(staged, file.folder);
    return BackupResult::Failed;
  }
  return PublishStaged(staged, file.folder, name.c_str()) ? BackupResult::Made : BackupResult::Failed;
}
