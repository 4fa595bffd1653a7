// The application base: templates, the recent-file list, File New's type chooser, the idle hook and
// the commands common to every document.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/docview/CmdTarget.h"

class CDocTemplate;
class CDocument;
class CMDIFrameWnd;
class CRecentFileList;

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)

 public:
  CWinApp();
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual bool InitInstance() { return true; }
  virtual int ExitInstance();
  // Idle processing: true asks for more idle calls. The base updates the main frame's toolbar actions
  // at count 0 and wants no more.
  virtual bool OnIdle(long count);

  // Takes ownership; templates are kept in the order added.
  void AddDocTemplate(CDocTemplate* tmpl);
  std::vector<CDocTemplate*> GetTemplates() const;
  std::vector<CDocument*> GetDocuments() const;
  int GetOpenDocumentCount() const;

  // The best template by MatchDocType (an open document is activated).
  virtual CDocument* OpenDocumentFile(const std::string& path);
  // New: the one template, or the one chosen among the types' File New names.
  void OnFileNew();
  // The chooser of File New: the names shown, the index chosen or -1 for Cancel. By default the "New"
  // dialog; tests put their own.
  std::function<int(const std::vector<std::string>& names)> m_chooseNewType;

  bool SaveAllModified();
  void CloseAllDocuments(bool endSession);

  // Recent files: read and written under "Recent File List".
  void LoadStdProfileSettings(int maxMRU = 4);
  void SaveStdProfileSettings();
  virtual void AddToRecentFileList(const std::string& path);
  CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
  // Opens the n-th recent file (from 0); an entry that no longer opens leaves the list.
  bool OnOpenRecentFile(int index);

  CMDIFrameWnd* m_pMainWnd = nullptr;

 protected:
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  std::unique_ptr<CRecentFileList> m_pRecentFileList;
};

// The one application object, or null.
CWinApp* AfxGetApp();
