// The File commands of the application: Open, Delete, Save All, Close All, Help and About.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "app/Dialogs.h"
#include "app/MainFrame.h"
#include "app/TessaranApp.h"
#include "platform/Prompt.h"
#include "platform/Trash.h"
#include "platform/Strings.h"
#include "platform/docview/Document.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"

void CTessaranApp::PumpPendingMessages() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Idle passes until idle work is done; bounded, since the splash asks for more for a while.
  for (long count = 0; count < 100 && OnIdle(count); ++count) {
  }
}

void CTessaranApp::OnFileOpen() {
  // Qt's dialog hands back a list of full paths, so the growing name buffer and the splitting of a
  // blank- or NUL-separated result that the old dialog needed have nothing to do here, and "too many
  // files" cannot happen.
  FileDialogRequest req;
  req.open = true;
  req.filter = res::g_strDocFilters;
  req.multiSelect = true;
  // Until the user has chosen a filter, pictures are what is listed.
  req.filterIndex = m_settings.m_nOpenFilter > 0 ? m_settings.m_nOpenFilter
                                                 : std::max(1, res::FindAllGraphicsFilter(res::g_strDocFilters));
  req.initialDir = m_settings.m_strOpenPath;
  const FileDialogResult result = GetPrompter()->FileDialog(req);
  if (!result.accepted || result.paths.empty()) return;
  m_settings.m_nOpenFilter = result.filterIndex;
  PumpPendingMessages();
  // The folder of the selection, without a trailing separator.
  QString folder = QFileInfo(QString::fromStdString(result.paths.front())).absolutePath();
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  m_settings.m_strOpenPath = folder.toStdString();
  for (const std::string& path : result.paths) {
    OpenDocumentFile(path);
    PumpPendingMessages();
  }
}

void CTessaranApp::OnFileDelete() {
  CMDIChildWnd* frame = m_pMainWnd != nullptr ? m_pMainWnd->MDIGetActive() : nullptr;
  CDocument* doc = frame != nullptr ? frame->GetActiveDocument() : nullptr;
  if (doc == nullptr) return;
  const std::string path = doc->GetPathName();
  if (AfxMessageBox(FormatString(res::IDS_DELETE_FILE, path), MB_OKCANCEL) != IDOK) return;
  // To the trash, so that a slip loses nothing; only where no trash can take it is it deleted for
  // good, and only when the user says so. A file that stays where it was keeps its window.
  std::string why;
  switch (MoveToTrash(path, &why)) {
    case TrashResult::kMoved:
      break;
    case TrashResult::kNoTrash:
      if (AfxMessageBox(FormatString(res::IDS_DELETE_FOR_GOOD, path), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
      if (::unlink(path.c_str()) != 0) {
        AfxMessageBox(FormatString(res::IDS_TRASH_FAILED, path, std::strerror(errno)), MB_ICONEXCLAMATION);
        return;
      }
      break;
    case TrashResult::kFailed:
      AfxMessageBox(FormatString(res::IDS_TRASH_FAILED, path, why), MB_ICONEXCLAMATION);
      return;
  }
  frame->DestroyWindow();
}

void CTessaranApp::OnFileSaveAll() { SaveAllModified(); }

void CTessaranApp::OnFileCloseAll() {
  if (SaveAllModified()) CloseAllDocuments(false);
}

std::string CTessaranApp::HelpIndexPath() {
  const QString exeDir = QCoreApplication::applicationDirPath();
  const QStringList candidates = {
      exeDir + "/../share/tessaran/help/index.html",
      exeDir + "/res/help/index.html",
#ifdef TESSARAN_SOURCE_DIR
      QStringLiteral(TESSARAN_SOURCE_DIR) + "/res/help/index.html",
#endif
  };
  for (const QString& c : candidates)
    if (QFileInfo::exists(c)) return QDir::cleanPath(QFileInfo(c).absoluteFilePath()).toStdString();
  return {};
}

void CTessaranApp::OnHelpTopics() {
  const std::string index = HelpIndexPath();
  if (!index.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(index)));
}

void CTessaranApp::OnAppAbout() {
  CAboutDlg dlg(m_pMainWnd);
  dlg.exec();
}
