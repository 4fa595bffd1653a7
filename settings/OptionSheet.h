// The Settings sheet: six pages on a copy of the settings record, copied back only on OK.
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

#include "settings/AppSettings.h"

class QPushButton;
class QTabWidget;
class COptionPage;
class COptionGeneralPropPg;
class COptionAlbumPropPg;
class COptionClipPropPg;
class COptionEditorPropPg;
class COptionFSPropPg;
class COptionSlideShowPropPg;

class COptionSheet : public QDialog {
  Q_OBJECT
 public:
  // Receives the dialog id of the page shown when Help is pressed; the application opens the
  // manual's page for it.
  using HelpHook = std::function<void(int dialogId)>;
  static void SetHelpHook(HelpHook hook);

  // Copies the settings into the pages and builds the first one.
  COptionSheet(CAppSettings& settings, QWidget* parent = nullptr);
  ~COptionSheet() override;

  // IDOK after the settings took the pages' values (and the JPEG quality was handed on), else IDCANCEL.
  int DoModal();

  COptionPage* Page(int index) const;
  int PageCount() const { return int(m_pages.size()); }
  // Shows a page as a click on its tab would: refused while the page shown does not validate.
  bool SetActivePage(int index);
  int GetActiveIndex() const { return m_active; }

  void accept() override;
  void reject() override;

  COptionGeneralPropPg* m_general;
  COptionAlbumPropPg* m_album;
  COptionClipPropPg* m_clip;
  COptionEditorPropPg* m_editor;
  COptionFSPropPg* m_fullScreen;
  COptionSlideShowPropPg* m_slideShow;

 private:
  void CopyIn();
  void CopyOut();
  void OnTabChanged(int index);
  void OnHelp();
  void DestroyPages();

  CAppSettings& m_settings;
  std::vector<COptionPage*> m_pages;
  QTabWidget* m_tabs;
  int m_active = 0;
  bool m_bSwitching = false;
  bool m_bDestroyed = false;
};
