// The Edit Slide dialog: a slide's title, comment and file, with Browse for another file. It works on
// plain texts, so it needs nothing of the album model; controls carry their ids as object names.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class CAppSettings;
class QLineEdit;
class QPlainTextEdit;

// What the dialog edits of a slide.
struct CSlideFields {
  std::string title;
  std::string comment;
  std::string path;
  bool operator==(const CSlideFields&) const = default;
};

class CEditSlideDlg : public QDialog {
  Q_OBJECT
 public:
  // Fills the fields from the slide's texts; Browse reads and writes the settings' "Open Path".
  CEditSlideDlg(CSlideFields fields, CAppSettings* settings, QWidget* parent = nullptr);

  // IDOK or IDCANCEL.
  int DoModal();
  // The fields as they stand: on OK, what goes back into the slide.
  CSlideFields Fields() const;
  // A file was chosen with Browse; a path typed by hand does not count.
  bool FileChanged() const { return m_bFileChanged; }

  // The open-file dialog on the graphic types; a chosen file becomes the path, its folder the "Open
  // Path", and the file-changed flag is set. Cancelling it changes nothing.
  void OnBrowse();
  void OnOK();
  void OnHelp();

  // Help for the dialog id: the application shows its manual.
  using HelpHook = std::function<void(int dialogId)>;
  static void SetHelpHook(HelpHook hook);

  QLineEdit* m_pTitle = nullptr;
  QPlainTextEdit* m_pComment = nullptr;
  QLineEdit* m_pFilename = nullptr;

 private:
  CSlideFields m_original;
  CAppSettings* m_pSettings;
  bool m_bFileChanged = false;
};

// Edit Slide on `fields`: true after OK with the fields replaced and *fileChanged telling whether a
// file was chosen with Browse (then the slide's thumbnail is to be made again); false after Cancel
// with the fields untouched.
bool RunEditSlideDialog(CSlideFields* fields, CAppSettings* settings, QWidget* parent, bool* fileChanged);
