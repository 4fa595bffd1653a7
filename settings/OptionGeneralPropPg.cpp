// The "General" page's controls and exchange.
#include "settings/OptionGeneralPropPg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "res/SettingsDialogs.h"

using namespace res;

COptionGeneralPropPg::COptionGeneralPropPg(QWidget* parent) : COptionPage(IDD_OPTION_GENERAL, parent) {}

void COptionGeneralPropPg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  QGroupBox* dither = MakeGroup(IDC_LABEL_DITHER_MODE, this);
  auto* ditherLayout = new QVBoxLayout(dither);
  std::vector<QRadioButton*> modes;
  for (int id : {IDC_DITHER_NONE, IDC_DITHER_PATTERN, IDC_DITHER_DIFFUSION, IDC_DITHER_MEDIAN_CUT,
                 IDC_DITHER_OCTREE_OPTIMIZED, IDC_DITHER_OCTREE_COMMON}) {
    modes.push_back(MakeRadio(id, dither));
    ditherLayout->addWidget(modes.back());
  }
  AddRadioGroup(modes);
  layout->addWidget(dither);

  auto* fields = new QFormLayout;
  QLineEdit* quality = MakeEdit(IDC_JPEG_QUALITY, this);
  QLineEdit* crop = MakeEdit(IDC_AUTO_CROP, this);
  for (QLineEdit* e : {quality, crop}) e->setMaximumWidth(e->fontMetrics().horizontalAdvance("0000000"));
  fields->addRow(MakeLabel(IDC_LABEL_JPEG_QUALITY, quality, this), quality);
  fields->addRow(MakeLabel(IDC_LABEL_AUTO_CROP, crop, this), crop);
  layout->addLayout(fields);
  layout->addWidget(MakeCheck(IDC_DIFFUSE_REDUCTIONS, this));
  layout->addWidget(MakeCheck(IDC_TURN_BY_ORIENTATION, this));
  layout->addWidget(MakeCheck(IDC_CONVERT_PROFILES, this));
  layout->addStretch();
}

bool COptionGeneralPropPg::DoDataExchange(CDataExchange& dx) {
  return dx.Radio(IDC_DITHER_NONE, m_nDitherMode) && dx.Int(IDC_JPEG_QUALITY, m_nJpegQuality, 0, 100) &&
         dx.Int(IDC_AUTO_CROP, m_nAutoCropSensitivity, 0, 255) &&
         dx.Check(IDC_DIFFUSE_REDUCTIONS, m_bDiffuseReductions) &&
         dx.Check(IDC_TURN_BY_ORIENTATION, m_bTurnByOrientation) && dx.Check(IDC_CONVERT_PROFILES, m_bConvertProfiles);
}
