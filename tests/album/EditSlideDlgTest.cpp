// Edit Slide driven through its controls by id: filling, Browse, the file-changed flag, OK and Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "album/EditSlideDlg.h"
#include "platform/ScriptedPrompt.h"
#include "res/Filters.h"
#include "res/SettingsDialogs.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"
#include "support/DialogControls.h"

namespace {

// Drives the Edit Slide dialog through its numbered controls and compares the fields it hands back
// with those it was given. File pickers are answered by a scripted prompter, which also records
// each question. Most tests work on a dialog that is never shown and call its Browse handler
// directly. The OK and Cancel test runs it modally with actions scheduled beforehand, and the
// mnemonics test shows it, since keyboard focus needs an active window.
class EditSlideDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registering a table returns the one it replaces, which TearDown puts back so that other
    // tests find their own strings.
    previous_ = RegisterStringTable(res::StringTable());
    res::LoadFilterTexts();
    settings_.m_strOpenPath = "/start/here/";
  }
  void TearDown() override {
    res::ClearFilterTexts();
    RegisterStringTable(previous_);
    // The help hook is static and outlives the dialog. The mnemonics test's hook refers to a local
    // vector, so it must be gone before another test opens Help.
    CEditSlideDlg::SetHelpHook({});
  }
  // Runs `act` on the modal dialog once it is up.
  static void WhenOpen(std::function<void(QWidget*)> act) {
    // The timer fires in the modal dialog's event loop, so this has to be called before the dialog
    // is run. The action is copied because it runs after this function has returned.
    QTimer::singleShot(0, [act] {
      QWidget* dlg = QApplication::activeModalWidget();
      ASSERT_NE(dlg, nullptr);
      act(dlg);
    });
  }

  std::span<const StringTableEntry> previous_;
  CAppSettings settings_;
  CScriptedPrompt script_;
  // Declared after the script it points to, so it is destroyed first and the prompter in force
  // never points to a dead script.
  CScopedPrompter scoped_{&script_};
  const CSlideFields slide_{"Beach", "Sunny day\nat the sea", "/pics/beach.jpg"};
};

TEST_F(EditSlideDlgTest, FieldsFilledFromTheSlide) {
  CEditSlideDlg dlg(slide_, &settings_);
  EXPECT_EQ(dlg.objectName(), "1571");
  EXPECT_EQ(dlg.windowTitle(), "Edit Slide");
  EXPECT_EQ(Control<QLineEdit>(&dlg, 1144)->text(), "Beach");
  EXPECT_EQ(Control<QPlainTextEdit>(&dlg, 1140)->toPlainText(), "Sunny day\nat the sea");
  EXPECT_EQ(Control<QLineEdit>(&dlg, 1142)->text(), "/pics/beach.jpg");
  EXPECT_EQ(Control<QPushButton>(&dlg, 1143)->text(), "&Browse...");
  EXPECT_EQ(Control<QPushButton>(&dlg, 9)->text(), "&Help");
  struct Label {
    int id;
    const char* text;
    int buddy;
  } labels[] = {{res::IDC_LABEL_SLIDE_TITLE, "&Title:", 1144},
                {res::IDC_LABEL_SLIDE_COMMENT, "&Comment:", 1140},
                {res::IDC_LABEL_SLIDE_FILENAME, "&Filename:", 1142}};
  for (const Label& l : labels) {
    SCOPED_TRACE(l.text);
    QLabel* label = Control<QLabel>(&dlg, l.id);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), l.text);
    // The buddy is the control that gets the focus when the label's mnemonic is pressed.
    ASSERT_NE(label->buddy(), nullptr);
    EXPECT_EQ(label->buddy()->objectName(), QString::number(l.buddy));
  }
  EXPECT_EQ(dlg.Fields(), slide_);
  EXPECT_FALSE(dlg.FileChanged());
  EXPECT_TRUE(script_.Questions().empty());
}

TEST_F(EditSlideDlgTest, BrowseTakesTheChosenFileAndItsFolder) {
  CEditSlideDlg dlg(slide_, &settings_);
  // The caret of a freshly filled line edit is at its end, so the title becomes "Beach 2".
  QTest::keyClicks(Control<QLineEdit>(&dlg, 1144), " 2");
  script_.Queue(CScriptedPrompt::Answer::Files({"/other pics/new/Dune.gif"}, 3));
  dlg.OnBrowse();

  const auto questions = script_.Questions();
  ASSERT_EQ(questions.size(), 1u);
  const FileDialogRequest& req = questions[0].request;
  EXPECT_EQ(questions[0].kind, CScriptedPrompt::Question::OpenFile);
  EXPECT_FALSE(req.multiSelect);
  EXPECT_EQ(req.filter, res::g_strGraphicOpenFilters);
  ASSERT_FALSE(req.filter.empty());
  const auto pairs = res::SplitFilterText(req.filter);
  // Filter indexes count from 1. Both bounds are asserted because the index less one is used as a
  // subscript below.
  ASSERT_GE(req.filterIndex, 1);
  ASSERT_LE(size_t(req.filterIndex), pairs.size());
  EXPECT_EQ(pairs[req.filterIndex - 1].label, "All Graphics");
  EXPECT_EQ(req.initialDir, "/start/here/");

  EXPECT_TRUE(dlg.FileChanged());
  // The folder is kept without a trailing slash; a file at the root is the exception, where the
  // slash is the whole folder.
  EXPECT_EQ(settings_.m_strOpenPath, "/other pics/new");
  // The other fields keep what was typed before browsing.
  EXPECT_EQ(dlg.Fields(), (CSlideFields{"Beach 2", slide_.comment, "/other pics/new/Dune.gif"}));
}

TEST_F(EditSlideDlgTest, BrowseCancelledChangesNothing) {
  CEditSlideDlg dlg(slide_, &settings_);
  script_.Queue(CScriptedPrompt::Answer::Cancel());
  dlg.OnBrowse();
  // Proves that the picker was really opened, so the unchanged fields are due to the cancel.
  EXPECT_EQ(script_.Questions().size(), 1u);
  EXPECT_FALSE(dlg.FileChanged());
  EXPECT_EQ(settings_.m_strOpenPath, "/start/here/");
  EXPECT_EQ(dlg.Fields(), slide_);
}

TEST_F(EditSlideDlgTest, OpenPathOfAFileAtTheRoot) {
  CEditSlideDlg dlg(slide_, &settings_);
  script_.Queue(CScriptedPrompt::Answer::Files({"/top.bmp"}));
  dlg.OnBrowse();
  EXPECT_EQ(settings_.m_strOpenPath, "/");
  EXPECT_EQ(dlg.Fields().path, "/top.bmp");
}

TEST_F(EditSlideDlgTest, PathTypedByHandDoesNotSetTheFlag) {
  CEditSlideDlg dlg(slide_, &settings_);
  QLineEdit* name = Control<QLineEdit>(&dlg, 1142);
  // The flag tells of a file chosen with Browse. Editing the path changes the field but neither
  // the flag nor the remembered folder.
  name->clear();
  QTest::keyClicks(name, "/pics/typed.bmp");
  EXPECT_EQ(dlg.Fields().path, "/pics/typed.bmp");
  EXPECT_FALSE(dlg.FileChanged());
  EXPECT_EQ(settings_.m_strOpenPath, "/start/here/");
}

TEST_F(EditSlideDlgTest, UntouchedFieldsKeepTheirBytes) {
  // CR LF breaks and a name that is not UTF-8, as an album from elsewhere may hold them.
  // Latin-1 bytes in octal, which ends after three digits: "Stra\337e" is Straße.
  const CSlideFields odd{"Stra\337e", "one\r\ntwo", "/pics/Gr\374\337e.bmp"};
  CEditSlideDlg dlg(odd, &settings_);
  EXPECT_EQ(Control<QPlainTextEdit>(&dlg, 1140)->toPlainText(), "one\ntwo");
  // The text box turns CR LF into LF, and the Latin-1 bytes do not survive as UTF-8. Equality
  // therefore needs the original bytes to be returned for a field nobody edited.
  EXPECT_EQ(dlg.Fields(), odd);
  // An edited comment is what the box holds.
  QPlainTextEdit* comment = Control<QPlainTextEdit>(&dlg, 1140);
  // The cursor of a newly filled text box is at the start, so without this the new line would go
  // in front.
  comment->moveCursor(QTextCursor::End);
  QTest::keyClick(comment, Qt::Key_Return);
  QTest::keyClicks(comment, "three");
  // Once edited, the comment loses its CR LF throughout, even in the untouched first lines. The
  // path keeps its bytes, as each field is judged by itself.
  EXPECT_EQ(dlg.Fields().comment, "one\ntwo\nthree");
  EXPECT_EQ(dlg.Fields().path, odd.path);
}

TEST_F(EditSlideDlgTest, OkCopiesTheFieldsBackAndCancelLeavesThem) {
  struct Case {
    const char* name;
    bool browse;
    int button;
    bool accepted;
  } cases[] = {
      {"typed, OK", false, 1, true},
      {"typed, Cancel", false, 2, false},
      {"browsed, OK", true, 1, true},
      {"browsed, Cancel", true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the questions of the case before, so the count checked below belongs to this case
    // alone.
    script_.Clear();
    if (c.browse) script_.Queue(CScriptedPrompt::Answer::Files({"/pics/new.png"}));
    WhenOpen([&c](QWidget* dlg) {
      QLineEdit* title = Control<QLineEdit>(dlg, 1144);
      title->selectAll();
      QTest::keyClicks(title, "Dunes");
      // Typed at the start of the box, where the cursor begins, hence "Windy. " comes before the
      // old comment in the expected fields.
      QTest::keyClicks(Control<QPlainTextEdit>(dlg, 1140), "Windy. ");
      if (c.browse) QTest::mouseClick(Control<QPushButton>(dlg, 1143), Qt::LeftButton);
      QTest::mouseClick(Control<QPushButton>(dlg, c.button), Qt::LeftButton);
    });
    CSlideFields fields = slide_;
    // Starts as true so that a false afterwards must have been written by the call, also when the
    // dialog is cancelled after a Browse.
    bool changed = true;
    EXPECT_EQ(RunEditSlideDialog(&fields, &settings_, nullptr, &changed), c.accepted);
    EXPECT_EQ(script_.Questions().size(), c.browse ? 1u : 0u);
    if (c.accepted) {
      EXPECT_EQ(fields, (CSlideFields{"Dunes", "Windy. " + slide_.comment, c.browse ? "/pics/new.png" : slide_.path}));
      EXPECT_EQ(changed, c.browse);
    } else {
      EXPECT_EQ(fields, slide_);
      EXPECT_FALSE(changed);
    }
  }
}

TEST_F(EditSlideDlgTest, MnemonicsReachTheFieldsAndButtons) {
  std::vector<int> helped;
  CEditSlideDlg::SetHelpHook([&helped](int id) { helped.push_back(id); });
  CEditSlideDlg dlg(slide_, &settings_);
  dlg.show();
  dlg.activateWindow();
  // Focus and Alt keys depend on the window being active, and activation arrives from the window
  // system some time after the request.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(&dlg, 1144));
  struct Key {
    Qt::Key key;
    // The title has the focus at first, so this order makes every key move it, and the last one
    // brings it back.
    int focus;
  } keys[] = {{Qt::Key_C, 1140}, {Qt::Key_F, 1142}, {Qt::Key_T, 1144}};
  for (const Key& k : keys) {
    SCOPED_TRACE(k.focus);
    QTest::keyClick(&dlg, k.key, Qt::AltModifier);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::number(k.focus));
  }
  // A button's mnemonic clicks it after its press is shown.
  script_.Queue(CScriptedPrompt::Answer::Cancel());
  QTest::keyClick(&dlg, Qt::Key_B, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return script_.Questions().size() == 1; }));
  QTest::keyClick(&dlg, Qt::Key_H, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !helped.empty(); }));
  // The hook receives the dialog's own id, the same number that is its object name.
  EXPECT_EQ(helped, std::vector<int>{1571});
  EXPECT_TRUE(dlg.isVisible()) << "neither Browse nor Help closes the dialog";
  // Enter in the title is OK.
  Control<QLineEdit>(&dlg, 1144)->setFocus();
  QTest::keyClick(Control<QLineEdit>(&dlg, 1144), Qt::Key_Return);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), 1);
}

}  // namespace
