// The Settings sheet, driven through its controls by id: copy in, validation, the Editors page, OK and Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/Profile.h"
#include "platform/ScriptedPrompt.h"
#include "res/ResourceIds.h"
#include "res/SettingsDialogs.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"
#include "settings/OptionEditorPropPg.h"
#include "settings/OptionPage.h"
#include "settings/OptionSheet.h"

using namespace res;

namespace {

constexpr ColorRef Rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

enum Tab { kGeneral, kAlbum, kClipboard, kEditors, kFullScreen, kSlideShow };

// Every member the sheet could touch, one line each, so a difference names the member.
std::string Dump(const CAppSettings& s) {
  std::string out;
  auto add = [&out](const char* name, long long v) { out += std::string(name) + "=" + std::to_string(v) + "\n"; };
  add("OpenFilter", s.m_nOpenFilter);
  add("JpegQuality", s.m_nJpegQuality);
  add("AutoCrop", s.m_nAutoCropSensitivity);
  out += "OpenPath=" + s.m_strOpenPath + "\n";
  add("DitherMode", s.m_nDitherMode);
  add("DiffuseReductions", s.m_bDiffuseReductions);
  add("TurnByOrientation", s.m_bTurnByOrientation);
  add("ConvertProfiles", s.m_bConvertProfiles);
  add("FSScaleMode", s.m_nFSScaleMode);
  add("FSEffect", s.m_nFSEffect);
  add("FSBackground", s.m_crFSBackground);
  add("SSScaleMode", s.m_nSSScaleMode);
  add("SSEffect", s.m_nSSEffect);
  add("SSBackground", s.m_crSSBackground);
  add("SSManual", s.m_bSSManualControl);
  add("SSHideCursor", s.m_bSSHideCursor);
  add("SSLoop", s.m_bSSLoop);
  add("SSDelay", s.m_nSSDelayTime);
  add("DoubleClick", s.m_nDoubleClick);
  add("AutoThumbnail", s.m_bAutoThumbnail);
  for (const std::string& e : s.m_editors) out += "Editor=" + e + "\n";
  add("ClipBitmap", s.m_bClipBitmap);
  add("ClipDIB", s.m_bClipDIB);
  add("ClipPalette", s.m_bClipPalette);
  add("ClipCapture", s.m_bClipCapture);
  return out;
}

// A record unlike the defaults, with values no page would produce: an unsorted editor table, a
// delay beyond the sheet's range, an effect past the list, colours outside the 20.
CAppSettings Unusual() {
  CAppSettings s;
  s.m_nOpenFilter = 4;
  s.m_nJpegQuality = 75;
  s.m_nAutoCropSensitivity = 30;
  s.m_strOpenPath = "/srv/pictures/";
  s.m_nDitherMode = 2;
  s.m_bDiffuseReductions = 1;
  s.m_nFSScaleMode = 2;
  s.m_nFSEffect = 15;
  s.m_crFSBackground = Rgb(1, 2, 3);
  s.m_nSSScaleMode = 1;
  s.m_nSSEffect = 7;
  s.m_crSSBackground = Rgb(9, 8, 7);
  s.m_bSSManualControl = 1;
  s.m_bSSHideCursor = 1;
  s.m_bSSLoop = 1;
  s.m_nSSDelayTime = 99;
  s.m_nDoubleClick = 2;
  s.m_bAutoThumbnail = 0;
  s.m_editors = {"zip|/usr/bin/ark|%f|0", "BMP|/usr/bin/gimp|%f|1", "bmp|/usr/bin/kolourpaint|-n %f|0"};
  s.m_bClipBitmap = 0;
  s.m_bClipDIB = 1;
  s.m_bClipPalette = 0;
  s.m_bClipCapture = 1;
  return s;
}

template <typename T>
T* Ctl(COptionPage* page, int id) {
  T* c = page->ControlAs<T>(id);
  EXPECT_NE(c, nullptr) << "control " << id << " on page " << page->DialogId();
  return c;
}

QPushButton* SheetButton(COptionSheet& sheet, int id) {
  return sheet.findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Answers the next Add Extension dialog once it runs modally.
void AnswerAddExtension(const QString& text, bool ok = true) {
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [=] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dlg == nullptr || dlg->objectName() != QString::number(IDD_ADD_EXTENSION)) {
      if (++*tries < 200) QTimer::singleShot(5, *poll);
      else ADD_FAILURE() << "the Add Extension dialog never ran";
      return;
    }
    auto* edit = dlg->findChild<QLineEdit*>(QString::number(IDC_EXTENSION));
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(edit->maxLength(), 256);
    edit->setText(text);
    if (ok) dlg->findChild<QPushButton*>(QString::number(IDC_OK))->click();
    else dlg->findChild<QPushButton*>(QString::number(IDC_CANCEL))->click();
    *poll = nullptr;  // break the cycle
  };
  QTimer::singleShot(0, *poll);
}

class OptionSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    res::InitResources();
    CAppSettings::SetJpegQualityHook([this](int q) { handed_.push_back(q); });
  }
  void TearDown() override {
    CAppSettings::SetJpegQualityHook(nullptr);
    COptionSheet::SetHelpHook(nullptr);
  }

  // Opens a page as a click on its tab does.
  static COptionPage* Open(COptionSheet& sheet, int tab) {
    EXPECT_TRUE(sheet.SetActivePage(tab));
    return sheet.Page(tab);
  }
  static bool PressOk(COptionSheet& sheet) {
    SheetButton(sheet, IDC_OK)->click();
    return sheet.result() == QDialog::Accepted;
  }
  static void PressCancel(COptionSheet& sheet) { SheetButton(sheet, IDC_CANCEL)->click(); }
  // Shown and active, for the tests that follow the focus.
  static void Activate(COptionSheet& sheet) {
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  }

  CScriptedPrompt prompt_;
  CScopedPrompter scoped_{&prompt_};
  std::vector<int> handed_;
};

TEST_F(OptionSheetTest, TitleTabsAndButtons) {
  CAppSettings s;
  COptionSheet sheet(s);
  EXPECT_EQ(sheet.windowTitle(), "Settings");
  const std::vector<std::pair<int, QString>> tabs = {{IDD_OPTION_GENERAL, "General"},  {IDD_OPTION_ALBUM, "Album"},
                                                     {IDD_OPTION_CLIPBOARD, "Clipboard"}, {IDD_OPTION_EDITORS, "Editors"},
                                                     {IDD_OPTION_FULLSCREEN, "Full Screen"},
                                                     {IDD_OPTION_SLIDESHOW, "Slide Show"}};
  ASSERT_EQ(sheet.PageCount(), int(tabs.size()));
  for (int i = 0; i < sheet.PageCount(); ++i) {
    EXPECT_EQ(sheet.Page(i)->DialogId(), tabs[size_t(i)].first);
    EXPECT_EQ(sheet.Page(i)->Caption(), tabs[size_t(i)].second);
  }
  EXPECT_NE(SheetButton(sheet, IDC_OK), nullptr);
  EXPECT_NE(SheetButton(sheet, IDC_CANCEL), nullptr);
  EXPECT_NE(SheetButton(sheet, IDC_HELP), nullptr);
  EXPECT_EQ(sheet.findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
  // Only the first page exists before the user opens another.
  EXPECT_TRUE(sheet.Page(kGeneral)->IsCreated());
  for (int i = 1; i < sheet.PageCount(); ++i) EXPECT_FALSE(sheet.Page(i)->IsCreated()) << i;
}

TEST_F(OptionSheetTest, OkAfterOnlyGeneralChangesNothingElse) {
  CAppSettings s = Unusual();
  const std::string before = Dump(s);
  COptionSheet sheet(s);
  EXPECT_TRUE(Ctl<QRadioButton>(sheet.Page(kGeneral), IDC_DITHER_DIFFUSION)->isChecked());
  EXPECT_EQ(Ctl<QLineEdit>(sheet.Page(kGeneral), IDC_JPEG_QUALITY)->text(), "75");
  EXPECT_EQ(Ctl<QLineEdit>(sheet.Page(kGeneral), IDC_AUTO_CROP)->text(), "30");
  ASSERT_TRUE(PressOk(sheet));
  EXPECT_EQ(Dump(s), before);
  EXPECT_EQ(handed_, std::vector<int>{75});
  EXPECT_TRUE(prompt_.Questions().empty());
}

TEST_F(OptionSheetTest, OkWithEveryPageOpenedKeepsWhatThePagesShow) {
  CAppSettings s = Unusual();
  s.m_nSSDelayTime = 12;  // in range, so the Slide Show page can be left
  s.m_nFSEffect = 3;
  CAppSettings expected = s;
  // Opening the Editors page rebuilds the table in list order; "BMP" and "bmp" keep their order.
  expected.m_editors = {"BMP|/usr/bin/gimp|%f|1", "bmp|/usr/bin/kolourpaint|-n %f|0", "zip|/usr/bin/ark|%f|0"};
  COptionSheet sheet(s);
  for (int tab = 1; tab < sheet.PageCount(); ++tab) Open(sheet, tab);
  auto* fsEffect = Ctl<QComboBox>(sheet.Page(kFullScreen), IDC_FS_EFFECT);
  EXPECT_EQ(fsEffect->count(), 12);
  EXPECT_EQ(fsEffect->currentText(), "Left Wipe");
  EXPECT_EQ(Ctl<QComboBox>(sheet.Page(kSlideShow), IDC_SS_EFFECT)->currentText(), "Center");
  EXPECT_EQ(Ctl<QLineEdit>(sheet.Page(kSlideShow), IDC_SS_DELAY_TIME)->text(), "12");
  EXPECT_TRUE(Ctl<QRadioButton>(sheet.Page(kSlideShow), IDC_SS_FIT_TO_VIEW)->isChecked());
  EXPECT_TRUE(Ctl<QRadioButton>(sheet.Page(kFullScreen), IDC_FS_STRETCH_TO_FIT)->isChecked());
  EXPECT_TRUE(Ctl<QRadioButton>(sheet.Page(kAlbum), IDC_DBLCLK_EDIT_IMAGE)->isChecked());
  EXPECT_FALSE(Ctl<QCheckBox>(sheet.Page(kAlbum), IDC_AUTO_THUMBNAIL)->isChecked());
  EXPECT_TRUE(Ctl<QCheckBox>(sheet.Page(kClipboard), IDC_CLIP_DIB)->isChecked());
  EXPECT_TRUE(Ctl<QCheckBox>(sheet.Page(kClipboard), IDC_CLIP_CAPTURE)->isChecked());
  EXPECT_FALSE(Ctl<QCheckBox>(sheet.Page(kClipboard), IDC_CLIP_BITMAP)->isChecked());
  ASSERT_TRUE(PressOk(sheet));
  EXPECT_EQ(Dump(s), Dump(expected));
}

TEST_F(OptionSheetTest, CancelAfterChangesOnEveryPageLeavesEverything) {
  CAppSettings s = Unusual();
  s.m_nSSDelayTime = 5;
  const std::string before = Dump(s);
  COptionSheet sheet(s);
  Ctl<QRadioButton>(sheet.Page(kGeneral), IDC_DITHER_NONE)->click();
  Ctl<QLineEdit>(sheet.Page(kGeneral), IDC_JPEG_QUALITY)->setText("10");
  COptionPage* album = Open(sheet, kAlbum);
  Ctl<QRadioButton>(album, IDC_DBLCLK_VIEW_IMAGE)->click();
  Ctl<QCheckBox>(album, IDC_AUTO_THUMBNAIL)->click();
  COptionPage* clip = Open(sheet, kClipboard);
  for (int id : {IDC_CLIP_BITMAP, IDC_CLIP_DIB, IDC_CLIP_PALETTE, IDC_CLIP_CAPTURE}) Ctl<QCheckBox>(clip, id)->click();
  COptionPage* editors = Open(sheet, kEditors);
  Ctl<QPushButton>(editors, IDC_EDITOR_REMOVE)->click();
  AnswerAddExtension("png");
  Ctl<QPushButton>(editors, IDC_EDITOR_ADD)->click();
  Ctl<QCheckBox>(editors, IDC_EDITOR_MAXIMIZED)->click();
  COptionPage* fs = Open(sheet, kFullScreen);
  QTest::keyClick(Ctl<QComboBox>(fs, IDC_FS_BACKGROUND), Qt::Key_Down);
  QTest::keyClick(Ctl<QComboBox>(fs, IDC_FS_EFFECT), Qt::Key_Down);
  Ctl<QRadioButton>(fs, IDC_FS_FIT_TO_VIEW)->click();
  COptionPage* ss = Open(sheet, kSlideShow);
  Ctl<QLineEdit>(ss, IDC_SS_DELAY_TIME)->setText("60");
  Ctl<QCheckBox>(ss, IDC_SS_LOOP)->click();
  QTest::keyClick(Ctl<QComboBox>(ss, IDC_SS_BACKGROUND), Qt::Key_Down);
  Open(sheet, kGeneral);  // leaving the Slide Show page stores its members in the page
  PressCancel(sheet);
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
  EXPECT_EQ(Dump(s), before);
  EXPECT_TRUE(handed_.empty());
}

TEST_F(OptionSheetTest, NumericFieldsKeepTheUserOnThePageUntilValid) {
  struct Case {
    int tab, id;
    const char* text;
    const char* message;  // null: accepted
    int stored;
  };
  const Case cases[] = {
      {kGeneral, IDC_JPEG_QUALITY, "101", "Please enter an integer between 0 and 100.", 0},
      {kGeneral, IDC_JPEG_QUALITY, "-1", "Please enter an integer between 0 and 100.", 0},
      {kGeneral, IDC_JPEG_QUALITY, "0", nullptr, 0},
      {kGeneral, IDC_JPEG_QUALITY, " 100 ", nullptr, 100},
      {kGeneral, IDC_JPEG_QUALITY, "9x", "Please enter an integer.", 0},
      {kGeneral, IDC_JPEG_QUALITY, "", "Please enter an integer.", 0},
      {kGeneral, IDC_JPEG_QUALITY, "99999999999", "Please enter an integer between 0 and 100.", 0},
      {kGeneral, IDC_AUTO_CROP, "256", "Please enter an integer between 0 and 255.", 0},
      {kGeneral, IDC_AUTO_CROP, "0", nullptr, 0},
      {kGeneral, IDC_AUTO_CROP, "255", nullptr, 255},
      {kSlideShow, IDC_SS_DELAY_TIME, "61", "Please enter an integer between 0 and 60.", 0},
      {kSlideShow, IDC_SS_DELAY_TIME, "0", nullptr, 0},
      {kSlideShow, IDC_SS_DELAY_TIME, "+60", nullptr, 60},
      {kSlideShow, IDC_SS_DELAY_TIME, "2.5", "Please enter an integer.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " '" + c.text + "'");
    prompt_.Clear();
    CAppSettings s;
    const std::string before = Dump(s);
    COptionSheet sheet(s);
    COptionPage* page = Open(sheet, c.tab);
    Ctl<QLineEdit>(page, c.id)->setText(c.text);
    const bool ok = PressOk(sheet);
    if (c.message == nullptr) {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(prompt_.Questions().empty());
      const int stored = c.id == IDC_JPEG_QUALITY ? s.m_nJpegQuality
                         : c.id == IDC_AUTO_CROP  ? s.m_nAutoCropSensitivity
                                                  : s.m_nSSDelayTime;
      EXPECT_EQ(stored, c.stored);
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    const auto questions = prompt_.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, c.message);
    EXPECT_EQ(questions[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(Dump(s), before);
    // Another tab is refused too, and the page stays.
    const int other = c.tab == kGeneral ? kAlbum : kGeneral;
    EXPECT_FALSE(sheet.SetActivePage(other));
    EXPECT_EQ(sheet.GetActiveIndex(), c.tab);
    if (other != kGeneral) {
      EXPECT_FALSE(sheet.Page(other)->IsCreated());
    }
    EXPECT_EQ(prompt_.Questions().size(), 2u);
  }
}

TEST_F(OptionSheetTest, StoredQualityOutOfRangeMustBeCorrectedBeforeOk) {
  CAppSettings s;
  s.m_nJpegQuality = 150;
  COptionSheet sheet(s);
  Activate(sheet);
  auto* quality = Ctl<QLineEdit>(sheet.Page(kGeneral), IDC_JPEG_QUALITY);
  EXPECT_FALSE(PressOk(sheet));
  ASSERT_EQ(prompt_.Questions().size(), 1u);
  EXPECT_EQ(prompt_.Questions()[0].text, "Please enter an integer between 0 and 100.");
  // The field to correct has the focus, its text selected, also after a refused tab change.
  EXPECT_TRUE(quality->hasFocus());
  EXPECT_EQ(quality->selectedText(), "150");
  Ctl<QRadioButton>(sheet.Page(kGeneral), IDC_DITHER_NONE)->setFocus();
  EXPECT_FALSE(sheet.SetActivePage(kEditors));
  EXPECT_TRUE(sheet.Page(kGeneral)->isVisible());
  EXPECT_TRUE(quality->hasFocus());
  EXPECT_EQ(quality->selectedText(), "150");
  Ctl<QLineEdit>(sheet.Page(kGeneral), IDC_JPEG_QUALITY)->setText("100");
  EXPECT_TRUE(PressOk(sheet));
  EXPECT_EQ(s.m_nJpegQuality, 100);
  EXPECT_EQ(handed_, std::vector<int>{100});
}

TEST_F(OptionSheetTest, RadioGroupsStoreTheirTemplatePosition) {
  struct Case {
    int tab, id, value;
  };
  const Case cases[] = {
      {kGeneral, IDC_DITHER_NONE, 0},          {kGeneral, IDC_DITHER_PATTERN, 1},
      {kGeneral, IDC_DITHER_DIFFUSION, 2},     {kGeneral, IDC_DITHER_MEDIAN_CUT, 3},
      {kGeneral, IDC_DITHER_OCTREE_OPTIMIZED, 4}, {kGeneral, IDC_DITHER_OCTREE_COMMON, 5},
      {kAlbum, IDC_DBLCLK_VIEW_IMAGE, 0},      {kAlbum, IDC_DBLCLK_FULL_SCREEN, 1},
      {kAlbum, IDC_DBLCLK_EDIT_IMAGE, 2},      {kFullScreen, IDC_FS_SIZE_TO_GRAPHIC, 0},
      {kFullScreen, IDC_FS_FIT_TO_VIEW, 1},    {kFullScreen, IDC_FS_STRETCH_TO_FIT, 2},
      {kSlideShow, IDC_SS_SIZE_TO_GRAPHIC, 0}, {kSlideShow, IDC_SS_FIT_TO_VIEW, 1},
      {kSlideShow, IDC_SS_STRETCH_TO_FIT, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CAppSettings s;
    s.m_nDitherMode = s.m_nDoubleClick = s.m_nFSScaleMode = s.m_nSSScaleMode = 9;  // outside every group
    COptionSheet sheet(s);
    COptionPage* page = Open(sheet, c.tab);
    for (auto* b : page->findChildren<QRadioButton*>()) EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    Ctl<QRadioButton>(page, c.id)->click();
    ASSERT_TRUE(PressOk(sheet));
    const int stored = c.tab == kGeneral ? s.m_nDitherMode
                       : c.tab == kAlbum ? s.m_nDoubleClick
                       : c.tab == kFullScreen ? s.m_nFSScaleMode
                                              : s.m_nSSScaleMode;
    EXPECT_EQ(stored, c.value);
    // The groups not touched keep the value outside their range.
    if (c.tab != kGeneral) {
      EXPECT_EQ(s.m_nDitherMode, 9);
    }
  }
}

TEST_F(OptionSheetTest, CheckBoxesStoreOneOrZero) {
  CAppSettings s;
  s.m_bClipBitmap = 5;  // any non-zero value shows checked
  s.m_bClipDIB = 0;
  COptionSheet sheet(s);
  COptionPage* clip = Open(sheet, kClipboard);
  EXPECT_TRUE(Ctl<QCheckBox>(clip, IDC_CLIP_BITMAP)->isChecked());
  Ctl<QCheckBox>(clip, IDC_CLIP_DIB)->click();
  Ctl<QCheckBox>(clip, IDC_CLIP_PALETTE)->click();  // default 1
  COptionPage* ss = Open(sheet, kSlideShow);
  for (int id : {IDC_SS_MANUAL_CONTROL, IDC_SS_HIDE_CURSOR, IDC_SS_LOOP}) Ctl<QCheckBox>(ss, id)->click();
  COptionPage* album = Open(sheet, kAlbum);
  Ctl<QCheckBox>(album, IDC_AUTO_THUMBNAIL)->click();
  COptionPage* general = Open(sheet, kGeneral);
  QCheckBox* diffuse = Ctl<QCheckBox>(general, IDC_DIFFUSE_REDUCTIONS);
  EXPECT_FALSE(diffuse->isChecked());
  EXPECT_EQ(diffuse->text().toStdString(), "Diffuse colour &errors in 256- and 16-colour reductions");
  diffuse->click();
  ASSERT_TRUE(PressOk(sheet));
  EXPECT_EQ(s.m_bDiffuseReductions, 1);
  EXPECT_EQ(s.m_bClipBitmap, 1);
  EXPECT_EQ(s.m_bClipDIB, 1);
  EXPECT_EQ(s.m_bClipPalette, 0);
  EXPECT_EQ(s.m_bClipCapture, 0);
  EXPECT_EQ(s.m_bSSManualControl, 1);
  EXPECT_EQ(s.m_bSSHideCursor, 1);
  EXPECT_EQ(s.m_bSSLoop, 1);
  EXPECT_EQ(s.m_bAutoThumbnail, 0);
}

TEST_F(OptionSheetTest, ColourOutsideTheListShowsBlackAndSurvivesOk) {
  CAppSettings s;
  s.m_crFSBackground = Rgb(1, 2, 3);
  s.m_crSSBackground = Rgb(166, 202, 240);
  s.m_nFSEffect = 15;  // past the list: nothing shown, nothing changed
  COptionSheet sheet(s);
  auto* fs = Ctl<QComboBox>(Open(sheet, kFullScreen), IDC_FS_BACKGROUND);
  EXPECT_EQ(Ctl<QComboBox>(sheet.Page(kFullScreen), IDC_FS_EFFECT)->currentIndex(), -1);
  ASSERT_EQ(fs->count(), 20);
  EXPECT_EQ(fs->currentIndex(), 0);
  EXPECT_EQ(fs->itemData(0).toUInt(), Rgb(0, 0, 0));
  EXPECT_TRUE(fs->itemText(0).isEmpty());
  auto* ss = Ctl<QComboBox>(Open(sheet, kSlideShow), IDC_SS_BACKGROUND);
  EXPECT_EQ(ss->currentIndex(), 9);
  ASSERT_TRUE(PressOk(sheet));
  EXPECT_EQ(s.m_crFSBackground, Rgb(1, 2, 3));
  EXPECT_EQ(s.m_crSSBackground, Rgb(166, 202, 240));
  EXPECT_EQ(s.m_nFSEffect, 15);
}

TEST_F(OptionSheetTest, ChosenColourAndEffectAreStored) {
  CAppSettings s;
  s.m_crFSBackground = Rgb(1, 2, 3);
  s.m_nSSEffect = 10;
  COptionSheet sheet(s);
  COptionPage* fs = Open(sheet, kFullScreen);
  auto* color = Ctl<QComboBox>(fs, IDC_FS_BACKGROUND);
  QTest::keyClick(color, Qt::Key_End);  // the last colour, white
  QTest::keyClick(Ctl<QComboBox>(fs, IDC_FS_EFFECT), Qt::Key_End);
  COptionPage* ss = Open(sheet, kSlideShow);
  QTest::keyClick(Ctl<QComboBox>(ss, IDC_SS_EFFECT), Qt::Key_Up);
  QTest::keyClick(Ctl<QComboBox>(ss, IDC_SS_BACKGROUND), Qt::Key_Down);
  ASSERT_TRUE(PressOk(sheet));
  EXPECT_EQ(s.m_crFSBackground, Rgb(255, 255, 255));
  EXPECT_EQ(s.m_nFSEffect, 11);
  EXPECT_EQ(s.m_nSSEffect, 9);
  EXPECT_EQ(s.m_crSSBackground, Rgb(128, 0, 0));
}

TEST_F(OptionSheetTest, HelpAsksForThePageShown) {
  std::vector<int> asked;
  COptionSheet::SetHelpHook([&asked](int id) { asked.push_back(id); });
  CAppSettings s;
  COptionSheet sheet(s);
  SheetButton(sheet, IDC_HELP)->click();
  Open(sheet, kEditors);
  SheetButton(sheet, IDC_HELP)->click();
  EXPECT_EQ(asked, (std::vector<int>{IDD_OPTION_GENERAL, IDD_OPTION_EDITORS}));
  EXPECT_TRUE(sheet.result() != QDialog::Accepted);
}

TEST_F(OptionSheetTest, DoModalRunsUntilOk) {
  CAppSettings s;
  COptionSheet sheet(s);
  QTimer::singleShot(0, &sheet, [&sheet] {
    Ctl<QRadioButton>(sheet.Page(kGeneral), IDC_DITHER_OCTREE_COMMON)->click();
    SheetButton(sheet, IDC_OK)->click();
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(s.m_nDitherMode, 5);
}

// --- The Editors page ----------------------------------------------------------------------------------

class EditorPageTest : public OptionSheetTest {
 protected:
  QListWidget* Types(COptionPage* p) { return Ctl<QListWidget>(p, IDC_EDITOR_FILE_TYPES); }
  QLineEdit* Program(COptionPage* p) { return Ctl<QLineEdit>(p, IDC_EDITOR_PROGRAM); }
  QLineEdit* CommandLine(COptionPage* p) { return Ctl<QLineEdit>(p, IDC_EDITOR_COMMAND_LINE); }
  QCheckBox* Maximized(COptionPage* p) { return Ctl<QCheckBox>(p, IDC_EDITOR_MAXIMIZED); }
  QPushButton* Button(COptionPage* p, int id) { return Ctl<QPushButton>(p, id); }
  static QStringList Entries(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
};

TEST_F(EditorPageTest, ListIsSortedAndTheFirstRowShown) {
  CAppSettings s;
  s.m_editors = {"zip|/usr/bin/ark|%f|0", "Bmp|/usr/bin/gimp|-a %f|1", "bmp|/usr/bin/kolourpaint|%f|0", "gif|x"};
  COptionSheet sheet(s);
  COptionPage* page = Open(sheet, kEditors);
  EXPECT_EQ(Entries(Types(page)), (QStringList{"Bmp", "bmp", "gif", "zip"}));
  EXPECT_EQ(Types(page)->currentRow(), 0);
  EXPECT_EQ(Program(page)->text(), "/usr/bin/gimp");
  EXPECT_EQ(CommandLine(page)->text(), "-a %f");
  EXPECT_TRUE(Maximized(page)->isChecked());
  EXPECT_FALSE(Button(page, IDC_EDITOR_BROWSE)->isEnabled());
  Types(page)->setCurrentRow(2);
  EXPECT_EQ(Program(page)->text(), "x");
  EXPECT_EQ(CommandLine(page)->text(), "");
  EXPECT_FALSE(Maximized(page)->isChecked());
}

TEST_F(EditorPageTest, AddedTypesStaySortedAndRowsWithoutProgramAreKept) {
  CAppSettings s;
  COptionSheet sheet(s);
  COptionPage* page = Open(sheet, kEditors);
  AnswerAddExtension("tiff");
  Button(page, IDC_EDITOR_ADD)->click();
  AnswerAddExtension("tif");
  Button(page, IDC_EDITOR_ADD)->click();
  EXPECT_EQ(Entries(Types(page)), (QStringList{"tif", "tiff"}));
  EXPECT_EQ(Types(page)->currentRow(), 0);
  EXPECT_EQ(CommandLine(page)->text(), "%f");
  EXPECT_EQ(Program(page)->text(), "");
  // A cancelled dialog adds nothing.
  AnswerAddExtension("jpg", false);
  Button(page, IDC_EDITOR_ADD)->click();
  EXPECT_EQ(Types(page)->count(), 2);
  ASSERT_TRUE(PressOk(sheet));
  EXPECT_EQ(s.m_editors, (std::vector<std::string>{"tif||%f|0", "tiff||%f|0"}));
}

TEST_F(EditorPageTest, DuplicateTypeInAnotherCaseGivesTwoEntriesAndSelectsTheFirst) {
  CAppSettings s;
  s.m_editors = {"bmp|/usr/bin/gimp|%f|1", "zip|/usr/bin/ark|%f|0"};
  COptionSheet sheet(s);
  COptionPage* page = Open(sheet, kEditors);
  Activate(sheet);
  Types(page)->setCurrentRow(1);
  AnswerAddExtension("BMP");
  Button(page, IDC_EDITOR_ADD)->click();
  EXPECT_EQ(Entries(Types(page)), (QStringList{"bmp", "BMP", "zip"}));
  EXPECT_EQ(Types(page)->currentRow(), 0);
  EXPECT_EQ(Program(page)->text(), "/usr/bin/gimp");
  // The Editor field waits for the program, with Browse at hand, once the sheet is active again.
  QApplication::setActiveWindow(&sheet);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Program(page)->hasFocus(); }));
  EXPECT_TRUE(Button(page, IDC_EDITOR_BROWSE)->isEnabled());
  ASSERT_TRUE(PressOk(sheet));
  EXPECT_EQ(s.m_editors, (std::vector<std::string>{"bmp|/usr/bin/gimp|%f|1", "BMP||%f|0", "zip|/usr/bin/ark|%f|0"}));
}

TEST_F(EditorPageTest, FieldsEditTheSelectedRowAndBrowseFollowsTheFocus) {
  CAppSettings s;
  s.m_editors = {"bmp|/usr/bin/gimp|%f|0", "png|/usr/bin/krita|%f|1"};
  COptionSheet sheet(s);
  COptionPage* page = Open(sheet, kEditors);
  Activate(sheet);
  QPushButton* browse = Button(page, IDC_EDITOR_BROWSE);

  Program(page)->setFocus();
  EXPECT_TRUE(browse->isEnabled());
  Program(page)->setText("/opt/paint/bin/paint");
  QTest::keyClicks(Program(page), " |x");  // '|' cannot be typed: the stored row has no escape for it
  EXPECT_EQ(Program(page)->text(), "/opt/paint/bin/paint x");
  CommandLine(page)->setFocus();  // leaving the Editor field stores it
  EXPECT_FALSE(browse->isEnabled());
  CommandLine(page)->setText("--new %f");
  Maximized(page)->setFocus();
  Maximized(page)->click();

  Types(page)->setFocus();
  EXPECT_FALSE(browse->isEnabled());
  Types(page)->setCurrentRow(1);
  EXPECT_EQ(Program(page)->text(), "/usr/bin/krita");
  EXPECT_TRUE(Maximized(page)->isChecked());
  Types(page)->setCurrentRow(0);
  EXPECT_EQ(Program(page)->text(), "/opt/paint/bin/paint x");
  EXPECT_EQ(CommandLine(page)->text(), "--new %f");
  EXPECT_TRUE(Maximized(page)->isChecked());

  // Browse fills the Editor field and the row; a path with '|' is refused with a message.
  Program(page)->setFocus();
  ASSERT_TRUE(browse->isEnabled());
  prompt_.Queue(CScriptedPrompt::Answer::Files({"/usr/local/bin/pinta"}));
  browse->click();
  prompt_.Queue(CScriptedPrompt::Answer::Files({"/tmp/a|b/paint"}));
  browse->click();
  const auto questions = prompt_.Questions();
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[0].kind, CScriptedPrompt::Question::OpenFile);
  EXPECT_EQ(questions[0].request.filter, "Program Files (*.exe)|*.exe|All Files (*.*)|*.*||");
  EXPECT_EQ(questions[2].kind, CScriptedPrompt::Question::Message);
  EXPECT_EQ(questions[2].text, "The path '/tmp/a|b/paint' contains a '|', which an editor entry cannot hold.");
  EXPECT_EQ(Program(page)->text(), "/usr/local/bin/pinta");

  // OK with the focus still in a field keeps what it holds.
  Program(page)->setFocus();
  Program(page)->setText("/usr/bin/mtpaint");
  ASSERT_TRUE(PressOk(sheet));
  EXPECT_EQ(s.m_editors, (std::vector<std::string>{"bmp|/usr/bin/mtpaint|--new %f|1", "png|/usr/bin/krita|%f|1"}));
}

TEST_F(EditorPageTest, RemoveDeletesTheSelectedRowAndShowsTheFirst) {
  CAppSettings s;
  s.m_editors = {"bmp|/usr/bin/gimp|%f|0", "gif|/usr/bin/gifsicle|%f|0", "png|/usr/bin/krita|-x %f|1"};
  COptionSheet sheet(s);
  COptionPage* page = Open(sheet, kEditors);
  Types(page)->setCurrentRow(1);
  Button(page, IDC_EDITOR_REMOVE)->click();
  EXPECT_EQ(Entries(Types(page)), (QStringList{"bmp", "png"}));
  EXPECT_EQ(Types(page)->currentRow(), 0);
  EXPECT_EQ(Program(page)->text(), "/usr/bin/gimp");
  Types(page)->setCurrentRow(0);
  Button(page, IDC_EDITOR_REMOVE)->click();
  Button(page, IDC_EDITOR_REMOVE)->click();
  Button(page, IDC_EDITOR_REMOVE)->click();  // nothing left to remove
  EXPECT_EQ(Types(page)->count(), 0);
  ASSERT_TRUE(PressOk(sheet));
  EXPECT_TRUE(s.m_editors.empty());
}

TEST_F(EditorPageTest, SheetValuesReachTheProfileAtTheNextStart) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("Tessaran.conf").toStdString();
  profile::SetFile(path);
  {
    CAppSettings s;
    s.m_editors = {"bmp|/usr/bin/gimp|%f|0", "gif|/usr/bin/gifsicle|%f|0", "png|/usr/bin/krita|%f|1"};
    s.Save();
  }
  CAppSettings s;
  s.Load();
  {
    COptionSheet sheet(s);
    COptionPage* page = Open(sheet, kEditors);
    Button(page, IDC_EDITOR_REMOVE)->click();
    Button(page, IDC_EDITOR_REMOVE)->click();
    COptionPage* ss = Open(sheet, kSlideShow);
    Ctl<QLineEdit>(ss, IDC_SS_DELAY_TIME)->setText("42");
    ASSERT_TRUE(PressOk(sheet));
  }
  s.Save();  // as at exit
  profile::SetFile(path);
  CAppSettings next;
  next.Load();
  profile::SetFile(std::string());
  EXPECT_EQ(next.m_editors, std::vector<std::string>{"png|/usr/bin/krita|%f|1"});
  EXPECT_EQ(next.m_nSSDelayTime, 42);
}

// The load's corrections: two check boxes on the General page, shown as stored, handed on at OK.
TEST_F(OptionSheetTest, LoadCorrectionsAreTwoChecksOnTheGeneralPage) {
  std::vector<std::pair<bool, bool>> handed;
  CAppSettings::SetLoadCorrectionsHook([&](bool turn, bool convert) { handed.emplace_back(turn, convert); });
  CAppSettings s;
  s.m_bConvertProfiles = 0;
  COptionSheet sheet(s);
  COptionPage* general = Open(sheet, kGeneral);
  QCheckBox* turn = Ctl<QCheckBox>(general, IDC_TURN_BY_ORIENTATION);
  QCheckBox* convert = Ctl<QCheckBox>(general, IDC_CONVERT_PROFILES);
  EXPECT_EQ(turn->text().toStdString(), "&Turn pictures by their orientation tag");
  EXPECT_EQ(convert->text().toStdString(), "Convert embedded colour &profiles to sRGB");
  EXPECT_TRUE(turn->isChecked());
  EXPECT_FALSE(convert->isChecked());
  turn->click();
  convert->click();
  ASSERT_TRUE(PressOk(sheet));
  CAppSettings::SetLoadCorrectionsHook(nullptr);
  EXPECT_EQ(s.m_bTurnByOrientation, 0);
  EXPECT_EQ(s.m_bConvertProfiles, 1);
  EXPECT_EQ(handed, (std::vector<std::pair<bool, bool>>{{false, true}}));
}

}  // namespace
