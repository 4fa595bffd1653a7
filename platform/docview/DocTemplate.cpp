// Document templates.
#include "platform/docview/DocTemplate.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QMdiArea>

#include "platform/Strings.h"
#include "platform/WaitCursor.h"
#include "platform/docview/Document.h"
#include "platform/docview/Frame.h"
#include "platform/docview/View.h"
#include "platform/docview/WinApp.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

std::string AfxFullPath(const std::string& path) {
  if (path.empty()) return {};
  return QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath()).toStdString();
}

bool AfxComparePath(const std::string& a, const std::string& b) {
  const QFileInfo fa(QString::fromStdString(a)), fb(QString::fromStdString(b));
  if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
  return AfxFullPath(a) == AfxFullPath(b);
}

namespace {

// Each window of a document gets its number when there are several, none when it is alone.
void NumberWindows(CDocument* doc) {
  std::vector<CMDIChildWnd*> frames;
  for (CView* v : doc->GetViews())
    if (CMDIChildWnd* f = v->GetParentFrame(); f != nullptr && !f->IsDestroying() &&
                                               std::find(frames.begin(), frames.end(), f) == frames.end())
      frames.push_back(f);
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i]->m_nWindow = frames.size() > 1 ? int(i + 1) : 0;
    frames[i]->OnUpdateFrameTitle();
  }
}

}  // namespace

CDocTemplate::CDocTemplate(UINT idResource, std::string docString, const CRuntimeClass* docClass,
                           const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : m_nIDResource(idResource),
      m_strDocStrings(std::move(docString)),
      m_pDocClass(docClass),
      m_pFrameClass(frameClass),
      m_pViewClass(viewClass) {}

CDocTemplate::~CDocTemplate() {
  const std::vector<CDocument*> docs = m_docList;
  for (CDocument* d : docs) {
    d->m_pDocTemplate = nullptr;
    delete d;
  }
}

bool CDocTemplate::GetDocString(std::string& text, DocStringIndex index) const {
  text.clear();
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = m_strDocStrings.find('\n', start);
    if (start == std::string::npos) return false;
    ++start;
  }
  size_t end = m_strDocStrings.find('\n', start);
  text = m_strDocStrings.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return !text.empty();
}

void CDocTemplate::AddDocument(CDocument* doc) {
  if (std::find(m_docList.begin(), m_docList.end(), doc) != m_docList.end()) return;
  m_docList.push_back(doc);
  doc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
  auto it = std::find(m_docList.begin(), m_docList.end(), doc);
  if (it != m_docList.end()) m_docList.erase(it);
  if (doc->m_pDocTemplate == this) doc->m_pDocTemplate = nullptr;
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(const std::string& path, CDocument*& match) const {
  match = nullptr;
  for (CDocument* d : m_docList)
    if (!d->GetPathName().empty() && AfxComparePath(d->GetPathName(), path)) {
      match = d;
      return yesAlreadyOpen;
    }
  const std::string ext = GetDocString(filterExt);
  if (!ext.empty()) {
    const QString name = QString::fromStdString(path);
    if (name.endsWith(QString::fromStdString(ext), Qt::CaseInsensitive)) return yesAttemptNative;
  }
  return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (m_pDocClass == nullptr) return nullptr;
  CObject* ob = m_pDocClass->CreateObject();
  auto* doc = dynamic_cast<CDocument*>(ob);
  if (doc == nullptr) {
    delete ob;
    return nullptr;
  }
  AddDocument(doc);
  return doc;
}

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CMDIChildWnd* other) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr || app->m_pMainWnd == nullptr || m_pFrameClass == nullptr) return nullptr;
  CObject* ob = m_pFrameClass->CreateObject();
  auto* frame = dynamic_cast<CMDIChildWnd*>(ob);
  if (frame == nullptr) {
    delete ob;
    return nullptr;
  }
  CCreateContext context;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pCurrentDoc = doc;
  context.m_pNewDocTemplate = this;
  context.m_pCurrentFrame = other;
  if (!frame->LoadFrame(&context)) {
    // Views made so far leave the document before the frame goes.
    for (CView* v : frame->findChildren<CView*>())
      if (v->GetDocument() != nullptr) v->GetDocument()->RemoveView(v);
    delete frame;
    return nullptr;
  }
  app->m_pMainWnd->MDIArea()->addSubWindow(frame);
  NumberWindows(doc);
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CMDIChildWnd* frame, CDocument* doc, bool makeVisible) {
  if (frame == nullptr) return;
  for (CView* v : frame->findChildren<CView*>()) v->OnInitialUpdate();
  frame->OnUpdateFrameTitle();
  if (makeVisible) {
    frame->show();
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd) app->m_pMainWnd->MDIActivate(frame);
  }
  (void)doc;
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
  std::string name = GetDocString(docName);
  if (name.empty()) name = "Untitled";
  doc->SetTitle(name + std::to_string(++m_nUntitledCount));
}

CDocument* CDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (doc == nullptr) return nullptr;
  CMDIChildWnd* frame = CreateNewFrame(doc, nullptr);
  CWinApp* app = AfxGetApp();
  if (frame == nullptr && app != nullptr && app->m_pMainWnd != nullptr) {
    delete doc;  // there is a main frame, but no window could be made for the document
    return nullptr;
  }
  bool ok;
  if (path.empty()) {
    SetDefaultTitle(doc);
    ok = doc->OnNewDocument();
  } else {
    CWaitCursor wait;
    ok = doc->OnOpenDocument(path);
  }
  if (!ok) {
    if (frame != nullptr)
      frame->DestroyWindow();  // closes the document with its last view
    else
      delete doc;
    return nullptr;
  }
  if (!path.empty()) doc->SetPathName(path);
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

void CDocTemplate::CloseAllDocuments(bool) {
  const std::vector<CDocument*> docs = m_docList;
  for (CDocument* d : docs) d->OnCloseDocument();
}

bool CDocTemplate::SaveAllModified() {
  const std::vector<CDocument*> docs = m_docList;
  for (CDocument* d : docs)
    if (!d->SaveModified()) return false;
  return true;
}
