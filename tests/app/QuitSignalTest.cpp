// SIGTERM, SIGINT and SIGHUP end the program as a close does: the save questions, the settings saved,
// the socket and the scratch folder removed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <utility>
#include <sys/stat.h>

#include "AppFixture.h"

namespace {

// The scratch folders and sockets of ours in a folder.
QStringList LeftOvers(const QString& folder) {
  return QDir(folder).entryList({"tessaran-scratch-*", "tessaran.socket"},
                                QDir::AllEntries | QDir::System | QDir::Hidden);
}

TEST(QuitSignal, TheProgramSavesItsSettingsAndCleansUpOnEachSignal) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    QTemporaryDir home;
    const QString run = home.filePath("run");
    ASSERT_TRUE(QDir().mkpath(run));
    chmod(run.toLocal8Bit().constData(), 0700);
    const QString config = home.filePath("config/Vorlane/Tessaran.conf");
    ASSERT_TRUE(QDir().mkpath(home.filePath("config/Vorlane")));
    {
      // A damaged value, so that the file after the quit shows the settings were written.
      QFile f(config);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("[SlideShow]\nDelayTime=-1\n");
    }
    QProcess gui;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", run);
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("TMPDIR", home.path());
    env.insert("PATH", home.path());  // no desktop cache update left running in the folder
    gui.setProcessEnvironment(env);
    gui.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gui.start(TESSARAN_BINARY_DIR "/tessaran", {});
    ASSERT_TRUE(gui.waitForStarted(5000));
    // Running once it listens for other starts and has its scratch folder.
    for (int i = 0; i < 1000 && LeftOvers(run).size() < 2; ++i) QTest::qWait(10);
    ASSERT_EQ(LeftOvers(run).size(), 2) << LeftOvers(run).join(" ").toStdString();
    ::kill(pid_t(gui.processId()), sig);
    ASSERT_TRUE(gui.waitForFinished(10000));
    EXPECT_EQ(gui.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gui.exitCode(), 0);
    EXPECT_EQ(LeftOvers(run), QStringList());
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_TRUE(saved.contains("DelayTime=0")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("JPEG%20Quality=90")) << saved.toStdString();
  }
}

TEST_F(AppTest, AQuitSignalAsksTheSaveQuestionsOfTheWindow) {
  WriteFile(Path("one.bmp"), "BM1");
  CDocument* doc = app_->OpenDocumentFile(Path("one.bmp"));
  ASSERT_NE(doc, nullptr);
  doc->SetModifiedFlag();
  // Cancel keeps everything as it was.
  script_.QueueButton(IDCANCEL);
  ::raise(SIGTERM);
  for (int i = 0; i < 100 && script_.Questions().empty(); ++i) QTest::qWait(10);
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].text, "Save changes to " + Path("one.bmp") + "?");
  EXPECT_EQ(app_->GetOpenDocumentCount(), 1);
  // No: the window closes its documents and the program ends.
  script_.QueueButton(IDNO);
  ::raise(SIGHUP);
  for (int i = 0; i < 100 && app_->GetOpenDocumentCount() > 0; ++i) QTest::qWait(10);
  EXPECT_EQ(script_.Questions().size(), 2u);
  EXPECT_EQ(app_->GetOpenDocumentCount(), 0);
}

TEST_F(AppTest, AQuitSignalWithoutAWindowSavesTheSettingsAndCleansUp) {
  ASSERT_NE(app_->m_pScratchStorage, nullptr);
  const QString scratch = QString::fromStdString(app_->m_pScratchStorage->GetPath());
  const QString socket = QDir::temp().filePath(QString::fromStdString(app_->m_strServerName));
  ASSERT_TRUE(QFileInfo::exists(scratch));
  ASSERT_TRUE(QFileInfo::exists(socket));
  // As before the main frame is made (or without a display): no window to ask.
  CMDIFrameWnd* frame = std::exchange(app_->m_pMainWnd, nullptr);
  app_->m_settings.m_nSSDelayTime = 17;
  ::raise(SIGTERM);
  for (int i = 0; i < 100 && QFileInfo::exists(scratch); ++i) QTest::qWait(10);
  EXPECT_FALSE(QFileInfo::exists(scratch));
  EXPECT_FALSE(QFileInfo::exists(socket));
  EXPECT_EQ(app_->m_pScratchStorage, nullptr);
  QFile profile(QString::fromStdString(Path("profile.conf")));
  ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(profile.readAll().contains("DelayTime=17"));
  app_->m_pMainWnd = frame;
}

}  // namespace
