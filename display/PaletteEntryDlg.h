// The Edit Palette Entry dialog: red, green and blue as edits and sliders kept in step, with a colour
// sample that follows them. Controls carry their ids as object names.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "platform/Gdi.h"
#include "platform/Types.h"

class CLeaveCheck;

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// Dialog and control ids.
namespace palentrydlg {
constexpr int IDD_PALETTE_ENTRY = 101;
constexpr int IDC_SLIDER_RED = 1145;
constexpr int IDC_SLIDER_GREEN = 1146;
constexpr int IDC_SLIDER_BLUE = 1147;
constexpr int IDC_SAMPLE = 1148;
constexpr int IDC_RED = 1149;
constexpr int IDC_GREEN = 1150;
constexpr int IDC_BLUE = 1151;
constexpr int IDC_OK = 1;
constexpr int IDC_CANCEL = 2;
constexpr int IDC_DELETE = 106;
constexpr int IDC_HELP = 9;
// The dialog's result for Delete.
constexpr int IDDELETE = 106;

// Scroll codes of a slider move.
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_LEFT = 6;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;
}  // namespace palentrydlg

class CPaletteEntryDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CPaletteEntryDlg(QWidget* parent = nullptr);
  ~CPaletteEntryDlg() override;

  // IDOK with the colour in m_nRed, m_nGreen, m_nBlue; IDCANCEL; or 106 for Delete.
  int DoModal();
  // What opening does: edits, slider ranges and positions, the preview palette and the title.
  // DoModal calls it.
  void OnInitDialog();

  // A slider's new position for a scroll code, limited to 0 to 255; other codes keep the position.
  static int Step(int code, int pos, int thumb);
  // An edit's text as a number: leading blanks, an optional sign, then the decimal digits up to the
  // first other character ("12abc" is 12, "" is 0).
  static int TextToInt(const QString& text);

  // Slider `slider` (0 red, 1 green, 2 blue) moved with a scroll code.
  void OnHScroll(int slider, int code, int thumb);
  // Text of edit `edit` (0 red, 1 green, 2 blue) changed.
  void OnChangeEdit(int edit);
  // Reads and validates the three edits; a bad value is reported, its edit gets the focus and FALSE
  // is returned.
  bool UpdateData();
  void OnOK();
  void OnDelete();
  void OnHelp();

  // Help for the dialog id: the application shows its manual.
  using HelpHook = std::function<void(int dialogId)>;
  static void SetHelpHook(HelpHook hook);

  // The rectangle of the colour sample, in dialog coordinates.
  QRect SampleRect() const;

  UINT m_nBlue = 128;
  UINT m_nGreen = 128;
  UINT m_nRed = 128;
  int m_nIndex = 0;
  BOOL m_bPaletteDevice = FALSE;
  // One PC_RESERVED entry holding the sample colour, animated on a palette display.
  std::unique_ptr<CPalette> m_pPalette;

  QLineEdit* m_pEdit[3] = {};
  QSlider* m_pSlider[3] = {};
  QLabel* m_pSample = nullptr;
  QPushButton* m_pCancel = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UINT* Colour(int i) { return i == 0 ? &m_nRed : i == 1 ? &m_nGreen : &m_nBlue; }
  void ShowValue(int edit, int value);
  PALETTEENTRY SampleEntry() const;
  // The sample takes the current colour.
  void UpdateSample();
  void FillSample(QPainter& painter, const QRect& inner);

  bool m_bShowing = false;            // the dialog itself is setting an edit's text
  // Ends with the dialog's own members: the edits' focus-out as the widgets go must not reach them.
  std::unique_ptr<CLeaveCheck> m_leave;
  bool m_bValidating = false;         // a validation prompt is up
};

// IDOK with *entry set to the chosen colour, IDCANCEL, or 106 for Delete.
int RunPaletteEntryDialog(QWidget* parent, PALETTEENTRY* entry, int index);
