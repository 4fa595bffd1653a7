// The "Full Screen" page's controls and exchange.
#include "settings/OptionFSPropPg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "res/SettingsDialogs.h"
#include "settings/ColorCombo.h"
#include "settings/EffectCombo.h"

using namespace res;

COptionFSPropPg::COptionFSPropPg(QWidget* parent) : COptionPage(IDD_OPTION_FULLSCREEN, parent) {}

void COptionFSPropPg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  QGroupBox* group = MakeGroup(IDC_LABEL_LAYOUT, this);
  auto* groupLayout = new QVBoxLayout(group);
  std::vector<QRadioButton*> modes;
  for (int id : {IDC_FS_SIZE_TO_GRAPHIC, IDC_FS_FIT_TO_VIEW, IDC_FS_STRETCH_TO_FIT}) {
    modes.push_back(MakeRadio(id, group));
    groupLayout->addWidget(modes.back());
  }
  AddRadioGroup(modes);
  layout->addWidget(group);

  auto* fields = new QFormLayout;
  fields->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  AddBackgroundAndEffect(fields, IDC_FS_BACKGROUND, IDC_FS_EFFECT, &m_crBackground, &m_nEffect);
  layout->addLayout(fields);
  layout->addStretch();
}

void COptionFSPropPg::OnInitDialog() {
  ShowBackgroundAndEffect(IDC_FS_BACKGROUND, IDC_FS_EFFECT, m_crBackground, m_nEffect);
  COptionPage::OnInitDialog();
}

bool COptionFSPropPg::DoDataExchange(CDataExchange& dx) { return dx.Radio(IDC_FS_SIZE_TO_GRAPHIC, m_nScaleMode); }
