// The prompter with Qt's message boxes and file dialogs, callable from any thread.
#pragma once

#include <QStringList>

#include <string_view>

#include "platform/Prompt.h"

class CQtPrompt : public CPrompter {
 public:
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
  FileDialogResult FileDialog(const FileDialogRequest& request) override;
  bool FolderDialog(const std::string& title, const std::string& initialDir, std::string* folder) override;
};

// "Text (*.PAL)|*.PAL|All files (*.*)|*.*||" as Qt name filters: each text with its patterns in
// parentheses, every pattern in lower and upper case (names on Linux keep their case), and "*.*" as "*".
QStringList ToQtNameFilters(std::string_view filter);
