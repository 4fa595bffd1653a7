// The File commands with a scripted prompter: Open, Delete, Save All, Close All; and the small dialogs.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "AppFixture.h"
#include "app/Dialogs.h"
#include "platform/Strings.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"

namespace {

// Runs the File commands by id on the main frame and compares the questions they ask, the files on
// disk and the documents left open. Answers are queued on the scripted prompter before a command
// runs, because the command takes them while it executes. The recorded questions pile up until
// they are cleared, so counts and indexes refer to everything asked since then. The last two tests
// need no application and work directly on the dialog classes after loading the resources.
TEST_F(AppTest, FileOpenOpensEachFileInOrderAndKeepsFilterAndFolder) {
  WriteFile(Path("one.bmp"), "BM1");
  WriteFile(Path("two.alb"), "BAD!");  // the document refuses it
  WriteFile(Path("three.pal"), "RIFF\x04\0\0\0PAL ");
  // Values unlike those answered below, so the request shows what was stored before and the
  // settings afterwards show what was chosen.
  app_->m_settings.m_nOpenFilter = 3;
  app_->m_settings.m_strOpenPath = "/somewhere/else";
  // The 2 is the filter the user leaves selected; it replaces the stored 3 when the picker is
  // accepted.
  script_.Queue(CScriptedPrompt::Answer::Files({Path("one.bmp"), Path("two.alb"), Path("three.pal")}, 2));
  EXPECT_TRUE(Frame()->ExecuteCommand(res::ID_FILE_OPEN));

  auto q = script_.Questions();
  // One file picker and one error message: a refused file does not stop the files after it.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].kind, CScriptedPrompt::Question::OpenFile);
  EXPECT_TRUE(q[0].request.multiSelect);
  EXPECT_EQ(q[0].request.filterIndex, 3);
  EXPECT_EQ(q[0].request.initialDir, "/somewhere/else");
  EXPECT_EQ(q[0].request.filter, res::g_strDocFilters);
  EXPECT_EQ(res::SplitFilterText(q[0].request.filter).front().label, "Album Files(*.alb)");
  // The refused file is reported; the others are opened, in the order chosen.
  EXPECT_EQ(q[1].text, "Failed to open document.\n'" + Path("two.alb") + "' is damaged or not in a known file format.");
  std::vector<std::string> opened;
  for (CDocument* d : Documents()) opened.push_back(d->GetPathName());
  EXPECT_EQ(opened, (std::vector<std::string>{Path("one.bmp"), Path("three.pal")}));
  EXPECT_EQ(app_->m_settings.m_nOpenFilter, 2);
  EXPECT_EQ(app_->m_settings.m_strOpenPath, dir_.path().toStdString());

  // Cancel changes neither setting.
  script_.Queue(CScriptedPrompt::Answer::Cancel());
  Frame()->ExecuteCommand(res::ID_FILE_OPEN);
  EXPECT_EQ(app_->m_settings.m_nOpenFilter, 2);
  EXPECT_EQ(app_->m_settings.m_strOpenPath, dir_.path().toStdString());
  EXPECT_EQ(app_->GetOpenDocumentCount(), 2);

  // The filter survives a restart through the settings record.
  app_->CloseAllDocuments(true);
  Flush();
  app_->ExitInstance();
  CAppSettings reread;
  // A fresh settings object knows nothing of the running application, so these values must come
  // from the stored record.
  reread.Load();
  EXPECT_EQ(reread.m_nOpenFilter, 2);
  EXPECT_EQ(reread.m_strOpenPath, dir_.path().toStdString());
  // The application has already been ended above. Resetting the pointer keeps TearDown from ending
  // it a second time.
  app_.reset();
}

// On a first run (no filter chosen yet) File Open lists the pictures; a choice is kept, also Albums.
TEST_F(AppTest, FileOpenStartsOnTheGraphicFilesUntilOneIsChosen) {
  WriteFile(Path("one.bmp"), "BM1");
  // Zero stands for no choice yet, as real filter indexes begin at 1.
  app_->m_settings.m_nOpenFilter = 0;
  script_.Queue(CScriptedPrompt::Answer::Files({Path("one.bmp")}, 1));
  EXPECT_TRUE(Frame()->ExecuteCommand(res::ID_FILE_OPEN));
  auto q = script_.Questions();
  ASSERT_FALSE(q.empty());
  const auto pairs = res::SplitFilterText(q[0].request.filter);
  ASSERT_GE(q[0].request.filterIndex, 1);
  ASSERT_LE(q[0].request.filterIndex, int(pairs.size()));
  // Searching backwards from position 0 can match at the very start alone, so this tests for a
  // prefix.
  EXPECT_EQ(pairs[size_t(q[0].request.filterIndex - 1)].label.rfind("Graphic Files(", 0), 0u);
  EXPECT_EQ(app_->m_settings.m_nOpenFilter, 1);
  // Without this, the first recorded question would still be the earlier picker.
  script_.Clear();
  script_.Queue(CScriptedPrompt::Answer::Cancel());
  Frame()->ExecuteCommand(res::ID_FILE_OPEN);
  EXPECT_EQ(script_.Questions()[0].request.filterIndex, 1);
  EXPECT_EQ(res::FindAllGraphicsFilter(res::g_strGraphicOpenFilters),
            res::FindFilterIndex(res::g_strGraphicOpenFilters, res::kAllGraphicsLabel));
}

TEST_F(AppTest, DeleteMovesTheFileToTheTrashAndClosesWithoutAsking) {
  // A new document has no file: Delete is disabled.
  app_->m_chooseNewType = [](const std::vector<std::string>&) { return 1; };
  Frame()->ExecuteCommand(res::ID_FILE_NEW);
  EXPECT_FALSE(Frame()->IsEnabled(res::ID_FILE_DELETE));
  EXPECT_FALSE(Frame()->ExecuteCommand(res::ID_FILE_DELETE));
  // Closed here so that the document counts below concern gone.bmp alone.
  Frame()->GetActiveDocument()->OnCloseDocument();
  Flush();

  WriteFile(Path("gone.bmp"), "BM");
  CDocument* doc = app_->OpenDocumentFile(Path("gone.bmp"));
  ASSERT_NE(doc, nullptr);
  // Closing a modified document normally asks about saving. Marking it makes the missing third
  // question at the end meaningful.
  doc->SetModifiedFlag();
  EXPECT_TRUE(Frame()->IsEnabled(res::ID_FILE_DELETE));
  // Cancel must leave both the file and its document in place before the same command is
  // confirmed.
  script_.QueueButton(IDCANCEL);
  Frame()->ExecuteCommand(res::ID_FILE_DELETE);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("gone.bmp"))));
  EXPECT_EQ(app_->GetOpenDocumentCount(), 1);
  script_.QueueButton(IDOK);
  Frame()->ExecuteCommand(res::ID_FILE_DELETE);
  Flush();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("gone.bmp"))));
  EXPECT_EQ(app_->GetOpenDocumentCount(), 0);
  // In the desktop's trash, with the record of where it was.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("data/Trash/files/gone.bmp"))));
  QFile info(QString::fromStdString(Path("data/Trash/info/gone.bmp.trashinfo")));
  ASSERT_TRUE(info.open(QIODevice::ReadOnly));
  EXPECT_TRUE(info.readAll().contains(("Path=" + Path("gone.bmp")).c_str()));
  auto q = script_.Questions();
  ASSERT_EQ(q.size(), 2u);  // the two confirmations, no save question
  EXPECT_EQ(q[1].text, "Delete file '" + Path("gone.bmp") + "'?");
  EXPECT_EQ(q[1].type, MB_OKCANCEL);
}

TEST_F(AppTest, SaveAllAndCloseAllStopAtCancel) {
  EXPECT_FALSE(Frame()->IsEnabled(res::ID_FILE_SAVE_ALL));
  EXPECT_FALSE(Frame()->IsEnabled(res::ID_WINDOW_CLOSE_ALL));
  WriteFile(Path("a.bmp"), "BM-a");
  WriteFile(Path("b.bmp"), "BM-b");
  // The cast holds because the fixture registers a test document derived from CTestDoc for this
  // type.
  auto* a = static_cast<CTestDoc*>(app_->OpenDocumentFile(Path("a.bmp")));
  auto* b = static_cast<CTestDoc*>(app_->OpenDocumentFile(Path("b.bmp")));
  EXPECT_TRUE(Frame()->IsEnabled(res::ID_WINDOW_CLOSE_ALL));
  EXPECT_FALSE(Frame()->IsEnabled(res::ID_FILE_SAVE_ALL));
  EXPECT_FALSE(Frame()->IsEnabled(res::ID_FILE_SAVE));  // the active document is not modified
  a->m_bytes = "BM-a2";
  a->SetModifiedFlag();
  b->m_bytes = "BM-b2";
  b->SetModifiedFlag();
  EXPECT_TRUE(Frame()->IsEnabled(res::ID_FILE_SAVE_ALL));
  EXPECT_TRUE(Frame()->IsEnabled(res::ID_FILE_SAVE));

  // Cancel on the first question stops the command.
  script_.QueueButton(IDCANCEL);
  Frame()->ExecuteCommand(res::ID_FILE_SAVE_ALL);
  // Both documents are modified, so going on after the cancel would have asked a second time.
  EXPECT_EQ(script_.Questions().size(), 1u);
  // Close All with Cancel closes nothing.
  script_.QueueButton(IDCANCEL);
  Frame()->ExecuteCommand(res::ID_WINDOW_CLOSE_ALL);
  Flush();
  EXPECT_EQ(app_->GetOpenDocumentCount(), 2);
  // Yes and No: asks twice, saves the first only, then Close All closes both.
  script_.Clear();
  script_.QueueButton(IDYES);
  script_.QueueButton(IDNO);
  Frame()->ExecuteCommand(res::ID_FILE_SAVE_ALL);
  EXPECT_EQ(script_.Questions().size(), 2u);
  QFile fa(QString::fromStdString(Path("a.bmp")));
  ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
  EXPECT_EQ(fa.readAll(), "BM-a2");
  // One answer is enough: the first document was saved and is no longer modified, so just the
  // second one asks.
  script_.QueueButton(IDNO);
  Frame()->ExecuteCommand(res::ID_WINDOW_CLOSE_ALL);
  Flush();
  EXPECT_EQ(app_->GetOpenDocumentCount(), 0);
  EXPECT_TRUE(Frame()->ChildFrames().empty());
}

TEST(ConfirmReplace, AnswersAndTexts) {
  res::InitResources();
  QTemporaryDir dir;
  CConfirmReplaceDlg missing;
  // With no file in the way there is nothing to confirm, so the answer is Yes and the dialog never
  // appears.
  EXPECT_EQ(missing.Ask(dir.filePath("none.bmp").toStdString()), CConfirmReplaceDlg::Yes);
  EXPECT_FALSE(missing.isVisible());

  const std::string path = dir.filePath("PIC.BMP").toStdString();
  WriteFile(path, std::string(1234, 'x'));
  struct Case {
    const char* button;
    int answer;
  };
  // Buttons are found by object name, which is their id. The answers follow their own order:
  // button "1" gives 0, while button "2" gives 3.
  for (const Case& c : {Case{"1", 0}, Case{"1125", 1}, Case{"1126", 2}, Case{"2", 3}}) {
    SCOPED_TRACE(c.button);
    CConfirmReplaceDlg dlg;
    QString shown;
    // Scheduled before Ask, which blocks in the dialog's event loop until a button is clicked. The
    // label is read first, while the dialog is still open.
    QTimer::singleShot(0, [&dlg, &shown, c] {
      shown = dlg.findChild<QLabel*>("1127")->text();
      dlg.findChild<QPushButton*>(c.button)->click();
    });
    EXPECT_EQ(dlg.Ask(path), c.answer);
    EXPECT_EQ(shown.toStdString(), "This directory already contains a file called 'PIC.BMP.'");
    EXPECT_EQ(dlg.SizeText(), "1234 bytes");
    EXPECT_EQ(dlg.DateText().rfind("Modified on ", 0), 0u);
    // The prefix alone has 12 characters, so more than 14 means that a date follows it.
    EXPECT_GT(dlg.DateText().size(), 14u);
  }
  // Escape is Cancel.
  CConfirmReplaceDlg esc;
  // Calls reject() directly, which is what QDialog does when Escape is pressed.
  QTimer::singleShot(0, [&esc] { esc.reject(); });
  EXPECT_EQ(esc.Ask(path), CConfirmReplaceDlg::Cancel);
}

TEST(SmallDialogs, FolderNameAndFreeSpaceAndSaveName) {
  res::InitResources();
  CScriptedPrompt script;
  CScopedPrompter scope(&script);
  script.Queue(CScriptedPrompt::Answer::Folder("/tmp/pictures/"));
  CDirectoryBrowser browser("/tmp");
  ASSERT_TRUE(browser.DoModal());
  // The trailing slash of the answer is dropped. The root is kept as it is, since removing its
  // slash would leave an empty path.
  EXPECT_EQ(browser.GetFolder(), "/tmp/pictures");
  // The constructor's text appears as the caption of the folder question.
  EXPECT_EQ(script.Questions()[0].caption, "/tmp");
  EXPECT_EQ(CDirectoryBrowser::WithoutTrailingSeparator("/"), "/");
  script.Queue(CScriptedPrompt::Answer::Cancel());
  CDirectoryBrowser cancelled("/tmp");
  EXPECT_FALSE(cancelled.DoModal());
  // After a cancel the folder is empty, not the text given to the constructor.
  EXPECT_EQ(cancelled.GetFolder(), "");

  // A folder that does not exist gives a fixed text instead of a size.
  EXPECT_EQ(CAboutDlg::FreeSpaceText("/no/such/folder/anywhere"), "Unavailable");
  const std::string free = CAboutDlg::FreeSpaceText(QDir::tempPath().toStdString());
  EXPECT_NE(free.find(" KB Free on /"), std::string::npos) << free;
  EXPECT_NE(CAboutDlg::MemoryText().find(" KB"), std::string::npos);

  // The Save As name follows the chosen type.
  EXPECT_EQ(CGraphicSaveDialog::ExtensionOfType("*.tif - TIFF LZW"), "tif");
  EXPECT_EQ(CGraphicSaveDialog::NameForType("Photo.BMP", "*.jpg - Jpeg", true), "photo.jpg");
  // The folder is dropped, the old extension replaced and the rest put in lower case, so
  // "Photo.BMP" becomes "photo.pcx".
  EXPECT_EQ(CGraphicSaveDialog::NameForType("/home/me/Photo.BMP", "*.pcx - PCX", true), "photo.pcx");
  EXPECT_EQ(CGraphicSaveDialog::NameForType("Photo", "*.jpg - Jpeg", true), "photo.jpg");
  // With the flag false, this name without an extension comes back unchanged, capital letter
  // included.
  EXPECT_EQ(CGraphicSaveDialog::NameForType("Photo", "*.jpg - Jpeg", false), "Photo");
  res::LoadFilterTexts();
  const int jpeg = res::FindFilterIndex(res::g_strGraphicSaveAsFilters, "*.jpg - Jpeg");
  // The index counts from 1, so a positive value means the label was found in the filter text.
  ASSERT_GT(jpeg, 0);
  script.Queue(CScriptedPrompt::Answer::Files({"/out/Photo.BMP"}, jpeg));
  CGraphicSaveDialog save("/in/Photo.BMP", res::g_strGraphicSaveAsFilters, 1);
  ASSERT_TRUE(save.DoModal());
  // The chosen folder stays while the name follows the type picked in the dialog, not the first
  // type it was opened with.
  EXPECT_EQ(save.GetPathName(), "/out/photo.jpg");
  EXPECT_EQ(save.GetFilterIndex(), jpeg);
}

}  // namespace
