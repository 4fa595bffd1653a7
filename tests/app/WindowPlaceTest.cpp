// The main window's place between runs, and document windows kept inside the area.
#include <unistd.h>

#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <thread>

#include "AppFixture.h"

namespace {

class WindowPlaceTest : public AppTest {
 protected:
  // Ends the running application through its main window's close, as a user quits, and starts anew.
  void Restart() {
    Frame()->close();
    app_->CloseAllDocuments(true);
    Flush();
    app_->ExitInstance();
    app_.reset();
    MakeApp("tessaran-test-place-" + std::to_string(getpid()) + "-" + std::to_string(++starts_));
    ASSERT_TRUE(app_->InitInstance());
    ASSERT_NE(Frame(), nullptr);
  }
  static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  int starts_ = 0;
};

void ExpectInsideArea(CMDIChildWnd* child) {
  const QRect room = child->mdiArea()->viewport()->rect();
  ASSERT_FALSE(room.isEmpty());
  EXPECT_TRUE(room.contains(child->geometry()))
      << "room " << room.width() << "x" << room.height() << ", window at " << child->x() << "," << child->y() << " "
      << child->width() << "x" << child->height();
}

TEST_F(WindowPlaceTest, FirstWindowFitsTheScreenAndThePlaceComesBack) {
  // No place stored: within the screen's free part (the test screen is smaller than the usual size).
  EXPECT_TRUE(Available().contains(Frame()->frameGeometry())) << Frame()->width() << "x" << Frame()->height();
  EXPECT_FALSE(Frame()->isMaximized());

  const QRect place(Available().left() + 30, Available().top() + 40, Available().width() / 2, Available().height() / 2);
  Frame()->setGeometry(place);
  QCoreApplication::processEvents();
  Restart();
  EXPECT_EQ(Frame()->geometry(), place);
  EXPECT_EQ(profile::GetInt("Main Window", "Width", 0), place.width());

  // Maximised comes back maximised, with the normal place kept for un-maximising.
  Frame()->setWindowState(Qt::WindowMaximized);
  QCoreApplication::processEvents();
  Restart();
  EXPECT_TRUE(Frame()->windowState() & Qt::WindowMaximized);
  Frame()->setWindowState(Qt::WindowNoState);
  QCoreApplication::processEvents();
  EXPECT_EQ(Frame()->geometry().size(), place.size());

  // A place no screen shows any more (a screen unplugged, a hand-edited profile) is not used as such.
  Frame()->close();
  for (auto [key, value] :
       {std::pair{"Left", 20000}, {"Top", 20000}, {"Width", 50000}, {"Height", 300}, {"Maximized", 0}})
    profile::WriteInt("Main Window", key, value);
  Restart();
  EXPECT_TRUE(Available().contains(Frame()->frameGeometry()));
}

TEST_F(WindowPlaceTest, DocumentWindowsAreKeptInsideTheArea) {
  WriteFile(Path("a.bmp"), "BM");
  WriteFile(Path("b.bmp"), "BM");
  ASSERT_NE(app_->OpenDocumentFile(Path("a.bmp")), nullptr);
  QCoreApplication::processEvents();
  CMDIChildWnd* child = Frame()->ChildFrames().front();
  // Far too large and out of sight, as a big picture's window asked for before the area had its size.
  child->hide();
  child->setGeometry(5000, 4000, 6000, 4000);
  child->show();
  QCoreApplication::processEvents();
  ExpectInsideArea(child);

  // One opened by a second start while the main window was out of sight.
  Frame()->hide();
  std::atomic<int> result{-1};
  std::thread second([&] { result = CTessaranApp::HandOverToRunningInstance({Path("b.bmp")}, app_->m_strServerName); });
  for (int i = 0; i < 300 && (result < 0 || app_->GetOpenDocumentCount() < 2); ++i) QTest::qWait(10);
  second.join();
  ASSERT_EQ(app_->GetOpenDocumentCount(), 2);
  EXPECT_TRUE(Frame()->isVisible());
  QCoreApplication::processEvents();
  for (CMDIChildWnd* f : Frame()->ChildFrames()) ExpectInsideArea(f);
}

}  // namespace
