// The dialogs that choose an image change for the graphic document: Change Format (colours and
// dithering for a format that cannot store the image's depth), Resize Image and Create Identity
// Palette. They only collect values; controls carry their ids as object names.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "platform/DataExchange.h"
#include "platform/Types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class VorDIBXIO;

// Control ids.
namespace graphicdlg {
constexpr int IDD_CHANGE_FORMAT = 1572;
constexpr int IDC_EXPLANATION = 1160;
constexpr int IDC_MONO = 1155;
constexpr int IDC_16 = 1156;
constexpr int IDC_256 = 1157;
constexpr int IDC_TRUE = 1158;
constexpr int IDC_DITHER = 1159;
constexpr int IDC_HELP_1038 = 1038;
constexpr int IDD_RESIZE = 1550;
constexpr int IDC_WIDTH = 1071;
constexpr int IDC_HEIGHT = 1072;
constexpr int IDC_KEEP_ASPECT = 1074;
constexpr int IDC_SCALE = 1075;
constexpr int IDC_RESTORE = 1078;
constexpr int ID_HELP_57670 = 57670;
constexpr int IDD_IDENTITY = 1551;
constexpr int IDC_TABLE_LOOKUP = 1079;
constexpr int IDC_PALETTE_MANAGER = 1081;
constexpr int IDC_OK = 1;
constexpr int IDC_CANCEL = 2;
}  // namespace graphicdlg

class CChangeFormatDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CChangeFormatDlg(QWidget* parent = nullptr);

  // IDOK with a colours choice, else IDCANCEL (OK without a choice counts as Cancel).
  int DoModal();
  // What opening does: explanation, radio enabling, preselection, list. DoModal calls it.
  void OnInitDialog();
  // The operation of the current choice, -1 without one.
  int GetOperation() const { return m_nColors >= 0 ? m_nOperation[m_nColors] : -1; }
  // What OK decides: IDOK with a choice.
  int ResultOfOk() const { return m_nColors >= 0 ? 1 : 2; }

  int m_nColors = -1;
  int m_nMask = 0;
  int m_nOperation[4] = {8, 10, 15, 22};
  QRadioButton* m_pRadio[4] = {};
  QComboBox* m_pList = nullptr;
  BOOL m_bResize = 0;
  VorDIBXIO* m_pImage = nullptr;

 private:
  void FillList();
  void OnRadio(int index);
  void OnListSelect(int item);
  QLabel* m_pText = nullptr;
  bool m_bFilling = false;
};

class CResizeDlg : public QDialog {
  Q_OBJECT
 public:
  CResizeDlg(int width, int height, QWidget* parent = nullptr);

  // IDOK with m_nWidth and m_nHeight, or IDCANCEL.
  int DoModal();
  // Reads and validates the three edits; a value out of range is reported and FALSE returned.
  bool UpdateData();
  // The recomputations of typing in the scale, width and height edits.
  void OnChangeScale();
  void OnChangeWidth();
  void OnChangeHeight();
  void OnRestore();
  // OK: the values must be valid.
  void OnOK();
  // The focus leaves an edit for another control but Cancel and Restore: that edit is checked.
  bool OnLeave(QLineEdit* edit);

  BOOL m_bKeepAspect = 1;
  int m_nHeight;
  int m_nWidth;
  int m_nStartWidth;
  int m_nStartHeight;
  int m_nScale = 100;

  QLineEdit* m_pWidth = nullptr;
  QLineEdit* m_pHeight = nullptr;
  QLineEdit* m_pScale = nullptr;
  QCheckBox* m_pKeepAspect = nullptr;
  QPushButton* m_pCancel = nullptr;
  QPushButton* m_pRestore = nullptr;

 private:
  void Show(QLineEdit* edit, int value);
  bool m_bShowing = false;
  // Ends with the dialog's own members: the edits' focus-out as the widgets go must not reach them.
  std::unique_ptr<CLeaveCheck> m_leave;
};

class CIdentityPaletteDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CIdentityPaletteDlg(QWidget* parent = nullptr);
  // IDOK with m_nStyle, or IDCANCEL.
  int DoModal();
  void OnInitDialog();

  int m_nStyle = 0;
  BOOL m_bPaletteDevice = 0;
  QRadioButton* m_pTableLookup = nullptr;
  QRadioButton* m_pPaletteManager = nullptr;
};

// Installs the three dialogs as the graphic document's questions.
void InstallGraphicDialogs();
