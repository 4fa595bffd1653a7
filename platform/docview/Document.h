// A document: its path, title, modified flag and views; opening and saving through Serialize and an
// archive, the save question, and closing.
#pragma once

#include <string>
#include <vector>

#include "platform/docview/CmdTarget.h"

class CArchive;
class CDocTemplate;
class CException;
class CMDIChildWnd;
class CView;

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)

 public:
  CDocument();
  ~CDocument() override;

  const std::string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const std::string& title);
  const std::string& GetPathName() const { return m_strPathName; }
  // Makes the path absolute, takes its file name as the title and, when asked, puts it on the
  // recent-file list.
  virtual void SetPathName(const std::string& path, bool addToMRU = true);

  bool IsModified() const { return m_bModified; }
  // A change of the flag shows in the windows' titles ("*" after a modified document's title).
  void SetModifiedFlag(bool modified = true);

  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  const std::vector<CView*>& GetViews() const { return m_views; }
  CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
  void AddView(CView* view);
  void RemoveView(CView* view);
  // Tells every view but the sender (which may be null) that the document changed.
  void UpdateAllViews(CView* sender, long hint = 0, CObject* hintObject = nullptr);

  virtual void Serialize(CArchive& ar) override;
  virtual void DeleteContents() {}
  virtual bool OnNewDocument();
  virtual bool OnOpenDocument(const std::string& path);
  virtual bool OnSaveDocument(const std::string& path);
  // Destroys the document's frames and the document itself.
  virtual void OnCloseDocument();

  // Asks "Save changes to %1?" when modified: Yes saves, No goes on, Cancel (or a failed save) stops.
  virtual bool SaveModified();
  // Whether the frame may close: only the document's last frame asks SaveModified.
  virtual bool CanCloseFrame(CMDIChildWnd* frame);
  // Save (path given, replace) or Save As (empty path: asks for a name).
  virtual bool DoSave(const std::string& path, bool replace = true);
  virtual bool DoFileSave();

  // The message for a failed open or save, chosen from the error; `defaultText` when nothing better.
  virtual void ReportSaveLoadException(const std::string& path, const CException* e, bool saving,
                                       const std::string& defaultText);

  // Route when a command starts at the document: the document, the main frame, the application.
  void GetRoute(std::vector<CCmdTarget*>& route) override;

 protected:
  void OnFileClose();
  void OnFileSave() { DoFileSave(); }
  void OnFileSaveAs() { DoSave({}); }
  // The Save As question; false when cancelled. Documents with their own dialog override it.
  virtual bool DoPromptFileName(std::string& path);

  std::string m_strTitle;
  std::string m_strPathName;
  bool m_bModified = false;
  bool m_bAutoDelete = true;
  CDocTemplate* m_pDocTemplate = nullptr;
  std::vector<CView*> m_views;

  friend class CDocTemplate;
};

// What follows a frame on a route: the frame (when there is one), the main frame, the application.
void AppendFrameRoute(CMDIChildWnd* frame, std::vector<CCmdTarget*>& route);
