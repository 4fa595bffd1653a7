// A started application with test document types in a private profile and data folder.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>

#include "app/MainFrame.h"
#include "app/TessaranApp.h"
#include "platform/Archive.h"
#include "platform/Profile.h"
#include "platform/ScriptedPrompt.h"
#include "platform/docview/Document.h"
#include "platform/docview/Frame.h"
#include "platform/docview/View.h"
#include "res/StringTable.h"

// A document that takes any file, except one starting with "BAD!", and keeps its bytes.
class CTestDoc : public CDocument {
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.Write(m_bytes.data(), UINT(m_bytes.size()));
      return;
    }
    char buf[4096];
    m_bytes.clear();
    while (UINT n = ar.Read(buf, sizeof buf)) m_bytes.append(buf, n);
    if (m_bytes.rfind("BAD!", 0) == 0) AfxThrowArchiveException(CArchiveException::generic);
  }
  std::string m_bytes;
};

class CTestGraphicDoc : public CTestDoc {
  DECLARE_DYNCREATE(CTestGraphicDoc)
};
class CTestAlbumDoc : public CTestDoc {
  DECLARE_DYNCREATE(CTestAlbumDoc)
};
class CTestPaletteDoc : public CTestDoc {
  DECLARE_DYNCREATE(CTestPaletteDoc)
};
class CTestView : public CView {
  DECLARE_DYNCREATE(CTestView)
};
class CTestFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CTestFrame)
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A new application object in app_, not yet started: no splash, no desktop caches, its own socket name.
  void MakeApp(const std::string& serverName);
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  CMainFrame* Frame() const { return app_->GetMainFrame(); }
  // Opened documents in the order of their windows.
  std::vector<CDocument*> Documents() const;

  QTemporaryDir dir_;
  CScriptedPrompt script_;
  CScopedPrompter scope_{&script_};
  std::unique_ptr<CTessaranApp> app_;
  QByteArray oldData_, oldConfig_;
};
