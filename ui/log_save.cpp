/*
 * Resolves path to an open folder and a file name, then stages, fills and publishes the text
 * relative to that folder, stopping at the first step that fails.
 */
#include "ui/log_save.h"

#include <string>

#include "platform/os.h"

const char* SaveLogText(const char* path, std::string_view text) {
  OsFolder folder;
  std::string name;
  const OpenResult walked = OpenFolderOf(path, folder, name);
  if (walked == OpenResult::IsFolder) return "is a folder";
  if (walked == OpenResult::LinkOfAnotherUser) return "a link that another user owns";
  if (walked != OpenResult::Opened) return LastErrorText();
  OsStaged staged;
  const char* failure = nullptr;
  if (!CreateStaged(folder, name.c_str(), staged)) {
    failure = LastErrorText();
  } else if (!WriteBytes(staged.file, text.data(), text.size()) || !GiveOutputAccess(staged, folder, name.c_str(), nullptr)) {
    failure = LastErrorText();
    DiscardStaged(staged, folder);
  } else if (!PublishStaged(staged, folder, name.c_str())) {
    failure = LastErrorText();
  }
  // Success and staging failures both come through here; an early return added after the Opened
  // check would skip this close.
  CloseFolder(folder);
  return failure;
}
