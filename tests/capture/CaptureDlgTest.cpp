// The instruction dialogs and the trackers' rectangle logic, without an X server.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "capture/CaptureDlg.h"
#include "capture/CaptureTracker.h"
#include "platform/Display.h"
#include "platform/ScriptedPrompt.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"

using namespace capture;

namespace {

// Keeps the arguments of one hook call, so that they can be checked after the press has been
// handled. The caller is only compared by address and must not be followed, as the dialog may be
// gone by then.
struct Call {
  UINT kind = 0;
  QWidget* caller = nullptr;
  BOOL hide = FALSE, reverse = FALSE;
  SIZE fixed{0, 0};
};

// Puts a recorder in place of the hook that starts a capture, so a press in a dialog ends as an
// entry in calls_ and needs no screen. The tracker tests further down call the handlers directly
// and do without this fixture.
class CaptureDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    res::InitResources();
    // CaptureHook() gives a reference to a hook that outlives the test. The recorder captures
    // this, so TearDown has to put the old hook back before the fixture dies.
    saved_ = CCaptureDlg::CaptureHook();
    CCaptureDlg::CaptureHook() = [this](UINT kind, QWidget* caller, BOOL hide, BOOL reverse, SIZE fixed) {
      calls_.push_back(Call{kind, caller, hide, reverse, fixed});
      return TRUE;
    };
    // These are the upper limits the fixed-size dialog is tested against: 1280 and 1024 pass, 1281
    // and 1025 do not.
    CDisplay::Instance().SetScreenSize(SIZE{1280, 1024});
  }
  void TearDown() override {
    CCaptureDlg::CaptureHook() = saved_;
    CDisplay::Instance().SetScreenSize(SIZE{0, 0});
  }
  // Controls carry their decimal resource id as object name. A missing or other control gives an
  // empty string, since qobject_cast turns null into null, so the comparison fails instead of
  // crashing.
  static QString TextOf(QWidget* dlg, int id) {
    QWidget* w = dlg->findChild<QWidget*>(QString::number(id));
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* c = qobject_cast<QCheckBox*>(w)) return c->text();
    return {};
  }
  CCaptureDlg::CaptureFn saved_;
  std::vector<Call> calls_;
};

TEST_F(CaptureDlgTest, EachDialogShowsItsTextsAndCursorAndAPressStartsItsCapture) {
  struct Row {
    UINT kind;
    const char* title;
    const char* group;
    const char* lastStep;
    const char* caption;
  } rows[] = {
      {res::ID_CAPTURE_WINDOW, "Capture Window",
       "To capture a window:", "2. Release the left mouse button to capture the window.", "Capture Cursor"},
      {res::ID_CAPTURE_CLIENT_AREA, "Capture Client Area",
       "To capture a client area:", "2. Release the left mouse button to capture the client area.", "Capture Cursor"},
  };
  for (const Row& r : rows) {
    calls_.clear();
    CCaptureWindowDlg dlg(r.kind);
    EXPECT_EQ(dlg.windowTitle().toStdString(), r.title);
    EXPECT_EQ(TextOf(&dlg, 1010).toStdString(), r.group);
    EXPECT_EQ(TextOf(&dlg, 1012).toStdString(), r.lastStep);
    // This is id 1014, the caption that goes with the cursor.
    EXPECT_EQ(TextOf(&dlg, 1001 + 13).toStdString(), r.caption);
    EXPECT_EQ(TextOf(&dlg, 1006).toStdString(), "Reverse &Z-Order Search");
    EXPECT_EQ(dlg.m_nCursor, 134);
    EXPECT_FALSE(dlg.findChild<QLabel*>("1001")->pixmap().isNull());
    // Hide is made FALSE and reverse TRUE, so mixing up the two flags on the way to the hook would
    // show.
    dlg.m_bHide = FALSE;
    dlg.findChild<QCheckBox*>("1006")->setChecked(true);
    dlg.show();
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].kind, r.kind);
    EXPECT_EQ(calls_[0].caller, &dlg);
    EXPECT_FALSE(calls_[0].hide);
    EXPECT_TRUE(calls_[0].reverse);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  calls_.clear();
  CCaptureDlg rect(res::ID_CAPTURE_RECTANGLE);
  // This kind uses the base class, and the test adds the buttons itself. Without the reverse
  // search box the hook must get FALSE for reverse.
  rect.AddButtons();
  EXPECT_EQ(rect.windowTitle().toStdString(), "Capture Rectangle");
  EXPECT_EQ(TextOf(&rect, 1012).toStdString(),
            "2. While the left button is down, press the right mouse button to start the selection.");
  EXPECT_EQ(rect.m_nCursor, 135);
  EXPECT_TRUE(rect.m_bHide);  // TRUE until the dispatcher says otherwise
  rect.OnLButtonDown();
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].kind, UINT(res::ID_CAPTURE_RECTANGLE));
  EXPECT_FALSE(calls_[0].reverse);
}

TEST_F(CaptureDlgTest, TheFixedSizeDialogRefusesSizesOutsideTheScreenAndKeepsItsTexts) {
  CScriptedPrompt prompt;
  CScopedPrompter scoped(&prompt);
  CCaptureFixedDlg dlg;
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Capture Fixed Rectangle");
  dlg.m_strWidth = "64";
  dlg.m_strHeight = "48";
  // Copies 64 and 48 from the members into the edits. Every refusal below must bring these two
  // values back.
  dlg.UpdateData(false);
  // Ids count per dialog: 1006 is the height edit here, but the reverse search box in the window
  // dialog.
  auto* width = dlg.findChild<QLineEdit*>("1005");
  auto* height = dlg.findChild<QLineEdit*>("1006");
  // Each pair has one bad side: zero, one above the width limit, no digits, one above the height
  // limit, and a negative number.
  for (auto [w, h] : {std::pair{"0", "48"}, {"1281", "48"}, {"abc", "48"}, {"64", "1025"}, {"64", "-3"}}) {
    width->setText(w);
    height->setText(h);
    dlg.OnLButtonDown();
    EXPECT_TRUE(calls_.empty()) << w << " x " << h;
    EXPECT_EQ(width->text().toStdString(), "64");
    EXPECT_EQ(height->text().toStdString(), "48");
    EXPECT_NE(dlg.result(), QDialog::Accepted);
  }
  const auto questions = prompt.Questions();
  // One message for each of the five refused pairs.
  ASSERT_EQ(questions.size(), 5u);
  // Both limits are named even though only the width was wrong in this pair.
  EXPECT_EQ(questions[0].text, "Width must be a value between 1 and 1280\nHeight must be a value between 1 and 1024.");
  // The mask leaves only the button set of the message box type, so an icon flag would not matter.
  EXPECT_EQ(questions[0].type & MB_TYPEMASK, MB_OK);
  // Leading digits count: "1280px" is 1280.
  width->setText("1280px");
  // The smallest height allowed, together with the largest width.
  height->setText("1");
  dlg.OnLButtonDown();
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].fixed.cx, 1280);
  EXPECT_EQ(calls_[0].fixed.cy, 1);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The member keeps the text as typed; only the size handed to the hook is the parsed number.
  EXPECT_EQ(dlg.m_strWidth, "1280px");
}

// With Shift the shorter distance gives the side: from (100,100) to (180,130) is 80 by 30, so the
// square ends at (130,130). Dragging to (40,70) is 60 by 30 to the upper left, so it starts at
// (70,70). The result has left below right and top below bottom whatever the direction.
TEST(CaptureTrackerTest, ShiftMakesASquareAndTheLabelGivesTheSize) {
  struct Case {
    POINT to;
    bool shift;
    RECT want;
  } cases[] = {
      {{180, 130}, true, {100, 100, 130, 130}}, {{130, 180}, true, {100, 100, 130, 130}},
      {{40, 70}, true, {70, 70, 100, 100}},     {{180, 130}, false, {100, 100, 180, 130}},
      {{60, 150}, false, {60, 100, 100, 150}},
  };
  for (const Case& c : cases) {
    CRubberBandTracker t;
    t.m_bWaiting = true;
    t.OnMouseMove(POINT{5, 5}, false);  // nothing before the press
    EXPECT_FALSE(t.m_bStarted);
    t.OnLButtonDown(POINT{100, 100});
    EXPECT_TRUE(t.m_bStarted);
    EXPECT_TRUE(t.IsDrawn());
    t.OnMouseMove(c.to, c.shift);
    EXPECT_TRUE(t.IsDrawn());
    const RECT& r = t.Rectangle();
    EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
              std::vector<LONG>({c.want.left, c.want.top, c.want.right, c.want.bottom}));
    t.OnLButtonUp(c.to, c.shift);
    EXPECT_FALSE(t.IsDrawn());  // erased, not drawn again
    EXPECT_TRUE(t.m_bDone);
    EXPECT_TRUE(t.m_bResult);
  }
  // The right button can start a band too. From 10 to 40 on both axes gives 30x30, and its release
  // erases the band without a result, unlike the left release above.
  CRubberBandTracker t;
  t.m_bWaiting = true;
  t.OnRButtonDown(POINT{10, 10});
  t.OnMouseMove(POINT{40, 40}, false);
  EXPECT_EQ(t.LabelText(), "30x30");
  t.OnRButtonUp();
  EXPECT_FALSE(t.IsDrawn());
  EXPECT_FALSE(t.m_bResult);
}

TEST(CaptureTrackerTest, EmptyOrUnstartedBandsCaptureNothingAndTheFixedFrameHangsFromThePointer) {
  CRubberBandTracker early;
  early.m_bWaiting = true;
  early.OnLButtonUp(POINT{50, 50}, false);
  EXPECT_TRUE(early.m_bDone);
  EXPECT_FALSE(early.m_bResult);
  CRubberBandTracker flat;
  flat.m_bWaiting = true;
  flat.OnLButtonDown(POINT{50, 50});
  // The band is 40 wide but 0 high, and one zero side is enough for no result.
  flat.OnLButtonUp(POINT{90, 50}, false);
  EXPECT_FALSE(flat.m_bResult);

  CFixedRectTracker fixed;
  EXPECT_FALSE(fixed.m_bShowSizeLabel);
  fixed.m_nWidth = 64;
  fixed.m_nHeight = 48;
  // The pointer is the top left corner: 10 + 64 = 74 and 20 + 48 = 68.
  fixed.UpdateRect(POINT{10, 20}, false);
  EXPECT_EQ(fixed.Rectangle().left, 10);
  EXPECT_EQ(fixed.Rectangle().top, 20);
  EXPECT_EQ(fixed.Rectangle().right, 74);
  EXPECT_EQ(fixed.Rectangle().bottom, 68);
}

// Strips exclude their right and bottom, so an end of 41 still covers x = 40. They must not
// overlap, because a pixel inverted twice gets its old colour back.
TEST(CaptureTrackerTest, OutlineCoversTheRightAndBottomEdgesAndTheHighlightIsThreePixelsInside) {
  const std::vector<RECT> o = OutlineStrips(RECT{10, 20, 40, 30});
  ASSERT_EQ(o.size(), 4u);
  EXPECT_EQ(o[0].right, 41);  // top strip through x = 40
  EXPECT_EQ(o[1].top, 30);    // bottom strip at y = 30
  EXPECT_EQ(o[1].bottom, 31);
  long covered = 0;
  for (const RECT& r : o) covered += (r.right - r.left) * (r.bottom - r.top);
  // Top and bottom are 31 pixels each (10 to 40), the sides 9 each (21 to 29), 80 in all.
  EXPECT_EQ(covered, 2 * 31 + 2 * 9);  // every outline pixel once
  const std::vector<RECT> h = HighlightStrips(RECT{100, 100, 300, 250});
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[0].bottom, 103);
  EXPECT_EQ(h[1].top, 247);
  EXPECT_EQ(h[2].right, 103);
  EXPECT_EQ(h[3].left, 297);
  // The side strips run between the top and bottom ones, from 100 + 3 to 250 - 3, so no corner is
  // covered twice.
  EXPECT_EQ(h[2].top, 103);
  EXPECT_EQ(h[2].bottom, 247);
}

}  // namespace
