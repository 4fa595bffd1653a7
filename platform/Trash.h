// The desktop's trash (the freedesktop.org trash, as file managers use it): a deleted file is moved
// to a trash folder's files/ with a .trashinfo record of where it came from and when.
#pragma once

#include <string>

enum class TrashResult {
  kMoved,    // the file is in a trash folder
  kNoTrash,  // its file system has no trash we may use (the caller may ask to delete it for good)
  kFailed,   // a trash was there but the move failed; `error` says why, the file is where it was
};

// The home trash: $XDG_DATA_HOME/Trash (default ~/.local/share/Trash).
std::string HomeTrashFolder();

// Moves `path` to the home trash when it is on the home trash's file system; otherwise to its file
// system's $top/.Trash/$uid (a sticky, non-link .Trash) or $top/.Trash-$uid. Nothing is created
// outside those folders.
TrashResult MoveToTrash(const std::string& path, std::string* error = nullptr);
