// The "Album" page's controls and exchange.
#include "settings/OptionAlbumPropPg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "res/SettingsDialogs.h"

using namespace res;

COptionAlbumPropPg::COptionAlbumPropPg(QWidget* parent) : COptionPage(IDD_OPTION_ALBUM, parent) {}

void COptionAlbumPropPg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  QGroupBox* action = MakeGroup(IDC_LABEL_DOUBLE_CLICK, this);
  auto* actionLayout = new QVBoxLayout(action);
  std::vector<QRadioButton*> buttons;
  for (int id : {IDC_DBLCLK_VIEW_IMAGE, IDC_DBLCLK_FULL_SCREEN, IDC_DBLCLK_EDIT_IMAGE}) {
    buttons.push_back(MakeRadio(id, action));
    actionLayout->addWidget(buttons.back());
  }
  AddRadioGroup(buttons);
  layout->addWidget(action);
  layout->addWidget(MakeCheck(IDC_AUTO_THUMBNAIL, this));
  layout->addStretch();
}

bool COptionAlbumPropPg::DoDataExchange(CDataExchange& dx) {
  return dx.Radio(IDC_DBLCLK_VIEW_IMAGE, m_nDoubleClick) && dx.Check(IDC_AUTO_THUMBNAIL, m_bAutoThumbnail);
}
