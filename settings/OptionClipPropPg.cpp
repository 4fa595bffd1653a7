// The "Clipboard" page's controls and exchange.
#include "settings/OptionClipPropPg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "res/SettingsDialogs.h"

using namespace res;

COptionClipPropPg::COptionClipPropPg(QWidget* parent) : COptionPage(IDD_OPTION_CLIPBOARD, parent) {}

void COptionClipPropPg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  QGroupBox* copy = MakeGroup(IDC_LABEL_CLIP_COPY, this);
  auto* copyLayout = new QVBoxLayout(copy);
  for (int id : {IDC_CLIP_BITMAP, IDC_CLIP_DIB, IDC_CLIP_PALETTE}) copyLayout->addWidget(MakeCheck(id, copy));
  layout->addWidget(copy);
  layout->addWidget(MakeCheck(IDC_CLIP_CAPTURE, this));
  layout->addStretch();
}

bool COptionClipPropPg::DoDataExchange(CDataExchange& dx) {
  return dx.Check(IDC_CLIP_BITMAP, m_bBitmap) && dx.Check(IDC_CLIP_CAPTURE, m_bCapture) &&
         dx.Check(IDC_CLIP_DIB, m_bDIB) && dx.Check(IDC_CLIP_PALETTE, m_bPalette);
}
