// The capture instruction dialogs: a left-button press on the dialog starts the capture, with the
// dialog as the caller window.
#pragma once

#include <functional>
#include <string>

#include <QDialog>

#include "platform/Types.h"

class QCheckBox;
class QLineEdit;

class CCaptureDlg : public QDialog {
  Q_OBJECT

 public:
  // The capture the dialogs start; Capture() unless a test puts its own.
  using CaptureFn = std::function<BOOL(UINT kind, QWidget* caller, BOOL hide, BOOL reverse, SIZE fixed)>;
  static CaptureFn& CaptureHook();
  // Help calls this with the dialog's resource id.
  static std::function<void(int)>& HelpHook();

  // The kind is the command id; the dialog resource follows from it.
  explicit CCaptureDlg(UINT kind, QWidget* parent = nullptr);

  // The press on the dialog: starts the capture, then the dialog ends with IDOK (the fixed-size dialog
  // stays open when its size is refused).
  virtual void OnLButtonDown();
  // Cancel and Help below the controls; the plain dialog (rectangle) has nothing else to add.
  void AddButtons();

  UINT m_nKind;
  BOOL m_bHide = TRUE;
  int m_nCursor;
  int m_nDialog;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  class QVBoxLayout* m_pLayout;
};

class CCaptureWindowDlg : public CCaptureDlg {
  Q_OBJECT

 public:
  explicit CCaptureWindowDlg(UINT kind, QWidget* parent = nullptr);
  void OnLButtonDown() override;
  BOOL m_bReverse = FALSE;

 private:
  QCheckBox* m_pReverse;
};

class CCaptureFixedDlg : public CCaptureDlg {
  Q_OBJECT

 public:
  explicit CCaptureFixedDlg(QWidget* parent = nullptr);
  void OnLButtonDown() override;
  // The texts of the two edits; set before the run, read after it.
  std::string m_strWidth = "1";
  std::string m_strHeight = "1";
  void UpdateData(bool save);

 private:
  QLineEdit* m_pWidth;
  QLineEdit* m_pHeight;
};

// The dialog of a capture kind run modally, as the main frame's dispatcher asks for it. For the fixed
// rectangle width and height are shown and, unless cancelled, read back (leading digits, no range
// check). False when cancelled.
bool RunCaptureDialog(UINT kind, QWidget* parent, bool hide, int* width, int* height);
