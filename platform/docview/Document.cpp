// Documents: open and save through the archive, the save question, closing.
#include "platform/docview/Document.h"

#include <algorithm>

#include <QFileInfo>

#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "platform/WaitCursor.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Frame.h"
#include "platform/docview/SaveLoad.h"
#include "platform/docview/Texts.h"
#include "platform/docview/View.h"
#include "platform/docview/WinApp.h"
#include "platform/docview/CommandIds.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::CDocument() {
  OnCommand(docview::ID_FILE_CLOSE, [this] { OnFileClose(); });
  OnCommand(docview::ID_FILE_SAVE, [this] { OnFileSave(); });
  OnCommand(docview::ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
}

CDocument::~CDocument() {
  for (CView* v : m_views) v->m_pDocument = nullptr;
  if (m_pDocTemplate != nullptr) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetModifiedFlag(bool modified) {
  if (m_bModified == modified) return;
  m_bModified = modified;
  SetTitle(m_strTitle);
}

void CDocument::SetTitle(const std::string& title) {
  m_strTitle = title;
  for (CView* v : m_views)
    if (CMDIChildWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle();
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd) app->m_pMainWnd->OnUpdateFrameTitle();
}

void CDocument::SetPathName(const std::string& path, bool addToMRU) {
  m_strPathName = AfxFullPath(path);
  SetTitle(QFileInfo(QString::fromStdString(m_strPathName)).fileName().toStdString());
  if (addToMRU)
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* view) {
  if (std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_views.push_back(view);
  view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
  auto it = std::find(m_views.begin(), m_views.end(), view);
  if (it == m_views.end()) return;
  m_views.erase(it);
  view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, long hint, CObject* hintObject) {
  // A copy: a view may add or drop views while it updates.
  const std::vector<CView*> views = m_views;
  for (CView* v : views)
    if (v != sender) v->OnUpdate(sender, hint, hintObject);
}

void CDocument::Serialize(CArchive&) {}

bool CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnOpenDocument(const std::string& path) {
  CFile file;
  CFileException fe;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
    ReportSaveLoadException(path, &fe, false, docview::kFailedToOpenDoc);
    return false;
  }
  DeleteContents();
  SetModifiedFlag(true);  // dirty while loading
  try {
    CWaitCursor wait;
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    Serialize(ar);
    ar.Close();
    file.Close();
  } catch (const CException& e) {
    file.Abort();
    DeleteContents();
    ReportSaveLoadException(path, &e, false, docview::kFailedToOpenDoc);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnSaveDocument(const std::string& path) {
  try {
    CWaitCursor wait;
    SaveThroughArchive(path, [this](CArchive& ar) { Serialize(ar); });
  } catch (const CException& e) {
    ReportSaveLoadException(path, &e, true, docview::kFailedToSaveDoc);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

void CDocument::OnCloseDocument() {
  const bool autoDelete = m_bAutoDelete;
  m_bAutoDelete = false;  // the frames below must not delete the document again
  const std::vector<CView*> views = m_views;
  for (CView* v : views) {
    CMDIChildWnd* frame = v->GetParentFrame();
    RemoveView(v);
    if (frame != nullptr && !frame->IsDestroying()) frame->DestroyWindow();
  }
  DeleteContents();
  m_bAutoDelete = autoDelete;
  if (m_bAutoDelete) delete this;
}

bool CDocument::SaveModified() {
  if (!IsModified()) return true;
  std::string name = m_strPathName.empty() ? m_strTitle : m_strPathName;
  switch (AfxMessageBox(FormatText(docview::kAskToSave, name), MB_YESNOCANCEL)) {
    case IDCANCEL: return false;
    case IDYES: return DoFileSave();
    default: return true;
  }
}

bool CDocument::CanCloseFrame(CMDIChildWnd* frame) {
  for (CView* v : m_views)
    if (v->GetParentFrame() != frame) return true;  // another window stays open
  return SaveModified();
}

bool CDocument::DoFileSave() {
  if (m_strPathName.empty()) return DoSave({});
  // A file that cannot be written goes through Save As.
  QFileInfo info(QString::fromStdString(m_strPathName));
  if (info.exists() && !info.isWritable()) return DoSave({});
  return DoSave(m_strPathName);
}

bool CDocument::DoSave(const std::string& pathIn, bool replace) {
  std::string path = pathIn;
  if (path.empty()) {
    path = m_strPathName.empty() ? m_strTitle : m_strPathName;
    if (!DoPromptFileName(path)) return false;
  }
  if (!OnSaveDocument(path)) return false;
  if (replace) SetPathName(path);
  return true;
}

bool CDocument::DoPromptFileName(std::string& path) {
  FileDialogRequest req;
  req.open = false;
  req.fileName = path;
  if (m_pDocTemplate != nullptr) {
    const std::string filter = m_pDocTemplate->GetDocString(CDocTemplate::filterName);
    std::string ext = m_pDocTemplate->GetDocString(CDocTemplate::filterExt);
    if (!filter.empty() && !ext.empty()) req.filter = filter + "|*" + ext + "||";
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    req.defaultExt = ext;
  }
  FileDialogResult r = GetPrompter()->FileDialog(req);
  if (!r.accepted || r.paths.empty()) return false;
  path = r.paths.front();
  return true;
}

void CDocument::ReportSaveLoadException(const std::string& path, const CException* e, bool saving,
                                        const std::string& defaultText) {
  if (auto* fe = dynamic_cast<const CFileException*>(e); fe != nullptr && fe->m_cause == CFileException::notAFile) {
    AfxMessageBox(FormatText(docview::kNotAFile, path), MB_ICONEXCLAMATION);
    return;
  }
  AfxMessageBox(SaveLoadMessage(e, saving, defaultText.c_str(), path), MB_ICONEXCLAMATION);
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

void AppendFrameRoute(CMDIChildWnd* frame, std::vector<CCmdTarget*>& route) {
  if (frame != nullptr) route.push_back(frame);
  if (CWinApp* app = AfxGetApp()) {
    if (app->m_pMainWnd != nullptr) route.push_back(app->m_pMainWnd);
    route.push_back(app);
  }
}

void CDocument::GetRoute(std::vector<CCmdTarget*>& route) {
  route.push_back(this);
  AppendFrameRoute(nullptr, route);
}
