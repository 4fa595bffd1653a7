// The image processing wizard of an album: up to four steps choose one image function, its parameters,
// whether the results overwrite the source images, and the folder for new images; the choices then fill
// the processing command that the album runs as a batch job.
#pragma once

#include <QDialog>
#include <QPixmap>

#include <array>
#include <string>
#include <vector>

#include "image/ProcessCommand.h"
#include "platform/Types.h"

class QPushButton;
class QStackedWidget;
class CWizardPage;

// The wizard's functions, in the order of the function page's list.
enum WizardFunction : int {
  kFnColorReduce = 0,
  kFnFileFormat = 1,
  kFnFlip = 2,
  kFnApplyPalette = 3,
  kFnIdentityPalette = 4,
  kFnResize = 5,
  kFnRotate = 6,
  kFnCount = 7,
};

// The wizard values: one set for the program, reset every time the wizard starts.
struct CWizardValues {
  enum Colors { kMono = 0, k16 = 1, k256 = 2, kTrueColor = 3 };
  enum Output { kOverwrite = 0, kNewImage = 1 };

  int nFunction = kFnColorReduce;
  int nColors = kMono;
  // The dither choice (operation code) of each colour choice.
  std::array<int, 4> nDither = {kOpMonoDiffusion, kOp16Diffusion, kOp256MedianCut, kOpTrueColorPromotion};
  int nFlip = 0;           // 0 horizontal, 1 vertical
  int nIdentityStyle = 0;  // 0 Table Lookup, 1 Palette Manager
  int nRotate = 0;         // 0: 90, 1: 180, 2: 270 degrees
  int nWidth = 0;          // the screen's size in pixels
  int nHeight = 0;
  std::string strPaletteFile;
  BOOL bDitherPalette = TRUE;
  int nFormatId = 1;  // BMP Uncompressed
  std::string strExtension;
  int nOutputMode = kOverwrite;
  std::string strOutputFolder;
  std::string strLastValidWidth;  // the size page's last accepted texts, restored after a refusal
  std::string strLastValidHeight;
  std::vector<int> history;  // the page templates Next left, most recent last
};

// The program's wizard values.
CWizardValues& WizardValues();
// Back to the defaults; the size is the screen's.
void ResetWizardValues();

// The bits per pixel a colour choice stands for: 1, 4, 8 or 24.
int BitsOfColorChoice(int colors);

// Copies the wizard values into a processing command.
void FillProcessCommand(const CWizardValues& values, CProcessCommand* command);
// The same with the program's wizard values.
void FillProcessCommand(CProcessCommand* command);

// The buttons a page asks for.
constexpr int PSWIZB_BACK = 0x1;
constexpr int PSWIZB_NEXT = 0x2;
constexpr int PSWIZB_FINISH = 0x4;
// What the sheet answers when the user finished.
constexpr int ID_WIZFINISH = 12325;

// The wizard's sheet: its ten pages in a stack, Back, Next or Finish, and Cancel. The functions below do
// what the buttons do, so the wizard is driven without a window.
class CProcessWizard : public QDialog {
  Q_OBJECT
 public:
  // Resets the wizard values and shows the function page. `openPath` is where the file and folder
  // dialogs start (the "Open Path" setting).
  explicit CProcessWizard(QWidget* parent = nullptr, std::string openPath = {});
  ~CProcessWizard() override;

  // ID_WIZFINISH when finished, 0 when cancelled.
  int DoModal();

  // The buttons. Each returns whether the page changed (or the wizard finished); a button that is off
  // does nothing.
  bool Next();
  bool Back();
  bool Finish();

  // The sheet's caption ("Review Wizard"); the title bar shows the active page's caption.
  QString Caption() const;
  int ActivePageId() const;
  QWidget* ActivePage() const;
  QWidget* Page(int templateId) const;
  // A control of the active page by its id, or null.
  QWidget* Control(int id) const;
  template <typename T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  // The buttons the active page asked for.
  int Buttons() const { return m_nButtons; }
  void SetWizardButtons(int flags);
  QPushButton* Button(int id) const;
  // The illustration the active page shows.
  QPixmap Picture() const;
  const std::string& OpenPath() const { return m_strOpenPath; }

  void reject() override;

 private:
  void SetActivePage(int templateId);
  CWizardPage* Current() const;

  std::string m_strOpenPath;
  std::vector<CWizardPage*> m_pages;
  QStackedWidget* m_pStack = nullptr;
  QPushButton* m_pBack = nullptr;
  QPushButton* m_pNext = nullptr;
  QPushButton* m_pFinish = nullptr;
  QPushButton* m_pCancel = nullptr;
  int m_nButtons = 0;
};

// Runs the wizard modally over `parent`; ID_WIZFINISH when the user finished, 0 when cancelled. The
// choices are then in WizardValues() for FillProcessCommand.
int RunProcessingWizard(QWidget* parent, const std::string& openPath);

// The illustration bitmaps of the pages, by resource id; a null pixmap for an unknown id.
QPixmap WizardBitmap(int id);
// One bitmap, or a first bitmap above two arrows side by side above the second (second 0: only the first).
QPixmap ComposeWizardPicture(int first, int second = 0);
