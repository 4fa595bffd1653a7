// The "General" page: dither mode, JPEG quality, auto-crop sensitivity, diffused reductions and the
// load's corrections (orientation, colour profiles).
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
  int m_bTurnByOrientation = 1;
  int m_bConvertProfiles = 1;

 protected:
  void BuildControls() override;
  bool DoDataExchange(CDataExchange& dx) override;
};
