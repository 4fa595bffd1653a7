// The image processing wizard driven through its sheet's buttons and its pages' controls by id, and the
// processing command its values make.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "batch/ProcessWizard.h"
#include "image/ProcessCommand.h"
#include "platform/Display.h"
#include "platform/ScriptedPrompt.h"
#include "platform/Strings.h"
#include "res/Filters.h"
#include "res/StringTable.h"
#include "res/WizardDialogs.h"

using namespace res;

namespace {

// Copies the entries in list order, so a test can compare the whole list with a vector and a
// failed EXPECT_EQ prints both sides.
std::vector<std::string> Items(QComboBox* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
  return items;
}

// Compares pixels through QImage, since QPixmap has no equality operator. Two null pixmaps would
// convert to equal null images, so the null test keeps a picture that failed to load from passing
// as a match.
bool SameImage(const QPixmap& a, const QPixmap& b) { return !a.isNull() && a.toImage() == b.toImage(); }

// Gives each test its own temporary folder and prompt script. The wizard's values live in the
// global WizardValues(), which constructing a CProcessWizard resets, so a test that reads them
// without building one would see what an earlier test left there.
class ProcessWizard : public ::testing::Test {
 protected:
  // Both globals are set before the assertion. If the folder can't be made, the test body is
  // skipped but TearDown still runs, and previous_ already holds the table it puts back.
  void SetUp() override {
    previous_ = RegisterStringTable(res::StringTable());
    // Must come before a wizard is constructed: the default width and height are taken from this
    // size, which is where the 1600 and 900 in the tests come from.
    CDisplay::Instance().SetScreenSize(SIZE{1600, 900});
    ASSERT_TRUE(dir_.isValid());
  }
  // The depth goes back to 32 after every test, though just the identity palette test changes it,
  // so a test that stops early on a failed ASSERT can't pass its depth on to the next.
  void TearDown() override {
    RegisterStringTable(previous_);
    CDisplay::Instance().SetScreenSize(SIZE{0, 0});
    CDisplay::Instance().SetBitsPerPixel(32);
  }

  // Finds a control by id as type T. The check is EXPECT because ASSERT can't be used in a
  // function that returns a value; the id and page are therefore reported before a caller uses the
  // pointer.
  template <typename T>
  T* Ctl(CProcessWizard& w, int id) {
    T* c = w.ControlAs<T>(id);
    EXPECT_NE(c, nullptr) << "control " << id << " on page " << w.ActivePageId();
    return c;
  }
  // Needs the function page to be active and leaves the wizard on the page after it. The kFn
  // constant serves directly as the list index, so the list order and the constants must agree. A
  // failed ASSERT here ends this helper, not the calling test.
  void ChooseFunction(CProcessWizard& w, int function) {
    Ctl<QComboBox>(w, IDC_WIZ_FUNCTION)->setCurrentIndex(function);
    ASSERT_TRUE(w.Next());
  }
  // On the image type page: the entry with this text.
  void ChooseType(CProcessWizard& w, const QString& text) {
    // Selects the entry but doesn't press Next, unlike ChooseFunction. findText matches the whole
    // text and gives -1 if there is no such entry, which the assertion turns into a failure naming
    // the text.
    auto* list = Ctl<QComboBox>(w, IDC_WIZ_IMAGE_TYPE);
    const int item = list->findText(text);
    ASSERT_GE(item, 0) << text.toStdString();
    list->setCurrentIndex(item);
  }
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  // Creates a small file in the test's folder and returns its full path. The content is no real
  // palette, which is enough because the tests check the wizard's choices and don't run the
  // command. The file is closed when the helper returns.
  std::string MakeFile(const char* name) {
    QFile f(dir_.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    return Path(name);
  }
  // hasFocus() is true only in the active window, so tests that check focus or send keys call this
  // first. The other tests drive the wizard without showing it.
  void ShowAndActivate(CProcessWizard& w) {
    w.show();
    w.activateWindow();  // no window manager does it on a bare X server
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  }
  // Gives an empty string when nothing was asked, so a missing message shows up as a failed
  // comparison and not as a call to back() on an empty vector.
  std::string LastMessage() const {
    const auto q = script_.Questions();
    return q.empty() ? std::string() : q.back().text;
  }

  // Holds the string table that SetUp replaced until TearDown registers it again.
  std::span<const StringTableEntry> previous_;
  QTemporaryDir dir_;
  CScriptedPrompt script_;
  // Declared after script_ because it takes its address. Members are destroyed in reverse order,
  // so the scope ends while the script still exists.
  CScopedPrompter scope_{&script_};
};

TEST_F(ProcessWizard, StartsFromTheDefaultsEveryTime) {
  // The globals are spoiled before the wizard exists, so the expectations below hold only if the
  // constructor resets them.
  WizardValues().nFunction = kFnRotate;
  WizardValues().strOutputFolder = "/somewhere";
  WizardValues().history = {1556, 1558};
  CProcessWizard w;
  const CWizardValues& v = WizardValues();
  EXPECT_EQ(v.nFunction, 0);
  EXPECT_EQ(v.nColors, CWizardValues::kMono);
  // One reduction code per colour count, indexed like nColors: mono 8, 16 colours 10, 256 colours
  // 15, true colour 22.
  EXPECT_EQ(v.nDither, (std::array<int, 4>{8, 10, 15, 22}));
  EXPECT_EQ(v.nWidth, 1600);
  EXPECT_EQ(v.nHeight, 900);
  EXPECT_EQ(v.nFormatId, 1);
  EXPECT_EQ(v.bDitherPalette, TRUE);
  EXPECT_EQ(v.nOutputMode, CWizardValues::kOverwrite);
  EXPECT_TRUE(v.strOutputFolder.empty());
  EXPECT_TRUE(v.history.empty());

  EXPECT_EQ(w.ActivePageId(), IDD_WIZ_FUNCTION);
  EXPECT_EQ(w.Caption().toStdString(), "Review Wizard");
  EXPECT_EQ(w.windowTitle().toStdString(), "Image Processing Wizard");
  EXPECT_EQ(Items(Ctl<QComboBox>(w, IDC_WIZ_FUNCTION)),
            (std::vector<std::string>{"Color Reduce/Promote", "File Format", "Flip Image", "Palette - Apply from File",
                                      "Palette - Create Identity", "Resize Image", "Rotate Image"}));
  EXPECT_EQ(Ctl<QComboBox>(w, IDC_WIZ_FUNCTION)->currentIndex(), 0);
}

// Each function's pages and the buttons each page offers; New Image adds the output folder page.
TEST_F(ProcessWizard, EveryFunctionTakesItsPathWithItsButtons) {
  // The palette page refuses Next without an existing file, so the apply palette path needs a real
  // one.
  const std::string palette = MakeFile("grey.pal");
  struct Case {
    int function;
    std::vector<int> pages;  // after the function page, up to the last one with Overwrite Image
  };
  const Case cases[] = {
      {kFnColorReduce, {IDD_WIZ_COLORS, IDD_WIZ_OVERWRITE}},
      {kFnFileFormat, {IDD_WIZ_IMAGE_TYPE, IDD_WIZ_COLORS, IDD_WIZ_OUTPUT_FOLDER}},
      {kFnFlip, {IDD_WIZ_FLIP, IDD_WIZ_OVERWRITE}},
      {kFnApplyPalette, {IDD_WIZ_PALETTE, IDD_WIZ_OVERWRITE}},
      {kFnIdentityPalette, {IDD_WIZ_IDENTITY, IDD_WIZ_OVERWRITE}},
      {kFnResize, {IDD_WIZ_SIZE, IDD_WIZ_OVERWRITE}},
      {kFnRotate, {IDD_WIZ_ROTATE, IDD_WIZ_OVERWRITE}},
  };
  for (const Case& c : cases) {
    for (bool newImage : {false, true}) {
      SCOPED_TRACE(testing::Message() << "function " << c.function << (newImage ? " new image" : " overwrite"));
      // File Format ends on the output folder page without passing the overwrite page, so there is
      // no New Image button to click on its path.
      if (newImage && c.function == kFnFileFormat) continue;
      CProcessWizard w;
      // On the first page just Next is offered, and calling Back or Finish directly is refused
      // too, so the methods follow the same rule as the buttons.
      EXPECT_EQ(w.Buttons(), PSWIZB_NEXT);
      EXPECT_FALSE(w.Back());
      EXPECT_FALSE(w.Finish());
      ChooseFunction(w, c.function);
      for (size_t i = 0; i < c.pages.size(); ++i) {
        ASSERT_EQ(w.ActivePageId(), c.pages[i]) << "step " << i;
        if (w.ActivePageId() == IDD_WIZ_PALETTE)
          Ctl<QLineEdit>(w, IDC_WIZ_PALETTE_FILE)->setText(QString::fromStdString(palette));
        // Every page before the last must offer Back and Next and refuse Finish. The last one is
        // left active for the checks after the loop.
        if (i + 1 < c.pages.size()) {
          EXPECT_EQ(w.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
          EXPECT_FALSE(w.Finish());
          ASSERT_TRUE(w.Next());
        }
      }
      EXPECT_EQ(w.Buttons(), PSWIZB_BACK | PSWIZB_FINISH);
      // The wizard isn't shown in this test, so isVisible() would be false for both buttons.
      // isVisibleTo tells whether a button would appear if the wizard were shown.
      EXPECT_TRUE(w.Button(IDC_WIZ_FINISH)->isVisibleTo(&w));
      EXPECT_FALSE(w.Button(IDC_WIZ_NEXT)->isVisibleTo(&w));
      EXPECT_FALSE(w.Next());
      if (newImage) {
        // The choice changes the buttons at once.
        Ctl<QRadioButton>(w, IDC_WIZ_NEW_IMAGE)->click();
        EXPECT_EQ(w.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
        EXPECT_TRUE(w.Button(IDC_WIZ_NEXT)->isVisibleTo(&w));
        EXPECT_FALSE(w.Finish());
        // Switching back and then to New Image again shows that the buttons follow the choice in
        // both directions and not just on the first click.
        Ctl<QRadioButton>(w, IDC_WIZ_OVERWRITE)->click();
        EXPECT_EQ(w.Buttons(), PSWIZB_BACK | PSWIZB_FINISH);
        Ctl<QRadioButton>(w, IDC_WIZ_NEW_IMAGE)->click();
        ASSERT_TRUE(w.Next());
        EXPECT_EQ(w.ActivePageId(), IDD_WIZ_OUTPUT_FOLDER);
        EXPECT_EQ(w.Buttons(), PSWIZB_BACK | PSWIZB_FINISH);
      }
      EXPECT_TRUE(w.Finish());
      EXPECT_EQ(w.result(), ID_WIZFINISH);
      EXPECT_EQ(WizardValues().nFunction, c.function);
      // File Format must end in kNewImage without the user having chosen it, although the default
      // mode is kOverwrite.
      EXPECT_EQ(WizardValues().nOutputMode,
                newImage || c.function == kFnFileFormat ? CWizardValues::kNewImage : CWizardValues::kOverwrite);
    }
  }
  // None of these paths may ask anything: the palette file exists, the sizes are left at valid
  // defaults and the output folder is empty.
  EXPECT_EQ(script_.Questions().size(), 0u);
}

TEST_F(ProcessWizard, BackRetracesTheHistory) {
  CProcessWizard w;
  ChooseFunction(w, kFnFileFormat);
  ASSERT_TRUE(w.Next());
  ASSERT_TRUE(w.Next());
  ASSERT_EQ(w.ActivePageId(), IDD_WIZ_OUTPUT_FOLDER);
  // The history lists the pages already left, oldest first, without the active one. Back therefore
  // returns to its last entry, and the history is empty again on the function page.
  EXPECT_EQ(WizardValues().history, (std::vector<int>{IDD_WIZ_FUNCTION, IDD_WIZ_IMAGE_TYPE, IDD_WIZ_COLORS}));
  Ctl<QLineEdit>(w, IDC_WIZ_FOLDER)->setText("typed");
  ASSERT_TRUE(w.Back());
  EXPECT_EQ(WizardValues().strOutputFolder, "typed");  // Back keeps what was typed
  EXPECT_EQ(w.ActivePageId(), IDD_WIZ_COLORS);
  ASSERT_TRUE(w.Back());
  EXPECT_EQ(w.ActivePageId(), IDD_WIZ_IMAGE_TYPE);
  ASSERT_TRUE(w.Back());
  EXPECT_EQ(w.ActivePageId(), IDD_WIZ_FUNCTION);
  EXPECT_EQ(w.Buttons(), PSWIZB_NEXT);
  EXPECT_FALSE(w.Back());
  EXPECT_TRUE(WizardValues().history.empty());

  // Another function from here takes its own path, and Back comes home the same way.
  ChooseFunction(w, kFnFlip);
  EXPECT_EQ(w.ActivePageId(), IDD_WIZ_FLIP);
  ASSERT_TRUE(w.Back());
  EXPECT_EQ(w.ActivePageId(), IDD_WIZ_FUNCTION);
}

// Each row gives a format's enabled depths and the depth the page must select from the default of
// mono. For gif, 16 and 256 colours are enabled, so index 2 is checked, the 256 colour methods are
// listed and the command gets 8 target bits.
TEST_F(ProcessWizard, FileFormatOffersTheDepthsTheFormatStores) {
  struct Case {
    const char* type;
    int format;
    const char* extension;
    int colors;  // the only or deepest depth offered
    std::vector<bool> enabled;
    std::vector<std::string> options;
    int targetBits;
  };
  const Case cases[] = {
      {"*.ico - Windows Icon",
       25,
       "ico",
       1,
       {false, true, false, false},
       {"Pattern", "Diffusion", "Octree VGA", "Octree"},
       4},
      {"*.jpg - Jpeg", 13, "jpg", 3, {false, false, false, true}, {"True Color Promotion"}, 24},
      {"*.gif - CompuServe Gif",
       4,
       "gif",
       2,
       {false, true, true, false},
       {"Gray Scale", "Popularity", "Median Cut", "Octree"},
       8},
      {"*.xbm - X Bitmap", 20, "xbm", 0, {true, false, false, false}, {"Pattern", "Halftone", "Diffusion"}, 1},
      {"*.webp - WebP", 44, "webp", 3, {false, false, false, true}, {"True Color Promotion"}, 24},
      {"*.avif - AVIF", 46, "avif", 3, {false, false, false, true}, {"True Color Promotion"}, 24},
      {"*.jxl - JPEG XL", 47, "jxl", 3, {false, false, false, true}, {"True Color Promotion"}, 24},
  };
  // Ordered like nColors and nDither, so one index serves the radio button, the enabled flags and
  // the stored code.
  const int radios[4] = {IDC_WIZ_MONO, IDC_WIZ_16, IDC_WIZ_256, IDC_WIZ_TRUE};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CProcessWizard w;
    ChooseFunction(w, kFnFileFormat);
    ChooseType(w, c.type);
    ASSERT_TRUE(w.Next());
    ASSERT_EQ(w.ActivePageId(), IDD_WIZ_COLORS);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Ctl<QRadioButton>(w, radios[i])->isEnabled(), c.enabled[size_t(i)]) << i;
      EXPECT_EQ(Ctl<QRadioButton>(w, radios[i])->isChecked(), i == c.colors) << i;
    }
    EXPECT_EQ(Items(Ctl<QComboBox>(w, IDC_WIZ_DITHER)), c.options);
    ASSERT_TRUE(w.Next());
    ASSERT_TRUE(w.Finish());
    CProcessCommand command;
    FillProcessCommand(&command);
    // A file format change leaves the operation at kOpNone and carries the colour reduction in
    // m_nReductionCode. For gif that is nDither[2], which is 15 by default.
    EXPECT_EQ(command.m_nOperation, kOpNone);
    EXPECT_EQ(command.m_nFormatId, c.format);
    EXPECT_EQ(command.m_strExtension, c.extension);
    EXPECT_EQ(command.m_nTargetBits, c.targetBits);
    EXPECT_EQ(command.m_nReductionCode, WizardValues().nDither[size_t(c.colors)]);
    EXPECT_EQ(command.m_bOverwrite, FALSE);
  }
}

TEST_F(ProcessWizard, ImageTypeListIsTheSaveAsListWithFormatIds) {
  CProcessWizard w;
  ChooseFunction(w, kFnFileFormat);
  auto* list = Ctl<QComboBox>(w, IDC_WIZ_IMAGE_TYPE);
  // The page must show every Save As row, so adding a row there changes this list as well and may
  // move the fixed positions checked below.
  ASSERT_EQ(list->count(), int(res::SaveAsRows().size()));
  EXPECT_EQ(list->itemText(0).toStdString(), "*.bmp - BMP Compressed");
  EXPECT_EQ(list->itemData(0).toInt(), 12);
  EXPECT_EQ(list->itemText(22).toStdString(), "*.xbm - X Bitmap");
  EXPECT_EQ(list->itemData(22).toInt(), 20);
  EXPECT_EQ(list->currentText().toStdString(), "*.bmp - BMP Uncompressed");  // format 1
  // Of the two BMP Compressed types the one chosen comes back.
  ChooseType(w, "*.rle - BMP Compressed");
  ASSERT_TRUE(w.Next());
  EXPECT_EQ(WizardValues().nFormatId, 12);
  // The *.bmp and *.rle rows both carry id 12, so the id alone can't say which was chosen. The
  // extension is stored next to it, and coming back selects *.rle and not the first row with that
  // id.
  EXPECT_EQ(WizardValues().strExtension, "rle");
  ASSERT_TRUE(w.Back());
  EXPECT_EQ(Ctl<QComboBox>(w, IDC_WIZ_IMAGE_TYPE)->currentText().toStdString(), "*.rle - BMP Compressed");
}

TEST_F(ProcessWizard, ColoursPageKeepsADitherChoicePerColourCount) {
  CProcessWizard w;
  ChooseFunction(w, kFnColorReduce);
  auto* list = Ctl<QComboBox>(w, IDC_WIZ_DITHER);
  EXPECT_TRUE(Ctl<QRadioButton>(w, IDC_WIZ_MONO)->isChecked());
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Pattern", "Halftone", "Diffusion"}));
  // The selection comes from the code stored for the chosen depth: nDither[0] is 8, which is
  // Diffusion here, and nDither[2] is 15, which is Median Cut below.
  EXPECT_EQ(list->currentText().toStdString(), "Diffusion");
  list->setCurrentIndex(1);  // Halftone
  Ctl<QRadioButton>(w, IDC_WIZ_256)->click();
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Gray Scale", "Popularity", "Median Cut", "Octree"}));
  EXPECT_EQ(list->currentText().toStdString(), "Median Cut");
  list->setCurrentIndex(3);
  Ctl<QRadioButton>(w, IDC_WIZ_MONO)->click();
  EXPECT_EQ(list->currentText().toStdString(), "Halftone");
  Ctl<QRadioButton>(w, IDC_WIZ_256)->click();
  EXPECT_EQ(list->currentText().toStdString(), "Octree");
  // Read before Next, so changing the depth is enough to store a choice. Entries 0 and 2 hold the
  // picks made here, while 1 and 3 keep their defaults 10 and 22 because those depths weren't
  // visited.
  EXPECT_EQ(WizardValues().nDither, (std::array<int, 4>{kOpMonoHalftone, 10, kOp256Octree, 22}));
  ASSERT_TRUE(w.Next());
  ASSERT_TRUE(w.Finish());
  CProcessCommand command;
  FillProcessCommand(&command);
  // For Color Reduce the stored code is the operation itself, unlike File Format, where it goes
  // into m_nReductionCode.
  EXPECT_EQ(command.m_nOperation, kOp256Octree);
  EXPECT_EQ(command.m_bOverwrite, TRUE);
}

// The icon type narrows the colours page to 16 colours. Taking the Color Reduce path in the same
// wizard must lift that limit but keep the 16 colours that were selected.
TEST_F(ProcessWizard, ColoursPageOffersEveryDepthAgainAfterAFileFormatVisit) {
  CProcessWizard w;
  ChooseFunction(w, kFnFileFormat);
  ChooseType(w, "*.ico - Windows Icon");
  ASSERT_TRUE(w.Next());
  ASSERT_TRUE(w.Back());
  ASSERT_TRUE(w.Back());
  ChooseFunction(w, kFnColorReduce);
  for (int id : {IDC_WIZ_MONO, IDC_WIZ_16, IDC_WIZ_256, IDC_WIZ_TRUE})
    EXPECT_TRUE(Ctl<QRadioButton>(w, id)->isEnabled()) << id;
  EXPECT_TRUE(Ctl<QRadioButton>(w, IDC_WIZ_16)->isChecked());
}

TEST_F(ProcessWizard, SizeFieldsTakeOnlySizesAndRestoreTheLastValidText) {
  CProcessWizard w;
  ShowAndActivate(w);
  ChooseFunction(w, kFnResize);
  auto* width = Ctl<QLineEdit>(w, IDC_WIZ_WIDTH);
  auto* height = Ctl<QLineEdit>(w, IDC_WIZ_HEIGHT);
  // The first values are the screen size set in SetUp.
  EXPECT_EQ(width->text(), "1600");
  EXPECT_EQ(height->text(), "900");

  struct Step {
    const char* typed;
    const char* message;  // empty: accepted
    const char* after;    // the field's text after leaving it
  };
  // The steps build on each other. The text restored after a refusal is the last one accepted, not
  // the 1600 shown at first: \"0\" and \"12a\" give an empty field, and after 4000 is accepted
  // \"x\" and \"65536\" give 4000.
  const Step steps[] = {
      {"0", "Please enter an integer between 1 and 65535.", ""},  // nothing accepted yet: empty
      {"12a", "Please enter an integer.", ""},
      {"4000", "", "4000"},  // larger than the old limit of 2048
      {"x", "Please enter an integer.", "4000"},
      {"65536", "Please enter an integer between 1 and 65535.", "4000"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed);
    // Cleared on each step so that the count below covers this step alone.
    script_.Clear();
    width->setFocus();
    ASSERT_TRUE(width->hasFocus());
    width->setText(s.typed);
    // Moving the focus away is what triggers the check of the width. A refusal asks one question,
    // restores the text and takes the focus back; an accepted text lets the focus go to the
    // height.
    height->setFocus();
    const auto questions = script_.Questions();
    if (*s.message) {
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_EQ(questions[0].text, s.message);
      EXPECT_TRUE(width->hasFocus());
    } else {
      EXPECT_TRUE(questions.empty());
      EXPECT_TRUE(height->hasFocus());
    }
    EXPECT_EQ(width->text().toStdString(), s.after);
  }
  EXPECT_EQ(WizardValues().strLastValidWidth, "4000");

  // A click on Next from a bad field asks once and goes nowhere.
  script_.Clear();
  width->setFocus();
  width->setText("0");
  // A click on Next may set off both the check on leaving the field and the one Next makes, so
  // exactly one question must come out of it.
  QTest::mouseClick(w.Button(IDC_WIZ_NEXT), Qt::LeftButton);
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(w.ActivePageId(), IDD_WIZ_SIZE);
  EXPECT_TRUE(width->hasFocus());
  EXPECT_EQ(width->text(), "4000");

  // Moving to Cancel asks nothing.
  script_.Clear();
  height->setFocus();
  height->setText("0");
  // The bad height stays in the field unchecked, since Cancel has to be reachable from an invalid
  // entry. It is this leftover \"0\" that Next refuses below.
  w.Button(IDC_WIZ_CANCEL)->setFocus();
  EXPECT_TRUE(script_.Questions().empty());
  // Next by the keyboard checks the fields too, and a refused one stays.
  EXPECT_FALSE(w.Next());
  EXPECT_EQ(LastMessage(), "Please enter an integer between 1 and 65535.");
  EXPECT_EQ(w.ActivePageId(), IDD_WIZ_SIZE);
  EXPECT_EQ(height->text(), "900");  // accepted when the focus left it for the width
  height->setText("3000");
  ASSERT_TRUE(w.Next());
  EXPECT_EQ(WizardValues().nWidth, 4000);
  EXPECT_EQ(WizardValues().nHeight, 3000);
  ASSERT_TRUE(w.Back());
  EXPECT_EQ(Ctl<QLineEdit>(w, IDC_WIZ_WIDTH)->text(), "4000");
  // Back has led to the size page, where Finish is refused. The second half then goes on to the
  // overwrite page and finishes there.
  ASSERT_TRUE(w.Finish() || (w.Next() && w.Finish()));
  CProcessCommand command;
  FillProcessCommand(&command);
  EXPECT_EQ(command.m_nOperation, kOpResize);
  EXPECT_EQ(command.m_nWidth, 4000);
  EXPECT_EQ(command.m_nHeight, 3000);
}

TEST_F(ProcessWizard, ChoicesAreShownAgainWhenComingBack) {
  CProcessWizard w;
  ChooseFunction(w, kFnRotate);
  EXPECT_TRUE(Ctl<QRadioButton>(w, IDC_WIZ_ROTATE_90)->isChecked());
  Ctl<QRadioButton>(w, IDC_WIZ_ROTATE_180)->click();
  ASSERT_TRUE(w.Next());
  ASSERT_TRUE(w.Back());
  EXPECT_TRUE(Ctl<QRadioButton>(w, IDC_WIZ_ROTATE_180)->isChecked());
  // nRotate counts the choices from 0: 90 degrees is 0, 180 is 1 and 270 is 2.
  EXPECT_EQ(WizardValues().nRotate, 1);

  ASSERT_TRUE(w.Back());
  ChooseFunction(w, kFnFlip);
  EXPECT_TRUE(Ctl<QRadioButton>(w, IDC_WIZ_HORIZONTAL)->isChecked());
  Ctl<QRadioButton>(w, IDC_WIZ_VERTICAL)->click();
  ASSERT_TRUE(w.Next());
  Ctl<QRadioButton>(w, IDC_WIZ_NEW_IMAGE)->click();
  ASSERT_TRUE(w.Back());
  ASSERT_TRUE(w.Next());
  EXPECT_TRUE(Ctl<QRadioButton>(w, IDC_WIZ_NEW_IMAGE)->isChecked());
  // The page works out its buttons again from the restored choice. With New Image selected it must
  // offer Next and not Finish, although it was left and entered again.
  EXPECT_EQ(w.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
  ASSERT_TRUE(w.Back());
  EXPECT_TRUE(Ctl<QRadioButton>(w, IDC_WIZ_VERTICAL)->isChecked());
}

// With 8 bits per pixel the palette manager choice is enabled, with 24 it isn't. Table lookup is
// selected at first in both cases.
TEST_F(ProcessWizard, IdentityPaletteManagerNeedsAPaletteScreen) {
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    // Set before the wizard is built, so that the page sees this depth the first time it appears.
    CDisplay::Instance().SetBitsPerPixel(bits);
    CProcessWizard w;
    ChooseFunction(w, kFnIdentityPalette);
    auto* manager = Ctl<QRadioButton>(w, IDC_WIZ_PALETTE_MANAGER);
    EXPECT_EQ(manager->isEnabled(), bits == 8);
    EXPECT_TRUE(Ctl<QRadioButton>(w, IDC_WIZ_TABLE_LOOKUP)->isChecked());
    EXPECT_TRUE(SameImage(w.Picture(), ComposeWizardPicture(IDB_WIZ_PALETTE)));
    if (bits == 8) {
      manager->click();
      EXPECT_EQ(WizardValues().nIdentityStyle, 1);
      EXPECT_TRUE(SameImage(w.Picture(), ComposeWizardPicture(IDB_WIZ_PALETTE_MANAGER)));
      // The screen loses its palette before the page comes back: the choice falls back.
      ASSERT_TRUE(w.Next());
      CDisplay::Instance().SetBitsPerPixel(24);
      // Returning to the page checks the screen depth again. The pointer fetched before Next is
      // used afterwards, so this test relies on the page keeping its controls while another page
      // is active.
      ASSERT_TRUE(w.Back());
      EXPECT_FALSE(manager->isEnabled());
      EXPECT_TRUE(Ctl<QRadioButton>(w, IDC_WIZ_TABLE_LOOKUP)->isChecked());
      // The stored value must fall back along with the radio button; otherwise the command would
      // still ask for the palette manager style.
      EXPECT_EQ(WizardValues().nIdentityStyle, 0);
    }
  }
}

TEST_F(ProcessWizard, PalettePageNeedsAnExistingFile) {
  const std::string palette = MakeFile("warm.pal");
  CProcessWizard w(nullptr, "/start/here/");
  ChooseFunction(w, kFnApplyPalette);
  auto* file = Ctl<QLineEdit>(w, IDC_WIZ_PALETTE_FILE);
  auto* dither = Ctl<QCheckBox>(w, IDC_WIZ_DITHER_IMAGE);
  EXPECT_TRUE(file->text().isEmpty());
  EXPECT_TRUE(dither->isChecked());
  // An empty name, a missing file and an existing folder. The last shows that existence isn't
  // enough: the path has to name a file.
  for (const std::string& bad : {std::string(), Path("missing.pal"), dir_.path().toStdString()}) {
    SCOPED_TRACE(bad);
    script_.Clear();
    file->setText(QString::fromStdString(bad));
    EXPECT_FALSE(w.Next());
    EXPECT_EQ(w.ActivePageId(), IDD_WIZ_PALETTE);
    ASSERT_EQ(script_.Questions().size(), 1u);
    EXPECT_EQ(script_.Questions()[0].text, "You must enter a valid palette file name to continue.");
    // The mask leaves just the icon bits, so the test doesn't depend on which buttons the message
    // box has.
    EXPECT_EQ(script_.Questions()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
  }

  // Browse puts the chosen file into the field.
  script_.Clear();
  // The answer has to be queued before the click, because the file dialog is asked for and
  // answered while click() runs.
  script_.Queue(CScriptedPrompt::Answer::Files({palette}));
  Ctl<QPushButton>(w, IDC_WIZ_PALETTE_BROWSE)->click();
  ASSERT_EQ(script_.Questions().size(), 1u);
  const FileDialogRequest req = script_.Questions()[0].request;
  EXPECT_TRUE(req.open);
  EXPECT_TRUE(req.mustExist);
  EXPECT_EQ(req.filter, "Palette Files (*.pal)|*.pal|All Files (*.*)|*.*||");
  // The path given to the constructor arrives unchanged, with its trailing slash.
  EXPECT_EQ(req.initialDir, "/start/here/");
  EXPECT_EQ(file->text().toStdString(), palette);

  dither->setChecked(false);
  ASSERT_TRUE(w.Next());
  EXPECT_EQ(w.ActivePageId(), IDD_WIZ_OVERWRITE);
  ASSERT_TRUE(w.Back());
  EXPECT_EQ(file->text().toStdString(), palette);
  EXPECT_FALSE(dither->isChecked());
  // Back stores the page's values before it leaves.
  file->setText("elsewhere.pal");
  dither->setChecked(true);
  // Back stores the name without checking it, unlike Next. The test never creates this file, and
  // still no message holds the user on the page.
  ASSERT_TRUE(w.Back());
  EXPECT_EQ(WizardValues().strPaletteFile, "elsewhere.pal");
  EXPECT_EQ(WizardValues().bDitherPalette, TRUE);
}

TEST_F(ProcessWizard, OutputFolderIsCreatedOnlyWhenConfirmed) {
  const std::string blocker = MakeFile("plain-file");
  struct Case {
    std::string folder;
    std::vector<int> answers;
    bool finishes;
    std::vector<std::string> messages;
  };
  const std::string fresh = Path("NEW");
  // Two levels that don't exist yet, so one confirmation must be enough to create the parent
  // folder as well.
  const std::string nested = Path("one/two");
  // A folder below a plain file can't be created, which brings out the error message after the
  // user has agreed.
  const std::string impossible = blocker + "/sub";
  // The order matters for the two rows with the same folder. The cancelled one comes first and
  // must leave nothing on disk; the confirmed one then creates the folder, after which no question
  // would be asked for it.
  const Case cases[] = {
      {"", {}, true, {}},
      {dir_.path().toStdString(), {}, true, {}},
      {fresh, {IDCANCEL}, false, {"Please confirm that you wish to create the " + fresh + " directory."}},
      {fresh, {IDOK}, true, {"Please confirm that you wish to create the " + fresh + " directory."}},
      {nested, {IDOK}, true, {"Please confirm that you wish to create the " + nested + " directory."}},
      {impossible,
       {IDOK},
       false,
       {"Please confirm that you wish to create the " + impossible + " directory.",
        "Could not create directory " + impossible + "."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + (c.answers.empty() || c.answers[0] == IDOK ? " OK" : " Cancel"));
    script_.Clear();
    CProcessWizard w;
    ChooseFunction(w, kFnColorReduce);
    ASSERT_TRUE(w.Next());
    Ctl<QRadioButton>(w, IDC_WIZ_NEW_IMAGE)->click();
    ASSERT_TRUE(w.Next());
    ASSERT_EQ(w.ActivePageId(), IDD_WIZ_OUTPUT_FOLDER);
    Ctl<QLineEdit>(w, IDC_WIZ_FOLDER)->setText(QString::fromStdString(c.folder));
    for (int a : c.answers) script_.QueueButton(a);
    EXPECT_EQ(w.Finish(), c.finishes);
    const auto questions = script_.Questions();
    ASSERT_EQ(questions.size(), c.messages.size());
    for (size_t i = 0; i < questions.size(); ++i) EXPECT_EQ(questions[i].text, c.messages[i]);
    if (!questions.empty()) EXPECT_EQ(questions[0].type, MB_OKCANCEL | MB_ICONQUESTION);
    if (questions.size() > 1) EXPECT_EQ(questions[1].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(w.ActivePageId(), IDD_WIZ_OUTPUT_FOLDER);
    // The result stays 0 when Finish is refused, so the caller can't take a failed attempt for a
    // finished wizard.
    EXPECT_EQ(w.result(), c.finishes ? ID_WIZFINISH : 0);
    // An empty folder name means there is nothing to create, so there is nothing to look for. For
    // the others the folder must exist exactly when Finish succeeded.
    if (!c.folder.empty()) EXPECT_EQ(QFileInfo(QString::fromStdString(c.folder)).isDir(), c.finishes);
    // The typed folder is stored even when Finish is refused.
    EXPECT_EQ(WizardValues().strOutputFolder, c.folder);
  }
}

TEST_F(ProcessWizard, OutputFolderBrowseStartsInTheOpenPath) {
  CProcessWizard w(nullptr, "/pictures/");
  ChooseFunction(w, kFnFileFormat);
  ASSERT_TRUE(w.Next());
  ASSERT_TRUE(w.Next());
  // The answer ends in a slash and the field must show the path without it.
  script_.Queue(CScriptedPrompt::Answer::Folder(Path("chosen") + "/"));
  Ctl<QPushButton>(w, IDC_WIZ_FOLDER_BROWSE)->click();
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].kind, CScriptedPrompt::Question::Folder);
  // For a folder question the scripted prompt reports the starting path in its caption.
  EXPECT_EQ(script_.Questions()[0].caption, "/pictures/");
  EXPECT_EQ(Ctl<QLineEdit>(w, IDC_WIZ_FOLDER)->text().toStdString(), Path("chosen"));
  // A cancelled browser leaves the field alone.
  script_.Queue(CScriptedPrompt::Answer::Cancel());
  Ctl<QPushButton>(w, IDC_WIZ_FOLDER_BROWSE)->click();
  EXPECT_EQ(Ctl<QLineEdit>(w, IDC_WIZ_FOLDER)->text().toStdString(), Path("chosen"));
}

// Uses the overload that takes the values as an argument, so no wizard is built and the global
// values play no part. Each row sets just the fields its function needs and checks where they end
// up in the command.
TEST_F(ProcessWizard, FillProcessCommandByFunction) {
  struct Case {
    const char* name;
    std::function<void(CWizardValues&)> set;
    std::function<void(const CProcessCommand&)> check;
  };
  const Case cases[] = {
      {"colour reduce",
       [](CWizardValues& v) {
         v.nFunction = kFnColorReduce;
         v.nColors = 1;
         v.nDither[1] = kOp16Octree;
       },
       [](const CProcessCommand& c) { EXPECT_EQ(c.m_nOperation, kOp16Octree); }},
      {"file format",
       [](CWizardValues& v) {
         v.nFunction = kFnFileFormat;
         // Colour count 2 must select nDither[2] as the reduction code and give 8 target bits,
         // while the operation stays kOpNone.
         v.nColors = 2;
         v.nDither[2] = kOp256Popularity;
         v.nFormatId = 4;
       },
       [](const CProcessCommand& c) {
         EXPECT_EQ(c.m_nOperation, kOpNone);
         EXPECT_EQ(c.m_nReductionCode, kOp256Popularity);
         EXPECT_EQ(c.m_nTargetBits, 8);
         EXPECT_EQ(c.m_nFormatId, 4);
       }},
      {"flip horizontal", [](CWizardValues& v) { v.nFunction = kFnFlip; },
       [](const CProcessCommand& c) { EXPECT_EQ(c.m_nOperation, kOpFlipHorizontal); }},
      {"flip vertical",
       [](CWizardValues& v) {
         v.nFunction = kFnFlip;
         v.nFlip = 1;
       },
       [](const CProcessCommand& c) { EXPECT_EQ(c.m_nOperation, kOpFlipVertical); }},
      {"apply palette",
       [](CWizardValues& v) {
         v.nFunction = kFnApplyPalette;
         v.strPaletteFile = "/p/x.pal";
         v.bDitherPalette = FALSE;
       },
       [](const CProcessCommand& c) {
         EXPECT_EQ(c.m_nOperation, kOpApplyPaletteFile);
         EXPECT_EQ(c.m_strPaletteFile, "/p/x.pal");
         EXPECT_EQ(c.m_bDither, FALSE);
       }},
      {"identity",
       [](CWizardValues& v) {
         v.nFunction = kFnIdentityPalette;
         v.nIdentityStyle = 1;
       },
       [](const CProcessCommand& c) {
         EXPECT_EQ(c.m_nOperation, kOpIdentityPalette);
         EXPECT_EQ(c.m_nIdentityStyle, 1);
       }},
      {"resize",
       [](CWizardValues& v) {
         v.nFunction = kFnResize;
         v.nWidth = 320;
         v.nHeight = 200;
       },
       [](const CProcessCommand& c) {
         EXPECT_EQ(c.m_nOperation, kOpResize);
         EXPECT_EQ(c.m_nWidth, 320);
         EXPECT_EQ(c.m_nHeight, 200);
       }},
      {"rotate 90", [](CWizardValues& v) { v.nFunction = kFnRotate; },
       [](const CProcessCommand& c) { EXPECT_EQ(c.m_nOperation, kOpRotate90); }},
      {"rotate 270",
       [](CWizardValues& v) {
         v.nFunction = kFnRotate;
         v.nRotate = 2;
       },
       [](const CProcessCommand& c) { EXPECT_EQ(c.m_nOperation, kOpRotate270); }},
  };
  for (const Case& c : cases) {
    for (int mode : {CWizardValues::kOverwrite, CWizardValues::kNewImage}) {
      SCOPED_TRACE(testing::Message() << c.name << " mode " << mode);
      // Fresh values for each combination, so nothing set by one row reaches the next. The mode is
      // set after the row's own changes.
      CWizardValues v;
      c.set(v);
      v.nOutputMode = mode;
      v.strExtension = "tga";
      v.strOutputFolder = "/out";
      CProcessCommand command;
      FillProcessCommand(v, &command);
      c.check(command);
      // Overwriting follows nOutputMode alone: even the File Format row gives TRUE in overwrite
      // mode, although the wizard's own path for it ends in kNewImage.
      EXPECT_EQ(command.m_bOverwrite, mode == CWizardValues::kOverwrite ? TRUE : FALSE);
      // Extension, folder and format id are copied for every function, including those such as
      // flip that don't change the format.
      EXPECT_EQ(command.m_strExtension, "tga");
      EXPECT_EQ(command.m_strOutputFolder, "/out");
      EXPECT_EQ(command.m_nFormatId, v.nFormatId);
    }
  }
}

TEST_F(ProcessWizard, PagesShowTheirPictures) {
  for (int id : {160, 163, 164, 165, 166, 167, 168, 169, 173, 174, 175, 176, 177})
    EXPECT_FALSE(WizardBitmap(id).isNull()) << id;
  // An id without a picture must give a null pixmap, which shows that the checks above can fail.
  EXPECT_TRUE(WizardBitmap(161).isNull());
  // Sizes are taken in device independent units so that the comparison also holds on a scaled
  // display. The composed pair has to be taller than two pictures and the arrow together, which
  // leaves room for gaps between them.
  const QSize pair = ComposeWizardPicture(160, 165).deviceIndependentSize().toSize();
  const QSize one = WizardBitmap(160).deviceIndependentSize().toSize();
  const QSize arrow = WizardBitmap(169).deviceIndependentSize().toSize();
  EXPECT_GT(pair.height(), 2 * one.height() + arrow.height());
  EXPECT_GE(pair.width(), 2 * arrow.width());

  CProcessWizard w;
  EXPECT_TRUE(SameImage(w.Picture(), ComposeWizardPicture(160, 165)));
  // Choosing a function changes the picture at once, before Next. The palette page then shows the
  // same pair.
  Ctl<QComboBox>(w, IDC_WIZ_FUNCTION)->setCurrentIndex(kFnApplyPalette);
  EXPECT_TRUE(SameImage(w.Picture(), ComposeWizardPicture(166, 164)));
  ASSERT_TRUE(w.Next());
  EXPECT_TRUE(SameImage(w.Picture(), ComposeWizardPicture(166, 164)));
  ASSERT_TRUE(w.Back());
  ChooseFunction(w, kFnColorReduce);
  EXPECT_TRUE(SameImage(w.Picture(), ComposeWizardPicture(165)));
  ASSERT_TRUE(w.Next());
  EXPECT_TRUE(SameImage(w.Picture(), ComposeWizardPicture(175)));
  Ctl<QRadioButton>(w, IDC_WIZ_NEW_IMAGE)->click();
  // The overwrite page has a picture for each choice: 175 for overwriting and 174 as soon as New
  // Image is clicked.
  EXPECT_TRUE(SameImage(w.Picture(), ComposeWizardPicture(174)));
  ASSERT_TRUE(w.Next());
  EXPECT_TRUE(SameImage(w.Picture(), ComposeWizardPicture(176)));
}

TEST_F(ProcessWizard, MnemonicsReachTheFields) {
  CProcessWizard w;
  ShowAndActivate(w);
  ChooseFunction(w, kFnResize);
  auto* width = Ctl<QLineEdit>(w, IDC_WIZ_WIDTH);
  auto* height = Ctl<QLineEdit>(w, IDC_WIZ_HEIGHT);
  EXPECT_TRUE(width->hasFocus());  // the page's first field
  QTest::keyClick(&w, Qt::Key_H, Qt::AltModifier);
  EXPECT_TRUE(height->hasFocus());
  // Tab runs from the height through Back, Next and Cancel and then round to the width. The hidden
  // Finish button takes no part.
  QTest::keyClick(&w, Qt::Key_Tab);
  EXPECT_TRUE(w.Button(IDC_WIZ_BACK)->hasFocus());
  QTest::keyClick(&w, Qt::Key_Tab);
  EXPECT_TRUE(w.Button(IDC_WIZ_NEXT)->hasFocus());
  QTest::keyClick(&w, Qt::Key_Tab);
  EXPECT_TRUE(w.Button(IDC_WIZ_CANCEL)->hasFocus());  // Finish is hidden here
  QTest::keyClick(&w, Qt::Key_Tab);
  EXPECT_TRUE(width->hasFocus());
  // Return presses Next.
  QTest::keyClick(width, Qt::Key_Return);
  EXPECT_EQ(w.ActivePageId(), IDD_WIZ_OVERWRITE);
  // Next is hidden behind Finish here, so "&New Image" alone answers Alt+N.
  QTest::keyClick(&w, Qt::Key_N, Qt::AltModifier);
  // Waits because Qt answers a button's mnemonic with an animated click, which takes effect after
  // a short delay and not within keyClick.
  EXPECT_TRUE(QTest::qWaitFor([&] { return WizardValues().nOutputMode == CWizardValues::kNewImage; }));
  EXPECT_EQ(w.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
  // Sent to whichever widget has the focus now, since this page's controls weren't fetched.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(w.ActivePageId(), IDD_WIZ_OUTPUT_FOLDER);
}

TEST_F(ProcessWizard, RunReturnsFinishOrZero) {
  // RunProcessingWizard blocks in a modal loop, so the step that closes the dialog must be queued
  // before the call. The timer fires once that loop runs and finds the wizard as the active modal
  // widget.
  QTimer::singleShot(0, [] {
    if (auto* w = qobject_cast<CProcessWizard*>(QApplication::activeModalWidget())) w->reject();
  });
  EXPECT_EQ(RunProcessingWizard(nullptr, ""), 0);
  QTimer::singleShot(0, [] {
    auto* w = qobject_cast<CProcessWizard*>(QApplication::activeModalWidget());
    if (w == nullptr) return;
    // The lambda captures nothing, so it can't use the fixture's helpers and calls the wizard
    // directly. The path goes through the rotate page to the overwrite page, where the default is
    // kept.
    w->ControlAs<QComboBox>(IDC_WIZ_FUNCTION)->setCurrentIndex(kFnRotate);
    w->Next();
    w->ControlAs<QRadioButton>(IDC_WIZ_ROTATE_270)->click();
    w->Next();
    w->Finish();
  });
  EXPECT_EQ(RunProcessingWizard(nullptr, ""), ID_WIZFINISH);
  CProcessCommand command;
  // The wizard has closed by now, but its choices remain in the global values, which is how a
  // caller gets the command after ID_WIZFINISH.
  FillProcessCommand(&command);
  EXPECT_EQ(command.m_nOperation, kOpRotate270);
  EXPECT_EQ(command.m_bOverwrite, TRUE);
}

}  // namespace
