// The "Clipboard" page: the formats Copy puts on the clipboard, and capturing to it.
#pragma once

#include "settings/OptionPage.h"

class COptionClipPropPg : public COptionPage {
  Q_OBJECT
 public:
  explicit COptionClipPropPg(QWidget* parent = nullptr);

  int m_bBitmap = 0;
  int m_bCapture = 0;
  int m_bDIB = 0;
  int m_bPalette = 0;

 protected:
  void BuildControls() override;
  bool DoDataExchange(CDataExchange& dx) override;
};
