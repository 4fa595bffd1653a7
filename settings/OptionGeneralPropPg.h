// The "General" page: dither mode, JPEG quality, auto-crop sensitivity and diffused reductions.
#pragma once

#include "settings/OptionPage.h"

class COptionGeneralPropPg : public COptionPage {
  Q_OBJECT
 public:
  explicit COptionGeneralPropPg(QWidget* parent = nullptr);

  int m_nDitherMode = 0;
  int m_nJpegQuality = 0;
  int m_nAutoCropSensitivity = 0;
  int m_bDiffuseReductions = 0;

 protected:
  void BuildControls() override;
  bool DoDataExchange(CDataExchange& dx) override;
};
