// The main frame: menus, accelerators, toolbars and status bar equal to their tables, the menu of the
// active type, the capture dispatch and its guard, Hide, Status Bar, Toolbars, Properties, and the
// two-pane splitter.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QEventLoop>
#include <QFile>
#include <QToolButton>

#include <span>

#include "AppFixture.h"
#include "inspector/PropertiesFrame.h"
#include "platform/Strings.h"
#include "platform/docview/TwoPaneSplitter.h"
#include "res/Menus.h"
#include "res/ResourceIds.h"
#include "res/Toolbars.h"
#include "res/SettingsDialogs.h"
#include "imaging/Imaging.h"

namespace {

// Compares a built menu with its table row by row: texts, ids, separators and popups.
::testing::AssertionResult SameMenu(const QMenu* menu, std::span<const res::MenuItem> items, const std::string& where) {
  // The sizes are compared first because the loop below reads both lists with the same index, so a
  // shorter menu would otherwise be read past its end.
  const QList<QAction*> actions = menu->actions();
  if (actions.size() != qsizetype(items.size()))
    return ::testing::AssertionFailure() << where << ": " << actions.size() << " items, table has " << items.size();
  for (size_t i = 0; i < items.size(); ++i) {
    const QAction* a = actions[qsizetype(i)];
    const res::MenuItem& it = items[i];
    // The position is a path of indexes: with "120" passed in, the third row is "120/2", and the
    // first row of its popup is "120/2/0". A failure message then points straight to the table
    // row.
    const std::string at = where + "/" + std::to_string(i);
    // A separator row is settled here. It skips the text and id checks, which apply to command and
    // popup rows.
    if (it.IsSeparator()) {
      if (!a->isSeparator()) return ::testing::AssertionFailure() << at << ": separator expected";
      continue;
    }
    // The raw text is compared, so a missing or moved "&" mnemonic counts as a difference.
    if (a->text().toStdString() != it.text)
      return ::testing::AssertionFailure() << at << ": \"" << a->text().toStdString() << "\" for \"" << it.text << "\"";
    if (it.IsPopup()) {
      if (a->menu() == nullptr) return ::testing::AssertionFailure() << at << ": popup expected";
      // Popups are followed to any depth, and the first mismatch is passed up unchanged with its
      // deeper path. A popup's own id is not compared, as the id check belongs to plain commands.
      auto r = SameMenu(a->menu(), it.popup, at);
      if (!r) return r;
    } else if (a->data().toInt() != it.id) {
      return ::testing::AssertionFailure() << at << ": id " << a->data().toInt() << " for " << it.id;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(AppTest, MenusAreTheirTables) {
  for (int id : {res::IDR_MAINFRAME, res::IDR_ALBUMTYPE, res::IDR_GRAPHICTYPE, res::IDR_PALETTETYPE}) {
    SCOPED_TRACE(id);
    const res::Menu* table = res::FindMenu(id);
    const std::vector<QMenu*>* bar = Frame()->MenuBarOf(id);
    ASSERT_NE(bar, nullptr);
    // A fatal check, because the loop indexes the built bar and the table together.
    ASSERT_EQ(bar->size(), table->items.size());
    for (size_t i = 0; i < bar->size(); ++i) {
      EXPECT_EQ((*bar)[i]->title().toStdString(), table->items[i].text);
      EXPECT_TRUE(SameMenu((*bar)[i], table->items[i].popup, std::to_string(id)));
    }
  }
  // The bar shown with no document is 120's.
  EXPECT_EQ(Frame()->CurrentMenuId(), res::IDR_MAINFRAME);
  // Five entries are expected, with Capture third. The album bar has View in that place, which is
  // how the test of the active type tells the two bars apart.
  QList<QAction*> top = Frame()->menuBar()->actions();
  ASSERT_EQ(top.size(), 5);
  EXPECT_EQ(top[2]->text(), "&Capture");
}

// Both lists are compared index by index, so the order counts too: the frame must have added the
// shortcuts of the main table before those of the own table. Actions without a shortcut are left
// out and do not shift the positions.
TEST_F(AppTest, AcceleratorsAreTable120AndOurs) {
  std::vector<std::pair<int, QKeySequence>> built;
  for (QAction* a : Frame()->actions())
    if (!a->shortcut().isEmpty()) built.emplace_back(a->data().toInt(), a->shortcut());
  // The design's table, then our window-wide keys.
  std::vector<res::Accelerator> table(res::Accelerators(res::IDR_MAINFRAME).begin(),
                                      res::Accelerators(res::IDR_MAINFRAME).end());
  for (const res::Accelerator& a : res::Accelerators(res::IDR_OWN_ACCELERATORS)) table.push_back(a);
  ASSERT_EQ(built.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(built[i].first, table[i].id);
    EXPECT_EQ(built[i].second, QKeySequence(table[i].keys));
  }
  // Ctrl+N reaches File New through the route.
  std::vector<std::string> offered;
  // The hook takes the place of a dialog that would wait for the user. It keeps the names it was
  // offered and returns -1, which is not an index into them.
  app_->m_chooseNewType = [&](const std::vector<std::string>& names) {
    offered = names;
    return -1;
  };
  Frame()->activateWindow();
  // Qt delivers a window's shortcuts while that window is active, and activation may arrive later
  // than the call that asks for it. Without this wait the key could be lost.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
  QTest::keyClick(Frame(), Qt::Key_N, Qt::ControlModifier);
  // The list is filled by the hook alone, so a shortcut that did not reach File New would leave it
  // empty.
  EXPECT_EQ(offered.size(), 3u);
}

TEST_F(AppTest, ToolbarsAndStatusBarAreTheirTables) {
  struct Bar {
    QToolBar* bar;
    const res::Toolbar& table;
  };
  for (const Bar& b : {Bar{Frame()->StandardBar(), res::StandardToolbar()}, Bar{Frame()->CaptureBar(), res::CaptureToolbar()}}) {
    SCOPED_TRACE(b.table.controlId);
    EXPECT_EQ(b.bar->objectName().toInt(), b.table.controlId);
    EXPECT_EQ(b.bar->windowTitle().toStdString(), LoadString(b.table.titleId));
    const QList<QAction*> actions = b.bar->actions();
    ASSERT_EQ(actions.size(), qsizetype(b.table.buttons.size()));
    for (size_t i = 0; i < b.table.buttons.size(); ++i) {
      const int id = b.table.buttons[i];
      // An id of 0 in the button table means a separator. It has no string to load, so the loop
      // moves on before the lookup.
      if (id == 0) {
        EXPECT_TRUE(actions[qsizetype(i)]->isSeparator());
        continue;
      }
      const std::string s = LoadString(id);
      // One string holds both texts, with the status text before the line break and the tooltip
      // after it. For "Saves it\nSave" the break is at 8, giving "Saves it" for the status bar and
      // "Save" for the tip. With no break, npos + 1 wraps to 0 and both texts are the whole
      // string.
      const size_t nl = s.find('\n');
      EXPECT_EQ(actions[qsizetype(i)]->data().toInt(), id);
      EXPECT_EQ(actions[qsizetype(i)]->toolTip().toStdString(), s.substr(nl + 1));
      EXPECT_EQ(actions[qsizetype(i)]->statusTip().toStdString(), s.substr(0, nl));
      EXPECT_FALSE(actions[qsizetype(i)]->icon().isNull());
    }
  }
  // The count covers table entries, so any zeros that stand for separators are included.
  EXPECT_EQ(res::StandardToolbar().buttons.size(), 19u);
  EXPECT_EQ(Frame()->CaptureBar()->actions()[0]->toolTip(), "Capture Desktop");
  EXPECT_EQ(Frame()->StandardBar()->windowTitle(), "Standard");
  EXPECT_EQ(Frame()->CaptureBar()->windowTitle(), "Capture");

  EXPECT_EQ(Frame()->statusBar()->objectName(), "59393");
  EXPECT_EQ(Frame()->PaneText(1), "Pos: 0,0");
  EXPECT_EQ(Frame()->PaneText(2), "Sel: 0,0,0,0");
  EXPECT_EQ(Frame()->PaneText(3), "Index: 000 RGB: 000: 000: 000");
  EXPECT_EQ(Frame()->PaneText(0), "For Help, press F1");
  // Each pane is at least as wide as its indicator string.
  for (int id : {res::ID_INDICATOR_POS, res::ID_INDICATOR_SEL, res::ID_INDICATOR_INDEX}) {
    // The panes carry their string id as object name, which is how a label is found here.
    auto* pane = Frame()->statusBar()->findChild<QLabel*>(QString::number(id));
    ASSERT_NE(pane, nullptr);
    // The needed width is measured with the pane's own font, so the check holds whatever font the
    // platform supplies.
    EXPECT_GE(pane->minimumWidth(), pane->fontMetrics().horizontalAdvance(QString::fromStdString(LoadString(id))));
  }
}

TEST_F(AppTest, MenuFollowsTheActiveDocumentType) {
  WriteFile(Path("a.alb"), "ALBM");
  WriteFile(Path("g.bmp"), "BM");
  // The returned documents are kept so that they can be closed in reverse order below. Closing the
  // graphic must bring back the album's menu, and closing the album the menu for no document.
  CDocument* album = app_->OpenDocumentFile(Path("a.alb"));
  EXPECT_EQ(Frame()->CurrentMenuId(), res::IDR_ALBUMTYPE);
  EXPECT_EQ(Frame()->menuBar()->actions()[2]->text(), "&View");
  CDocument* graphic = app_->OpenDocumentFile(Path("g.bmp"));
  EXPECT_EQ(Frame()->CurrentMenuId(), res::IDR_GRAPHICTYPE);
  graphic->OnCloseDocument();
  Flush();
  EXPECT_EQ(Frame()->CurrentMenuId(), res::IDR_ALBUMTYPE);
  album->OnCloseDocument();
  Flush();
  EXPECT_EQ(Frame()->CurrentMenuId(), res::IDR_MAINFRAME);
  EXPECT_EQ(Frame()->windowTitle(), "Tessaran");
}

TEST_F(AppTest, CaptureCommandsArePostedOnceAndRestoreTheWindows) {
  std::vector<std::string> calls;
  // The capture hooks are shared by the whole class, not held by one frame. These write a line for
  // each call, so a single comparison can check order, ids, the hide flag and the size together.
  CMainFrame::Capture().start = [&](UINT id, CMainFrame*, bool hide, int w, int h) {
    calls.push_back(Format("start %u %d %dx%d", id, hide ? 1 : 0, w, h));
  };
  CMainFrame::Capture().dialog = [&](UINT id, CMainFrame*, bool, int* w, int* h) {
    calls.push_back(Format("dialog %u", id));
    // The size pointers may be null, so they are tested before the hook writes a size through
    // them.
    if (w != nullptr) {
      *w = 100;
      *h = 50;
    }
    return true;
  };
  bool leftDown = false;
  Frame()->m_leftButtonDown = [&] { return leftDown; };

  // Twice quickly: one capture, and none inside the command handler.
  EXPECT_TRUE(Frame()->ExecuteCommand(res::ID_CAPTURE_DESKTOP));
  // The second command still reports that it was handled, although a capture is already pending
  // and it adds none. The log below holds a single start for the two calls.
  EXPECT_TRUE(Frame()->ExecuteCommand(res::ID_CAPTURE_DESKTOP));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Frame()->IsCaptureInProgress());
  // The posted capture runs here. Until then the log is empty and the in-progress flag is set;
  // afterwards the flag is clear and a new capture can be asked for.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, (std::vector<std::string>{"start 32780 0 0x0"}));
  EXPECT_FALSE(Frame()->IsCaptureInProgress());

  // A plain click asks the dialog; a button dragged off starts at once.
  calls.clear();
  Frame()->ExecuteCommand(res::ID_CAPTURE_WINDOW);
  // The events are processed after each command and before leftDown changes. Otherwise the next
  // command would meet the guard against a second capture, and the posted work could see the wrong
  // button state.
  QCoreApplication::processEvents();
  leftDown = true;
  Frame()->ExecuteCommand(res::ID_CAPTURE_WINDOW);
  QCoreApplication::processEvents();
  leftDown = false;
  // The fixed rectangle starts at 32 x 32; the size the dialog keeps is used by the next dragged one.
  Frame()->ExecuteCommand(res::ID_CAPTURE_FIXED_RECTANGLE);
  QCoreApplication::processEvents();
  leftDown = true;
  Frame()->ExecuteCommand(res::ID_CAPTURE_FIXED_RECTANGLE);
  QCoreApplication::processEvents();
  // Four commands give four lines. A plain click logs the dialog and no start, even though the
  // dialog hook returns true. The dragged window capture starts with 0x0, while the dragged fixed
  // rectangle gets the 100x50 that the dialog hook wrote one command earlier.
  EXPECT_EQ(calls, (std::vector<std::string>{"dialog 32776", "start 32776 0 0x0", "dialog 32785", "start 32785 0 100x50"}));

  // Hide: checked while on; the Properties window comes back after the capture.
  EXPECT_EQ(Frame()->GetCheck(res::ID_CAPTURE_HIDE), 0);
  Frame()->ExecuteCommand(res::ID_CAPTURE_HIDE);
  EXPECT_EQ(Frame()->GetCheck(res::ID_CAPTURE_HIDE), 1);
  Frame()->ExecuteCommand(res::ID_VIEW_PROPERTIES);
  ASSERT_TRUE(Frame()->GetPropertiesWnd()->isVisible());
  // This replaces the logging hook. Its checks run in the middle of the capture, when the windows
  // are hidden, and the frame brings them back after the hook returns.
  CMainFrame::Capture().start = [&](UINT, CMainFrame* f, bool hide, int, int) {
    EXPECT_TRUE(hide);
    // What the capture asks of the shell before it copies the screen.
    f->HideForCapture();
    EXPECT_FALSE(f->GetPropertiesWnd()->isVisible());
    // The shown flag is cleared along with the window, yet both are back after the capture.
    // Whether Properties was open must therefore be remembered apart from this flag.
    EXPECT_FALSE(f->m_bPropertiesShown);
    EXPECT_FALSE(f->isVisible());
  };
  Frame()->ExecuteCommand(res::ID_CAPTURE_DESKTOP);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Frame()->isVisible());
  EXPECT_TRUE(Frame()->GetPropertiesWnd()->isVisible());
  EXPECT_TRUE(Frame()->m_bPropertiesShown);
  // The hooks refer to local variables of this test and would outlive them, so they are emptied
  // before the test ends.
  CMainFrame::Capture() = {};
}

TEST_F(AppTest, CaptureButtonDraggedOffFiresWithTheButtonHeld) {
  int fired = 0;
  // The comparison adds 1 for the window capture and 0 for another id, so a wrong button would
  // leave the count unchanged.
  CMainFrame::Capture().start = [&](UINT id, CMainFrame*, bool, int, int) { fired += id == UINT(res::ID_CAPTURE_WINDOW); };
  Frame()->m_leftButtonDown = [] { return true; };
  CCaptureToolBar* bar = Frame()->CaptureBar();
  QAction* window = bar->actions()[2];
  auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(window));
  ASSERT_NE(button, nullptr);
  QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
  EXPECT_EQ(bar->PressedIndex(), 2);
  // The move is built by hand to control both button fields: no button caused the event, but the
  // left one is held. That is what a drag looks like to the tool button.
  QMouseEvent inside(QEvent::MouseMove, QPointF(button->rect().center()), button->mapToGlobal(QPointF(button->rect().center())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &inside);
  QCoreApplication::processEvents();
  EXPECT_EQ(fired, 0);
  // This point lies 30 pixels beyond the lower right corner in both directions, clearly outside
  // the button.
  const QPointF away(button->width() + 30, button->height() + 30);
  QMouseEvent outside(QEvent::MouseMove, away, button->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &outside);
  QCoreApplication::processEvents();
  EXPECT_EQ(fired, 1);
  // Firing also ends the press. The release that follows finds no pressed button, and the count
  // stays at 1 instead of the capture starting a second time.
  EXPECT_EQ(bar->PressedIndex(), -1);
  QTest::mouseRelease(button, Qt::LeftButton, {}, away.toPoint());
  QCoreApplication::processEvents();
  EXPECT_EQ(fired, 1);
  CMainFrame::Capture() = {};
}

TEST_F(AppTest, StatusBarToolbarsAndProperties) {
  EXPECT_EQ(Frame()->GetCheck(res::ID_OPTIONS_STATUS_BAR), 1);
  Frame()->ExecuteCommand(res::ID_OPTIONS_STATUS_BAR);
  EXPECT_FALSE(Frame()->statusBar()->isVisible());
  EXPECT_EQ(Frame()->GetCheck(res::ID_OPTIONS_STATUS_BAR), 0);
  Frame()->ExecuteCommand(res::ID_OPTIONS_STATUS_BAR);
  EXPECT_TRUE(Frame()->statusBar()->isVisible());

  // Toolbars dialog: both start checked; unchecking Capture and OK hides that bar.
  QTimer::singleShot(0, [] {
    // The command below blocks while its dialog is open, so this function is queued beforehand and
    // runs inside the dialog's own event loop. Its accept() is what lets the command return.
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->objectName(), "136");
    // The check boxes are found by their control ids, 1000 for the standard bar and 1001 for the
    // capture bar.
    auto* main = dlg->findChild<QCheckBox*>("1000");
    auto* capture = dlg->findChild<QCheckBox*>("1001");
    EXPECT_TRUE(main->isChecked());
    EXPECT_TRUE(capture->isChecked());
    capture->setChecked(false);
    dlg->accept();
  });
  Frame()->ExecuteCommand(res::ID_OPTIONS_TOOLBARS);
  EXPECT_TRUE(Frame()->StandardBar()->isVisible());
  EXPECT_FALSE(Frame()->CaptureBar()->isVisible());

  // Properties toggles the window and its check; closing it clears the flag.
  CPropertiesFrame* props = Frame()->GetPropertiesWnd();
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->windowTitle(), "Properties");
  Frame()->ExecuteCommand(res::ID_VIEW_PROPERTIES);
  EXPECT_TRUE(props->isVisible());
  EXPECT_EQ(Frame()->GetCheck(res::ID_VIEW_PROPERTIES), 1);
  // Closing the window counts as the user's choice and clears the flag. Losing the activation,
  // tested further down, hides the window but leaves the flag set.
  props->close();
  EXPECT_FALSE(props->isVisible());
  EXPECT_FALSE(Frame()->m_bPropertiesShown);
  Frame()->ExecuteCommand(res::ID_VIEW_PROPERTIES);
  // From the closed state the first command shows the window and this second one hides it again.
  Frame()->ExecuteCommand(res::ID_VIEW_PROPERTIES);
  EXPECT_FALSE(props->isVisible());

  // ResetToNoSelection: one "General" tab and the title "Properties".
  props->GetSheet()->SetPages(new CPropInspAlbPropPg, new CPropInspSlidePropPg, "Album Properties", true);
  // The album pages and title are set first so that the reset has something to undo. Starting from
  // the general page, the checks below would pass even if the reset did nothing.
  EXPECT_EQ(props->windowTitle(), "Album Properties");
  Frame()->ResetToNoSelection();
  EXPECT_EQ(props->GetSheet()->count(), 1);
  EXPECT_EQ(props->windowTitle(), "Properties");
  EXPECT_NE(dynamic_cast<CPropInspGenPropPg*>(props->GetSheet()->GetPage(0)), nullptr);
}

TEST_F(AppTest, ToolbarLayoutIsKeptUnderToolbars) {
  Frame()->CaptureBar()->hide();
  Frame()->SaveBarState();
  EXPECT_TRUE(profile::HasEntry("Toolbars", "State"));
  // The bar is shown again after saving, so it can be hidden at the end only if the stored state
  // was really applied.
  Frame()->CaptureBar()->show();
  Frame()->LoadBarState();
  // isVisibleTo() asks whether the bar would show if the frame did, so the answer does not depend
  // on the frame being on screen.
  EXPECT_FALSE(Frame()->CaptureBar()->isVisibleTo(Frame()));
}

// A view that counts the palette messages it gets.
class CPaletteCountingView : public CView {
 public:
  void OnPaletteChanged(QWidget* changer) override { changers.push_back(changer); }
  // The answer is set by the test, which lets it play both an active view that realised its
  // palette and one that had nothing to change.
  bool OnQueryNewPalette() override { return realises; }
  std::vector<QWidget*> changers;
  bool realises = false;
};

TEST_F(AppTest, PaletteMessagesReachEveryViewAndTheInspectorFollowsTheDocuments) {
  WriteFile(Path("a.bmp"), "BM");
  CDocument* doc = app_->OpenDocumentFile(Path("a.bmp"));
  ASSERT_NE(doc, nullptr);
  CMDIChildWnd* child = Frame()->MDIGetActive();
  auto* first = new CPaletteCountingView;
  auto* second = new CPaletteCountingView;
  auto* host = new QWidget;
  // Both views sit in one host widget, but the document is given the first alone. The second can
  // hear of a palette change only if the message goes through the window's widgets and not through
  // the document's list of views.
  first->setParent(host);
  second->setParent(host);
  QWidget* old = child->widget();
  child->setWidget(host);
  // The old view leaves the document before it is deleted below, or the document would keep a
  // pointer to freed memory. The cast relies on the child's former widget being that view.
  doc->RemoveView(static_cast<CView*>(old));
  doc->AddView(first);
  child->SetActiveView(first);
  delete old;

  // Another window realised a palette: every view hears of it.
  Frame()->OnPaletteChanged(Frame());
  EXPECT_EQ(first->changers, std::vector<QWidget*>{Frame()});
  EXPECT_EQ(second->changers, std::vector<QWidget*>{Frame()});
  // Coming to the front: the active view realises first; when nothing changed, the views are told it did.
  first->realises = true;
  EXPECT_TRUE(Frame()->OnQueryNewPalette());
  // The active view realised its palette, so no message was sent on and the count is still the 1
  // from the first broadcast.
  EXPECT_EQ(second->changers.size(), 1u);
  first->realises = false;
  EXPECT_FALSE(Frame()->OnQueryNewPalette());
  // This time the active view reported no change, so the views were told, with the active view
  // itself named as the one that changed the palette.
  EXPECT_EQ(second->changers.back(), first);

  // The last document closing puts the inspector back to "No Selection".
  CPropertiesFrame* props = Frame()->GetPropertiesWnd();
  // An image page is put in first so that the return to the general page can be seen.
  props->GetSheet()->SetPages(new CPropInspImgPropPg, "Image Properties", true);
  child->close();
  Flush();
  EXPECT_EQ(props->windowTitle(), "Properties");
  EXPECT_NE(dynamic_cast<CPropInspGenPropPg*>(props->GetSheet()->GetPage(0)), nullptr);
}

TEST_F(AppTest, InspectorHidesWhenItLosesActivation) {
  Frame()->ExecuteCommand(res::ID_VIEW_PROPERTIES);
  CPropertiesFrame* props = Frame()->GetPropertiesWnd();
  props->activateWindow();
  // Properties must really have been active before the frame takes over, otherwise there would be
  // no loss of activation to react to.
  ASSERT_TRUE(QTest::qWaitForWindowActive(props));
  Frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
  QTest::qWait(20);  // hidden a moment later, so the click that moved the focus is not lost
  EXPECT_FALSE(props->isVisible());
  EXPECT_TRUE(Frame()->m_bPropertiesShown);  // the user's choice stays
}

// Runs the event loop as the program does (it blocks when there is nothing to do, which is idle time).
void RunLoop(int ms) {
  QEventLoop loop;
  // The timer can be started before exec() because it fires only once a loop is running. The time
  // is a minimum, as events still being handled can delay the quit.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST_F(AppTest, ToolbarFollowsAtIdleAndTheFileMenuListsRecentFiles) {
  QAction* save = Frame()->StandardBar()->actions()[2];
  // The button is taken by position, so its id is checked before its state is trusted to mean
  // Save.
  ASSERT_EQ(save->data().toInt(), res::ID_FILE_SAVE);
  WriteFile(Path("r1.bmp"), "BM1");
  WriteFile(Path("r2.bmp"), "BM2");
  app_->OpenDocumentFile(Path("r1.bmp"));
  CDocument* doc = app_->OpenDocumentFile(Path("r2.bmp"));
  QTest::keyClick(Frame(), Qt::Key_Shift);
  RunLoop(30);
  // Neither document has changes yet, so Save is off. The same steps after SetModifiedFlag() must
  // turn it on.
  EXPECT_FALSE(save->isEnabled());
  doc->SetModifiedFlag();
  QTest::keyClick(Frame(), Qt::Key_Shift);  // any input starts idle processing again
  RunLoop(30);
  EXPECT_TRUE(save->isEnabled());

  // The File menu of the active type shows the recent files, most recent first, instead of "Recent File".
  QMenu* file = (*Frame()->MenuBarOf(res::IDR_GRAPHICTYPE))[0];
  // The recent files are put in when the menu is about to show. Sending the signal fills the list
  // without opening a popup that would wait for input.
  emit file->aboutToShow();
  QStringList texts;
  for (QAction* a : file->actions())
    if (a->isVisible() && !a->isSeparator()) texts << a->text();
  EXPECT_FALSE(texts.contains("Recent File"));
  const qsizetype at = texts.indexOf("&1 " + QString::fromStdString(Path("r2.bmp")));
  // indexOf() gives -1 when the entry is missing. Stopping here keeps the next line from reading a
  // wrong position.
  ASSERT_GE(at, 0);
  EXPECT_EQ(texts[at + 1], "&2 " + QString::fromStdString(Path("r1.bmp")));
  // The flag is cleared so that the documents close as unmodified ones.
  doc->SetModifiedFlag(false);
  app_->CloseAllDocuments(true);
  Flush();
  // Choosing an entry opens it again.
  for (QAction* a : file->actions())
    if (a->text().startsWith("&2 ")) a->trigger();
  // The menu was not refilled after closing, so "&2" still stands for r1.bmp, the file opened
  // first.
  ASSERT_NE(Frame()->GetActiveDocument(), nullptr);
  EXPECT_EQ(Frame()->GetActiveDocument()->GetPathName(), Path("r1.bmp"));
}

TEST_F(AppTest, WindowMenuWorksOnTheDocumentWindows) {
  const int ids[] = {res::ID_WINDOW_NEW, res::ID_WINDOW_CASCADE, res::ID_WINDOW_TILE, res::ID_WINDOW_ARRANGE,
                     res::ID_WINDOW_CLOSE_ALL};
  for (int id : ids) EXPECT_FALSE(Frame()->IsEnabled(id)) << id;
  WriteFile(Path("w.bmp"), "BM");
  CDocument* doc = app_->OpenDocumentFile(Path("w.bmp"));
  for (int id : ids) EXPECT_TRUE(Frame()->IsEnabled(id)) << id;
  Frame()->ExecuteCommand(res::ID_WINDOW_NEW);
  EXPECT_EQ(doc->GetViews().size(), 2u);
  // A second window on the same document adds a view, not a document, and its title gets the
  // suffix ":2".
  EXPECT_EQ(Frame()->windowTitle(), "Tessaran - w.bmp:2");
  Frame()->ExecuteCommand(res::ID_WINDOW_TILE);
  const auto frames = Frame()->ChildFrames();
  ASSERT_EQ(frames.size(), 2u);
  // Tiled windows may not overlap. For the cascade below it is enough that the two positions
  // differ.
  EXPECT_FALSE(frames[0]->geometry().intersects(frames[1]->geometry()));
  Frame()->ExecuteCommand(res::ID_WINDOW_CASCADE);
  EXPECT_NE(frames[0]->pos(), frames[1]->pos());
  Frame()->ExecuteCommand(res::ID_WINDOW_CLOSE_ALL);
  Flush();
  EXPECT_TRUE(Frame()->ChildFrames().empty());
  // Closing the two windows also closes the document they share.
  EXPECT_EQ(app_->GetOpenDocumentCount(), 0);
}

TEST_F(AppTest, WindowMenuListsTheOpenWindowsAndMarksModifiedOnes) {
  EXPECT_TRUE(Frame()->WindowListTexts().empty());
  std::vector<CDocument*> docs;
  for (int i = 1; i <= 3; ++i) {
    WriteFile(Path("w" + std::to_string(i) + ".bmp"), "BM");
    docs.push_back(app_->OpenDocumentFile(Path("w" + std::to_string(i) + ".bmp")));
  }
  using V = std::vector<std::string>;
  EXPECT_EQ(Frame()->WindowListTexts(), (V{"&1 w1.bmp", "&2 w2.bmp", "&3 w3.bmp"}));
  // The active window is checked; choosing an entry activates its window.
  const auto frames = Frame()->ChildFrames();
  // Window commands count from zero: FIRST is w1 and FIRST + 2 is w3, which is active because it
  // was opened last. With three windows open, FIRST + 3 has nothing to refer to and is disabled
  // below.
  EXPECT_EQ(Frame()->GetCheck(res::ID_WINDOW_CHILD_FIRST + 2), 1);
  EXPECT_EQ(Frame()->GetCheck(res::ID_WINDOW_CHILD_FIRST), 0);
  ASSERT_TRUE(Frame()->ExecuteCommand(res::ID_WINDOW_CHILD_FIRST));
  EXPECT_EQ(Frame()->MDIGetActive(), frames[0]);
  EXPECT_EQ(Frame()->GetCheck(res::ID_WINDOW_CHILD_FIRST), 1);
  EXPECT_FALSE(Frame()->IsEnabled(res::ID_WINDOW_CHILD_FIRST + 3));
  // A modified document shows "*" after its title, in its window and the main window's title.
  docs[0]->SetModifiedFlag(true);
  EXPECT_EQ(frames[0]->windowTitle(), "w1.bmp*");
  // The main title follows the active window. That is w1 since the command above, which is why its
  // document is the one modified here.
  EXPECT_EQ(Frame()->windowTitle(), "Tessaran - w1.bmp*");
  docs[0]->SetModifiedFlag(false);
  EXPECT_EQ(frames[0]->windowTitle(), "w1.bmp");
  // The menu itself: the list after the design's items.
  QMenu* window = nullptr;
  for (QMenu* m : *Frame()->MenuBarOf(res::IDR_GRAPHICTYPE))
    if (m->title() == "&Window") window = m;
  ASSERT_NE(window, nullptr);
  emit window->aboutToShow();
  QStringList texts;
  for (QAction* a : window->actions())
    if (!a->isSeparator()) texts << a->text();
  // The last three entries are taken, so the check does not depend on how many fixed items come
  // before the list.
  EXPECT_EQ(texts.mid(texts.size() - 3), (QStringList{"&1 w1.bmp", "&2 w2.bmp", "&3 w3.bmp"}));
  // The third entry from the end is w1, made active above, so it carries the mark and the last
  // one, w3, does not.
  EXPECT_TRUE(window->actions().back()->isChecked() == false &&
              window->actions()[window->actions().size() - 3]->isChecked());

  // Past nine windows: the first nine, then "More Windows...", which offers all of them.
  for (int i = 4; i <= 11; ++i) {
    WriteFile(Path("w" + std::to_string(i) + ".bmp"), "BM");
    app_->OpenDocumentFile(Path("w" + std::to_string(i) + ".bmp"));
  }
  const V texts11 = Frame()->WindowListTexts();
  // Eleven windows give ten texts: nine numbered ones at 0 to 8 and the "More" entry at 9.
  ASSERT_EQ(texts11.size(), 10u);
  EXPECT_EQ(texts11[8], "&9 w9.bmp");
  EXPECT_EQ(texts11[9], "&More Windows...");
  std::vector<std::string> offered;
  Frame()->m_chooseWindow = [&](const std::vector<std::string>& titles) {
    offered = titles;
    // The chooser answers with a zero-based index into the titles, so 10 means the eleventh
    // window, w11.bmp.
    return 10;
  };
  ASSERT_TRUE(Frame()->ExecuteCommand(res::ID_WINDOW_MORE));
  ASSERT_EQ(offered.size(), 11u);
  // The titles offered here are plain, without the "&" and number used in the menu.
  EXPECT_EQ(offered[10], "w11.bmp");
  EXPECT_EQ(Frame()->MDIGetActive(), Frame()->ChildFrames()[10]);
  Frame()->ExecuteCommand(res::ID_WINDOW_CLOSE_ALL);
  Flush();
}

TEST(Help, TheManualIsThereAndStartsByExplainingTheProgram) {
  const std::string index = CTessaranApp::HelpIndexPath();
  ASSERT_FALSE(index.empty());
  QFile f(QString::fromStdString(index));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray html = f.readAll();
  EXPECT_TRUE(html.contains("<title>Tessaran Help</title>"));
  EXPECT_TRUE(html.contains("three kinds of document"));
}

TEST(TwoPaneSplitter, OnlyTwoPanesAndTheSharesSurviveResizing) {
  VorTwoPaneSplitter refused;
  // The arguments are rows and columns, and their product must be two. 2 x 2, 1 x 1 and 3 x 1 are
  // refused, and the splitter keeps 0 rows.
  EXPECT_FALSE(refused.CreateStatic(nullptr, 2, 2));
  EXPECT_FALSE(refused.CreateStatic(nullptr, 1, 1));
  EXPECT_FALSE(refused.CreateStatic(nullptr, 3, 1));
  EXPECT_EQ(refused.Rows(), 0);

  VorTwoPaneSplitter split;
  ASSERT_TRUE(split.CreateStatic(nullptr, 1, 2));
  split.addWidget(new QWidget);
  split.addWidget(new QWidget);
  split.resize(600, 200);
  split.show();
  // The layout has to run once before sizes() reports real widths.
  QCoreApplication::processEvents();
  // At first the first pane takes everything.
  EXPECT_EQ(split.FirstShare(), 100);
  EXPECT_EQ(split.sizes()[1], 0);
  // The bar moved to a third: a wider window keeps the split at a third.
  split.StopTracking(200);
  // 200 of 600 pixels is a third, kept as the whole percentage 33. The second pane has the
  // remaining 67.
  EXPECT_EQ(split.FirstShare(), 33);
  EXPECT_EQ(split.SecondShare(), 67);
  split.resize(900, 200);
  QCoreApplication::processEvents();
  const QList<int> sizes = split.sizes();
  // The share is taken from the sum of the two panes, not from 900, because the bar between them
  // uses some pixels. The tolerance of 0.02 allows for that and for rounding.
  EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.33, 0.02);

  VorTwoPaneSplitter rows;
  ASSERT_TRUE(rows.CreateStatic(nullptr, 2, 1));
  EXPECT_EQ(rows.orientation(), Qt::Vertical);
}

}  // namespace

namespace {

// Settings... opens the sheet on the application's own record; OK stores what was typed and the
// JPEG quality reaches the imaging library.
TEST_F(AppTest, SettingsCommandEditsTheApplicationsRecord) {
  // The starting value differs from the 42 typed below, so an unchanged record cannot pass.
  app_->m_settings.m_nJpegQuality = 90;
  bool shown = false;
  // Queued before the command, because Route() does not return until the modal sheet has been
  // closed from in here.
  QTimer::singleShot(0, [&] {
    auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(sheet, nullptr);
    shown = sheet->windowTitle() == "Settings";
    auto* quality = sheet->findChild<QLineEdit*>(QString::number(res::IDC_JPEG_QUALITY));
    ASSERT_NE(quality, nullptr);
    quality->setText("42");
    sheet->accept();
  });
  ASSERT_TRUE(Frame()->Route(res::ID_OPTIONS_SETTINGS));
  EXPECT_TRUE(shown);
  EXPECT_EQ(app_->m_settings.m_nJpegQuality, 42);
  // The library's own value is read as well, since storing the record alone would not show that
  // the new quality is in use.
  EXPECT_EQ(imaging::JpegQuality(), 42);
}

}  // namespace
