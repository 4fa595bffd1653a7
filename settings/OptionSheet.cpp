// The Settings sheet: page activation with validation on leaving, OK, Cancel and Help.
#include "settings/OptionSheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"
#include "res/SettingsDialogs.h"
#include "settings/OptionAlbumPropPg.h"
#include "settings/OptionClipPropPg.h"
#include "settings/OptionEditorPropPg.h"
#include "settings/OptionFSPropPg.h"
#include "settings/OptionGeneralPropPg.h"
#include "settings/OptionSlideShowPropPg.h"

namespace {

COptionSheet::HelpHook& Hook() {
  static COptionSheet::HelpHook hook;
  return hook;
}

}  // namespace

void COptionSheet::SetHelpHook(HelpHook hook) { Hook() = std::move(hook); }

COptionSheet::COptionSheet(CAppSettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings) {
  setWindowTitle(QString::fromStdString(LoadString(res::IDS_SETTINGS)));
  m_tabs = new QTabWidget(this);
  // All six tabs stay in view, as the sheet's width is made for them.
  m_tabs->tabBar()->setUsesScrollButtons(false);
  m_general = new COptionGeneralPropPg;
  m_album = new COptionAlbumPropPg;
  m_clip = new COptionClipPropPg;
  m_editor = new COptionEditorPropPg;
  m_fullScreen = new COptionFSPropPg;
  m_slideShow = new COptionSlideShowPropPg;
  m_pages = {m_general, m_album, m_clip, m_editor, m_fullScreen, m_slideShow};
  for (COptionPage* page : m_pages) m_tabs->addTab(page, page->Caption());

  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName(QString::number(res::IDC_OK));
  ok->setDefault(true);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  cancel->setObjectName(QString::number(res::IDC_CANCEL));
  auto* help = new QPushButton(tr("&Help"), this);
  help->setObjectName(QString::number(res::IDC_HELP));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, &COptionSheet::accept);
  connect(cancel, &QPushButton::clicked, this, &COptionSheet::reject);
  connect(help, &QPushButton::clicked, this, &COptionSheet::OnHelp);

  CopyIn();
  m_pages[0]->OnSetActive();
  connect(m_tabs, &QTabWidget::currentChanged, this, &COptionSheet::OnTabChanged);
}

COptionSheet::~COptionSheet() { DestroyPages(); }

void COptionSheet::CopyIn() {
  const CAppSettings& s = m_settings;
  m_general->m_nDitherMode = s.m_nDitherMode;
  m_general->m_nJpegQuality = s.m_nJpegQuality;
  m_general->m_nAutoCropSensitivity = s.m_nAutoCropSensitivity;
  m_general->m_bDiffuseReductions = s.m_bDiffuseReductions;
  m_general->m_bTurnByOrientation = s.m_bTurnByOrientation;
  m_general->m_bConvertProfiles = s.m_bConvertProfiles;
  m_album->m_nDoubleClick = s.m_nDoubleClick;
  m_album->m_bAutoThumbnail = s.m_bAutoThumbnail;
  m_clip->m_bBitmap = s.m_bClipBitmap;
  m_clip->m_bCapture = s.m_bClipCapture;
  m_clip->m_bDIB = s.m_bClipDIB;
  m_clip->m_bPalette = s.m_bClipPalette;
  m_editor->m_list = s.m_editors;
  m_fullScreen->m_nScaleMode = s.m_nFSScaleMode;
  m_fullScreen->m_crBackground = s.m_crFSBackground;
  m_fullScreen->m_nEffect = s.m_nFSEffect;
  m_slideShow->m_nScaleMode = s.m_nSSScaleMode;
  m_slideShow->m_bManualControl = s.m_bSSManualControl;
  m_slideShow->m_bHideCursor = s.m_bSSHideCursor;
  m_slideShow->m_nDelayTime = s.m_nSSDelayTime;
  m_slideShow->m_bLoop = s.m_bSSLoop;
  m_slideShow->m_crBackground = s.m_crSSBackground;
  m_slideShow->m_nEffect = s.m_nSSEffect;
}

void COptionSheet::CopyOut() {
  CAppSettings& s = m_settings;
  s.m_nDitherMode = m_general->m_nDitherMode;
  s.m_nAutoCropSensitivity = m_general->m_nAutoCropSensitivity;
  s.m_bDiffuseReductions = m_general->m_bDiffuseReductions;
  s.m_nDoubleClick = m_album->m_nDoubleClick;
  s.m_bAutoThumbnail = m_album->m_bAutoThumbnail;
  s.m_bClipBitmap = m_clip->m_bBitmap;
  s.m_bClipCapture = m_clip->m_bCapture;
  s.m_bClipDIB = m_clip->m_bDIB;
  s.m_bClipPalette = m_clip->m_bPalette;
  s.m_editors = m_editor->m_list;
  s.m_nFSScaleMode = m_fullScreen->m_nScaleMode;
  s.m_crFSBackground = m_fullScreen->m_crBackground;
  s.m_nFSEffect = m_fullScreen->m_nEffect;
  s.m_nSSScaleMode = m_slideShow->m_nScaleMode;
  s.m_bSSManualControl = m_slideShow->m_bManualControl;
  s.m_bSSHideCursor = m_slideShow->m_bHideCursor;
  s.m_nSSDelayTime = m_slideShow->m_nDelayTime;
  s.m_bSSLoop = m_slideShow->m_bLoop;
  s.m_crSSBackground = m_slideShow->m_crBackground;
  s.m_nSSEffect = m_slideShow->m_nEffect;
  s.SetJpegQuality(m_general->m_nJpegQuality);
  s.SetLoadCorrections(m_general->m_bTurnByOrientation, m_general->m_bConvertProfiles);
}

int COptionSheet::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

COptionPage* COptionSheet::Page(int index) const {
  return index >= 0 && index < PageCount() ? m_pages[size_t(index)] : nullptr;
}

bool COptionSheet::SetActivePage(int index) {
  if (Page(index) == nullptr) return false;
  m_tabs->setCurrentIndex(index);
  return m_active == index;
}

void COptionSheet::OnTabChanged(int index) {
  if (m_bSwitching || index == m_active) return;
  QScopedValueRollback<bool> guard(m_bSwitching, true);
  if (!m_pages[size_t(m_active)]->OnKillActive()) {
    // The page that refused comes back, with the focus on the field to correct.
    m_tabs->setCurrentIndex(m_active);
    return;
  }
  m_active = index;
  m_pages[size_t(index)]->OnSetActive();
}

void COptionSheet::OnHelp() {
  if (Hook()) Hook()(m_pages[size_t(m_active)]->DialogId());
}

void COptionSheet::DestroyPages() {
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  for (COptionPage* page : m_pages)
    if (page->IsCreated()) page->OnDestroyPage();
}

void COptionSheet::accept() {
  if (m_bDestroyed || !m_pages[size_t(m_active)]->OnKillActive()) return;
  DestroyPages();
  CopyOut();
  QDialog::accept();
}

void COptionSheet::reject() {
  if (!m_bDestroyed) DestroyPages();
  QDialog::reject();
}
