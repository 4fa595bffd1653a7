// The application base.
#include "platform/docview/WinApp.h"

#include <set>

#include "platform/docview/CommandIds.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/docview/Frame.h"
#include "platform/docview/NewTypeDlg.h"
#include "platform/docview/RecentFileList.h"
#include "platform/docview/Texts.h"
#include "platform/docview/View.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
CWinApp* g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

CWinApp::CWinApp() {
  g_app = this;
  OnCommand(docview::ID_FILE_NEW, [this] { OnFileNew(); });
  OnCommandRange(docview::ID_FILE_MRU_FILE1, docview::ID_FILE_MRU_LAST,
                 [this](UINT id) { OnOpenRecentFile(int(id - docview::ID_FILE_MRU_FILE1)); });
  OnUpdateCommandRange(docview::ID_FILE_MRU_FILE1, docview::ID_FILE_MRU_LAST, [this](CCmdUI* ui) {
    const int index = int(ui->m_nID - docview::ID_FILE_MRU_FILE1);
    ui->Enable(m_pRecentFileList != nullptr && index < m_pRecentFileList->GetCount());
  });
  m_chooseNewType = [this](const std::vector<std::string>& names) {
    return CNewTypeDlg::Ask(names, m_pMainWnd);
  };
}

CWinApp::~CWinApp() {
  // Documents go before their templates, frames before the documents.
  m_templates.clear();
  if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  return 0;
}

bool CWinApp::OnIdle(long count) {
  if (count == 0 && m_pMainWnd != nullptr) m_pMainWnd->UpdateAllActions();
  return false;
}

void CWinApp::AddDocTemplate(CDocTemplate* tmpl) { m_templates.emplace_back(tmpl); }

std::vector<CDocTemplate*> CWinApp::GetTemplates() const {
  std::vector<CDocTemplate*> out;
  for (auto& t : m_templates) out.push_back(t.get());
  return out;
}

std::vector<CDocument*> CWinApp::GetDocuments() const {
  std::vector<CDocument*> out;
  for (auto& t : m_templates)
    for (CDocument* d : t->GetDocuments()) out.push_back(d);
  return out;
}

int CWinApp::GetOpenDocumentCount() const { return int(GetDocuments().size()); }

CDocument* CWinApp::OpenDocumentFile(const std::string& path) {
  CDocTemplate* best = nullptr;
  CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
  for (auto& t : m_templates) {
    CDocument* open = nullptr;
    CDocTemplate::Confidence c = t->MatchDocType(path, open);
    if (c == CDocTemplate::yesAlreadyOpen) {
      if (CView* v = open->GetFirstView(); v && m_pMainWnd)
        if (CMDIChildWnd* f = v->GetParentFrame()) m_pMainWnd->MDIActivate(f);
      return open;
    }
    if (c > bestMatch) {
      bestMatch = c;
      best = t.get();
    }
  }
  return best != nullptr ? best->OpenDocumentFile(path) : nullptr;
}

void CWinApp::OnFileNew() {
  if (m_templates.empty()) return;
  CDocTemplate* chosen = m_templates.front().get();
  if (m_templates.size() > 1) {
    std::vector<std::string> names;
    std::vector<CDocTemplate*> offered;
    for (auto& t : m_templates) {
      std::string name = t->GetDocString(CDocTemplate::fileNewName);
      if (name.empty()) continue;  // a type without a File New name is not offered
      names.push_back(name);
      offered.push_back(t.get());
    }
    if (offered.empty()) return;
    int choice = offered.size() == 1 ? 0 : (m_chooseNewType ? m_chooseNewType(names) : -1);
    if (choice < 0 || choice >= int(offered.size())) return;
    chosen = offered[size_t(choice)];
  }
  chosen->OpenDocumentFile({});
}

bool CWinApp::SaveAllModified() {
  // A question runs the event loop, and documents may open or close meanwhile (a second start hands
  // its files over): after each question the lists are read again for a document not yet asked.
  std::set<const CDocument*> asked;
  for (;;) {
    CDocument* next = nullptr;
    for (auto& t : m_templates) {
      for (CDocument* d : t->GetDocuments())
        if (asked.count(d) == 0) {
          next = d;
          break;
        }
      if (next != nullptr) break;
    }
    if (next == nullptr) return true;
    asked.insert(next);
    if (!next->SaveModified()) return false;
  }
}

void CWinApp::CloseAllDocuments(bool endSession) {
  for (auto& t : m_templates) t->CloseAllDocuments(endSession);
}

void CWinApp::LoadStdProfileSettings(int maxMRU) {
  if (maxMRU <= 0) return;
  m_pRecentFileList =
      std::make_unique<CRecentFileList>(maxMRU, docview::kRecentFileSection, docview::kRecentFileEntry);
  m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(const std::string& path) {
  if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

bool CWinApp::OnOpenRecentFile(int index) {
  if (!m_pRecentFileList || index < 0 || index >= m_pRecentFileList->GetCount()) return false;
  const std::string path = (*m_pRecentFileList)[index];
  if (OpenDocumentFile(path) != nullptr) return true;
  m_pRecentFileList->Remove(index);
  return false;
}
