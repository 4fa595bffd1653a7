// Captures on the test's own X server (run under xvfb-run by CTest): our windows of known colours are
// captured by each kind and compared pixel by pixel with what xwd reads from the same screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QWidget>
#include <csignal>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

#include "capture/Capture.h"
#include "capture/CaptureTracker.h"
#include "capture/XScreen.h"
#include "graphic/DibDoc.h"
#include "platform/Display.h"
#include "platform/Strings.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/WinApp.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"
#include "tests/capture/XTestSupport.h"

// Handed to posix_spawnp so that the window manager inherits DISPLAY and connects to the same
// server as the test.
extern char** environ;

using namespace capture;
using xtest::Client;
using xtest::Script;

namespace {

// Sets up an application with the graphic document type, so that a successful Capture opens a
// CDibDoc that LastDoc can read. The windows to be captured come from client_, a separate helper,
// and the expected pixels from xtest::Xwd.
class CaptureX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb" || !CXScreen::Instance())
      GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    res::InitResources();
    ASSERT_TRUE(client_.Ok());
    app_ = std::make_unique<CWinApp>();
    app_->AddDocTemplate(new CMultiDocTemplate(res::IDR_GRAPHICTYPE, LoadString(res::IDR_GRAPHICTYPE),
                                               RUNTIME_CLASS(CDibDoc), nullptr, nullptr));
    // CDibDoc gets the address of settings_, so a test can change an option on the member before
    // it captures. TearDown takes the address back before the member dies.
    CDibDoc::SetEnvironment(&settings_, nullptr);
    screen_ = CXScreen::Instance()->ScreenSize();
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when app_ is still null. The documents are closed
    // while the settings they use are still set.
    if (app_) app_->CloseAllDocuments(true);
    CDibDoc::SetEnvironment(nullptr, nullptr);
    // A test may have installed a hook that refers to its own local variables, which are gone by
    // now.
    HideShellHook() = nullptr;
    // The check matters: kill with process id 0 would signal the whole process group of the test.
    // waitpid then reaps the child, so the next test starts with no window manager running.
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
    }
  }
  std::vector<CDocument*> Docs() const { return app_->GetDocuments(); }
  // Gives the newest document, or null when there is none or it is not a CDibDoc.
  CDibDoc* LastDoc() const { return Docs().empty() ? nullptr : dynamic_cast<CDibDoc*>(Docs().back()); }
  void StartWindowManager() {
    // The argument list takes pointers to non-const char, hence the arrays, and must end with a
    // null pointer.
    char arg0[] = "openbox", arg1[] = "--sm-disable";
    char* argv[] = {arg0, arg1, nullptr};
    ASSERT_EQ(posix_spawnp(&wm_, "openbox", nullptr, nullptr, argv, environ), 0);
    // A successful spawn only means the process exists; the pause gives it time to take charge of
    // the screen.
    xtest::Sleep(700);
  }
  // Waits until a window manager has put the window into a frame.
  bool WaitFramed(xcb_window_t w) {
    for (int i = 0; i < 300; ++i) {
      // A window manager that frames a window gives it a new parent, so a parent other than the
      // root is the sign. The loop polls for about 3 seconds, and the further 300 ms let the frame
      // be painted.
      if (CXScreen::Instance()->Parent(w) != CXScreen::Instance()->Root()) {
        xtest::Sleep(300);
        return true;
      }
      xtest::Sleep(10);
    }
    return false;
  }

  Client client_;
  std::unique_ptr<CWinApp> app_;
  CAppSettings settings_;
  SIZE screen_{0, 0};
  // Zero means that no window manager was started.
  pid_t wm_ = 0;
};

TEST_F(CaptureX11, DesktopIsTheScreenAsXwdReadsItAndOpensAsAnUntitledModifiedGraphic) {
  client_.Window(40, 30, 120, 80, 0xff0000);
  client_.Window(100, 60, 90, 90, 0x00ff80);
  // Both ways of reading pixels from the server, with and without shared memory, must give the
  // same picture.
  for (bool shm : {true, false}) {
    CXScreen::UseSharedMemory(shm);
    ASSERT_TRUE(Capture(res::ID_CAPTURE_DESKTOP, nullptr, FALSE, FALSE));
    // Taken after the capture, so nothing on the screen may change between the two.
    const xtest::Screenshot shot = xtest::Xwd();
    CDibDoc* doc = LastDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetPathName().empty());
    ASSERT_EQ(doc->m_dib.Width(), screen_.cx);
    ASSERT_EQ(doc->m_dib.Height(), screen_.cy);
    EXPECT_EQ(doc->m_dib.BitCount(), 24);
    EXPECT_EQ(xtest::Mismatches(doc->m_dib, shot, 0, 0), 0) << "shared memory " << shm;
    EXPECT_EQ(xtest::DibAt(doc->m_dib, 50, 40), 0xff0000u);
    // (150, 100) lies in both windows, which shows that the later one is on top; (50, 40) lies
    // only in the first.
    EXPECT_EQ(xtest::DibAt(doc->m_dib, 150, 100), 0x00ff80u);
    EXPECT_FALSE(doc->m_bitmap.IsNull());  // the display bitmap was made
  }
  // The switch is static and would otherwise carry over into later tests.
  CXScreen::UseSharedMemory(true);
}

TEST_F(CaptureX11, ScreenRectanglesAreClippedToTheScreenAndEmptyOnesFail) {
  client_.Window(0, 0, 200, 100, 0x3366cc);
  VorDIB dib;
  // Columns -50 to -1 and rows -30 to -1 are cut off, leaving 150 by 70 pixels that start at the
  // screen's origin.
  ASSERT_TRUE(CopyScreenRect(RECT{-50, -30, 150, 70}, &dib));
  EXPECT_EQ(dib.Width(), 150);
  EXPECT_EQ(dib.Height(), 70);
  EXPECT_EQ(xtest::Mismatches(dib, xtest::Xwd(), 0, 0), 0);
  ASSERT_TRUE(CopyScreenRect(RECT{screen_.cx - 10, screen_.cy - 5, screen_.cx + 40, screen_.cy + 40}, &dib));
  EXPECT_EQ(dib.Width(), 10);
  EXPECT_EQ(dib.Height(), 5);
  VorDIB none;
  // Three ways to be empty: no width, wholly above and left of the screen, and starting at the
  // first column past its right edge.
  EXPECT_FALSE(CopyScreenRect(RECT{10, 10, 10, 50}, &none));
  EXPECT_FALSE(CopyScreenRect(RECT{-100, -100, -10, -10}, &none));
  EXPECT_FALSE(CopyScreenRect(RECT{screen_.cx, 0, screen_.cx + 10, 10}, &none));
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(CaptureX11, ThePaletteDisplayCapturesEightBitsWithTheSystemPalette) {
  client_.Window(10, 10, 60, 60, 0xffffff);
  CDisplay::Instance().SetBitsPerPixel(8);
  VorDIB dib;
  const bool ok = CopyScreenRect(RECT{10, 10, 70, 70}, &dib);
  // Set back before the assertion, as a failing ASSERT leaves the test at once and the later ones
  // would run with 8 bits.
  CDisplay::Instance().SetBitsPerPixel(24);
  ASSERT_TRUE(ok);
  EXPECT_EQ(dib.BitCount(), 8);
  COLORREF c = 0;
  // Pixel (5, 5) of the copy is (15, 15) on the screen, inside the white window.
  ASSERT_TRUE(dib.GetPixelColor(5, 5, &c));
  EXPECT_EQ(c, RGB(255, 255, 255));  // white is a static colour
}

// Under a window manager the top-level window is the frame and the client window sits inside it.
// TopLevelOf and ClientOf must lead from one to the other, and CopyWindowArea gets the frame in
// both cases, with its flag choosing the client area or the whole.
TEST_F(CaptureX11, WindowAndClientAreaUnderAWindowManager) {
  StartWindowManager();
  const xcb_window_t w = client_.Window(300, 200, 200, 100, 0xcc2222, 0, /*managed=*/true);
  ASSERT_TRUE(WaitFramed(w));
  CXScreen* x = CXScreen::Instance();
  const XWindow frame = x->TopLevelOf(w);
  ASSERT_NE(frame, w);
  EXPECT_EQ(x->ClientOf(frame), w);
  RECT outer, inner;
  ASSERT_TRUE(x->WindowRect(frame, &outer));
  ASSERT_TRUE(x->InsideRect(w, &inner));

  VorDIB client, whole;
  ASSERT_TRUE(CopyWindowArea(frame, TRUE, &client));
  EXPECT_EQ(client.Width(), 200);
  EXPECT_EQ(client.Height(), 100);
  ASSERT_TRUE(CopyWindowArea(frame, FALSE, &whole));
  EXPECT_EQ(whole.Width(), outer.right - outer.left);
  EXPECT_EQ(whole.Height(), outer.bottom - outer.top);
  EXPECT_GT(whole.Height(), 100);  // the title bar is in
  const xtest::Screenshot shot = xtest::Xwd();
  EXPECT_EQ(xtest::Mismatches(client, shot, inner.left, inner.top), 0);
  // Copies are clipped to the screen, so if the frame began left of or above it, the first pixel
  // of the copy would be screen column or row 0.
  EXPECT_EQ(xtest::Mismatches(whole, shot, std::max(0L, long(outer.left)), std::max(0L, long(outer.top))), 0);

  // The picker over the client window picks the top-level window (its frame), from the Capture menu's
  // Window and Client Area kinds alike.
  const POINT inside{inner.left + 50, inner.top + 50};
  EXPECT_EQ(CWindowPicker::WindowAt(inside, false), frame);
  for (UINT kind : {UINT(res::ID_CAPTURE_WINDOW), UINT(res::ID_CAPTURE_CLIENT_AREA)}) {
    // Capture below returns only when the pick is over, so the input has to come from a script
    // running beside it. WaitForGrab holds the script back until the pointer is grabbed; earlier
    // clicks would go to the windows instead.
    Script user([&](Client& u) {
      ASSERT_TRUE(u.WaitForGrab());
      u.Move(inside.x, inside.y);
      u.Button(1, true);
      u.Button(1, false);
    });
    ASSERT_TRUE(Capture(kind, nullptr, FALSE, FALSE));
    const VorDIB& got = LastDoc()->m_dib;
    if (kind == UINT(res::ID_CAPTURE_CLIENT_AREA)) {
      EXPECT_EQ(got.Width(), 200);
      EXPECT_EQ(got.Height(), 100);
      EXPECT_EQ(xtest::Mismatches(got, xtest::Xwd(), inner.left, inner.top), 0);
    } else {
      EXPECT_EQ(got.Width(), whole.Width());
      EXPECT_EQ(got.Height(), whole.Height());
    }
  }
}

TEST_F(CaptureX11, ThePickerFindsTheUpperOrLowerChildAndTheDesktopOverNothing) {
  const xcb_window_t top = client_.Window(400, 300, 300, 200, 0x808080);
  const xcb_window_t lower = client_.Window(20, 20, 150, 100, 0x0000ff, top);
  const xcb_window_t upper = client_.Window(80, 60, 150, 100, 0xffff00, top);
  // Child positions count from the parent, so on the screen lower spans (420,320) to (570,420) and
  // upper (480,360) to (630,460). The point (500,380) is in both, and the second argument decides
  // which one is found.
  const POINT overlap{400 + 100, 300 + 80};
  EXPECT_EQ(CWindowPicker::WindowAt(overlap, false), upper);
  EXPECT_EQ(CWindowPicker::WindowAt(overlap, true), lower);
  EXPECT_EQ(CWindowPicker::WindowAt(POINT{400 + 5, 300 + 5}, false), top);
  // A child's client area is its inside.
  VorDIB dib;
  ASSERT_TRUE(CopyWindowArea(upper, TRUE, &dib));
  EXPECT_EQ(dib.Width(), 150);
  EXPECT_EQ(xtest::DibAt(dib, 3, 3), 0xffff00u);

  // Released over the bare desktop, both window kinds copy the whole screen.
  const POINT bare{screen_.cx - 3, screen_.cy - 3};
  EXPECT_EQ(CWindowPicker::WindowAt(bare, false), CXScreen::Instance()->Root());
  Script user([&](Client& u) {
    ASSERT_TRUE(u.WaitForGrab());
    u.Move(bare.x, bare.y);
    u.Button(1, true);
    u.Button(1, false);
  });
  // Over the root the client area kind has no window to cut out, so the size must be that of the
  // screen.
  ASSERT_TRUE(Capture(res::ID_CAPTURE_CLIENT_AREA, nullptr, FALSE, FALSE));
  EXPECT_EQ(LastDoc()->m_dib.Width(), screen_.cx);
  EXPECT_EQ(LastDoc()->m_dib.Height(), screen_.cy);
}

TEST_F(CaptureX11, ThePickerHighlightsWithAnInvertedFrameAndLeavesTheScreenClean) {
  client_.Window(100, 100, 200, 150, 0x20a040);
  const xtest::Screenshot before = xtest::Xwd();
  xtest::Screenshot during;
  Script user([&](Client& u) {
    ASSERT_TRUE(u.WaitForGrab());
    u.Move(150, 150);
    // Gives the picker time to draw its frame. The screenshot must come before the right click,
    // which cancels the pick and removes the frame.
    xtest::Sleep(100);
    during = xtest::Xwd();
    u.Button(3, true);
    u.Button(3, false);
  });
  EXPECT_FALSE(Capture(res::ID_CAPTURE_WINDOW, nullptr, FALSE, FALSE));
  EXPECT_TRUE(Docs().empty());
  ASSERT_EQ(during.width, before.width);
  EXPECT_EQ(during.At(100, 100), 0x20a040u ^ 0xffffffu);  // the frame, 3 pixels wide
  // The window starts at column 100, so columns 100 to 102 are inverted and 103 keeps its colour.
  EXPECT_EQ(during.At(102, 200), 0x20a040u ^ 0xffffffu);
  EXPECT_EQ(during.At(103, 200), 0x20a040u);
  EXPECT_EQ(during.At(150, 150), 0x20a040u);
  const xtest::Screenshot after = xtest::Xwd();
  // The frame must be gone without a trace, so every pixel is compared.
  EXPECT_EQ(after.px, before.px);
}

TEST_F(CaptureX11, TheRubberBandDrawsItsLabelTakesShiftSquaresAndCancelsCleanly) {
  client_.Window(0, 0, 400, 300, 0x404040);
  const xtest::Screenshot before = xtest::Xwd();
  xtest::Screenshot during;
  Script cancel([&](Client& u) {
    ASSERT_TRUE(u.WaitForGrab());
    u.Move(100, 100);
    u.Button(1, true);
    u.Move(200, 160);
    xtest::Sleep(100);
    during = xtest::Xwd();
    u.Button(3, true);
    u.Button(3, false);
    // The left button is still down after the cancel. It is let go here so that the next script on
    // this server starts with no button pressed.
    u.Button(1, false);
  });
  EXPECT_FALSE(Capture(res::ID_CAPTURE_RECTANGLE, nullptr, FALSE, FALSE));
  EXPECT_TRUE(Docs().empty());
  ASSERT_EQ(during.width, before.width);
  // The outline covers the right and bottom edges; the label inverts some pixels around the centre.
  EXPECT_EQ(during.At(100, 100), 0xbfbfbfu);
  EXPECT_EQ(during.At(200, 160), 0xbfbfbfu);
  EXPECT_EQ(during.At(150, 100), 0xbfbfbfu);
  EXPECT_EQ(during.At(120, 110), 0x404040u);
  // The area scanned surrounds the centre (150,130) and stays clear of the outline, so inverted
  // pixels in it come from the label. Their exact number depends on the font, hence only a lower
  // bound.
  int inverted = 0;
  for (int y = 120; y < 140; ++y)
    for (int x = 120; x < 180; ++x) inverted += during.At(x, y) == 0xbfbfbfu;
  EXPECT_GT(inverted, 10);
  EXPECT_EQ(xtest::Xwd().px, before.px);

  // Shift makes a square in physical proportions; the release captures it.
  Script square([&](Client& u) {
    ASSERT_TRUE(u.WaitForGrab());
    // The key code depends on the keyboard map, so it is looked up; 0 would mean that no Shift key
    // was found.
    const uint8_t shift = u.ShiftKeycode();
    ASSERT_NE(shift, 0);
    u.Move(100, 100);
    u.Button(1, true);
    u.Key(shift, true);
    u.Move(180, 130);
    // The button goes up while Shift is still held, so the final rectangle is still a square: 80
    // by 30 becomes 30 by 30.
    u.Button(1, false);
    u.Key(shift, false);
  });
  ASSERT_TRUE(Capture(res::ID_CAPTURE_RECTANGLE, nullptr, FALSE, FALSE));
  EXPECT_EQ(LastDoc()->m_dib.Width(), 30);
  EXPECT_EQ(LastDoc()->m_dib.Height(), 30);
  EXPECT_EQ(xtest::Mismatches(LastDoc()->m_dib, xtest::Xwd(), 100, 100), 0);
}

TEST_F(CaptureX11, TheFixedFrameFollowsThePointerFromItsTopLeftCorner) {
  client_.Window(0, 0, 120, 100, 0x996633);
  client_.Window(40, 40, 60, 50, 0x112233);
  // Puts the pointer far from the target first, so the frame has to follow it to (10, 20).
  client_.Move(300, 300);
  Script user([&](Client& u) {
    ASSERT_TRUE(u.WaitForGrab());
    u.Move(10, 20);
    u.Button(1, true);
    u.Button(1, false);
  });
  ASSERT_TRUE(Capture(res::ID_CAPTURE_FIXED_RECTANGLE, nullptr, FALSE, FALSE, SIZE{64, 48}));
  const VorDIB& dib = LastDoc()->m_dib;
  EXPECT_EQ(dib.Width(), 64);
  EXPECT_EQ(dib.Height(), 48);
  EXPECT_EQ(xtest::Mismatches(dib, xtest::Xwd(), 10, 20), 0);
  EXPECT_EQ(xtest::DibAt(dib, 63, 47), 0x112233u);  // (73, 67), the last pixel inside (10,20)-(74,68)
}

TEST_F(CaptureX11, HidingTakesOurWindowsOutOfTheCopyAndTheShellIsAsked) {
  QWidget mine;
  mine.setGeometry(500, 400, 160, 120);
  mine.setAutoFillBackground(true);
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(0x12, 0x9a, 0xef));
  mine.setPalette(pal);
  mine.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mine));
  // Exposed does not yet mean painted, so the events get a little more time before the screen is
  // read.
  QTest::qWait(200);
  int shellHidden = 0;
  HideShellHook() = [&] { ++shellHidden; };
  ASSERT_TRUE(Capture(res::ID_CAPTURE_DESKTOP, &mine, FALSE, FALSE));
  // (580, 460) is the centre of our window. Without hiding, the window is part of the copy and the
  // shell hook is not called.
  EXPECT_EQ(xtest::DibAt(LastDoc()->m_dib, 580, 460), 0x129aefu);
  EXPECT_EQ(shellHidden, 0);
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(Capture(res::ID_CAPTURE_DESKTOP, &mine, TRUE, FALSE));
  // With hiding, the capture must take at least half a second, time in which what lay under our
  // window can be repainted.
  EXPECT_GE(t.elapsed(), 500);
  EXPECT_EQ(shellHidden, 1);
  // The window is still hidden when Capture returns, so showing it again is up to the caller.
  EXPECT_FALSE(mine.isVisible());
  EXPECT_NE(xtest::DibAt(LastDoc()->m_dib, 580, 460), 0x129aefu);
}

TEST_F(CaptureX11, CaptureToClipboardPutsTheImageThere) {
  client_.Window(0, 0, 50, 50, 0xabcdef);
  settings_.m_bClipCapture = 0;
  // Cleared first, so that an image found later can only come from a capture; the first one, with
  // the option off, must leave none.
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(Capture(res::ID_CAPTURE_DESKTOP, nullptr, FALSE, FALSE));
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage());
  settings_.m_bClipCapture = 1;
  settings_.m_bClipDIB = 1;
  ASSERT_TRUE(Capture(res::ID_CAPTURE_DESKTOP, nullptr, FALSE, FALSE));
  // Lets pending clipboard events be handled before the image is read back.
  QTest::qWait(50);
  const QImage img = QGuiApplication::clipboard()->image();
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.width(), screen_.cx);
  // The mask drops the alpha byte, leaving the colour of the window.
  EXPECT_EQ(img.pixel(10, 10) & 0xffffff, 0xabcdefu);
}

}  // namespace
