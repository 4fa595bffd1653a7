// The Add Extension dialog: the file type a new editor row is for.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class CAddExtensionDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAddExtensionDlg(QWidget* parent = nullptr);

  // IDOK with m_strExtension set, or IDCANCEL.
  int DoModal();

  std::string m_strExtension;

 private:
  QLineEdit* m_edit;
};
