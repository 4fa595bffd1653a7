// The "Slide Show" page: layout, manual control, cursor, delay, loop, background colour and effect.
#pragma once

#include "settings/AppSettings.h"
#include "settings/OptionPage.h"

class COptionSlideShowPropPg : public COptionPage {
  Q_OBJECT
 public:
  explicit COptionSlideShowPropPg(QWidget* parent = nullptr);

  int m_nScaleMode = 0;
  int m_bManualControl = 0;
  int m_bHideCursor = 0;
  int m_nDelayTime = 0;
  int m_bLoop = 0;
  ColorRef m_crBackground = 0;
  int m_nEffect = 0;

 protected:
  void BuildControls() override;
  void OnInitDialog() override;
  bool DoDataExchange(CDataExchange& dx) override;
};
