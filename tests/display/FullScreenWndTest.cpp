// The full-screen window: layout, plain copy and transitions frame by frame, replay on exposure,
// closing, and borrowed against owned images.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <set>

#include "DisplayFixtures.h"
#include "display/FullScreenWnd.h"
#include "platform/Display.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

namespace {

constexpr unsigned kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00C000, kBack = 0x203040;

class FullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { res::InitResources(); }

  // A window on the primary screen with fake tickers, the picture borrowed, shown and painted.
  CFullScreenWnd* Open(Picture& p, int mode, int effect) {
    auto* w = new CFullScreenWnd;
    w->SetTickerFactory(tickers.Factory());
    w->m_nLayoutMode = mode;
    w->m_nEffect = effect;
    w->m_crBackground = ColorRefOf(kBack);
    EXPECT_TRUE(w->Create("ZevFullScreen", nullptr, 1234));
    w->SetImages(p.image.get(), p.bitmap.get(), p.palette.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    Pump();
    windows.push_back(w);
    return w;
  }

  void TearDown() override {
    for (auto& w : windows)
      if (w) delete w.data();
    Pump();
  }

  CFakeTickers tickers;
  std::vector<QPointer<CFullScreenWnd>> windows;
};

TEST(FullScreenLayout, ModesAndTheFitRuleForLargeImages) {
  struct Case {
    int mode, w, h;
    QRect expected;
  } cases[] = {
      {kStretchToFit, 2000, 1000, QRect(0, 100, 800, 400)},  // larger than the screen: fitted, not stretched
      {kSizeToGraphic, 100, 100, QRect(350, 250, 100, 100)},
      {kFitToView, 100, 100, QRect(100, 0, 600, 600)},
      {kStretchToFit, 100, 100, QRect(0, 0, 800, 600)},
      {kSizeToGraphic, 1000, 500, QRect(0, 100, 800, 400)},
      {kSizeToGraphic, 800, 700, QRect(57, 0, 685, 600)},
      {kSizeToGraphic, 800, 100, QRect(0, 250, 800, 100)},  // as wide as the screen: no offset on that axis
      {kStretchToFit, 800, 300, QRect(0, 0, 800, 600)},
      {7, 100, 100, QRect(350, 250, 100, 100)},  // unknown mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", " << c.w << " x " << c.h);
    EXPECT_EQ(ComputeFullScreenLayout(c.mode, c.w, c.h, 800, 600), c.expected);
  }
}

TEST_F(FullScreenTest, CoversTheOwnersScreenAndTakesTheFocus) {
  QWidget owner;
  owner.resize(300, 200);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  auto* w = new CFullScreenWnd;
  windows.push_back(w);
  ASSERT_TRUE(w->Create("ZevFullScreen", &owner, 1234));
  EXPECT_TRUE(w->isWindow());
  EXPECT_EQ(w->parentWidget(), &owner);
  EXPECT_EQ(w->windowTitle(), "ZevFullScreen");
  Pump();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  EXPECT_EQ(w->screen(), owner.screen());
  EXPECT_EQ(w->geometry(), owner.screen()->geometry());
  EXPECT_EQ(w->ScreenSize(), owner.screen()->geometry().size());
  EXPECT_TRUE(w->hasFocus());
}

// On a desktop of two screens the window covers the owner's, not the first. The test process has
// one offscreen screen, so it runs this test again in a child process with two.
TEST_F(FullScreenTest, OnTwoScreensCoversTheOneTheOwnerIsOn) {
  if (QGuiApplication::screens().size() < 2) {
    char t[] = "/tmp/tessaran-screens-XXXXXX";
    const std::string dir = mkdtemp(t);
    const std::string config = dir + "/screens.json";
    std::ofstream(config) << R"({"screens": [)"
                          << R"({"name": "left", "x": 0, "y": 0, "width": 1280, "height": 720},)"
                          << R"({"name": "right", "x": 1280, "y": 0, "width": 1024, "height": 768}]})";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + config));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FullScreenTest.OnTwoScreensCoversTheOneTheOwnerIsOn"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    std::filesystem::remove_all(dir);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return;
  }
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2);
  QScreen* right = screens[1];
  ASSERT_EQ(right->geometry(), QRect(1280, 0, 1024, 768));
  QWidget owner;
  owner.setGeometry(right->geometry().x() + 50, 50, 300, 200);
  owner.winId();
  owner.windowHandle()->setScreen(right);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  ASSERT_EQ(owner.screen(), right);

  Picture p = SolidPicture(100, 100, kRed);
  QPointer<CFullScreenWnd> w = new CFullScreenWnd;
  windows.push_back(w);
  w->m_crBackground = ColorRefOf(kBack);
  ASSERT_TRUE(w->Create("ZevFullScreen", &owner, 1234));
  w->SetImages(p.image.get(), p.bitmap.get(), p.palette.get());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  Pump();
  EXPECT_EQ(w->screen(), right);
  EXPECT_EQ(w->geometry(), right->geometry());
  EXPECT_EQ(w->ScreenSize(), QSize(1024, 768));
  // Laid out for that screen: the picture in its middle.
  EXPECT_EQ(w->ComputeLayout(), QRect(462, 334, 100, 100));
  const QImage shot = w->grab().toImage();
  EXPECT_EQ(PixelAt(shot, 512, 384), kRed);
  EXPECT_EQ(PixelAt(shot, 461, 384), kBack);
}

TEST_F(FullScreenTest, PlainCopyOnTheBackground) {
  Picture p = SolidPicture(100, 80, kRed);
  CFullScreenWnd* w = Open(p, kSizeToGraphic, kEffectNone);
  const QRect at = w->ComputeLayout();
  EXPECT_EQ(at.size(), QSize(100, 80));
  const QImage shot = w->grab().toImage();
  EXPECT_EQ(PixelAt(shot, at.left(), at.top()), kRed);
  EXPECT_EQ(PixelAt(shot, at.right(), at.bottom()), kRed);
  EXPECT_EQ(PixelAt(shot, at.left() - 1, at.top()), kBack);
  EXPECT_EQ(PixelAt(shot, at.right(), at.bottom() + 1), kBack);
  EXPECT_EQ(PixelAt(shot, 0, 0), kBack);
  EXPECT_FALSE(w->IsAnimating());
}

// For every effect, after some frames exactly the pixels of the frames so far show the picture.
TEST_F(FullScreenTest, EveryTransitionRevealsItsFramesInOrder) {
  const int iw = 240, ih = 160;
  Picture p = SolidPicture(iw, ih, kGreen);
  for (int effect = 1; effect <= 10; ++effect) {
    SCOPED_TRACE(::testing::Message() << "effect " << effect);
    CFullScreenWnd* w = Open(p, kSizeToGraphic, effect);
    const QRect at = w->ComputeLayout();
    ASSERT_EQ(w->ShownEffect(), effect);
    CFakeTicker* anim = tickers.Animation();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->period, imaging::TransitionFrameMs());
    EXPECT_TRUE(anim->active);

    // Which frame reveals each pixel, from the geometry itself.
    std::vector<int> frameOf(size_t(iw) * ih, -1);
    const int n = imaging::TransitionFrameCount(effect, iw, ih);
    std::vector<imaging::Rect> rects;
    for (int f = 0; f < n; ++f) {
      imaging::TransitionFrame(effect, iw, ih, f, &rects);
      for (const auto& r : rects)
        for (int y = r.top; y < r.bottom; ++y)
          for (int x = r.left; x < r.right; ++x) frameOf[size_t(y) * iw + x] = f;
    }
    const int checkpoints[] = {0, std::min(4, n - 1), n - 1};
    int at_frame = 0;
    for (int shown : checkpoints) {
      for (; at_frame < shown; ++at_frame) anim->Fire();
      Pump();
      const QImage shot = w->grab().toImage();
      int wrong = 0;
      for (int y = 0; y < ih; y += 3)
        for (int x = 0; x < iw; x += 3) {
          const bool revealed = frameOf[size_t(y) * iw + x] <= shown;
          wrong += PixelAt(shot, at.x() + x, at.y() + y) != (revealed ? kGreen : kBack);
        }
      EXPECT_EQ(wrong, 0) << "after frame " << shown;
      if (const char* dir = getenv("TESSARAN_GRAB_DIR"); dir && shown == checkpoints[1])  // frames to look at
        shot.save(QString("%1/effect%2.png").arg(dir).arg(effect));
    }
    EXPECT_FALSE(anim->active);
    delete w;
    Pump();
  }
}

TEST_F(FullScreenTest, LeftWipeBelowNinetySixPixelsIsAPlainCopy) {
  Picture narrow = SolidPicture(80, 50, kRed);
  CFullScreenWnd* w = Open(narrow, kSizeToGraphic, kEffectLeftWipe);
  EXPECT_EQ(w->ShownEffect(), kEffectNone);
  EXPECT_FALSE(w->IsAnimating());
  const QRect at = w->ComputeLayout();
  EXPECT_EQ(PixelAt(w->grab().toImage(), at.right(), at.center().y()), kRed);

  Picture wide = SolidPicture(96, 50, kRed);
  CFullScreenWnd* v = Open(wide, kSizeToGraphic, kEffectLeftWipe);
  EXPECT_EQ(v->ShownEffect(), kEffectLeftWipe);
  EXPECT_TRUE(v->IsAnimating());
  const QRect at2 = v->ComputeLayout();
  EXPECT_EQ(PixelAt(v->grab().toImage(), at2.right(), at2.center().y()), kBack);
}

TEST_F(FullScreenTest, StretchOfAnImageAsWideAsTheScreen) {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  Picture p = SolidPicture(screen.width(), 100, kBlue);
  // The transition path draws the bitmap at its own size at the origin: no scaled copy.
  CFullScreenWnd* w = Open(p, kStretchToFit, 1);
  tickers.FinishAnimation();
  Pump();
  QImage shot = w->grab().toImage();
  EXPECT_EQ(PixelAt(shot, 0, 0), kBlue);
  EXPECT_EQ(PixelAt(shot, screen.width() - 1, 99), kBlue);
  EXPECT_EQ(PixelAt(shot, 0, 100), kBack);
  EXPECT_EQ(PixelAt(shot, screen.width() / 2, screen.height() - 1), kBack);
  // The plain path stretches it over the screen.
  CFullScreenWnd* v = Open(p, kStretchToFit, kEffectNone);
  shot = v->grab().toImage();
  EXPECT_EQ(PixelAt(shot, screen.width() / 2, screen.height() - 1), kBlue);
}

TEST_F(FullScreenTest, AFittedTransitionDrawsTheScaledCopy) {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  const int iw = screen.width() * 2, ih = screen.height() * 2;
  Picture p = MakePicture(iw, ih, [&](int x, int) { return x < iw / 2 ? kRed : kBlue; });
  CFullScreenWnd* w = Open(p, kSizeToGraphic, 9);
  EXPECT_EQ(w->ComputeLayout(), QRect(QPoint(0, 0), screen));
  tickers.FinishAnimation();
  Pump();
  const QImage shot = w->grab().toImage();
  EXPECT_EQ(PixelAt(shot, 0, 0), kRed);
  EXPECT_EQ(PixelAt(shot, screen.width() / 2 - 1, screen.height() - 1), kRed);
  EXPECT_EQ(PixelAt(shot, screen.width() / 2 + 1, 0), kBlue);
  EXPECT_EQ(PixelAt(shot, screen.width() - 1, screen.height() - 1), kBlue);
}

TEST_F(FullScreenTest, OnThePaletteDisplayTheIndexedBitmapIsScaledAndDrawn) {
  CDisplay::Instance().SetBitsPerPixel(8);
  struct Back {
    ~Back() { CDisplay::Instance().SetBitsPerPixel(24); }
  } back;
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  const int iw = screen.width() * 3 / 2, ih = screen.height() * 3 / 2;
  Picture p = MakePicture(iw, ih, [&](int x, int) { return x < iw / 2 ? kRed : kBlue; });  // two static colours
  ASSERT_EQ(p.bitmap->Image().format(), QImage::Format_Indexed8);
  CFullScreenWnd* w = Open(p, kFitToView, 6);
  tickers.FinishAnimation();
  Pump();
  const QImage shot = w->grab().toImage();
  const QRect at = w->ComputeLayout();
  EXPECT_EQ(PixelAt(shot, at.left() + 2, at.center().y()), kRed);
  EXPECT_EQ(PixelAt(shot, at.right() - 2, at.center().y()), kBlue);
}

TEST_F(FullScreenTest, ExposureReplaysTheEffectAndFramesDoNotRestartIt) {
  Picture p = SolidPicture(300, 200, kGreen);
  CFullScreenWnd* w = Open(p, kSizeToGraphic, kEffectLeftWipe);
  const QRect at = w->ComputeLayout();
  auto shownUpTo = [&] {  // the rightmost picture column on screen
    const QImage shot = w->grab().toImage();
    int x = -1;
    while (x + 1 < at.width() && PixelAt(shot, at.x() + x + 1, at.y() + 100) == kGreen) ++x;
    return x;
  };
  const int first = shownUpTo();
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 299);
  tickers.Animation()->Fire();
  Pump();
  const int second = shownUpTo();
  EXPECT_GT(second, first);
  tickers.FinishAnimation();
  Pump();
  EXPECT_EQ(shownUpTo(), 299);

  // Hidden and shown again: the wipe starts over.
  w->hide();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  Pump();
  EXPECT_EQ(shownUpTo(), first);
  EXPECT_TRUE(w->IsAnimating());
}

TEST_F(FullScreenTest, RandomPicksATransitionAtEveryExposure) {
  Picture p = SolidPicture(200, 100, kRed);
  CFullScreenWnd* w = Open(p, kSizeToGraphic, kEffectRandom);
  std::set<int> seen;
  for (int i = 0; i < 40; ++i) {
    const int e = w->ShownEffect();
    EXPECT_GE(e, 1);
    EXPECT_LE(e, 10);
    seen.insert(e);
    w->hide();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    Pump();
  }
  EXPECT_GE(seen.size(), 4u);
}

TEST_F(FullScreenTest, AnyKeyReleaseOrLeftReleaseCloses) {
  struct Case {
    const char* what;
    std::function<void(QWidget*)> act;
    bool closes;
  } cases[] = {
      {"key A", [](QWidget* w) { QTest::keyClick(w, Qt::Key_A); }, true},
      {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, true},
      {"space", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }, true},
      {"left click", [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); }, true},
      {"right click", [](QWidget* w) { QTest::mouseClick(w, Qt::RightButton, {}, QPoint(5, 5)); }, false},
      {"left press only", [](QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture p = SolidPicture(50, 50, kRed);
    QPointer<CFullScreenWnd> w = Open(p, kSizeToGraphic, kEffectNone);
    c.act(w);
    Pump();
    EXPECT_EQ(w.isNull(), c.closes);
    if (w) delete w.data();
  }
}

// Counting subclasses tell whether the window deleted what it was given.
int g_deleted = 0;
struct CountedImage : VorDIBXIO {
  ~CountedImage() override { ++g_deleted; }
};
struct CountedBitmap : CBitmap {
  ~CountedBitmap() override { ++g_deleted; }
};
struct CountedPalette : VorPalette {
  ~CountedPalette() override { ++g_deleted; }
};

TEST_F(FullScreenTest, BorrowedImagesOutliveTheWindowOwnedOnesGoWithIt) {
  for (BOOL owned : {FALSE, TRUE}) {
    SCOPED_TRACE(owned ? "owned" : "borrowed");
    g_deleted = 0;
    auto* image = new CountedImage;
    auto* bitmap = new CountedBitmap;
    auto* palette = new CountedPalette;
    image->Attach(MakeDib(64, 32, 24), TRUE);
    ASSERT_TRUE(image->CreateDisplayBitmap(bitmap, palette, kDitherNone));
    const QImage before = bitmap->Image().copy();
    const size_t bytes = image->ImageSize();

    QPointer<CFullScreenWnd> w = new CFullScreenWnd;
    w->SetTickerFactory(tickers.Factory());
    w->m_nEffect = 6;
    w->m_bOwnImages = owned;
    ASSERT_TRUE(w->Create("ZevFullScreen", nullptr, 1234));
    w->SetImages(image, bitmap, palette);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    Pump();
    tickers.FinishAnimation();
    QTest::keyClick(w, Qt::Key_Escape);
    Pump();
    ASSERT_TRUE(w.isNull());
    if (owned) {
      EXPECT_EQ(g_deleted, 3);
    } else {
      EXPECT_EQ(g_deleted, 0);
      EXPECT_EQ(bitmap->Image(), before);
      EXPECT_EQ(image->ImageSize(), bytes);
      EXPECT_TRUE(palette->IsCreated());
      delete image;
      delete bitmap;
      delete palette;
    }
  }
}

TEST_F(FullScreenTest, WithoutADisplayBitmapOnlyTheBackgroundShows) {
  Picture p;
  p.image->Attach(MakeDib(64, 32, 24), TRUE);  // no display bitmap made
  QPointer<CFullScreenWnd> w = Open(p, kSizeToGraphic, 4);
  const QImage shot = w->grab().toImage();
  EXPECT_EQ(PixelAt(shot, shot.width() / 2, shot.height() / 2), kBack);
  EXPECT_EQ(tickers.Animation(), nullptr);
  QTest::mouseClick(w, Qt::LeftButton);
  Pump();
  EXPECT_TRUE(w.isNull());
}

TEST_F(FullScreenTest, FullScreenCommandBorrowsWithTheFullScreenSettings) {
  CAppSettings settings;
  settings.m_nFSScaleMode = kFitToView;
  settings.m_nFSEffect = 5;
  settings.m_crFSBackground = ColorRefOf(kBack);
  settings.m_nSSEffect = 2;  // the slide show's, not used here
  Picture p = SolidPicture(40, 30, kRed);
  QPointer<CFullScreenWnd> w = ShowFullScreen(nullptr, settings, p.image.get(), p.bitmap.get(), p.palette.get());
  ASSERT_TRUE(w);
  windows.push_back(w);
  EXPECT_EQ(w->windowTitle(), "ZevFullScreen");
  EXPECT_EQ(w->m_nLayoutMode, kFitToView);
  EXPECT_EQ(w->m_nEffect, 5);
  EXPECT_EQ(w->m_crBackground, ColorRefOf(kBack));
  EXPECT_FALSE(w->m_bOwnImages);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  Pump();
  EXPECT_EQ(w->ShownEffect(), 5);
  QTest::keyClick(w, Qt::Key_Return);
  Pump();
  EXPECT_TRUE(w.isNull());
  EXPECT_FALSE(p.bitmap->IsNull());
  EXPECT_EQ(p.image->Width(), 40);
}

}  // namespace
