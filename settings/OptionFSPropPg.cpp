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
  auto* color = new CColorCombo(this);
  color->setObjectName(QString::number(IDC_FS_BACKGROUND));
  auto* effect = new CEffectCombo(this);
  effect->setObjectName(QString::number(IDC_FS_EFFECT));
  color->setMinimumWidth(effect->sizeHint().width());
  fields->addRow(MakeLabel(IDC_LABEL_BACKGROUND, color, this), color);
  fields->addRow(MakeLabel(IDC_LABEL_EFFECT, effect, this), effect);
  layout->addLayout(fields);
  layout->addStretch();

  // Only a choice of the user's changes a member, so a colour outside the list survives.
  connect(color, &QComboBox::activated, this, [this, color](int i) { m_crBackground = color->ItemColor(i); });
  connect(effect, &QComboBox::activated, this, [this](int i) { m_nEffect = i; });
}

void COptionFSPropPg::OnInitDialog() {
  ControlAs<CColorCombo>(IDC_FS_BACKGROUND)->SelectColor(m_crBackground);
  ControlAs<QComboBox>(IDC_FS_EFFECT)->setCurrentIndex(m_nEffect);
  COptionPage::OnInitDialog();
}

bool COptionFSPropPg::DoDataExchange(CDataExchange& dx) { return dx.Radio(IDC_FS_SIZE_TO_GRAPHIC, m_nScaleMode); }
