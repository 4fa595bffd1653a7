// The "Editors" page: one editor row per file type, listed sorted by file type.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/AppSettings.h"
#include "settings/OptionPage.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class COptionEditorPropPg : public COptionPage {
  Q_OBJECT
 public:
  explicit COptionEditorPropPg(QWidget* parent = nullptr);

  // The editor table as texts; rebuilt in list order when the page goes away.
  std::vector<std::string> m_list;

  void OnDestroyPage() override;

 protected:
  void BuildControls() override;
  void OnInitDialog() override;
  bool DoDataExchange(CDataExchange&) override { return true; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CEditorEntry* SelectedRow() const;
  void ShowSelected();
  // Adds a row's file type to the sorted list; equal types go after the ones already there.
  void AddRow(std::unique_ptr<CEditorEntry> row);
  // The first entry that begins with the text, ignoring case; -1 for none.
  int FindPrefix(const QString& text) const;
  void CommitProgram();
  void CommitCommandLine();
  void OnAdd();
  void OnRemove();
  void OnBrowse();
  void OnMaximized(bool checked);

  QListWidget* m_types = nullptr;
  QLineEdit* m_program = nullptr;
  QLineEdit* m_commandLine = nullptr;
  QCheckBox* m_maximized = nullptr;
  QPushButton* m_browse = nullptr;
};
