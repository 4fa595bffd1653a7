// The "Full Screen" page: layout, background colour and transition effect.
#pragma once

#include "settings/AppSettings.h"
#include "settings/OptionPage.h"

class COptionFSPropPg : public COptionPage {
  Q_OBJECT
 public:
  explicit COptionFSPropPg(QWidget* parent = nullptr);

  int m_nScaleMode = 0;
  ColorRef m_crBackground = 0;
  int m_nEffect = 0;

 protected:
  void BuildControls() override;
  void OnInitDialog() override;
  bool DoDataExchange(CDataExchange& dx) override;
};
