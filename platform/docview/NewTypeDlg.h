// File New's chooser: the "New" dialog listing the document types by their File New names.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QListWidget;

class CNewTypeDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDC_LISTBOX = 100;  // the list's control id

  explicit CNewTypeDlg(const std::vector<std::string>& names, QWidget* parent = nullptr);
  // The row chosen, -1 when cancelled.
  int Choice() const;
  QListWidget* List() const { return m_list; }

  // Runs the dialog; the index chosen or -1.
  static int Ask(const std::vector<std::string>& names, QWidget* parent);

 private:
  QListWidget* m_list;
};
