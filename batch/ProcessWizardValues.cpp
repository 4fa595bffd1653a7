// The wizard values and the processing command they make.
#include "batch/ProcessWizard.h"

#include "image/ProcessCommand.h"
#include "platform/Display.h"

// Holds the program's single set of wizard choices and turns a set into a processing command. A
// reset comes first, giving the defaults and the screen's size; the choices are then changed
// through the shared reference, and FillProcessCommand reads them at the end. It writes only the
// parameters of the chosen function, plus the output settings common to all.
CWizardValues& WizardValues() {
  static CWizardValues values;
  return values;
}

void ResetWizardValues() {
  CWizardValues& v = WizardValues();
  // Replaces the whole set, so the page history and the remembered texts are emptied as well.
  v = CWizardValues();
  const SIZE screen = CDisplay::Instance().GetScreenSize();
  v.nWidth = screen.cx;
  v.nHeight = screen.cy;
}

int BitsOfColorChoice(int colors) {
  constexpr int kBits[4] = {1, 4, 8, 24};
  return colors >= 0 && colors < 4 ? kBits[colors] : 24;
}

void FillProcessCommand(const CWizardValues& v, CProcessCommand* command) {
  // The mask keeps the index within the four entries.
  const int dither = v.nDither[size_t(v.nColors & 3)];
  switch (v.nFunction) {
    case kFnColorReduce:
      command->m_nOperation = dither;
      break;
    case kFnFileFormat:
      // The format change is no operation itself; the colour choice travels beside it. With k256
      // the reduction code is the third dither entry and the target is 8 bits.
      command->m_nOperation = kOpNone;
      command->m_nReductionCode = dither;
      command->m_nTargetBits = BitsOfColorChoice(v.nColors);
      break;
    case kFnFlip:
      command->m_nOperation = v.nFlip == 0 ? kOpFlipHorizontal : kOpFlipVertical;
      break;
    case kFnApplyPalette:
      command->m_nOperation = kOpApplyPaletteFile;
      command->m_strPaletteFile = v.strPaletteFile;
      command->m_bDither = v.bDitherPalette;
      break;
    case kFnIdentityPalette:
      command->m_nOperation = kOpIdentityPalette;
      command->m_nIdentityStyle = v.nIdentityStyle;
      break;
    case kFnResize:
      command->m_nOperation = kOpResize;
      command->m_nWidth = v.nWidth;
      command->m_nHeight = v.nHeight;
      break;
    case kFnRotate:
      // Relies on the codes for 90, 180 and 270 degrees being consecutive, in the order of
      // nRotate.
      command->m_nOperation = kOpRotate90 + v.nRotate;
      break;
    // An unknown function leaves the command's operation as the caller had it.
    default:
      break;
  }
  command->m_strExtension = v.strExtension;
  command->m_strOutputFolder = v.strOutputFolder;
  command->m_nFormatId = v.nFormatId;
  command->m_bOverwrite = v.nOutputMode == CWizardValues::kOverwrite ? TRUE : FALSE;
}

void FillProcessCommand(CProcessCommand* command) { FillProcessCommand(WizardValues(), command); }
