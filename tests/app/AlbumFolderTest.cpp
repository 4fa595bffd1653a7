// --album FOLDER: a new untitled album of the folder's pictures in natural order, thumbnails as Add
// Slides makes them; from the command line, from a later start's hand-over, and its usage error.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <sys/stat.h>
#include <thread>

#include "AppFixture.h"
#include "album/AlbumDoc.h"
#include "album/AlbumView.h"
#include "graphic/DibDoc.h"
#include "image/DibFixtures.h"
#include "image/VorDIBXIO.h"
#include "platform/docview/DocTemplate.h"
#include "res/ResourceIds.h"

namespace {

// Builds one known folder and opens it as an album by three routes: a direct call to
// OpenAlbumOfFolder, a hand-over from a second start, and a drop on the main frame. The fixture
// puts the real album document type into the started application, so the tests can read the slides
// that result. Each test compares paths or slide counts against the same four pictures. TearDown
// lets album jobs end before the settings they may use are taken away.
class AlbumFolderTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The real album type in place of the test one.
    real_ = new CMultiDocTemplate(res::IDR_ALBUMTYPE, LoadString(res::IDR_ALBUMTYPE), RUNTIME_CLASS(CAlbumDoc),
                                  RUNTIME_CLASS(CAlbumMDIChild), RUNTIME_CLASS(CAlbumView));
    app_->AddDocTemplate(real_);
    app_->m_pAlbumTemplate = real_;
    // Album and graphic documents read the settings through this pointer, so it must be cleared
    // again before the application goes.
    CDibDoc::SetEnvironment(&app_->m_settings, nullptr);
  }
  void TearDown() override {
    // Must come before the environment is cleared and the base class tears down, since a job still
    // running could otherwise reach settings that are gone.
    for (CDocument* d : Documents())
      if (auto* album = dynamic_cast<CAlbumDoc*>(d)) album->WaitForJob(true);
    CDibDoc::SetEnvironment(nullptr, nullptr);
    AppTest::TearDown();
  }
  // A folder "shots" of BMPs named out of order, a text file, a sub-folder named like a picture and a
  // file with a picture's name that is no picture.
  std::string Folder() {
    const std::string folder = Path("shots");
    EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(::mkdir((folder + "/sub.bmp").c_str(), 0755), 0);
    // A plain byte sort would give IMG1, b, img10, img2. Natural order ignores case and compares
    // numbers by value: b, IMG1, img2, img10.
    for (const char* name : {"img10.bmp", "img2.bmp", "IMG1.bmp", "b.bmp"}) {
      VorDIBXIO dib;
      dib.Attach(MakeDib(120, 60, 24), TRUE);
      dib.m_nFormat = 1;
      EXPECT_TRUE(dib.WriteFile(folder + "/" + name));
    }
    WriteFile(folder + "/notes.txt", "text");
    WriteFile(folder + "/fake.jpg", "not a picture at all");
    return folder;
  }
  static std::vector<std::string> SlidePaths(const CAlbumDoc* album) {
    std::vector<std::string> paths;
    for (int i = 0; i < album->m_slides.GetCount(); ++i) paths.push_back(album->m_slides.GetAt(i)->m_strPath);
    return paths;
  }
  CMultiDocTemplate* real_ = nullptr;
};

TEST_F(AlbumFolderTest, AlbumOfAFolderHoldsItsPicturesInNaturalOrderWithThumbnails) {
  const std::string folder = Folder();
  const std::vector<std::string> want{folder + "/b.bmp", folder + "/IMG1.bmp", folder + "/img2.bmp",
                                      folder + "/img10.bmp"};
  // Both rounds leave their album open, which is why two documents are counted after the loop.
  for (int autoThumbnail : {1, 0}) {
    SCOPED_TRACE(autoThumbnail);
    app_->m_settings.m_bAutoThumbnail = autoThumbnail;
    // The trailing slash must not show up doubled in the slide paths, which are compared with
    // single-slash names.
    auto* album = dynamic_cast<CAlbumDoc*>(app_->OpenAlbumOfFolder(folder + "/"));
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(album->GetDocTemplate(), static_cast<CDocTemplate*>(real_));
    EXPECT_TRUE(album->GetPathName().empty());
    EXPECT_TRUE(album->IsModified());
    EXPECT_EQ(SlidePaths(album), want);
    EXPECT_EQ(album->m_pListBox->GetSelItems(), std::vector<int>({0, 1, 2, 3}));
    // Thumbnails are made by a job, so the flags are settled only once it has ended.
    album->WaitForJob(false);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(album->m_slides.GetAt(i)->m_bHasThumbnail, autoThumbnail) << i;
    if (autoThumbnail) EXPECT_EQ(album->m_slides.GetAt(0)->m_image.Width(), 78);
    EXPECT_EQ(Frame()->GetActiveDocument(), album);
  }
  EXPECT_EQ(app_->GetOpenDocumentCount(), 2);
  EXPECT_TRUE(script_.Questions().empty());

  // A folder without pictures, a file and a missing name: said, and no album.
  ASSERT_EQ(::mkdir(Path("empty").c_str(), 0755), 0);
  WriteFile(Path("empty/readme.txt"), "text");
  // A path to a file gets the same message as an empty folder, even when that file is itself a
  // picture; only a missing name is reported as not found.
  const std::pair<std::string, std::string> cases[] = {
      {Path("empty"), "The folder '" + Path("empty") + "' holds no pictures."},
      {folder + "/b.bmp", "The folder '" + folder + "/b.bmp' holds no pictures."},
      {Path("missing"), "'" + Path("missing") + "' was not found."},
  };
  for (const auto& [name, said] : cases) {
    SCOPED_TRACE(name);
    script_.Clear();
    EXPECT_EQ(app_->OpenAlbumOfFolder(name), nullptr);
    ASSERT_EQ(script_.Questions().size(), 1u);
    EXPECT_EQ(script_.Questions()[0].text, "Failed to open document.\n" + said);
  }
  EXPECT_EQ(app_->GetOpenDocumentCount(), 2);
}

TEST_F(AlbumFolderTest, CommandLineAndALaterStartOpenTheAlbum) {
  // Each --album takes the argument after it and may be repeated; a.bmp stays an ordinary file.
  const CCommandLineInfo info = ParseCommandLine({"a.bmp", "--album", "some folder", "--album", "/x"});
  EXPECT_EQ(info.m_files, std::vector<std::string>({"a.bmp"}));
  EXPECT_EQ(info.m_albums, std::vector<std::string>({"some folder", "/x"}));
  EXPECT_EQ(ParseCommandLine({"--album", "f"}).m_nShellCommand, CCommandLineInfo::FileOpen);
  // The folder may be absent or an empty string; both end with status 2, while a complete option
  // gives -1 and --help gives 0.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--album"}, {"x.bmp", "--album", ""}}) {
    std::string out, err;
    EXPECT_EQ(AnswerCommandLine(args, &out, &err), 2);
    EXPECT_EQ(err, "tessaran: --album needs a folder\nTry 'tessaran --help'.\n");
  }
  {
    std::string out, err;
    EXPECT_EQ(AnswerCommandLine({"--album", "f"}, &out, &err), -1);
    EXPECT_EQ(AnswerCommandLine({"--help"}, &out, &err), 0);
    EXPECT_NE(out.find("--album FOLDER"), std::string::npos);
  }

  // A later start hands the folder over; the running program makes the album.
  const std::string folder = Folder();
  WriteFile(Path("single.bmp"), "BM");
  std::atomic<int> result{-1};
  // The hand-over runs on its own thread because this one has to keep processing events to answer
  // it. The result stays -1 until the call returns, then becomes 1 or 0; the loop waits about two
  // seconds at most.
  std::thread second([&] {
    result = CTessaranApp::HandOverToRunningInstance({Path("single.bmp")}, app_->m_strServerName, {folder}) ? 1 : 0;
  });
  for (int i = 0; i < 200 && result < 0; ++i) QTest::qWait(10);
  second.join();
  EXPECT_EQ(result, 1);
  QTest::qWait(20);
  // One document for single.bmp and one for the album, which ends up active.
  ASSERT_EQ(app_->GetOpenDocumentCount(), 2);
  auto* album = dynamic_cast<CAlbumDoc*>(Frame()->GetActiveDocument());
  ASSERT_NE(album, nullptr);
  EXPECT_EQ(SlidePaths(album).size(), 4u);
  EXPECT_EQ(SlidePaths(album).front(), folder + "/b.bmp");
}

// A folder dropped with Ctrl becomes an album; without it, the folder's first picture opens.
TEST_F(AlbumFolderTest, AFolderDroppedWithCtrlBecomesAnAlbum) {
  const std::string folder = Folder();
  // No thumbnails are needed here, only the slides.
  app_->m_settings.m_bAutoThumbnail = 0;
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Frame(), &enter);
  QDropEvent plain(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Frame(), &plain);
  ASSERT_EQ(app_->GetOpenDocumentCount(), 1);
  EXPECT_EQ(Frame()->GetActiveDocument()->GetPathName(), folder + "/b.bmp");
  QCoreApplication::sendEvent(Frame(), &enter);
  // Differs from the first drop in the modifier alone, so Ctrl decides between one picture and an
  // album of four.
  QDropEvent withCtrl(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::ControlModifier);
  QCoreApplication::sendEvent(Frame(), &withCtrl);
  ASSERT_EQ(app_->GetOpenDocumentCount(), 2);
  auto* album = dynamic_cast<CAlbumDoc*>(Frame()->GetActiveDocument());
  ASSERT_NE(album, nullptr);
  EXPECT_EQ(SlidePaths(album).size(), 4u);
  EXPECT_TRUE(script_.Questions().empty());
}

}  // namespace
