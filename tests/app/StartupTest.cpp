// Start-up and shutdown order, the splash rules on a fake clock, the splash picture, the document type
// by content, opening files, the command line, desktop registration and the hand-over of a second start.
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QMimeData>
#include <QDropEvent>
#include <QUrl>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "AppFixture.h"
#include "app/SplashWnd.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/RecentFileList.h"
#include "res/ResourceIds.h"

namespace {

// Every step recorded; one may be made to fail.
class CRecordingApp : public CTessaranApp {
 public:
  // Names of the steps in the order they were called, for both start and exit, so a test compares
  // the whole list at once.
  std::vector<std::string> steps;
  // Name of the step that is to report failure. It has an effect only for the overrides that
  // return the result of Step; the void ones drop it.
  std::string failAt;

  // The name is recorded before the result is worked out, so a failing step is itself the last
  // entry when the start stops there. The comparison is by content, as one side is a std::string.
  bool Step(const char* name) {
    steps.push_back(name);
    return failAt != name;
  }
  bool InitLibraryLock() override { return Step("library lock"); }
  void CreateSplash() override { Step("splash"); }
  bool CreateScratchStorage() override { return Step("scratch storage"); }
  void OpenProfile() override { Step("profile"); }
  void SetLocaleFromEnvironment() override { Step("locale"); }
  void LoadRecentFiles() override { Step("recent files"); }
  void LoadSettings() override { Step("settings"); }
  void RegisterAlbumClipboardFormat() override { Step("album clipboard format"); }
  void AddTemplates() override { Step("templates"); }
  bool CreateMainFrame() override { return Step("main frame"); }
  void RegisterShell() override { Step("desktop registration"); }
  void LoadFilters() override { Step("filter texts"); }
  void AcceptDroppedFiles() override { Step("dropped files"); }
  // The parsed command line is ignored: no file is opened, so these tests see only the place of
  // the step in the order.
  bool ProcessCommandLine(const CCommandLineInfo&) override { return Step("command line"); }
  void ShowMainFrame() override { Step("show"); }
  void SaveSettings() override { Step("save settings"); }
  void ClearFilters() override { Step("clear filters"); }
  void DeleteLibraryLock() override { Step("delete library lock"); }
  void ReleaseScratchStorage() override { Step("release scratch storage"); }
};

TEST(Startup, StepsRunInOrderAndAFailureEndsTheStartQuietly) {
  // The expected order for a start without arguments, which is why "command line" is absent. The
  // case with a file is built from this same list.
  const std::vector<std::string> withoutFiles = {
      "library lock", "splash", "scratch storage", "profile", "locale", "recent files", "settings",
      "album clipboard format", "templates", "main frame", "desktop registration", "filter texts",
      "dropped files", "show"};
  {
    CRecordingApp app;
    EXPECT_TRUE(app.InitInstance());
    EXPECT_EQ(app.steps, withoutFiles);
    // Emptied so that the next comparison sees the exit steps alone.
    app.steps.clear();
    app.ExitInstance();
    EXPECT_EQ(app.steps, (std::vector<std::string>{"save settings", "clear filters", "delete library lock",
                                                   "release scratch storage"}));
  }
  {
    // A file on the command line is processed after the drop target, before the frame shows.
    CRecordingApp app;
    // Nothing listens under this name, so the file cannot be handed to another running program and
    // this start has to go through its own steps.
    app.m_strServerName = "tessaran-test-nobody-listens";
    app.m_args = {"/tmp/x.bmp"};
    EXPECT_TRUE(app.InitInstance());
    std::vector<std::string> expected = withoutFiles;
    // The position end() - 1 is just before the last entry, "show". The list grows from 14 to 15
    // entries, with "command line" at index 13 and "show" at index 14.
    expected.insert(expected.end() - 1, "command line");
    EXPECT_EQ(app.steps, expected);
  }
  for (const char* failing : {"scratch storage", "main frame"}) {
    SCOPED_TRACE(failing);
    CRecordingApp app;
    app.failAt = failing;
    EXPECT_FALSE(app.InitInstance());
    // The failing step being the last one recorded shows that nothing ran after it.
    EXPECT_EQ(app.steps.back(), failing);
  }
  CScriptedPrompt script;
  // Puts the script in place for the rest of the test, so that a message from the failed command
  // line below would be recorded as a question.
  CScopedPrompter scope(&script);
  {
    CRecordingApp app;
    app.m_strServerName = "tessaran-test-nobody-listens";
    app.m_args = {"/tmp/x.bmp"};
    app.failAt = "command line";
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.steps.back(), "command line");
  }
  EXPECT_TRUE(script.Questions().empty());  // no message for a failed start
}

// The splash rules on a clock the test moves.
class SplashRules : public AppTest {
 protected:
  void ShowSplash() {
    // The lambda reads now_ on each call, so a test moves the application's clock just by changing
    // the member.
    app_->m_tickCount = [this] { return now_; };
    app_->m_bShowSplash = true;
    // A derived class may take the address of a protected member only when it names it through
    // itself, hence Access::CreateSplash. The resulting pointer still belongs to CTessaranApp and
    // so can be called on the fixture's application, which is no Access.
    struct Access : CTessaranApp {
      static void Create(CTessaranApp* a) { (a->*(&Access::CreateSplash))(); }
    };
    Access::Create(app_.get());
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(app_->GetSplash(), nullptr);
  }
  // The count wraps after 4096 ms, inside the five seconds: 0xFFFFF000 + 4999 gives 903. Only an
  // unsigned difference, 903 - 0xFFFFF000 = 4999, gives the true age; comparing the tick values
  // directly would go wrong here.
  DWORD now_ = 0xFFFFF000;  // near the wrap of the tick count
};

TEST_F(SplashRules, IdleKeepsItFiveSecondsAndPressesCloseIt) {
  ShowSplash();
  EXPECT_TRUE(app_->GetSplash()->isVisible());
  now_ += 4999;
  // True asks for another idle pass, which the splash needs as long as it waits for its time to
  // run out.
  EXPECT_TRUE(app_->OnIdle(0));
  EXPECT_NE(app_->GetSplash(), nullptr);
  // Exactly 5000 ms: the limit itself already counts as expired, and with the splash gone no
  // further idle pass is asked for.
  now_ += 1;
  EXPECT_FALSE(app_->OnIdle(1));
  EXPECT_EQ(app_->GetSplash(), nullptr);

  // A press on the splash moves its start back: the next idle pass closes it.
  ShowSplash();
  // Only 10 ms pass on the clock, far from five seconds, so the closing below can come only from
  // the press.
  now_ += 10;
  app_->OnInputPress(app_->GetSplash());
  EXPECT_NE(app_->GetSplash(), nullptr);
  app_->OnIdle(0);
  EXPECT_EQ(app_->GetSplash(), nullptr);

  // A press anywhere else closes it at once.
  ShowSplash();
  // No idle pass follows before the check, so the press itself has to remove the splash.
  app_->OnInputPress(Frame());
  EXPECT_EQ(app_->GetSplash(), nullptr);

  // A real key press reaches the rule through the application's event hook.
  ShowSplash();
  // OnInputPress is not called by the test here. The key event goes to the frame, and the
  // application has to notice it on the way.
  QTest::keyClick(Frame(), Qt::Key_A);
  EXPECT_EQ(app_->GetSplash(), nullptr);
}

TEST(Splash, PictureIsDecodedByTheLibraryAndCentred) {
  CSplashWnd splash;
  ASSERT_TRUE(splash.Create());
  EXPECT_EQ(splash.PictureWidth(), 480);
  EXPECT_EQ(splash.PictureHeight(), 360);
  EXPECT_EQ(splash.Image().BitCount(), 8);
  EXPECT_EQ(splash.size(), QSize(480, 360));
  // Half of what is left over on each side: (800 - 480) / 2 = 160 and (600 - 360) / 2 = 120.
  EXPECT_EQ(CSplashWnd::CentredPosition(800, 600, 480, 360), QPoint(160, 120));
  EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  // Painted from the decoded image: a pixel of the grab matches the picture.
  const QImage grab = splash.grab().toImage();
  // The reference is made from the splash's own decoded image, so the check compares the painting
  // with the decoding and needs no stored picture.
  QImage picture = DibToImage(splash.Image().GetInfoHeader());
  ASSERT_FALSE(picture.isNull());
  // pixelColor gives the same kind of value whatever the pixel format, so the grab and the 8-bit
  // picture can be compared.
  EXPECT_EQ(grab.pixelColor(100, 50).rgb(), picture.pixelColor(100, 50).rgb());
  // Bytes the library cannot read give no splash.
  CSplashWnd broken;
  // 13 is the length of the text without its closing zero.
  EXPECT_FALSE(broken.CreateFromBytes("not a picture", 13));
}

TEST(DocumentType, ChosenByTheFirstFourBytes) {
  QTemporaryDir dir;
  // One file to create and the type expected for it; type 0 means that no document type fits.
  struct Case {
    const char* name;
    const char* bytes;  // null: no such file
    // The length is given apart because the bytes contain zeros, at which a plain C string would
    // end.
    size_t size;
    int type;
  };
  // Content wins over the name, so album.bmp is an album and graphic.alb a graphic. The extension
  // counts only for an empty file, in either case of letters. short.pal has two bytes: too few for
  // a signature, yet not empty, so it is a graphic in spite of its name.
  const Case cases[] = {
      {"album.bmp", "ALBM\x64\0\0\0", 8, res::IDR_ALBUMTYPE},
      {"palette.alb", "RIFF\x10\0\0\0PAL ", 12, res::IDR_PALETTETYPE},
      {"graphic.alb", "BM\x36\0\0\0", 6, res::IDR_GRAPHICTYPE},
      {"short.pal", "AL", 2, res::IDR_GRAPHICTYPE},
      {"three.alb", "ALB", 3, res::IDR_GRAPHICTYPE},
      {"empty.alb", "", 0, res::IDR_ALBUMTYPE},
      {"EMPTY.PAL", "", 0, res::IDR_PALETTETYPE},
      {"empty.bmp", "", 0, 0},
      {"empty", "", 0, 0},
      {"missing.bmp", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.filePath(c.name).toStdString();
    // With the size passed along, all 12 bytes of palette.alb reach the file; built from the
    // pointer alone the string would stop after "RIFF\x10", 5 bytes. The row with a null pointer
    // writes nothing, which makes the missing file.
    if (c.bytes != nullptr) WriteFile(path, std::string(c.bytes, c.size));
    EXPECT_EQ(DocumentTypeOfFile(path), c.type);
  }
}

TEST(CommandLine, NamesSwitchesAndQuotes) {
  // The "8" belongs to the switch before it and must not turn up among the files. The blank in "b
  // c.alb" is part of one argument and splits nothing.
  CCommandLineInfo info = ParseCommandLine({"--display-bits", "8", "a.bmp", "b c.alb"});
  EXPECT_EQ(info.m_nDisplayBits, 8);
  EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
  EXPECT_EQ(info.m_files, (std::vector<std::string>{"a.bmp", "b c.alb"}));
  EXPECT_EQ(ParseCommandLine({"/p", "x.bmp"}).m_nShellCommand, CCommandLineInfo::FilePrint);
  EXPECT_EQ(ParseCommandLine({}).m_nShellCommand, CCommandLineInfo::FileNothing);
  EXPECT_EQ(StripQuotes("\"/tmp/a b.bmp\""), "/tmp/a b.bmp");
  // Whatever follows the closing quote is dropped.
  EXPECT_EQ(StripQuotes("\"/tmp/a.bmp\" extra"), "/tmp/a.bmp");
  EXPECT_EQ(StripQuotes("/tmp/plain.bmp"), "/tmp/plain.bmp");
}

TEST_F(AppTest, OpensByContentAndActivatesAnOpenFile) {
  // The names disagree with the contents or say nothing about them, so a choice by extension would
  // end at the wrong template.
  WriteFile(Path("really-album.bmp"), "ALBM\x64\0\0\0");
  WriteFile(Path("picture.alb"), "BM....");
  WriteFile(Path("colours.dat"), "RIFF\x04\0\0\0PAL ");
  CDocument* album = app_->OpenDocumentFile(Path("really-album.bmp"));
  // The path is passed in quotes; the path name checked below shows that they are taken off before
  // the document keeps it.
  CDocument* graphic = app_->OpenDocumentFile("\"" + Path("picture.alb") + "\"");
  CDocument* palette = app_->OpenDocumentFile(Path("colours.dat"));
  ASSERT_NE(album, nullptr);
  ASSERT_NE(graphic, nullptr);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(album->GetDocTemplate(), static_cast<CDocTemplate*>(app_->m_pAlbumTemplate));
  EXPECT_EQ(graphic->GetDocTemplate(), static_cast<CDocTemplate*>(app_->m_pGraphicTemplate));
  EXPECT_EQ(palette->GetDocTemplate(), static_cast<CDocTemplate*>(app_->m_pPaletteTemplate));
  EXPECT_EQ(graphic->GetPathName(), Path("picture.alb"));
  // The document opened last is the active one, and the frame's title and menu follow it.
  EXPECT_EQ(Frame()->GetActiveDocument(), palette);
  EXPECT_EQ(Frame()->windowTitle(), "Tessaran - colours.dat");
  EXPECT_EQ(Frame()->CurrentMenuId(), res::IDR_PALETTETYPE);

  // Already open: its window comes to the front, no second document.
  EXPECT_EQ(app_->OpenDocumentFile(dir_.path().toStdString() + "/./really-album.bmp"), album);
  // The "/./" in the path makes it a different string for the same file, so finding the open
  // document takes more than comparing the texts.
  EXPECT_EQ(Frame()->GetActiveDocument(), album);
  EXPECT_EQ(Frame()->CurrentMenuId(), res::IDR_ALBUMTYPE);
  EXPECT_EQ(app_->GetOpenDocumentCount(), 3);
  EXPECT_TRUE(script_.Questions().empty());

  // No type: the file is missing, or empty without an album or palette extension.
  WriteFile(Path("empty.bmp"), "");
  EXPECT_EQ(app_->OpenDocumentFile(Path("empty.bmp")), nullptr);
  EXPECT_EQ(app_->OpenDocumentFile(Path("nothing-here.bmp")), nullptr);
  // An ASSERT, since the lines below index both questions.
  ASSERT_EQ(script_.Questions().size(), 2u);
  EXPECT_EQ(script_.Questions()[0].text, "Failed to open document.\n'" + Path("empty.bmp") + "' is empty.");
  EXPECT_EQ(script_.Questions()[0].type, MB_ICONEXCLAMATION);
  EXPECT_EQ(script_.Questions()[1].text, "Failed to open document.\n'" + Path("nothing-here.bmp") + "' was not found.");
  // A folder opens its first picture in name order; one without pictures says so.
  ASSERT_EQ(::mkdir(Path("folder.bmp").c_str(), 0755), 0);
  // Cleared so that the folder's message is question 0 again.
  script_.Clear();
  // The folder has a picture's extension, which must not make it pass for a file.
  EXPECT_EQ(app_->OpenDocumentFile(Path("folder.bmp")), nullptr);
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].text,
            "Failed to open document.\nThe folder '" + Path("folder.bmp") + "' holds no pictures.");
  EXPECT_EQ(app_->GetOpenDocumentCount(), 3);
  // A 1 x 1 BMP, 24 bits.
  std::string bmp("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0", 30);
  // The first 30 bytes end with the bit count. With 24 zeros the headers reach 54 bytes, the 0x36
  // given as the offset of the pixels. One pixel of three bytes, filled up to a row of four, makes
  // 58, the 0x3a given as the file size.
  bmp += std::string(24, '\0') + std::string("\xff\0\0\0", 4);
  // In plain character order b10.bmp would come before b9.bmp, since '1' is less than '9'.
  // Expecting b9.bmp requires numbers in names to be compared by value. a.txt sorts before both
  // and must be passed over because it is no picture.
  WriteFile(Path("folder.bmp/b10.bmp"), bmp);
  WriteFile(Path("folder.bmp/b9.bmp"), bmp);
  WriteFile(Path("folder.bmp/a.txt"), "text");
  CDocument* first = app_->OpenDocumentFile(Path("folder.bmp"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPathName(), Path("folder.bmp/b9.bmp"));
  EXPECT_EQ(app_->GetOpenDocumentCount(), 4);
}

TEST_F(AppTest, FileNewOffersTheRegisteredTypes) {
  std::vector<std::string> offered;
  // Stands in for the choice a user would make: it keeps the names offered and answers with an
  // index counted from zero, so 1 picks "Graphic".
  app_->m_chooseNewType = [&](const std::vector<std::string>& names) {
    offered = names;
    return 1;
  };
  EXPECT_TRUE(Frame()->ExecuteCommand(res::ID_FILE_NEW));
  EXPECT_EQ(offered, (std::vector<std::string>{"Album", "Graphic", "Palette"}));
  ASSERT_EQ(app_->GetOpenDocumentCount(), 1);
  EXPECT_EQ(Frame()->GetActiveDocument()->GetTitle(), "Graphic1");
  EXPECT_EQ(Frame()->CurrentMenuId(), res::IDR_GRAPHICTYPE);
}

TEST_F(AppTest, CommandLineFileOpensAndTheRecentListComesBack) {
  WriteFile(Path("start.bmp"), "BM");
  app_->CloseAllDocuments(true);
  Flush();
  app_->ExitInstance();
  app_.reset();

  MakeApp("tessaran-test-cmdline-" + std::to_string(getpid()));
  app_->m_args = {Path("start.bmp")};
  ASSERT_TRUE(app_->InitInstance());
  ASSERT_EQ(app_->GetOpenDocumentCount(), 1);
  EXPECT_EQ(Frame()->GetActiveDocument()->GetPathName(), Path("start.bmp"));
  // Its view has the keys once the frame shows, so Space steps without a click first.
  ASSERT_NE(Frame()->GetActiveView(), nullptr);
  EXPECT_TRUE(Frame()->isActiveWindow() || QTest::qWaitForWindowActive(Frame()));
  EXPECT_EQ(QApplication::focusWidget(), Frame()->GetActiveView());
  app_->CloseAllDocuments(true);
  Flush();
  app_->ExitInstance();
  app_.reset();
  EXPECT_EQ(profile::GetString("Recent File List", "File1", ""), Path("start.bmp"));

  // A start whose only file cannot be opened says why and goes on with its main window.
  MakeApp("tessaran-test-cmdline2-" + std::to_string(getpid()));
  app_->m_args = {Path("none.bmp")};
  EXPECT_TRUE(app_->InitInstance());
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(Frame()->isVisible());
  EXPECT_EQ(app_->GetOpenDocumentCount(), 0);
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].text, "Failed to open document.\n'" + Path("none.bmp") + "' was not found.");
  ASSERT_NE(app_->GetRecentFileList(), nullptr);
  EXPECT_EQ(app_->GetRecentFileList()->Names().front(), Path("start.bmp"));
  app_->ExitInstance();
  app_.reset();
}

TEST_F(AppTest, DroppedFilesOpenAsDocuments) {
  WriteFile(Path("drop1.bmp"), "BM");
  WriteFile(Path("drop2.alb"), "ALBM");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("drop1.bmp"))),
                QUrl::fromLocalFile(QString::fromStdString(Path("drop2.alb")))});
  // As a drag arrives: it enters first, then drops.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers at once, so the answer can be checked on the next line without running the
  // event loop.
  QCoreApplication::sendEvent(Frame(), &enter);
  // In a real drag a widget gets the drop only if it accepted the entering.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Frame(), &drop);
  ASSERT_EQ(app_->GetOpenDocumentCount(), 2);
  // The files open in the order of the URLs, so the album, dropped last, is the active document.
  EXPECT_EQ(Frame()->GetActiveDocument()->GetDocTemplate(), static_cast<CDocTemplate*>(app_->m_pAlbumTemplate));
}

TEST_F(AppTest, PrintFromTheCommandLinePrintsClosesAndEnds) {
  WriteFile(Path("print.bmp"), "BM");
  app_->CloseAllDocuments(true);
  Flush();
  app_->ExitInstance();
  app_.reset();
  MakeApp("tessaran-test-print-" + std::to_string(getpid()));
  app_->m_args = {"/p", Path("print.bmp")};
  std::vector<std::string> printed;
  // The document's print command; the printing itself belongs to the graphic document.
  const std::string path = Path("print.bmp");
  // Registered before InitInstance, because the print command is issued during the start. The
  // handler notes the path while the document is still open and active; afterwards it is closed
  // and could not be asked.
  app_->OnCommand(res::ID_FILE_PRINT, [&] { printed.push_back(app_->m_pMainWnd->GetActiveDocument()->GetPathName()); });
  // False here does not mean an error: it keeps the program from going on to its main loop after
  // the printing.
  EXPECT_FALSE(app_->InitInstance());  // ends once printed
  EXPECT_EQ(printed, std::vector<std::string>{path});
  EXPECT_EQ(app_->GetOpenDocumentCount(), 0);
  app_->ExitInstance();
  app_.reset();
}

namespace {

// An installed layout under root: the program and the installed desktop entry and icon beside it.
std::string FakeInstall(const QString& root) {
  // The folders come first, as QFile::copy does not create them.
  QDir().mkpath(root + "/bin");
  QDir().mkpath(root + "/share/applications");
  QDir().mkpath(root + "/share/icons/hicolor/scalable/apps");
  // The copies come out of the program's resources, so callers must have run res::InitResources()
  // before.
  QFile::copy(":/res/desktop/vorlane-tessaran.desktop", root + "/share/applications/vorlane-tessaran.desktop");
  QFile::copy(":/res/desktop/tessaran.svg", root + "/share/icons/hicolor/scalable/apps/tessaran.svg");
  QFile exe(root + "/bin/tessaran");
  // Opening for writing creates the file. It stays empty, which is enough because the tests only
  // use its place and never start it.
  exe.open(QIODevice::WriteOnly);
  return exe.fileName().toStdString();
}

// A file that cannot be opened gives empty contents, so a missing file shows up as a failed
// contains() check in the caller.
QByteArray Contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(Desktop, RegistrationWritesOnlyWhatIsMissingOrChanged) {
  // Needed before FakeInstall, which copies from the resources.
  res::InitResources();
  QTemporaryDir dir;
  const std::string home = dir.filePath("home").toStdString();
  const QString prefix = dir.filePath("opt/tessaran");
  const std::string program = FakeInstall(prefix);
  // The prefix is the folder above bin: <prefix>/bin/tessaran gives <prefix>.
  EXPECT_EQ(CTessaranApp::InstalledPrefix(program), prefix.toStdString());
  // The result is the number of files written: the desktop entry and the MIME package. The same
  // call again finds both unchanged and writes none.
  EXPECT_EQ(CTessaranApp::RegisterDesktopFiles(home, program, {"/usr/share"}), 2);
  EXPECT_EQ(CTessaranApp::RegisterDesktopFiles(home, program, {"/usr/share"}), 0);
  const QByteArray d = Contents(dir.filePath("home/applications/vorlane-tessaran.desktop"));
  const QByteArray exe = QByteArray::fromStdString(program);
  // The line breaks on both sides tie the text to a whole line, so a longer key ending in "Exec="
  // would not match.
  EXPECT_TRUE(d.contains("\nExec=" + exe + " %F\n")) << d.constData();
  EXPECT_TRUE(d.contains("[Desktop Action Print]\nName=Print\nExec=" + exe + " /p %F\n"));
  EXPECT_TRUE(d.contains("\nIcon=" + prefix.toUtf8() + "/share/icons/hicolor/scalable/apps/tessaran.svg\n"));
  EXPECT_TRUE(d.contains("MimeType=application/x-tessaran-album;application/x-tessaran-palette;"));
  // The MIME package is the installed one, and it names the types as the document templates do.
  const QByteArray m = Contents(dir.filePath("home/mime/packages/vorlane-tessaran.xml"));
  EXPECT_EQ(m, Contents(QStringLiteral(TESSARAN_SOURCE_DIR) + "/res/desktop/vorlane-tessaran.xml"));
  EXPECT_TRUE(m.contains("<match type=\"string\" offset=\"0\" value=\"ALBM\"/>"));
  EXPECT_TRUE(m.contains("value=\"RIFF\"><match type=\"string\" offset=\"8\" value=\"PAL \"/>"));
  for (int id : {res::IDR_ALBUMTYPE, res::IDR_PALETTETYPE}) {
    // Made only to split the resource string into its fields; no document is created from it, so
    // the classes can be null.
    CDocTemplate t(0, LoadString(id), nullptr, nullptr, nullptr);
    EXPECT_TRUE(m.contains(
        QByteArray::fromStdString("<comment>" + t.GetDocString(CDocTemplate::regFileTypeName) + "</comment>")));
    EXPECT_TRUE(
        m.contains(QByteArray::fromStdString("<glob pattern=\"*" + t.GetDocString(CDocTemplate::filterExt) + "\"/>")));
  }
  // Nothing outside the two files of our own.
  EXPECT_EQ(QDir(dir.filePath("home/applications")).entryList(QDir::Files), QStringList{"vorlane-tessaran.desktop"});
}

TEST(Desktop, OnlyAnInstalledProgramOutsideTheSystemFoldersRegisters) {
  res::InitResources();
  QTemporaryDir dir;
  const std::string home = dir.filePath("home").toStdString();
  // The build tree's own program.
  EXPECT_EQ(CTessaranApp::InstalledPrefix(QCoreApplication::applicationFilePath().toStdString()), "");
  EXPECT_EQ(CTessaranApp::RegisterDesktopFiles(home, TESSARAN_BINARY_DIR "/tessaran", {}), 0);
  // An install layout inside the build tree (cmake --install --prefix build/...) is the build's still.
  QTemporaryDir inBuild(TESSARAN_BINARY_DIR "/fake-install-XXXXXX");
  EXPECT_EQ(CTessaranApp::RegisterDesktopFiles(home, FakeInstall(inBuild.path()), {}), 0);
  // A program in a bin folder without the installed entry or icon beside it.
  const QString bare = dir.filePath("bare");
  // A full layout from which only the icon is then removed, so the refusal has that single cause.
  const std::string bareProgram = FakeInstall(bare);
  QFile::remove(bare + "/share/icons/hicolor/scalable/apps/tessaran.svg");
  EXPECT_EQ(CTessaranApp::RegisterDesktopFiles(home, bareProgram, {}), 0);
  // Installed where the desktop looks already.
  const QString sys = dir.filePath("sys");
  // The data folder is listed with a slash at its end, while the prefix has none; they still have
  // to be recognised as the same place.
  EXPECT_EQ(CTessaranApp::RegisterDesktopFiles(home, FakeInstall(sys), {"/usr/share", (sys + "/share/").toStdString()}),
            0);
  // The refusals above must leave no trace, not even the folder. This has to be checked before the
  // successful registration below creates it.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home)));
  // Another place: a path with blanks and quotes is one quoted word of Exec.
  const std::string odd = FakeInstall(dir.filePath("my apps/te\"ss"));
  EXPECT_EQ(CTessaranApp::RegisterDesktopFiles(home, odd, {}), 2);
  // The quote is escaped twice. Inside the quoted Exec word te"ss becomes te\"ss, and as a string
  // value in a desktop entry the backslash is doubled, so the file holds te\\"ss.
  EXPECT_TRUE(Contents(dir.filePath("home/applications/vorlane-tessaran.desktop"))
                  .contains("Exec=\"" + dir.path().toUtf8() + "/my apps/te\\\\\"ss/bin/tessaran\" %F\n"));
}

TEST_F(AppTest, SecondStartHandsItsFilesToTheRunningOne) {
  WriteFile(Path("handed.bmp"), "BM");
  // -1 means no answer yet. It is atomic because the second thread sets it while this one polls
  // it.
  std::atomic<int> result{-1};
  // The hand-over waits for an answer that this thread's event loop has to give, so it runs in a
  // thread of its own.
  std::thread second([&] {
    result = CTessaranApp::HandOverToRunningInstance({"\"" + Path("handed.bmp") + "\""}, app_->m_strServerName) ? 1 : 0;
  });
  // qWait keeps the events going, which lets the application serve the socket. The wait ends after
  // about two seconds if no result comes.
  for (int i = 0; i < 200 && result < 0; ++i) QTest::qWait(10);
  second.join();
  EXPECT_EQ(result, 1);
  // Some more time for events, as the opening need not be finished when the other side has its
  // answer.
  QTest::qWait(20);
  ASSERT_EQ(app_->GetOpenDocumentCount(), 1);
  EXPECT_EQ(Frame()->GetActiveDocument()->GetPathName(), Path("handed.bmp"));
  // Nobody listening: the start goes on by itself.
  EXPECT_FALSE(CTessaranApp::HandOverToRunningInstance({Path("handed.bmp")}, "tessaran-test-nobody-" + std::to_string(getpid())));
}

}  // namespace

namespace {

struct ProgramRun {
  // The exit code, or -1 when the program crashed.
  int code;
  std::string out, err;
};

// The program itself, with no display at all and XDG_RUNTIME_DIR set to `runtime`.
ProgramRun RunProgram(const QStringList& args, const QString& runtime) {
  QProcess p;
  // Built from nothing instead of the system environment, so no display variable or Qt platform
  // setting of the test's own session gets through.
  QProcessEnvironment env;
  env.insert("PATH", qEnvironmentVariable("PATH"));
  env.insert("HOME", runtime);
  env.insert("XDG_RUNTIME_DIR", runtime);
  env.insert("XDG_CONFIG_HOME", runtime);
  p.setProcessEnvironment(env);
  p.start(TESSARAN_BINARY_DIR "/tessaran", args);
  if (!p.waitForFinished(20000)) p.kill();
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
          p.readAllStandardError().toStdString()};
}

}  // namespace

// --help and --version answer without a display and never reach a running instance; a bad switch gets
// one line and the hint.
TEST(CommandLine, HelpVersionAndUsageErrorsNeedNoDisplay) {
  QTemporaryDir runtime;
  QLocalServer running;  // stands for a running instance
  // The same socket name in the same folder that the program would use, so an attempt to reach a
  // running instance would arrive here.
  ASSERT_TRUE(running.listen(runtime.filePath("tessaran.socket")));

  ProgramRun r = RunProgram({"--help"}, runtime.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Usage: tessaran"), std::string::npos);
  EXPECT_NE(r.out.find("--version"), std::string::npos);

  // The file name beside the switch must be neither opened nor handed over.
  r = RunProgram({"--version", "a.bmp"}, runtime.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "tessaran 1.0.13\n");

  // A value outside the list and a switch with no value after it get the same message.
  for (const QStringList& args :
       {QStringList{"--display-bits", "7", "a.bmp"}, QStringList{"a.bmp", "--display-bits"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    r = RunProgram(args, runtime.path());
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "tessaran: --display-bits is 8, 16, 24 or 32\nTry 'tessaran --help'.\n");
  }
  // Asked once for all four runs: a connection made by any of them would still be waiting here.
  EXPECT_FALSE(running.waitForNewConnection(200));
}
