// The started application of the app tests.
#include "AppFixture.h"

#include <unistd.h>

#include <atomic>

#include "res/ResourceIds.h"

// Starts a whole application for each test, with simple documents in place of the real ones and
// all its files in a temporary folder. SetUp redirects the environment and the profile before the
// application starts, so nothing is read from the user's own. TearDown closes documents, lets
// deferred deletions run, ends the application and then restores what SetUp replaced.
IMPLEMENT_DYNCREATE(CTestGraphicDoc, CDocument)
IMPLEMENT_DYNCREATE(CTestAlbumDoc, CDocument)
IMPLEMENT_DYNCREATE(CTestPaletteDoc, CDocument)
IMPLEMENT_DYNCREATE(CTestView, CView)
IMPLEMENT_DYNCREATE(CTestFrame, CMDIChildWnd)

void AppTest::SetUp() {
  static std::atomic<int> serial{0};
  res::InitResources();
  oldData_ = qgetenv("XDG_DATA_HOME");
  oldConfig_ = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_DATA_HOME", dir_.filePath("data").toUtf8());
  qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
  profile::SetFile(dir_.filePath("profile.conf").toStdString());
  RegisterDocumentType(res::IDR_ALBUMTYPE, {RUNTIME_CLASS(CTestAlbumDoc), RUNTIME_CLASS(CTestFrame), RUNTIME_CLASS(CTestView)});
  RegisterDocumentType(res::IDR_GRAPHICTYPE, {RUNTIME_CLASS(CTestGraphicDoc), RUNTIME_CLASS(CTestFrame), RUNTIME_CLASS(CTestView)});
  RegisterDocumentType(res::IDR_PALETTETYPE, {RUNTIME_CLASS(CTestPaletteDoc), RUNTIME_CLASS(CTestFrame), RUNTIME_CLASS(CTestView)});
  // The process id separates test programs running at once, and the counter separates tests within
  // one program.
  MakeApp("tessaran-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
  ASSERT_TRUE(app_->InitInstance());
  ASSERT_NE(Frame(), nullptr);
}

void AppTest::MakeApp(const std::string& serverName) {
  app_ = std::make_unique<CTessaranApp>();
  app_->m_bShowSplash = false;
  app_->m_bUpdateDesktopCaches = false;
  app_->m_strServerName = serverName;
}

void AppTest::TearDown() {
  // A test may have ended the application itself and reset the pointer, as the one for File Open
  // does.
  if (app_) {
    app_->CloseAllDocuments(true);
    Flush();
    app_->ExitInstance();
    app_.reset();
  }
  Flush();
  for (int id : {res::IDR_ALBUMTYPE, res::IDR_GRAPHICTYPE, res::IDR_PALETTETYPE}) RegisterDocumentType(id, {nullptr, nullptr, nullptr});
  profile::SetFile({});
  for (auto [name, old] : {std::pair{"XDG_DATA_HOME", oldData_}, std::pair{"XDG_CONFIG_HOME", oldConfig_}}) {
    // A null value means the variable was not set before, which differs from set but empty, so it
    // is removed again.
    if (old.isNull())
      qunsetenv(name);
    else
      qputenv(name, old);
  }
}

std::vector<CDocument*> AppTest::Documents() const {
  std::vector<CDocument*> out;
  for (CMDIChildWnd* f : Frame()->ChildFrames())
    if (CDocument* d = f->GetActiveDocument()) out.push_back(d);
  return out;
}
