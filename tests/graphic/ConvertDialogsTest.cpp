// Change Format, Resize Image and Create Identity Palette, driven through their controls by id.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <string>
#include <vector>

#include "graphic/ConvertDialogs.h"
#include "image/ProcessCommand.h"
#include "image/VorDIBXIO.h"
#include "imaging/Limits.h"
#include "platform/Display.h"
#include "platform/Memory.h"
#include "platform/ScriptedPrompt.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "support/DialogControls.h"

using namespace graphicdlg;

namespace {

// Keeps the order of the list, so the tests also fix which position belongs to which method.
std::vector<std::string> Items(QComboBox* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
  return items;
}

class Dialogs : public ::testing::Test {
 protected:
  // Registering returns the table that was there before; TearDown puts it back, so suites run
  // later find their own texts.
  void SetUp() override { previous_ = RegisterStringTable(res::StringTable()); }
  void TearDown() override {
    RegisterStringTable(previous_);
    // The identity palette test ends on an 8-bit display, which must not leak into other tests.
    CDisplay::Instance().SetBitsPerPixel(32);
  }
  void Image(int bits) {
    // Palette depths have 2^bits table entries, so 2 for 1 bit and 16 for 4; 24-bit images have
    // none.
    const int n = bits <= 8 ? 1 << bits : 0;
    // Header, table and four padded rows: 40 + 8 + 16 = 64 bytes at 1 bit, 40 + 0 + 48 = 88 at 24.
    // GHND zeroes the block, so pixels and colours start as 0.
    auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, 40 + n * 4 + DIBRowBytes(4, WORD(bits)) * 4)));
    *p = BITMAPINFOHEADER{40, 4, 4, 1, WORD(bits), BI_RGB, 0, 0, 0, 0, 0};
    image_.Attach(p, TRUE);
  }
  std::span<const StringTableEntry> previous_;
  VorDIBXIO image_;
  // Declared before scope_, which holds its address: members are destroyed in reverse order, so
  // the prompter is unhooked while the script still exists.
  CScriptedPrompt script_;
  CScopedPrompter scope_{&script_};
};

TEST_F(Dialogs, ChangeFormatForIconOffersSixteenColours) {
  Image(24);
  CChangeFormatDlg dlg;
  // The mask has one bit per depth, at the position of its bit count: 0x10 is 1 << 4, so 16
  // colours alone.
  dlg.m_nMask = 0x10;
  dlg.m_pImage = &image_;
  dlg.m_bResize = TRUE;
  dlg.OnInitDialog();
  const int ids[] = {IDC_MONO, IDC_16, IDC_256, IDC_TRUE};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Control<QRadioButton>(&dlg, ids[i])->isEnabled(), i == 1) << i;
  EXPECT_TRUE(Control<QRadioButton>(&dlg, IDC_16)->isChecked());
  auto* list = Control<QComboBox>(&dlg, IDC_DITHER);
  EXPECT_TRUE(list->isEnabled());
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Pattern", "Diffusion", "Octree VGA", "Octree"}));
  // The second method is preselected, not the first, so the default operation is diffusion.
  EXPECT_EQ(list->currentText().toStdString(), "Diffusion");
  EXPECT_EQ(dlg.GetOperation(), kOp16Diffusion);
  EXPECT_EQ(Control<QLabel>(&dlg, IDC_EXPLANATION)->text().toStdString(),
            "The image format requires a change in the number of image colors.  "
            "The image will also be resized automatically.");
  // Index 3 is "Octree", next to "Octree VGA" at 2. GetOperation follows the current choice in the
  // list.
  list->setCurrentIndex(3);
  EXPECT_EQ(dlg.GetOperation(), kOp16Octree);
}

TEST_F(Dialogs, ChangeFormatPromotesSmallDepths) {
  Image(1);
  CChangeFormatDlg dlg;
  // 0x10 + 0x100: 4 and 8 bits are both allowed, and the dialog starts on the larger.
  dlg.m_nMask = 0x110;
  dlg.m_pImage = &image_;
  dlg.OnInitDialog();
  EXPECT_TRUE(Control<QRadioButton>(&dlg, IDC_256)->isChecked());
  auto* list = Control<QComboBox>(&dlg, IDC_DITHER);
  // A 1-bit image gains colours at either depth, so there is nothing to dither and the list
  // shrinks to the promotion.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"256 Color Promotion"}));
  EXPECT_EQ(dlg.GetOperation(), kOp256ColorPromotion);
  // A real click, so that the button's handler refills the list for the new depth.
  QTest::mouseClick(Control<QRadioButton>(&dlg, IDC_16), Qt::LeftButton);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"16 Color Promotion"}));
  EXPECT_EQ(dlg.GetOperation(), kOp16ColorPromotion);
  EXPECT_EQ(Control<QLabel>(&dlg, IDC_EXPLANATION)->text().toStdString(),
            "The image format requires a change in the number of image colors.");
}

TEST_F(Dialogs, ChangeFormatWithoutDepthsCannotBeAccepted) {
  Image(24);
  CChangeFormatDlg dlg;
  dlg.m_nMask = 0;
  dlg.m_pImage = &image_;
  dlg.OnInitDialog();
  for (int id : {IDC_MONO, IDC_16, IDC_256, IDC_TRUE}) EXPECT_FALSE(Control<QRadioButton>(&dlg, id)->isEnabled());
  EXPECT_FALSE(Control<QComboBox>(&dlg, IDC_DITHER)->isEnabled());
  EXPECT_EQ(dlg.GetOperation(), -1);
  // With no operation to return, OK counts as Cancel, and the caller needs no separate check for
  // an empty choice.
  EXPECT_EQ(dlg.ResultOfOk(), IDCANCEL);
}

TEST_F(Dialogs, ResizeKeepsWidthHeightAndScaleTogether) {
  CResizeDlg dlg(640, 480);
  auto* w = Control<QLineEdit>(&dlg, IDC_WIDTH);
  auto* h = Control<QLineEdit>(&dlg, IDC_HEIGHT);
  auto* s = Control<QLineEdit>(&dlg, IDC_SCALE);
  s->clear();
  // Typed key by key, as the fields recalculate while being edited: 50% of 640 x 480 is 320 x 240.
  QTest::keyClicks(s, "50");
  EXPECT_EQ(w->text(), "320");
  EXPECT_EQ(h->text(), "240");
  w->clear();
  QTest::keyClicks(w, "100");
  // 100 * 480 / 640 = 75: the ratio is that of the picture.
  EXPECT_EQ(h->text(), "75");
  QTest::mouseClick(Control<QPushButton>(&dlg, IDC_RESTORE), Qt::LeftButton);
  EXPECT_EQ(w->text(), "640");
  EXPECT_EQ(h->text(), "480");
  EXPECT_EQ(s->text(), "100");
  // Without keep aspect the height stays.
  Control<QCheckBox>(&dlg, IDC_KEEP_ASPECT)->setChecked(false);
  w->clear();
  QTest::keyClicks(w, "10");
  // Restore had set 480, and with the aspect box off the new width leaves it alone.
  EXPECT_EQ(h->text(), "480");
}

TEST_F(Dialogs, ResizeRefusesASizeTooLarge) {
  CResizeDlg dlg(640, 480);
  auto* s = Control<QLineEdit>(&dlg, IDC_SCALE);
  s->setText("20000");
  // setText does not count as an edit by the user (textEdited is not emitted), so the handler is
  // called directly.
  dlg.OnChangeScale();
  // 640 * 200 = 128000 and 480 * 200 = 96000. Both go into the fields although they exceed 65535;
  // the range is checked on OK.
  EXPECT_EQ(Control<QLineEdit>(&dlg, IDC_WIDTH)->text(), "128000");
  EXPECT_EQ(Control<QLineEdit>(&dlg, IDC_HEIGHT)->text(), "96000");
  dlg.OnOK();
  auto q = script_.Questions();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].text, "Please enter an integer between 1 and 65535.");
  EXPECT_EQ(dlg.result(), 0);  // not accepted
}

// Sides within the fields' range whose product is past the pixel limit are refused with the limit.
TEST_F(Dialogs, ResizeRefusesMorePixelsThanTheLimit) {
  CResizeDlg dlg(640, 480);
  Control<QLineEdit>(&dlg, IDC_SCALE)->setText("10000");
  dlg.OnChangeScale();
  dlg.OnOK();
  auto q = script_.Questions();
  ASSERT_EQ(q.size(), 1u);
  // 100 times 640 x 480 is 64000 x 48000. Both sides are below 65535, but the product is
  // 3,072,000,000 pixels. The expected text asks PixelLimit() for the number, so it follows a
  // changed limit.
  EXPECT_EQ(q[0].text, "The size 64000x48000 has more pixels than the limit of " +
                           std::to_string(imaging::PixelLimit()) + ".");
  EXPECT_EQ(dlg.result(), 0);
  Control<QLineEdit>(&dlg, IDC_SCALE)->setText("1000");
  dlg.OnChangeScale();
  dlg.OnOK();
  // 6400 x 4800 passes, and the count of 1 is still the earlier refusal: the same dialog can be
  // corrected and accepted.
  EXPECT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// A photograph: leaving Width, a click on Scale, on Cancel and Escape ask nothing; the scale works on
// the picture's own size and OK gives the new size.
TEST_F(Dialogs, ResizeAPhotographWithoutPrompts) {
  CResizeDlg dlg(6000, 4000);
  dlg.show();
  dlg.activateWindow();
  // Focus changes reach the fields only in an active window, and the checks on leaving a field
  // depend on them.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto* w = Control<QLineEdit>(&dlg, IDC_WIDTH);
  auto* h = Control<QLineEdit>(&dlg, IDC_HEIGHT);
  auto* s = Control<QLineEdit>(&dlg, IDC_SCALE);
  w->setFocus();
  QTest::keyClick(w, Qt::Key_Tab);
  QTest::mouseClick(s, Qt::LeftButton);
  s->setFocus();
  EXPECT_TRUE(script_.Questions().empty());
  // Typing in a width and the scale: no prompt on the way, even past the range.
  w->selectAll();
  QTest::keyClicks(w, "70000");
  // 70000 * 4000 / 6000 = 46666.67, cut to a whole number. The width is past the range, but
  // nothing is asked while typing.
  EXPECT_EQ(h->text(), "46666");
  w->selectAll();
  QTest::keyClicks(w, "3000");
  EXPECT_EQ(h->text(), "2000");
  s->setFocus();
  s->selectAll();
  QTest::keyClicks(s, "25");
  // 25% of the original 6000, not of the 3000 typed just before, so scales do not build up on each
  // other.
  EXPECT_EQ(w->text(), "1500");
  EXPECT_EQ(h->text(), "1000");
  EXPECT_TRUE(script_.Questions().empty());
  // Leaving a bad value for Cancel asks nothing; for another field it asks, and the focus comes back.
  w->setFocus();
  w->setText("0");
  Control<QPushButton>(&dlg, IDC_CANCEL)->setFocus();
  EXPECT_TRUE(script_.Questions().empty());
  // Back into the field with the bad value, so that the next move leaves it for an ordinary field.
  w->setFocus();
  h->setFocus();
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].text, "Please enter an integer between 1 and 65535.");
  // The move to Height was undone: after the message the focus is in Width again, where the value
  // can be mended.
  EXPECT_EQ(QApplication::focusWidget(), w);
  script_.Clear();
  w->setText("1500");
  QTest::mouseClick(Control<QPushButton>(&dlg, IDC_OK), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_nWidth, 1500);
  // The height is still the one from the 25% scale, since setting the width text here did not
  // recalculate it.
  EXPECT_EQ(dlg.m_nHeight, 1000);
  EXPECT_TRUE(script_.Questions().empty());

  // Escape cancels without a word, also from a field holding a bad value.
  CResizeDlg again(6000, 4000);
  again.show();
  again.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
  auto* w2 = Control<QLineEdit>(&again, IDC_WIDTH);
  w2->setFocus();
  // Past 65535, so any check on the way out would raise a question.
  w2->setText("99999");
  QTest::keyClick(w2, Qt::Key_Escape);
  EXPECT_FALSE(again.isVisible());
  EXPECT_EQ(again.result(), QDialog::Rejected);
  EXPECT_TRUE(script_.Questions().empty());
}

TEST_F(Dialogs, IdentityPaletteManagerOnlyOnPaletteDisplay) {
  for (int bits : {32, 8}) {
    SCOPED_TRACE(bits);
    // The depth has to be set before OnInitDialog, which picks the enabled and the checked button
    // from it.
    CDisplay::Instance().SetBitsPerPixel(bits);
    CIdentityPaletteDlg dlg;
    dlg.OnInitDialog();
    auto* manager = Control<QRadioButton>(&dlg, IDC_PALETTE_MANAGER);
    EXPECT_EQ(manager->isEnabled(), bits == 8);
    EXPECT_EQ(manager->isChecked(), bits == 8);
    EXPECT_EQ(Control<QRadioButton>(&dlg, IDC_TABLE_LOOKUP)->isChecked(), bits != 8);
  }
}

}  // namespace
