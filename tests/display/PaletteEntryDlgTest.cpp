// Edit Palette Entry driven through its controls by id, on a true-colour and on the 8-bit display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "display/PaletteEntryDlg.h"
#include "platform/Display.h"
#include "platform/ScriptedPrompt.h"
#include "res/StringTable.h"
#include "support/DialogControls.h"

using namespace palentrydlg;

namespace {

std::vector<std::string> Texts(const CScriptedPrompt& script) {
  std::vector<std::string> texts;
  for (const auto& q : script.Questions()) texts.push_back(q.text);
  return texts;
}

const std::string kRange = "Please enter an integer between 0 and 255.";
const std::string kInteger = "Please enter an integer.";

class PaletteEntryDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = RegisterStringTable(res::StringTable()); }
  void TearDown() override {
    RegisterStringTable(previous_);
    CDisplay::Instance().SetBitsPerPixel(24);
    CPaletteEntryDlg::SetHelpHook({});
  }
  // A dialog opened as DoModal would open it, shown but not modal.
  void Open(CPaletteEntryDlg& dlg, int r, int g, int b, int index = 0) {
    dlg.m_nRed = UINT(r);
    dlg.m_nGreen = UINT(g);
    dlg.m_nBlue = UINT(b);
    dlg.m_nIndex = index;
    dlg.OnInitDialog();
    dlg.show();
    QCoreApplication::processEvents();
  }
  std::span<const StringTableEntry> previous_;
  CScriptedPrompt script_;
  CScopedPrompter scope_{&script_};
};

TEST_F(PaletteEntryDlgTest, ScrollCodesStepWithinTheRange) {
  struct Row {
    int code, pos, thumb, expected;
  };
  const Row rows[] = {
      {SB_LINELEFT, 5, 0, 4},      {SB_LINELEFT, 0, 0, 0},         {SB_LINERIGHT, 5, 0, 6},
      {SB_LINERIGHT, 255, 0, 255}, {SB_PAGELEFT, 128, 0, 118},     {SB_PAGELEFT, 5, 0, 0},
      {SB_PAGERIGHT, 128, 0, 138}, {SB_PAGERIGHT, 250, 0, 255},    {SB_LEFT, 77, 200, 0},
      {SB_RIGHT, 77, 3, 255},      {SB_THUMBPOSITION, 77, 42, 42}, {SB_THUMBPOSITION, 77, 300, 255},
      {SB_THUMBTRACK, 77, 17, 17}, {SB_THUMBTRACK, 77, -3, 0},     {SB_ENDSCROLL, 77, 3, 77},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "code " << r.code << " pos " << r.pos << " thumb " << r.thumb);
    EXPECT_EQ(CPaletteEntryDlg::Step(r.code, r.pos, r.thumb), r.expected);
  }
}

TEST_F(PaletteEntryDlgTest, SliderKeysMoveColourAndEditTogether) {
  CPaletteEntryDlg dlg;
  Open(dlg, 250, 128, 128);
  auto* slider = Control<QSlider>(&dlg, IDC_SLIDER_RED);
  auto* edit = Control<QLineEdit>(&dlg, IDC_RED);
  EXPECT_EQ(slider->value(), 250);
  EXPECT_EQ(edit->text(), "250");
  // From 250 the page steps stop at the end.
  for (int expected : {255, 255}) {
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_EQ(slider->value(), expected);
    EXPECT_EQ(edit->text(), QString::number(expected));
    EXPECT_EQ(dlg.m_nRed, UINT(expected));
  }
  struct Row {
    Qt::Key key;
    int expected;
  };
  const Row rows[] = {{Qt::Key_Home, 0},    {Qt::Key_Left, 0},     {Qt::Key_Right, 1},
                      {Qt::Key_PageUp, 11}, {Qt::Key_PageDown, 1}, {Qt::Key_End, 255}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    QTest::keyClick(slider, r.key);
    EXPECT_EQ(slider->value(), r.expected);
    EXPECT_EQ(edit->text(), QString::number(r.expected));
    EXPECT_EQ(dlg.m_nRed, UINT(r.expected));
  }
  // The other colours stay where they were.
  EXPECT_EQ(Control<QSlider>(&dlg, IDC_SLIDER_GREEN)->value(), 128);
  EXPECT_EQ(Control<QLineEdit>(&dlg, IDC_BLUE)->text(), "128");
  EXPECT_TRUE(script_.Questions().empty());
}

TEST_F(PaletteEntryDlgTest, TypedTextSetsSliderAndIsValidated) {
  struct Row {
    const char* text;
    int slider;
    std::vector<std::string> prompts;
  };
  const std::vector<Row> rows = {
      {"077", 77, {}}, {" 9", 9, {}}, {"12abc", 12, {kInteger}}, {"300", 255, {kRange}}, {"-5", 0, {kRange}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    script_.Clear();
    CPaletteEntryDlg dlg;
    Open(dlg, 128, 128, 128);
    Control<QLineEdit>(&dlg, IDC_GREEN)->setText(r.text);
    EXPECT_EQ(Control<QSlider>(&dlg, IDC_SLIDER_GREEN)->value(), r.slider);
    EXPECT_EQ(dlg.m_nGreen, UINT(r.slider));
    EXPECT_EQ(Texts(script_), r.prompts);
    if (!r.prompts.empty()) {
      EXPECT_EQ(script_.Questions()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    }
  }
}

TEST_F(PaletteEntryDlgTest, ValueOutOfRangeKeepsTheDialogOpen) {
  CPaletteEntryDlg dlg;
  Open(dlg, 10, 20, 30);
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto* red = Control<QLineEdit>(&dlg, IDC_RED);
  auto* ok = Control<QPushButton>(&dlg, IDC_OK);
  red->setText("300");
  EXPECT_EQ(Texts(script_), std::vector<std::string>{kRange});
  // OK clicked from the edit, and OK pressed with the focus elsewhere: one message each, still open.
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(script_.Questions().size(), 2u);
  EXPECT_EQ(QApplication::focusWidget(), red);
  Control<QLineEdit>(&dlg, IDC_GREEN)->setFocus();  // asks once more
  ok->click();
  EXPECT_EQ(Texts(script_), (std::vector<std::string>(4, kRange)));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), 0);
  // Put right, OK is taken.
  red->setText("200");
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), IDOK);
  EXPECT_EQ(dlg.m_nRed, 200u);
  EXPECT_EQ(script_.Questions().size(), 4u);
}

TEST_F(PaletteEntryDlgTest, LeavingAnEditValidatesUnlessForCancel) {
  CPaletteEntryDlg dlg;
  Open(dlg, 10, 20, 30);
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto* red = Control<QLineEdit>(&dlg, IDC_RED);
  red->setFocus();
  red->setText("999");
  script_.Clear();
  // To Cancel: no question.
  Control<QPushButton>(&dlg, IDC_CANCEL)->setFocus();
  EXPECT_TRUE(script_.Questions().empty());
  // To another edit: the range message, and the focus comes back to the bad value.
  red->setFocus();
  Control<QLineEdit>(&dlg, IDC_BLUE)->setFocus();
  EXPECT_EQ(Texts(script_), std::vector<std::string>{kRange});
  EXPECT_EQ(QApplication::focusWidget(), red);
}

TEST_F(PaletteEntryDlgTest, TitleNamesTheEntry) {
  for (auto [index, title] : {std::pair{5, "Edit Palette Entry (005)"}, std::pair{137, "Edit Palette Entry (137)"}}) {
    CPaletteEntryDlg dlg;
    dlg.m_nIndex = index;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle().toStdString(), title);
  }
}

// The modal run: the button pressed once the dialog is up decides the result and the colour.
TEST_F(PaletteEntryDlgTest, RunReturnsTheButtonAndTheSliderColours) {
  struct Row {
    int button;
    int result;
    PALETTEENTRY expected;
  };
  const Row rows[] = {
      {IDC_OK, IDOK, {201, 0, 255, 7}},
      {IDC_DELETE, IDDELETE, {1, 2, 3, 7}},
      {IDC_CANCEL, IDCANCEL, {1, 2, 3, 7}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.button);
    QString title;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<CPaletteEntryDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      title = dlg->windowTitle();
      dlg->OnHScroll(0, SB_THUMBTRACK, 201);
      QTest::keyClick(Control<QSlider>(dlg, IDC_SLIDER_GREEN), Qt::Key_Home);
      QTest::keyClick(Control<QSlider>(dlg, IDC_SLIDER_BLUE), Qt::Key_End);
      QTest::mouseClick(Control<QPushButton>(dlg, r.button), Qt::LeftButton);
    });
    PALETTEENTRY entry{1, 2, 3, 7};
    EXPECT_EQ(RunPaletteEntryDialog(nullptr, &entry, 42), r.result);
    EXPECT_EQ(title.toStdString(), "Edit Palette Entry (042)");
    EXPECT_EQ(entry.peRed, r.expected.peRed);
    EXPECT_EQ(entry.peGreen, r.expected.peGreen);
    EXPECT_EQ(entry.peBlue, r.expected.peBlue);
    EXPECT_EQ(entry.peFlags, r.expected.peFlags);
  }
}

TEST_F(PaletteEntryDlgTest, HelpAsksForTheDialogsTopic) {
  std::vector<int> asked;
  CPaletteEntryDlg::SetHelpHook([&](int id) { asked.push_back(id); });
  CPaletteEntryDlg dlg;
  Open(dlg, 0, 0, 0);
  QTest::mouseClick(Control<QPushButton>(&dlg, IDC_HELP), Qt::LeftButton);
  EXPECT_EQ(asked, std::vector<int>{IDD_PALETTE_ENTRY});
  EXPECT_TRUE(dlg.isVisible());
}

QColor PixelAt(QWidget* w, QPoint p) { return QColor(w->grab().toImage().pixel(p)); }

// The sample follows the sliders on both displays; on the palette display through its own system slot,
// changed in place.
TEST_F(PaletteEntryDlgTest, SampleFollowsTheSliders) {
  for (int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    CDisplay& display = CDisplay::Instance();
    display.SetBitsPerPixel(bits);
    CPaletteEntryDlg dlg;
    Open(dlg, 128, 128, 128);
    EXPECT_EQ(bool(dlg.m_bPaletteDevice), bits == 8);
    const QRect r = dlg.SampleRect();
    ASSERT_GT(r.width(), 10);
    ASSERT_GT(r.height(), 10);
    const QPoint centre = r.center();
    EXPECT_EQ(PixelAt(&dlg, centre), QColor(128, 128, 128));

    // Colours that are not among the static ones: the palette display must show them exactly.
    dlg.OnHScroll(0, SB_THUMBTRACK, 200);
    dlg.OnHScroll(1, SB_THUMBTRACK, 100);
    dlg.OnHScroll(2, SB_THUMBPOSITION, 50);
    QImage shot = dlg.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(centre)), QColor(200, 100, 50));
    EXPECT_EQ(QColor(shot.pixel(r.left() + 2, r.top() + 2)), QColor(200, 100, 50));
    // The sunken frame.
    EXPECT_EQ(QColor(shot.pixel(r.left(), centre.y())), QColor(128, 128, 128));
    EXPECT_EQ(QColor(shot.pixel(centre.x(), r.top())), QColor(128, 128, 128));
    EXPECT_EQ(QColor(shot.pixel(r.right(), centre.y())), QColor(255, 255, 255));
    EXPECT_EQ(QColor(shot.pixel(centre.x(), r.bottom())), QColor(255, 255, 255));

    if (bits == 8) {
      const BYTE slot = display.MapIndex(dlg.m_pPalette.get(), 0, PALETTEENTRY{});
      EXPECT_GE(slot, 10);
      EXPECT_LT(slot, 246);
      const PALETTEENTRY shown = display.GetSystemEntry(slot);
      EXPECT_EQ((std::array{shown.peRed, shown.peGreen, shown.peBlue}), (std::array<BYTE, 3>{200, 100, 50}));
      // A move animates the same slot: its colour changes without a new realisation.
      const unsigned generation = display.GetPaletteGeneration();
      QTest::keyClick(Control<QSlider>(&dlg, IDC_SLIDER_GREEN), Qt::Key_PageUp);
      EXPECT_GT(display.GetPaletteGeneration(), generation);
      EXPECT_EQ(display.MapIndex(dlg.m_pPalette.get(), 0, PALETTEENTRY{}), slot);
      EXPECT_EQ(display.GetSystemEntry(slot).peGreen, 110);
      EXPECT_EQ(PixelAt(&dlg, centre), QColor(200, 110, 50));
    } else {
      // Typing follows as well.
      Control<QLineEdit>(&dlg, IDC_BLUE)->setText("7");
      EXPECT_EQ(PixelAt(&dlg, centre), QColor(200, 100, 7));
    }
  }
}

}  // namespace
