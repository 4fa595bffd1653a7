// The slide show on fake timers: the delay timer's period and start, the end of the list with and
// without loop, files that fail to load, manual control, the hidden cursor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DisplayFixtures.h"
#include "display/SlideShowWnd.h"
#include "platform/ScriptedPrompt.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

constexpr unsigned kRed = 0xFF0000, kGreen = 0x00C000, kBlue = 0x0000FF, kBack = 0x102030;

// A prompter that also notes whether the slide timer ran while the question was on screen.
class CWatchingPrompt : public CScriptedPrompt {
 public:
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override {
    timerRanWhileAsking = timerRanWhileAsking || (timer && timer() != nullptr && timer()->active);
    return CScriptedPrompt::MessageBox(text, caption, type);
  }
  std::function<CFakeTicker*()> timer;
  bool timerRanWhileAsking = false;
};

// Notes the cursor while each slide loads.
class CCursorWatchingShow : public CSlideShowWnd {
 public:
  std::vector<int> cursors;  // the override cursor's shape, or -1 for none

 protected:
  BOOL LoadSlide(VorDIBXIO* image, const std::string& path) override {
    const QCursor* c = QApplication::overrideCursor();
    cursors.push_back(c ? int(c->shape()) : -1);
    return CSlideShowWnd::LoadSlide(image, path);
  }
};

// Notes the size of each slide it loads.
class CSizeWatchingShow : public CSlideShowWnd {
 public:
  std::vector<std::pair<int, int>> sizes;

 protected:
  BOOL LoadSlide(VorDIBXIO* image, const std::string& path) override {
    const BOOL ok = CSlideShowWnd::LoadSlide(image, path);
    if (ok) sizes.emplace_back(image->Width(), image->Height());
    return ok;
  }
};

class SlideShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    res::InitResources();
    char t[] = "/tmp/tessaran-show-XXXXXX";
    dir = mkdtemp(t);
    red = Slide("red.bmp", kRed);
    green = Slide("green.bmp", kGreen);
    blue = Slide("blue.bmp", kBlue);
    bad = dir + "/bad.jpg";
    std::ofstream(bad) << "not a picture";
    prompt.timer = [this] { return tickers.SlideTimer(); };
  }
  void TearDown() override {
    if (show) delete show.data();
    Pump();
    std::filesystem::remove_all(dir);
  }

  std::string Slide(const std::string& name, unsigned rgb) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor::fromRgb(rgb));
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(img.save(QString::fromStdString(path), "BMP"));
    return path;
  }

  // Makes the show (hidden, first slide loaded) and returns Create's result.
  BOOL Make(std::vector<std::string> files, int effect = kEffectNone, CSlideShowWnd* wnd = nullptr) {
    show = wnd ? wnd : new CSlideShowWnd;
    show->SetTickerFactory(tickers.Factory());
    show->SetFileList(std::move(files));
    show->m_crBackground = ColorRefOf(kBack);
    show->m_nEffect = effect;
    show->m_nDelayTime = delay;
    show->m_bLoop = loop;
    show->m_bHideCursor = hideCursor;
    show->SetManualControl(manual);
    return show->Create("ZevFullScreen", nullptr, 1234);
  }
  void Show() {
    ASSERT_TRUE(show);
    show->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(show));
    Pump();
  }
  // The colour at the centre of the screen, where the slide is.
  unsigned Centre() {
    const QImage shot = show->grab().toImage();
    return PixelAt(shot, shot.width() / 2, shot.height() / 2);
  }
  void Tick() {
    ASSERT_NE(tickers.SlideTimer(), nullptr);
    tickers.SlideTimer()->Fire();
    Pump();
  }

  std::string dir, red, green, blue, bad;
  int delay = 3;
  BOOL loop = FALSE, manual = FALSE, hideCursor = FALSE;
  CFakeTickers tickers;
  CWatchingPrompt prompt;
  CScopedPrompter scoped{&prompt};
  QPointer<CSlideShowWnd> show;
};

TEST_F(SlideShowTest, TimerStartsAfterTheFirstPaintAndKeepsItsPeriod) {
  ASSERT_TRUE(Make({red, green, blue}));
  EXPECT_EQ(show->CurrentPath(), red);
  EXPECT_FALSE(show->isVisible());
  EXPECT_EQ(tickers.SlideTimer(), nullptr);  // not before the first slide has painted
  EXPECT_EQ(show->m_nTimerId, -1);
  Show();
  CFakeTicker* timer = tickers.SlideTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->period, 3000);
  EXPECT_TRUE(timer->active);
  EXPECT_EQ(show->m_nTimerId, CSlideShowWnd::kTimerId);
  EXPECT_EQ(Centre(), kRed);
  Tick();
  EXPECT_EQ(Centre(), kGreen);
  Tick();
  EXPECT_EQ(Centre(), kBlue);
  EXPECT_EQ(timer->starts, 1);  // never restarted per slide
  EXPECT_TRUE(prompt.Questions().empty());
}

TEST_F(SlideShowTest, DelayZeroTicksAsFastAsSlidesPaint) {
  delay = 0;
  ASSERT_TRUE(Make({red, green}));
  Show();
  ASSERT_NE(tickers.SlideTimer(), nullptr);
  EXPECT_EQ(tickers.SlideTimer()->period, 0);
}

TEST_F(SlideShowTest, WithoutLoopTheLastSlideStaysOnePeriodThenTheShowEnds) {
  ASSERT_TRUE(Make({red, green}));
  Show();
  Tick();
  ASSERT_TRUE(show);
  EXPECT_EQ(Centre(), kGreen);
  Tick();
  EXPECT_TRUE(show.isNull());
}

TEST_F(SlideShowTest, LoopReturnsToTheFirstSlide) {
  loop = TRUE;
  ASSERT_TRUE(Make({red, green}));
  Show();
  Tick();
  Tick();
  ASSERT_TRUE(show);
  EXPECT_EQ(show->CurrentPath(), red);
  EXPECT_EQ(Centre(), kRed);
  Tick();
  EXPECT_EQ(Centre(), kGreen);
}

TEST_F(SlideShowTest, AFailingFileAsksWithTheTimerStoppedAndOkGoesOnAtOnce) {
  ASSERT_TRUE(Make({red, bad, blue}));
  Show();
  prompt.QueueButton(IDOK);
  Tick();
  const auto q = prompt.Questions();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].text, "Failed to load image '" + bad + "'.");
  EXPECT_EQ(q[0].type, MB_OKCANCEL | MB_ICONEXCLAMATION);
  EXPECT_FALSE(prompt.timerRanWhileAsking);
  ASSERT_TRUE(show);
  EXPECT_EQ(show->CurrentPath(), blue);
  EXPECT_EQ(Centre(), kBlue);
  EXPECT_TRUE(tickers.SlideTimer()->active);  // running again after OK
}

TEST_F(SlideShowTest, CancelAfterAFailingFileEndsTheShow) {
  ASSERT_TRUE(Make({red, bad, blue}));
  Show();
  prompt.QueueButton(IDCANCEL);
  Tick();
  EXPECT_EQ(prompt.Questions().size(), 1u);
  EXPECT_TRUE(show.isNull());
}

TEST_F(SlideShowTest, OkOnAFailingFirstFileStartsWithTheNext) {
  prompt.QueueButton(IDOK);
  ASSERT_TRUE(Make({bad, green}));
  EXPECT_EQ(prompt.Questions().size(), 1u);
  EXPECT_EQ(show->CurrentPath(), green);
  Show();
  EXPECT_EQ(Centre(), kGreen);
}

TEST_F(SlideShowTest, CancelOnTheFirstFileMeansNoShow) {
  prompt.QueueButton(IDCANCEL);
  EXPECT_FALSE(Make({bad, green}));
  Pump();
  EXPECT_TRUE(show.isNull());
}

TEST_F(SlideShowTest, WithLoopAndNoReadableFileTheQuestionRepeatsUntilCancel) {
  loop = TRUE;
  for (int i = 0; i < 3; ++i) prompt.QueueButton(IDOK);
  prompt.QueueButton(IDCANCEL);
  EXPECT_FALSE(Make({bad, bad + ".missing"}));
  EXPECT_EQ(prompt.Questions().size(), 4u);
  EXPECT_EQ(prompt.Questions()[1].text, "Failed to load image '" + bad + ".missing'.");
  EXPECT_EQ(prompt.Questions()[2].text, "Failed to load image '" + bad + "'.");
  Pump();
  EXPECT_TRUE(show.isNull());
}

TEST_F(SlideShowTest, KeysAndClicksInBothModes) {
  struct Case {
    const char* what;
    BOOL manual;
    std::function<void(QWidget*)> act;
    bool advances, ends;
  } cases[] = {
      {"manual, key", TRUE, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }, true, false},
      {"manual, click", TRUE, [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }, true, false},
      {"manual, Escape", TRUE, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, false, true},
      {"automatic, key", FALSE, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right); }, false, false},
      {"automatic, click", FALSE, [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }, true, false},
      {"automatic, right click", FALSE, [](QWidget* w) { QTest::mouseClick(w, Qt::RightButton); }, false, false},
      {"automatic, Escape", FALSE, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manual = c.manual;
    ASSERT_TRUE(Make({red, green, blue}));
    Show();
    // Manual control runs no timer at all.
    EXPECT_EQ(tickers.SlideTimer() != nullptr && tickers.SlideTimer()->active, !c.manual);
    c.act(show);
    Pump();
    EXPECT_EQ(show.isNull(), c.ends);
    if (show) {
      EXPECT_EQ(show->CurrentPath(), c.advances ? green : red);
      EXPECT_EQ(Centre(), c.advances ? kGreen : kRed);
      delete show.data();
      Pump();
    }
  }
}

TEST_F(SlideShowTest, SettingManualControlStopsTheTimer) {
  ASSERT_TRUE(Make({red, green}));
  Show();
  ASSERT_TRUE(tickers.SlideTimer()->active);
  show->SetManualControl(TRUE);
  EXPECT_FALSE(tickers.SlideTimer()->active);
  EXPECT_EQ(show->m_nTimerId, -1);
}

TEST_F(SlideShowTest, HiddenCursorAndNoWaitCursorWhileLoading) {
  for (BOOL hide : {TRUE, FALSE}) {
    SCOPED_TRACE(hide ? "hidden" : "shown");
    hideCursor = hide;
    auto* watching = new CCursorWatchingShow;
    ASSERT_TRUE(Make({red, green}, kEffectNone, watching));
    Show();
    Tick();
    ASSERT_EQ(watching->cursors.size(), 2u);
    for (int shape : watching->cursors) EXPECT_EQ(shape, hide ? -1 : int(Qt::WaitCursor));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // gone after each load
    if (hide) {
      EXPECT_EQ(show->cursor().shape(), Qt::BlankCursor);
      QTest::mouseMove(show, QPoint(30, 40));
      EXPECT_EQ(show->cursor().shape(), Qt::BlankCursor);
    } else {
      EXPECT_NE(show->cursor().shape(), Qt::BlankCursor);
    }
    delete show.data();
    Pump();
  }
}

TEST_F(SlideShowTest, ATickDuringATransitionWaitsForItsLastFrame) {
  ASSERT_TRUE(Make({red, green}, kEffectLeftWipe));
  // Wide enough for the wipe.
  show->m_nLayoutMode = kStretchToFit;
  Show();
  ASSERT_TRUE(show->IsAnimating());
  Tick();
  EXPECT_EQ(show->CurrentPath(), red);
  tickers.FinishAnimation();
  Pump();
  EXPECT_EQ(show->CurrentPath(), green);
}

TEST_F(SlideShowTest, StartSlideShowTakesTheSlideShowSettings) {
  CAppSettings settings;
  settings.m_nSSScaleMode = kFitToView;
  settings.m_nSSEffect = 7;
  settings.m_crSSBackground = ColorRefOf(kBack);
  settings.m_bSSManualControl = 1;
  settings.m_bSSHideCursor = 1;
  settings.m_bSSLoop = 1;
  settings.m_nSSDelayTime = 9;
  settings.m_nDitherMode = 2;
  settings.m_nFSEffect = 4;  // the full-screen window's, not used here
  show = StartSlideShow(nullptr, settings, {red, green}, tickers.Factory());
  ASSERT_TRUE(show);
  EXPECT_TRUE(show->isVisible());
  EXPECT_EQ(show->windowTitle(), "ZevFullScreen");
  EXPECT_EQ(show->m_nLayoutMode, kFitToView);
  EXPECT_EQ(show->m_nEffect, 7);
  EXPECT_EQ(show->m_crBackground, ColorRefOf(kBack));
  EXPECT_TRUE(show->GetManualControl());
  EXPECT_TRUE(show->m_bHideCursor);
  EXPECT_TRUE(show->m_bLoop);
  EXPECT_EQ(show->m_nDelayTime, 9);
  EXPECT_EQ(show->m_nDitherMode, 2u);
  EXPECT_TRUE(show->m_bOwnImages);
  EXPECT_EQ(show->CurrentPath(), red);

  prompt.QueueButton(IDCANCEL);
  EXPECT_EQ(StartSlideShow(nullptr, settings, {bad}, tickers.Factory()), nullptr);
  EXPECT_EQ(StartSlideShow(nullptr, settings, {}, tickers.Factory()), nullptr);
}

// A photograph stored on its side with orientation 6 comes to the show upright.
TEST_F(SlideShowTest, ATurnedPhotographShowsUpright) {
  QImage img(64, 32, QImage::Format_RGB32);
  img.fill(QColor::fromRgb(kRed));
  const std::string stored = dir + "/stored.jpg", turned = dir + "/turned.jpg";
  ASSERT_TRUE(img.save(QString::fromStdString(stored), "JPEG"));
  std::ifstream in(stored, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An Exif block with one entry: orientation (0x112), SHORT, 6.
  static const char kExif[] =
      "\xFF\xE1\x00\x22"
      "Exif\0\0"
      "II\x2A\0\x08\0\0\0"
      "\x01\0"
      "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0"
      "\0\0\0\0";
  std::ofstream(turned, std::ios::binary)
      << bytes.substr(0, 2) << std::string(kExif, sizeof kExif - 1) << bytes.substr(2);
  auto* watching = new CSizeWatchingShow;
  ASSERT_TRUE(Make({turned, stored}, kEffectNone, watching));
  Show();
  Tick();
  ASSERT_EQ(watching->sizes.size(), 2u);
  EXPECT_EQ(watching->sizes[0], std::make_pair(32, 64));
  EXPECT_EQ(watching->sizes[1], std::make_pair(64, 32));
}

}  // namespace
