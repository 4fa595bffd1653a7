// Document templates: one per document type, with its document string, classes and open documents.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/docview/CmdTarget.h"

class CDocument;
class CMDIChildWnd;

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)

 public:
  // The fields of the document string, separated by "\n".
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

  CDocTemplate(UINT idResource, std::string docString, const CRuntimeClass* docClass,
               const CRuntimeClass* frameClass, const CRuntimeClass* viewClass);
  ~CDocTemplate() override;

  UINT GetResourceId() const { return m_nIDResource; }
  // One field; false (and an empty text) when the string has no such field.
  bool GetDocString(std::string& text, DocStringIndex index) const;
  std::string GetDocString(DocStringIndex index) const { std::string s; GetDocString(s, index); return s; }

  const std::vector<CDocument*>& GetDocuments() const { return m_docList; }
  void AddDocument(CDocument* doc);
  void RemoveDocument(CDocument* doc);

  // yesAlreadyOpen (and the document) when a document of this type has that file open, else whether
  // the extension is this type's.
  virtual Confidence MatchDocType(const std::string& path, CDocument*& match) const;

  // A new document of the type; with a path, the file opened into it, else a new empty one. The frame
  // is made when there is a main frame. Null on failure (reported by the document).
  virtual CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true);
  CDocument* CreateNewDocument();
  // A frame with its views for the document; null when there is no main frame or it fails.
  CMDIChildWnd* CreateNewFrame(CDocument* doc, CMDIChildWnd* other);
  void InitialUpdateFrame(CMDIChildWnd* frame, CDocument* doc, bool makeVisible);
  // "Graphic1", "Graphic2", ... for new documents.
  void SetDefaultTitle(CDocument* doc);

  // Closes every document without asking.
  void CloseAllDocuments(bool endSession);
  bool SaveAllModified();

 protected:
  UINT m_nIDResource;
  std::string m_strDocStrings;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
  std::vector<CDocument*> m_docList;
  UINT m_nUntitledCount = 0;
};

// The MDI kind: any number of documents, each in frames of its own.
class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)

 public:
  using CDocTemplate::CDocTemplate;
};

// The full path of a name: absolute, "." and ".." resolved, links left as they are.
std::string AfxFullPath(const std::string& path);
// Whether two paths name the same file (the same file on disk when both exist).
bool AfxComparePath(const std::string& a, const std::string& b);
