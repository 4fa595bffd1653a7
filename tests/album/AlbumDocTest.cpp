// The album document in a small application: its commands and enable rules, Add Slides, Cut and
// Paste, jobs with their progress, closing while busy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "album/AlbumAppFixture.h"
#include "album/AlbumDoc.h"
#include "album/AlbumItem.h"
#include "album/AlbumView.h"
#include "batch/AlbumCommand.h"
#include "graphic/DibDoc.h"
#include "image/DibFixtures.h"
#include "image/ProcessCommand.h"
#include "image/VorDIBXIO.h"
#include "inspector/PropertiesFrame.h"
#include "platform/Prompt.h"
#include "platform/ScriptedPrompt.h"
#include "platform/Strings.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Frame.h"
#include "platform/docview/WinApp.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

using AlbumDocTest = AlbumAppTest;

TEST_F(AlbumDocTest, ANewAlbumIsModifiedAndEmpty) {
  CAlbumDoc* doc = NewAlbum();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->m_slides.GetCount(), 0);
  ASSERT_NE(doc->m_pListBox, nullptr);
  EXPECT_EQ(doc->ThumbWidth(), 78);
  EXPECT_EQ(doc->ThumbHeight(), 58);
}

TEST_F(AlbumDocTest, EnableRulesFollowSelectionProcessAllAndBusy) {
  using namespace res;
  CAlbumDoc* doc = NewAlbum();
  struct Case {
    int slides;
    int selected;
    bool processAll;
    bool busy;
  };
  const Case cases[] = {{0, 0, false, false}, {3, 0, false, false}, {3, 0, true, false},
                        {3, 2, false, false}, {3, 2, true, true},   {0, 0, true, false}};
  const std::vector<std::string> pictures = Pictures(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slides << " slides, " << c.selected << " selected, all " << c.processAll
                                    << ", busy " << c.busy);
    doc->m_slides.DeleteAll();
    doc->UpdateAllViews(nullptr);
    doc->AddSlidesForFiles({pictures.begin(), pictures.begin() + c.slides});
    doc->m_pListBox->SelItemRange(true, 0, c.selected - 1);
    doc->m_bProcessAll = c.processAll;
    doc->m_bBusy = c.busy;
    const bool sel = c.selected > 0 && !c.busy;
    const bool work = c.slides > 0 && (c.processAll || c.selected > 0) && !c.busy;
    EXPECT_EQ(doc->IsEnabled(ID_ALBUM_ADD_SLIDES), !c.busy);
    EXPECT_EQ(doc->IsEnabled(ID_EDIT_SELECT_ALL), !c.busy);
    for (int id : {ID_ALBUM_DELETE_SLIDES, ID_ALBUM_EDIT_SLIDE, ID_ALBUM_EDIT_GRAPHIC, ID_ALBUM_VIEW_GRAPHIC,
                   ID_ALBUM_VIEW_FULL_SCREEN, ID_EDIT_COPY, ID_EDIT_CUT})
      EXPECT_EQ(doc->IsEnabled(UINT(id)), sel) << id;
    for (int id : {ID_ALBUM_COMMON_PALETTE, ID_ALBUM_GENERATE_THUMBNAILS, ID_ALBUM_IMAGE_PROCESSING, ID_ALBUM_SLIDE_SHOW})
      EXPECT_EQ(doc->IsEnabled(UINT(id)), work) << id;
    EXPECT_EQ(doc->IsEnabled(ID_ALBUM_ABORT_PROCESSING), c.busy);
    EXPECT_TRUE(doc->IsEnabled(ID_ALBUM_PROCESS_ALL));
    EXPECT_EQ(doc->GetCheck(ID_ALBUM_PROCESS_ALL), c.processAll ? 1 : 0);
    EXPECT_EQ(doc->GetCheck(ID_ALBUM_PROCESS_SELECTED), c.processAll ? 0 : 1);
    for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PAGE_SETUP, ID_WINDOW_NEW})
      EXPECT_FALSE(doc->IsEnabled(UINT(id))) << id;
    doc->m_bBusy = FALSE;
  }
  // Process All twice goes back to the selection.
  doc->m_bProcessAll = FALSE;
  doc->Route(ID_ALBUM_PROCESS_ALL);
  EXPECT_TRUE(doc->m_bProcessAll);
  doc->Route(ID_ALBUM_PROCESS_ALL);
  EXPECT_FALSE(doc->m_bProcessAll);
}

TEST_F(AlbumDocTest, AddSlidesAddsTheChosenFilesSelectsThemAndKeepsTheFolder) {
  CAlbumDoc* doc = NewAlbum();
  const std::vector<std::string> old = Pictures(5);
  doc->AddSlidesForFiles(old);
  const std::string a = Picture("A.BMP"), b = Picture("b two.bmp");
  CScriptedPrompt prompt;
  CScopedPrompter scope(&prompt);
  prompt.Queue(CScriptedPrompt::Answer::Files({a}));
  doc->Route(res::ID_ALBUM_ADD_SLIDES);
  ASSERT_EQ(prompt.Questions().size(), 1u);
  const FileDialogRequest req = prompt.Questions()[0].request;
  EXPECT_TRUE(req.multiSelect);
  EXPECT_EQ(req.filterIndex, res::FindFilterIndex(res::g_strGraphicOpenFilters, res::kAllGraphicsLabel));
  ASSERT_EQ(doc->m_slides.GetCount(), 6);
  EXPECT_EQ(doc->m_slides.GetAt(5)->m_strPath, a);
  EXPECT_EQ(doc->m_slides.GetAt(5)->m_strTitle, "A.BMP");
  EXPECT_EQ(settings_.m_strOpenPath, dir_.path().toStdString());
  EXPECT_EQ(doc->m_pListBox->GetSelItems(), std::vector<int>({5}));

  // Several files: in the dialog's order, the new ones selected.
  prompt.Queue(CScriptedPrompt::Answer::Files({b, a}));
  doc->Route(res::ID_ALBUM_ADD_SLIDES);
  EXPECT_EQ(Titles(doc).back(), "A.BMP");
  EXPECT_EQ(doc->m_slides.GetAt(6)->m_strTitle, "b two.bmp");
  EXPECT_EQ(doc->m_pListBox->GetSelItems(), std::vector<int>({6, 7}));

  // Cancelled: nothing.
  prompt.Queue(CScriptedPrompt::Answer::Cancel());
  doc->Route(res::ID_ALBUM_ADD_SLIDES);
  EXPECT_EQ(doc->m_slides.GetCount(), 8);
}

TEST_F(AlbumDocTest, AutoThumbnailMakesThumbnailsOfTheNewSlidesOnly) {
  CAlbumDoc* doc = NewAlbum();
  doc->AddSlidesForFiles(Pictures(5));
  settings_.m_bAutoThumbnail = 1;
  CScriptedPrompt prompt;
  CScopedPrompter scope(&prompt);
  prompt.Queue(CScriptedPrompt::Answer::Files({Picture("new1.bmp", 200, 100), Picture("new2.bmp", 100, 200)}));
  doc->Route(res::ID_ALBUM_ADD_SLIDES);
  doc->WaitForJob(false);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(doc->m_slides.GetAt(i)->m_bHasThumbnail) << i;
  ASSERT_TRUE(doc->m_slides.GetAt(5)->m_bHasThumbnail);
  EXPECT_EQ(doc->m_slides.GetAt(5)->m_image.Width(), 78);
  EXPECT_EQ(doc->m_slides.GetAt(5)->m_image.Height(), 39);
  EXPECT_EQ(doc->m_slides.GetAt(6)->m_image.Width(), 29);
  EXPECT_FALSE(doc->IsBusy());
  EXPECT_TRUE(doc->m_pListBox->isEnabled());
}

TEST_F(AlbumDocTest, CutThreeSlidesThenPastePutsThemAtTheEnd) {
  CAlbumDoc* doc = NewAlbum();
  doc->AddSlidesForFiles(Pictures(6));
  doc->m_slides.GetAt(1)->m_strComment = "two\nlines";
  doc->m_pListBox->SetSel(1);
  doc->m_pListBox->SetSel(3);
  doc->m_pListBox->SetSel(4);
  doc->Route(res::ID_EDIT_CUT);
  EXPECT_EQ(Titles(doc), std::vector<std::string>({"p0.bmp", "p2.bmp", "p5.bmp"}));
  ASSERT_TRUE(doc->IsEnabled(res::ID_EDIT_PASTE));
  doc->Route(res::ID_EDIT_PASTE);
  EXPECT_EQ(Titles(doc), std::vector<std::string>({"p0.bmp", "p2.bmp", "p5.bmp", "p1.bmp", "p3.bmp", "p4.bmp"}));
  EXPECT_EQ(doc->m_slides.GetAt(3)->m_strComment, "two\nlines");
  EXPECT_EQ(doc->m_slides.GetAt(3)->m_strPath, dir_.filePath("p1.bmp").toStdString());
  EXPECT_EQ(doc->m_pListBox->GetSelCount(), 0);

  // Into a second album too.
  CAlbumDoc* other = NewAlbum();
  other->Route(res::ID_EDIT_PASTE);
  EXPECT_EQ(Titles(other), std::vector<std::string>({"p1.bmp", "p3.bmp", "p4.bmp"}));
}

TEST_F(AlbumDocTest, PasteIsDisabledWithOnlyABitmapOnTheClipboard) {
  CAlbumDoc* doc = NewAlbum();
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QApplication::clipboard()->setImage(image);
  EXPECT_FALSE(doc->IsEnabled(res::ID_EDIT_PASTE));
}

TEST_F(AlbumDocTest, ThumbnailJobShowsProgressOverTheSelectionAndRestoresTheTitle) {
  CAlbumDoc* doc = NewAlbum();
  doc->AddSlidesForFiles(Pictures(12));
  const std::string title = doc->GetTitle();
  for (int i : {2, 5, 9}) doc->m_pListBox->SetSel(i);
  doc->Route(res::ID_ALBUM_GENERATE_THUMBNAILS);
  EXPECT_TRUE(doc->IsBusy());
  EXPECT_FALSE(doc->m_pListBox->isEnabled());
  EXPECT_FALSE(doc->IsEnabled(res::ID_ALBUM_ADD_SLIDES));
  EXPECT_TRUE(doc->IsEnabled(res::ID_ALBUM_ABORT_PROCESSING));
  // Closing is refused while busy.
  EXPECT_FALSE(doc->CanCloseFrame(nullptr));
  EXPECT_FALSE(doc->SaveModified());
  doc->WaitForJob(false);
  EXPECT_EQ(doc->GetTitle(), title);
  EXPECT_EQ(doc->m_pListBox->GetCaretIndex(), 9);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(doc->m_slides.GetAt(i)->m_bHasThumbnail != 0, i == 2 || i == 5 || i == 9) << i;
  EXPECT_TRUE(doc->IsModified());
}

// The progress messages as the document sees them, without a worker: titles and carets.
TEST_F(AlbumDocTest, ProgressTitlesAndCaretsFollowTheSelectedPositions) {
  CAlbumDoc* doc = NewAlbum();
  doc->AddSlidesForFiles(Pictures(12));
  for (int i : {2, 5, 9}) doc->m_pListBox->SetSel(i);
  std::vector<std::string> titles;
  std::vector<int> carets;
  for (int index = 0; index < 3; ++index) {
    CAlbumItem* slide = doc->m_slides.GetAt(std::vector<int>{2, 5, 9}[size_t(index)]);
    doc->OnBatchItemBegin(index, slide);
    EXPECT_EQ(slide->m_bCurrent, 1);
    titles.push_back(doc->GetTitle());
    carets.push_back(doc->m_pListBox->GetCaretIndex());
    doc->OnBatchItemEnd(index, slide);
    EXPECT_EQ(slide->m_bCurrent, 0);
  }
  EXPECT_EQ(titles, std::vector<std::string>({"1 of 3.", "2 of 3.", "3 of 3."}));
  EXPECT_EQ(carets, std::vector<int>({2, 5, 9}));
  // With Process All the index is the position and the total every slide.
  doc->m_bProcessAll = TRUE;
  doc->OnBatchItemBegin(6, doc->m_slides.GetAt(6));
  EXPECT_EQ(doc->GetTitle(), "7 of 12.");
  EXPECT_EQ(doc->m_pListBox->GetCaretIndex(), 6);
}

TEST_F(AlbumDocTest, AbortAndCloseWhileAJobRunsThenClosesNormally) {
  CAlbumDoc* doc = NewAlbum();
  doc->AddSlidesForFiles(Pictures(40));
  doc->m_bProcessAll = TRUE;
  doc->Route(res::ID_ALBUM_GENERATE_THUMBNAILS);
  ASSERT_TRUE(doc->IsBusy());
  CMDIChildWnd* frame = doc->GetFirstView()->GetParentFrame();
  frame->close();
  Pump();
  EXPECT_EQ(app_.GetDocuments().size(), 1u);  // refused while busy
  doc->Route(res::ID_ALBUM_ABORT_PROCESSING);
  doc->WaitForJob(false);
  EXPECT_FALSE(doc->IsBusy());
  int made = 0;
  for (CAlbumItem* s : doc->m_slides.Items()) made += s->m_bHasThumbnail ? 1 : 0;
  EXPECT_LT(made, 40);
  EXPECT_TRUE(doc->IsModified());
  doc->SetModifiedFlag(false);
  frame->close();
  Pump();
  EXPECT_TRUE(app_.GetDocuments().empty());
}

TEST_F(AlbumDocTest, CommonPaletteOfTheSlidesOpensAsAnIdentityPalette) {
  CAlbumDoc* doc = NewAlbum();
  doc->AddSlidesForFiles({Picture("a.bmp", 16, 16, 24), dir_.filePath("missing.bmp").toStdString()});
  doc->m_bProcessAll = TRUE;
  int calls = 0;
  PALETTEENTRY entries[256]{};
  CAlbumDoc::s_commonPaletteHook = [&](const VorPalette& p) {
    ++calls;
    p.GetPaletteEntries(0, 256, entries);
  };
  CScriptedPrompt prompt;
  CScopedPrompter scope(&prompt);
  prompt.QueueButton(IDOK);  // the missing file: skip it
  doc->Route(res::ID_ALBUM_COMMON_PALETTE);
  doc->WaitForJob(false);
  ASSERT_EQ(prompt.Questions().size(), 1u);
  EXPECT_EQ(prompt.Questions()[0].text, FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, dir_.filePath("missing.bmp").toStdString()));
  EXPECT_EQ(calls, 1);
  // Cancel in the load failure opens no palette.
  calls = 0;
  prompt.QueueButton(IDCANCEL);
  doc->m_slides.GetAt(0)->m_strPath = dir_.filePath("gone.bmp").toStdString();
  doc->Route(res::ID_ALBUM_COMMON_PALETTE);
  doc->WaitForJob(false);
  EXPECT_EQ(calls, 0);
}

TEST_F(AlbumDocTest, DeleteAndSelectAll) {
  CAlbumDoc* doc = NewAlbum();
  doc->AddSlidesForFiles(Pictures(4));
  doc->SetModifiedFlag(false);
  doc->Route(res::ID_EDIT_SELECT_ALL);
  EXPECT_EQ(doc->m_pListBox->GetSelCount(), 4);
  doc->m_pListBox->SetSel(2, false);
  doc->Route(res::ID_ALBUM_DELETE_SLIDES);
  EXPECT_EQ(Titles(doc), std::vector<std::string>({"p2.bmp"}));
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(AlbumDocTest, SavedAlbumReopensAsItWas) {
  CAlbumDoc* doc = NewAlbum();
  doc->AddSlidesForFiles(Pictures(3));
  doc->m_slides.GetAt(0)->m_strComment = "first";
  doc->m_bProcessAll = TRUE;
  doc->Route(res::ID_ALBUM_GENERATE_THUMBNAILS);
  doc->WaitForJob(false);
  const std::string path = dir_.filePath("saved.alb").toStdString();
  ASSERT_TRUE(doc->DoSave(path));
  EXPECT_FALSE(doc->IsModified());
  doc->OnCloseDocument();
  Pump();
  auto* reopened = dynamic_cast<CAlbumDoc*>(app_.GetTemplates().front()->OpenDocumentFile(path));
  ASSERT_NE(reopened, nullptr);
  Pump();
  EXPECT_EQ(Titles(reopened), std::vector<std::string>({"p0.bmp", "p1.bmp", "p2.bmp"}));
  EXPECT_EQ(reopened->m_slides.GetAt(0)->m_strComment, "first");
  EXPECT_TRUE(reopened->m_slides.GetAt(2)->m_bHasThumbnail);
  EXPECT_EQ(reopened->m_slides.GetAt(2)->m_image.Width(), 78);
  EXPECT_EQ(reopened->m_pListBox->GetCount(), 3);
  EXPECT_FALSE(reopened->m_bProcessAll);
}

}  // namespace
