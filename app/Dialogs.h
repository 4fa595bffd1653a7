// The small dialogs: About, Confirm File Replace, Directory Browser, and the graphic Save As dialog
// whose file name follows the chosen type.
#pragma once

#include <string>

#include <QDialog>

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // "%lu KB" of the machine's memory.
  static std::string MemoryText();
  // The free space of the file system holding `folder`, or "Unavailable".
  static std::string FreeSpaceText(const std::string& folder);
};

class CConfirmReplaceDlg : public QDialog {
  Q_OBJECT

 public:
  enum Answer { Yes = 0, YesToAll = 1, No = 2, Cancel = 3 };
  CConfirmReplaceDlg();

  // Asks before `path` is overwritten; a path with no file behind it is Yes without asking.
  int Ask(const std::string& path);

  const std::string& TargetPath() const { return m_strPath; }
  const std::string& SizeText() const { return m_strSize; }
  const std::string& DateText() const { return m_strDate; }

 private:
  void Answer(int answer);

  int m_nAnswer = Cancel;
  std::string m_strPath;
  std::string m_strSize;
  std::string m_strDate;
};

// Picks a folder; the result never ends in a separator (the root stays "/").
class CDirectoryBrowser {
 public:
  explicit CDirectoryBrowser(std::string initialDir) : m_strInitialDir(std::move(initialDir)) {}
  bool DoModal();
  const std::string& GetFolder() const { return m_strFolder; }
  static std::string WithoutTrailingSeparator(std::string folder);

 private:
  std::string m_strInitialDir;
  std::string m_strFolder;
};

// The graphic document's Save As: the Save As filters, and a file name whose extension follows the
// chosen type.
class CGraphicSaveDialog {
 public:
  CGraphicSaveDialog(std::string proposedName, std::string filter, int filterIndex);
  bool DoModal();
  const std::string& GetPathName() const { return m_strPath; }
  int GetFilterIndex() const { return m_nFilterIndex; }

  // The type's extension: the characters after "*." at its start up to the blank ("tif" for
  // "*.tif - TIFF LZW", "webp" for "*.webp - WebP").
  static std::string ExtensionOfType(const std::string& typeText);
  // The name box after a type change: the lower-cased name and the type's extension when the name has
  // an extension or the proposal had one; otherwise unchanged. Drive and folder are dropped.
  static std::string NameForType(const std::string& boxText, const std::string& typeText, bool proposalHadExtension);

 private:
  std::string m_strProposed;
  std::string m_strFilter;
  int m_nFilterIndex;
  std::string m_strPath;
  bool m_bProposalHadExtension = true;
};

// Makes the graphic document's Save As run this dialog on the Save As filters.
void InstallGraphicSaveDialog();
