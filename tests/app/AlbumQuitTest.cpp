// Quitting while an album job runs: the job stops after its current step, then the program closes.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>

#include "AppFixture.h"
#include "album/AlbumDoc.h"
#include "album/AlbumView.h"
#include "graphic/DibDoc.h"
#include "image/DibFixtures.h"
#include "image/VorDIBXIO.h"
#include "platform/docview/DocTemplate.h"
#include "res/ResourceIds.h"

namespace {

class AlbumQuitTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The real album type beside the test one.
    real_ = new CMultiDocTemplate(res::IDR_ALBUMTYPE, LoadString(res::IDR_ALBUMTYPE), RUNTIME_CLASS(CAlbumDoc),
                                  RUNTIME_CLASS(CAlbumMDIChild), RUNTIME_CLASS(CAlbumView));
    app_->AddDocTemplate(real_);
    CDibDoc::SetEnvironment(&app_->m_settings, nullptr);
  }
  void TearDown() override {
    CDibDoc::SetEnvironment(nullptr, nullptr);
    AppTest::TearDown();
  }
  CMultiDocTemplate* real_ = nullptr;
};

TEST_F(AlbumQuitTest, QuittingStopsTheJobAfterItsStepAndCloses) {
  auto* doc = dynamic_cast<CAlbumDoc*>(real_->OpenDocumentFile({}));
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> paths;
  for (int i = 0; i < 60; ++i) {
    VorDIBXIO dib;
    dib.Attach(MakeDib(400, 300, 24), TRUE);
    dib.m_nFormat = 1;
    paths.push_back(Path("q" + std::to_string(i) + ".bmp"));
    ASSERT_TRUE(dib.WriteFile(paths.back()));
  }
  doc->AddSlidesForFiles(paths);
  doc->m_bProcessAll = TRUE;
  doc->SetModifiedFlag(false);
  doc->Route(res::ID_ALBUM_GENERATE_THUMBNAILS);
  ASSERT_TRUE(doc->IsBusy());
  // The thumbnail job marks the album modified: quitting asks, and No leaves it unsaved.
  script_.QueueButton(IDNO);
  QCloseEvent close;
  QCoreApplication::sendEvent(Frame(), &close);
  EXPECT_TRUE(close.isAccepted());
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].text.rfind("Save changes to ", 0), 0u);
  EXPECT_TRUE(Documents().empty());
  Flush();
}

}  // namespace
