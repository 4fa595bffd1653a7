// Prompters: the scripted one records and answers; the Qt one is asked from a worker thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <thread>

#include "platform/Prompt.h"
#include "platform/QtPrompt.h"
#include "platform/ScriptedPrompt.h"
#include "platform/WaitCursor.h"

namespace {

TEST(ScriptedPrompt, RecordsQuestionsAndAnswersInOrder) {
  CScriptedPrompt script;
  CScopedPrompter scope(&script);
  script.QueueButton(IDNO);
  script.Queue(CScriptedPrompt::Answer::Files({"/a.bmp", "/b.bmp"}, 2));
  script.Queue(CScriptedPrompt::Answer::Files({"/c.bmp", "/d.bmp"}));
  script.Queue(CScriptedPrompt::Answer::Cancel());
  script.Queue(CScriptedPrompt::Answer::Folder("/out"));

  EXPECT_EQ(AfxMessageBox("Save changes?", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
  FileDialogRequest open;
  open.multiSelect = true;
  open.filter = "All files (*.*)|*.*||";
  FileDialogResult many = GetPrompter()->FileDialog(open);
  EXPECT_TRUE(many.accepted);
  EXPECT_EQ(many.paths, (std::vector<std::string>{"/a.bmp", "/b.bmp"}));
  EXPECT_EQ(many.filterIndex, 2);
  open.multiSelect = false;
  EXPECT_EQ(GetPrompter()->FileDialog(open).paths, (std::vector<std::string>{"/c.bmp"}));
  FileDialogRequest save;
  save.open = false;
  EXPECT_FALSE(GetPrompter()->FileDialog(save).accepted);
  std::string folder;
  EXPECT_TRUE(GetPrompter()->FolderDialog("Pick", "/home", &folder));
  EXPECT_EQ(folder, "/out");

  // Nothing queued: the answer that changes nothing, and the question counts as unanswered.
  EXPECT_EQ(AfxMessageBox("Overwrite?", MB_YESNO), IDNO);
  EXPECT_EQ(AfxMessageBox("Stop?", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(AfxMessageBox("Done."), IDOK);
  EXPECT_FALSE(GetPrompter()->FileDialog(open).accepted);
  EXPECT_EQ(script.Unanswered(), 4u);

  auto q = script.Questions();
  ASSERT_EQ(q.size(), 9u);
  EXPECT_EQ(q[0].kind, CScriptedPrompt::Question::Message);
  EXPECT_EQ(q[0].text, "Save changes?");
  EXPECT_EQ(q[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(q[1].kind, CScriptedPrompt::Question::OpenFile);
  EXPECT_TRUE(q[1].request.multiSelect);
  EXPECT_EQ(q[3].kind, CScriptedPrompt::Question::SaveFile);
  EXPECT_EQ(q[4].kind, CScriptedPrompt::Question::Folder);
  EXPECT_EQ(q[4].caption, "/home");
}

TEST(ScriptedPrompt, CurrentPrompterIsRestored) {
  CPrompter* before = GetPrompter();
  {
    CScriptedPrompt script;
    CScopedPrompter scope(&script);
    EXPECT_EQ(GetPrompter(), &script);
  }
  EXPECT_EQ(GetPrompter(), before);
}

TEST(QtPrompt, FiltersBecomeQtNameFilters) {
  EXPECT_EQ(ToQtNameFilters("Palette files (*.PAL)|*.PAL|All files (*.*)|*.*||"),
            (QStringList{"Palette files (*.pal *.PAL)", "All files (*)"}));
  EXPECT_EQ(ToQtNameFilters("Bitmaps|*.bmp;*.DIB|"), (QStringList{"Bitmaps (*.bmp *.BMP *.dib *.DIB)"}));
  EXPECT_TRUE(ToQtNameFilters("").isEmpty());
}

// Answers the next message box with `button` once it shows, and notes what it showed.
struct BoxAnswerer {
  QMessageBox::StandardButton button = QMessageBox::Ok;
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> offered;
  void Arm() {
    QTimer::singleShot(10, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) {
        Arm();
        return;
      }
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
      for (QAbstractButton* b : box->buttons()) offered << box->standardButton(b);
      box->button(button)->click();
    });
  }
};

TEST(QtPrompt, WorkerThreadAsksAndTheUiThreadShows) {
  ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
  CQtPrompt prompt;
  BoxAnswerer answerer;
  answerer.button = QMessageBox::No;
  answerer.Arm();
  std::atomic<int> answer{0};
  std::atomic<bool> sawUiThread{false};
  QEventLoop loop;
  std::thread worker([&] {
    bool onUi = false;
    RunOnUiThread([&onUi] { onUi = QThread::currentThread() == qApp->thread(); });
    sawUiThread = onUi && RunOnUiThread([] { return QThread::currentThread() == qApp->thread(); });
    answer = prompt.MessageBox("Replace the file?", "Tessaran", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  worker.join();
  EXPECT_TRUE(sawUiThread);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(answerer.text, "Replace the file?");
  EXPECT_EQ(answerer.title, "Tessaran");
  EXPECT_EQ(answerer.icon, QMessageBox::Warning);
  EXPECT_EQ(answerer.offered.size(), 3);
}

TEST(WaitCursor, OverridesForItsScope) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  {
    CWaitCursor wait;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    wait.Restore();
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
