// The Page Setup dialog: header and footer templates and the four margins in inches.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "printing/VorPageSetup.h"

class QLineEdit;

class CPageLayoutDlg : public QDialog {
  Q_OBJECT

 public:
  // Loads the stored page setup.
  explicit CPageLayoutDlg(QWidget* parent = nullptr);

  // IDOK after the values were stored, IDCANCEL otherwise.
  int DoModal();
  // Validates the fields and stores them; false (the dialog stays open) when a field is refused.
  bool OnOK();

  // Exchanges members and controls; saving validates and stops at the first refused field.
  bool UpdateData(bool saveAndValidate);
  QWidget* Control(int id) const;

  using HelpHook = std::function<void(int dialogId)>;
  static void SetHelpHook(HelpHook hook);

  VorPageSetup m_pageSetup;
  float m_fMarginTop = 0;
  float m_fMarginRight = 0;
  float m_fMarginBottom = 0;
  float m_fMarginLeft = 0;

 private:
  QLineEdit* MakeEdit(int id);
  bool ExchangeFloat(int id, float& value, bool saveAndValidate);
  void OnHelp();
};
