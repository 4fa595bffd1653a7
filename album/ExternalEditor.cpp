// External editors: the table row of a file's type, and the editor started without a shell.
#include "album/ExternalEditor.h"

#include <QString>

#include "platform/Process.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"
#include "settings/AppSettings.h"

// Opens a file in the program that an editor table assigns to its extension. LaunchEditorForFile
// takes the extension from the path, has FindEditorRow convert rows into a CEditorEntry until one
// matches, and calls Launch on that entry. Launch clears the entry's result and error text first,
// so that nothing from an earlier start is left in them.
BOOL CEditorEntry::Launch(const std::string& path) {
  m_nResult = 0;
  m_strError.clear();
  std::vector<std::string> args;
  // A command line that cannot be split (an unclosed quote) starts nothing rather than a guess.
  if (!ComposeArguments(m_strProgram, m_strCommandLine, path, &args, &m_strError)) return FALSE;
  const ShowMode mode = m_nMaximized ? ShowMode::Maximized : ShowMode::Normal;
  if (!StartDetached(args, mode, &m_strError, &m_nResult)) {
    m_nResult = 0;
    return FALSE;
  }
  return TRUE;
}

std::string EditorFileType(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // In "/a.b/c" the last dot is at 2 and the name starts at 5, so the type is empty.
  if (dot == std::string::npos || dot < nameStart) return std::string();
  return path.substr(dot + 1);
}

int FindEditorRow(const std::vector<std::string>& editorTable, const std::string& fileType, CEditorEntry* entry) {
  const QString type = QString::fromStdString(fileType);
  for (size_t i = 0; i < editorTable.size(); ++i) {
    CEditorEntry row;
    // A text that does not convert is skipped but still counted, so the returned index is the
    // position in the table.
    if (!row.FromText(editorTable[i])) continue;
    if (QString::compare(QString::fromStdString(row.m_strFileType), type, Qt::CaseInsensitive) != 0) continue;
    *entry = std::move(row);
    return int(i);
  }
  return -1;
}

void LaunchEditorForFile(const std::vector<std::string>& editorTable, const std::string& path) {
  CEditorEntry entry;
  if (FindEditorRow(editorTable, EditorFileType(path), &entry) < 0) {
    AfxMessageBox(LoadString(res::IDS_NO_ASSOCIATED_EDITOR), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (!entry.Launch(path))
    AfxMessageBox(FormatString(res::IDS_FAILED_TO_START_EDITOR, entry.m_strProgram), MB_OK | MB_ICONEXCLAMATION);
}
