// Opening a slide's file in the external editor that the editor table names for its file type.
#pragma once

#include <string>
#include <vector>

class CEditorEntry;

// The file type of a path: its extension without the dot, empty for a name without one. Only the
// last part of the path counts, so a dot in a folder name is no extension.
std::string EditorFileType(const std::string& path);

// The first row of the table (editor texts in stored order) whose file type equals `fileType`,
// ignoring case; -1 when none does. The row is converted into *entry when one is found.
int FindEditorRow(const std::vector<std::string>& editorTable, const std::string& fileType, CEditorEntry* entry);

// Starts the editor of the file's type. Reports itself, with the exclamation icon, when no row has
// the file's type or when the row's program cannot be started.
void LaunchEditorForFile(const std::vector<std::string>& editorTable, const std::string& path);
