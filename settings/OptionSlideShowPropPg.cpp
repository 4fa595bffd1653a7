// The "Slide Show" page's controls and exchange.
#include "settings/OptionSlideShowPropPg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "res/SettingsDialogs.h"
#include "settings/ColorCombo.h"
#include "settings/EffectCombo.h"

using namespace res;

COptionSlideShowPropPg::COptionSlideShowPropPg(QWidget* parent) : COptionPage(IDD_OPTION_SLIDESHOW, parent) {}

void COptionSlideShowPropPg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  QGroupBox* group = MakeGroup(IDC_LABEL_LAYOUT, this);
  auto* groupLayout = new QVBoxLayout(group);
  std::vector<QRadioButton*> modes;
  for (int id : {IDC_SS_SIZE_TO_GRAPHIC, IDC_SS_FIT_TO_VIEW, IDC_SS_STRETCH_TO_FIT}) {
    modes.push_back(MakeRadio(id, group));
    groupLayout->addWidget(modes.back());
  }
  AddRadioGroup(modes);
  groups->addWidget(group);

  QGroupBox* show = MakeGroup(IDC_LABEL_SHOW, this);
  auto* showLayout = new QVBoxLayout(show);
  for (int id : {IDC_SS_MANUAL_CONTROL, IDC_SS_HIDE_CURSOR, IDC_SS_LOOP}) showLayout->addWidget(MakeCheck(id, show));
  groups->addWidget(show);
  layout->addLayout(groups);

  auto* fields = new QFormLayout;
  fields->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  QLineEdit* delay = MakeEdit(IDC_SS_DELAY_TIME, this);
  delay->setMaximumWidth(delay->fontMetrics().horizontalAdvance("0000000"));
  fields->addRow(MakeLabel(IDC_LABEL_DELAY_TIME, delay, this), delay);
  AddBackgroundAndEffect(fields, IDC_SS_BACKGROUND, IDC_SS_EFFECT, &m_crBackground, &m_nEffect);
  layout->addLayout(fields);
  layout->addStretch();
}

void COptionSlideShowPropPg::OnInitDialog() {
  ShowBackgroundAndEffect(IDC_SS_BACKGROUND, IDC_SS_EFFECT, m_crBackground, m_nEffect);
  COptionPage::OnInitDialog();
}

bool COptionSlideShowPropPg::DoDataExchange(CDataExchange& dx) {
  return dx.Radio(IDC_SS_SIZE_TO_GRAPHIC, m_nScaleMode) && dx.Check(IDC_SS_MANUAL_CONTROL, m_bManualControl) &&
         dx.Check(IDC_SS_HIDE_CURSOR, m_bHideCursor) && dx.Int(IDC_SS_DELAY_TIME, m_nDelayTime, 0, 60) &&
         dx.Check(IDC_SS_LOOP, m_bLoop);
}
