// The main frame.
#include "app/MainFrame.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "album/AlbumDoc.h"
#include "app/TessaranApp.h"
#include "app/ToolbarIcons.h"
#include "inspector/PropertiesFrame.h"
#include "platform/Profile.h"
#include "platform/StartupTrace.h"
#include "platform/Strings.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/docview/RecentFileList.h"
#include "platform/docview/View.h"
#include "printing/GraphicPrint.h"
#include "res/Menus.h"
#include "res/ResourceIds.h"
#include "res/Toolbars.h"

namespace {

// Text from the string table and the document classes comes as UTF-8 std::string; it is converted
// here just before Qt gets it.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The two halves of a command string: the status prompt before "\n", the tooltip after it.
std::pair<QString, QString> CommandStrings(int id) {
  // "Open a file\nOpen" has its line break at index 11, so the prompt is "Open a file" and the tip
  // is "Open". A string without a break serves as both, so a caller may use either half without
  // testing for empty.
  const QString s = Q(LoadString(id));
  const qsizetype nl = s.indexOf('\n');
  if (nl < 0) return {s, s};
  return {s.left(nl), s.mid(nl + 1)};
}

// Toolbar pictures: the desktop's icon theme first, then pictures that come with the toolkit.
QIcon CommandIcon(int id) {
  struct Row {
    int id;
    const char* theme;
    QStyle::StandardPixmap fallback;
  };
  static const Row rows[] = {
      {res::ID_FILE_NEW, "document-new", QStyle::SP_FileIcon},
      {res::ID_FILE_OPEN, "document-open", QStyle::SP_DialogOpenButton},
      {res::ID_FILE_SAVE, "document-save", QStyle::SP_DialogSaveButton},
      {res::ID_EDIT_CUT, "edit-cut", QStyle::SP_DialogResetButton},
      {res::ID_EDIT_COPY, "edit-copy", QStyle::SP_FileDialogDetailedView},
      {res::ID_EDIT_PASTE, "edit-paste", QStyle::SP_FileDialogContentsView},
      {res::ID_FILE_PRINT, "document-print", QStyle::SP_ComputerIcon},
      {res::ID_APP_ABOUT, "help-about", QStyle::SP_MessageBoxInformation},
      {res::ID_CONTEXT_HELP, "help-contextual", QStyle::SP_TitleBarContextHelpButton},
      {res::ID_VIEW_PROPERTIES, "document-properties", QStyle::SP_FileDialogInfoView},
      {res::ID_ALBUM_GENERATE_THUMBNAILS, "view-preview", QStyle::SP_FileDialogListView},
      {res::ID_ALBUM_COMMON_PALETTE, "color-management", QStyle::SP_DriveDVDIcon},
      {res::ID_ALBUM_IMAGE_PROCESSING, "system-run", QStyle::SP_CommandLink},
      {res::ID_ALBUM_PROCESS_ALL, "edit-select-all", QStyle::SP_DialogYesButton},
      {res::ID_ALBUM_ABORT_PROCESSING, "process-stop", QStyle::SP_BrowserStop},
      {res::ID_CAPTURE_DESKTOP, "video-display", QStyle::SP_DesktopIcon},
      {res::ID_CAPTURE_WINDOW, "window-new", QStyle::SP_TitleBarNormalButton},
      {res::ID_CAPTURE_CLIENT_AREA, "view-fullscreen", QStyle::SP_TitleBarMaxButton},
      {res::ID_CAPTURE_RECTANGLE, "select-rectangular", QStyle::SP_ToolBarHorizontalExtensionButton},
      {res::ID_CAPTURE_FIXED_RECTANGLE, "zoom-fit-best", QStyle::SP_ToolBarVerticalExtensionButton},
      {res::ID_CAPTURE_HIDE, "view-hidden", QStyle::SP_TitleBarMinButton},
  };
  // The toolkit's picture is read from its files when made: only when the theme has none.
  for (const Row& r : rows) {
    if (r.id != id) continue;
    QIcon icon = QIcon::fromTheme(r.theme);
    // An icon that is not null but lists no sizes counts as missing too, and the toolkit's picture
    // takes its place.
    return icon.isNull() || icon.availableSizes().isEmpty() ? QApplication::style()->standardIcon(r.fallback) : icon;
  }
  // An id without a row gives a null icon. RefreshToolbarIcons tests for that and leaves such an
  // action's picture alone.
  return {};
}

// The commands that take the capture path through OnCaptureCommand. ID_CAPTURE_HIDE is not among
// them, because it flips a setting and starts nothing.
constexpr UINT kCaptureIds[] = {res::ID_CAPTURE_DESKTOP, res::ID_CAPTURE_WINDOW, res::ID_CAPTURE_CLIENT_AREA,
                                res::ID_CAPTURE_RECTANGLE, res::ID_CAPTURE_FIXED_RECTANGLE};

// Set by the constructor and cleared by the destructor, so it is null before the frame is made and
// after it is gone. Callers of GetMainFrame must allow for null.
CMainFrame* g_mainFrame = nullptr;

}  // namespace

CMainFrame* GetMainFrame() { return g_mainFrame; }

// One set of hooks for the whole program, made at the first call, so it can be filled before a
// frame exists. Each hook may be empty, and the code here tests a hook before it calls it.
CMainFrame::CaptureHooks& CMainFrame::Capture() {
  static CaptureHooks hooks;
  return hooks;
}

// Kept like the capture hooks: a shared slot that may be empty, in which case the Settings command
// does nothing.
std::function<void(QWidget*)>& CMainFrame::SettingsSheet() {
  static std::function<void(QWidget*)> sheet;
  return sheet;
}

// --- CCaptureToolBar ----------------------------------------------------------------------------------------

CCaptureToolBar::CCaptureToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {}

void CCaptureToolBar::WatchButton(QToolButton* button) { button->installEventFilter(this); }

// Lets a capture start by dragging off a button. A press remembers the button, a move outside it
// with the left button held triggers its command, and a release forgets it. Apart from that one
// move the events go on to the button, so a plain click works as usual.
bool CCaptureToolBar::eventFilter(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<QToolButton*>(watched);
  if (button == nullptr) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::LeftButton) {
        const QList<QAction*> list = actions();
        // An index, not a pointer, is kept between events; -1 means nothing is pressed, which is
        // also what indexOf gives for an action not on this bar.
        m_nPressed = int(list.indexOf(button->defaultAction()));
        m_pressPos = me->position().toPoint();
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (m_nPressed >= 0 && (me->buttons() & Qt::LeftButton) && !button->rect().contains(me->position().toPoint())) {
        // Fires now, with the button still held: the capture follows the mouse from here.
        QAction* action = actions().value(m_nPressed);
        // Cleared before the trigger, so that further moves of the same drag don't fire the
        // command again.
        m_nPressed = -1;
        // The button still thinks it is pressed. Raised here, it takes the later release without a
        // click, which would otherwise run the command a second time.
        button->setDown(false);
        if (action != nullptr && action->isEnabled()) action->trigger();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: m_nPressed = -1; break;
    default: break;
  }
  return false;
}

// --- CToolbarsDlg ---------------------------------------------------------------------------------------------

CToolbarsDlg::CToolbarsDlg(bool mainVisible, bool captureVisible, QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(res::IDD_TOOLBARS));
  setWindowTitle("ToolBars");
  auto* main = new QCheckBox("&Main", this);
  // The object names are how MainChecked and CaptureChecked find the boxes again, since the dialog
  // keeps no pointers to them. Change a name here and the lookup there returns null.
  main->setObjectName("1000");
  main->setChecked(mainVisible);
  auto* capture = new QCheckBox("&Capture", this);
  capture->setObjectName("1001");
  capture->setChecked(captureVisible);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(main);
  layout->addWidget(capture);
  layout->addWidget(buttons);
}

bool CToolbarsDlg::MainChecked() const { return findChild<QCheckBox*>("1000")->isChecked(); }
bool CToolbarsDlg::CaptureChecked() const { return findChild<QCheckBox*>("1001")->isChecked(); }

// --- CMainFrame ----------------------------------------------------------------------------------------------

CMainFrame::CMainFrame() {
  g_mainFrame = this;
  // A replaceable function rather than a direct call, so the button state can be supplied from
  // elsewhere. OnCaptureDispatch asks it whether a capture was started by dragging.
  m_leftButtonDown = [] { return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; };
  for (UINT id : kCaptureIds) {
    OnCommand(id, [this, id] { OnCaptureCommand(id); });
    // The hook is looked up at each update, not now, so it may be installed after the frame is
    // made. Without one the capture commands stay enabled.
    OnUpdateCommand(id, [id](CCmdUI* ui) { ui->Enable(!Capture().available || Capture().available(id, nullptr)); });
  }
  OnCommand(res::ID_CAPTURE_HIDE, [this] { m_bHideDuringCapture = !m_bHideDuringCapture; });
  OnUpdateCommand(res::ID_CAPTURE_HIDE, [this](CCmdUI* ui) { ui->SetCheck(m_bHideDuringCapture ? 1 : 0); });
  OnCommand(res::ID_OPTIONS_STATUS_BAR, [this] { OnStatusBar(); });
  OnUpdateCommand(res::ID_OPTIONS_STATUS_BAR,
                  [this](CCmdUI* ui) { ui->SetCheck(statusBar()->isVisibleTo(this) ? 1 : 0); });
  OnCommand(res::ID_OPTIONS_TOOLBARS, [this] { OnToolbars(); });
  OnUpdateCommand(res::ID_OPTIONS_TOOLBARS, [](CCmdUI* ui) { ui->Enable(true); });
  OnCommand(res::ID_OPTIONS_SETTINGS, [this] {
    if (SettingsSheet()) SettingsSheet()(this);
  });
  OnUpdateCommand(res::ID_OPTIONS_SETTINGS, [](CCmdUI* ui) { ui->Enable(true); });
  OnCommand(res::ID_VIEW_PROPERTIES, [this] { OnProperties(); });
  OnUpdateCommand(res::ID_VIEW_PROPERTIES, [this](CCmdUI* ui) { ui->SetCheck(m_bPropertiesShown ? 1 : 0); });
  // The Window menu's list of open windows.
  for (int id = res::ID_WINDOW_CHILD_FIRST; id <= res::ID_WINDOW_CHILD_LAST; ++id) {
    const size_t index = size_t(id - res::ID_WINDOW_CHILD_FIRST);
    // The command keeps a position, not a frame pointer, and fetches the frames again when it
    // runs. A window closed in the meantime therefore leaves no dangling pointer, and a position
    // past the end does nothing.
    OnCommand(UINT(id), [this, index] {
      const std::vector<CMDIChildWnd*> frames = ChildFrames();
      if (index < frames.size()) MDIActivate(frames[index]);
    });
    OnUpdateCommand(UINT(id), [this, index](CCmdUI* ui) {
      const std::vector<CMDIChildWnd*> frames = ChildFrames();
      ui->Enable(index < frames.size());
      ui->SetCheck(index < frames.size() && frames[index] == MDIGetActive());
    });
  }
  OnCommand(res::ID_WINDOW_MORE, [this] { OnMoreWindows(); });
  OnCommand(res::ID_NEXT_PANE, [this] { MDIArea()->activateNextSubWindow(); });
  OnCommand(res::ID_PREV_PANE, [this] { MDIArea()->activatePreviousSubWindow(); });
  OnCommand(res::ID_FILE_PAGE_SETUP, [] { DoPageSetup(); });
  OnCommand(res::ID_FILE_PRINT_SETUP, [this] { DoPrintSetup(this); });
}

CMainFrame::~CMainFrame() {
  // If a second frame has been made since, the global already points to that one and must be left
  // alone.
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

// The order matters. The menus must exist before SetMenuBar can show them, and the toolbars before
// LoadBarState, because Qt restores a bar's place by matching its object name. The window's own
// placement comes last. False means that the toolbars or the status bar could not be built.
bool CMainFrame::LoadFrame(int resourceId) {
  setObjectName("MainFrame");
  SetAppTitle(LoadString(resourceId));
  MDIArea()->setViewMode(QMdiArea::SubWindowView);
  BuildMenus();
  SetMenuBar(res::IDR_MAINFRAME);
  BuildAccelerators();
  StartupMark("frame: menus and keys");
  if (!BuildToolbars()) return false;
  StartupMark("frame: toolbars");
  if (!BuildStatusBar()) return false;
  StartupMark("frame: status");
  LoadBarState();
  m_pPropertiesWnd = new CPropertiesFrame(this);
  // Closing the inspector by its own window button doesn't pass through OnProperties, so the flag
  // behind the menu's check mark is put right here.
  m_pPropertiesWnd->m_onClosed = [this] { m_bPropertiesShown = false; };
  m_pPropertiesWnd->hide();
  LoadWindowPlacement();
  return true;
}

// --- The window's place ---

namespace {
constexpr char kPlacementSection[] = "Main Window";
}

void CMainFrame::LoadWindowPlacement() {
  // The first start: a size that fits the screen's free part (also with a large scale factor), centred.
  QScreen* screen = QGuiApplication::primaryScreen();
  // The fixed rectangle stands in when there is no screen at all, so the sums below have something
  // to work on.
  const QRect avail = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // On a free area of 800 by 600 this gives 720 by 540; on 1920 by 1080 the upper limits of 900 by
  // 650 hold.
  QRect place(0, 0, std::min(900, avail.width() * 9 / 10), std::min(650, avail.height() * 9 / 10));
  place.moveCenter(avail.center());
  const std::string s = kPlacementSection;
  // Both sizes must be stored for the saved place to be considered; otherwise the centred default
  // stands.
  if (profile::HasEntry(s, "Width") && profile::HasEntry(s, "Height")) {
    const QRect saved(profile::GetInt(s, "Left", 0), profile::GetInt(s, "Top", 0), profile::GetInt(s, "Width", 0),
                      profile::GetInt(s, "Height", 0));
    // Kept where it was when that place is still on a screen, within that screen's free part.
    if (QScreen* on = QGuiApplication::screenAt(saved.center());
        on != nullptr && saved.width() > 0 && saved.height() > 0) {
      const QRect room = on->availableGeometry();
      // The size is cut to the free area first, because the clamps below need a lower bound no
      // greater than the upper one.
      place = QRect(saved.topLeft(), saved.size().boundedTo(room.size()));
      // QRect::right() is the last pixel inside, hence the + 1. On a free area 1920 wide starting
      // at 0, a window 900 wide saved at left 1300 moves to 1920 - 900 = 1020.
      place.moveLeft(std::clamp(place.left(), room.left(), room.right() + 1 - place.width()));
      place.moveTop(std::clamp(place.top(), room.top(), room.bottom() + 1 - place.height()));
    }
  }
  setGeometry(place);
  // Set after the geometry, so that the window has a normal size to return to when it is
  // un-maximised.
  if (profile::GetInt(s, "Maximized", 0) != 0) setWindowState(windowState() | Qt::WindowMaximized);
}

void CMainFrame::SaveWindowPlacement() const {
  // The normal place also while maximised, so that un-maximising after the next start goes back to it.
  const bool maximized = (windowState() & Qt::WindowMaximized) != 0;
  // normalGeometry can be invalid, and then the current geometry is the best there is to store.
  const QRect g = maximized && normalGeometry().isValid() ? normalGeometry() : geometry();
  const std::string s = kPlacementSection;
  profile::WriteInt(s, "Left", g.left());
  profile::WriteInt(s, "Top", g.top());
  profile::WriteInt(s, "Width", g.width());
  profile::WriteInt(s, "Height", g.height());
  profile::WriteInt(s, "Maximized", maximized ? 1 : 0);
}

// --- Menus and accelerators ---

void CMainFrame::BuildPopup(QMenu* menu, int menuId, const void* itemsPtr) {
  // The void pointer must point to a std::span of const res::MenuItem, as &top.popup and
  // &item.popup do. The cast checks nothing, so any other type would be read as garbage.
  const auto& items = *static_cast<const std::span<const res::MenuItem>*>(itemsPtr);
  for (const res::MenuItem& item : items) {
    if (item.IsSeparator()) {
      menu->addSeparator();
    } else if (item.IsPopup()) {
      QMenu* sub = menu->addMenu(item.text);
      // Each submenu goes through this same method and so gets its own aboutToShow handler; a
      // recent file or window list may sit at any depth.
      BuildPopup(sub, menuId, &item.popup);
    } else {
      QAction* a = CreateCommandAction(UINT(item.id), item.text);
      const auto [prompt, tip] = CommandStrings(item.id);
      a->setStatusTip(prompt);
      if (item.checked) {
        a->setCheckable(true);
        a->setChecked(true);
      }
      menu->addAction(a);
      // The placeholder stays in the menu for good. It marks where RefreshRecentFiles inserts the
      // entries, and it is hidden while there are any.
      if (item.id == res::ID_FILE_MRU_FILE1) m_recentPlaceholders[menu] = a;
    }
  }
  // A popup counts as the Window menu when one of its direct items is Close All; no menu title is
  // compared.
  const bool windowMenu =
      std::any_of(items.begin(), items.end(), [](const res::MenuItem& i) { return i.id == res::ID_WINDOW_CLOSE_ALL; });
  // The bare lookup is not idle: operator[] creates an empty entry, and its presence is what tells
  // the handler below to refresh the window list.
  if (windowMenu) m_windowActions[menu];
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    if (m_recentPlaceholders.count(menu) != 0) RefreshRecentFiles(menu);
    if (m_windowActions.count(menu) != 0) RefreshWindowList(menu);
    // Last, so that the entries just added by the two refreshes get their enabled and checked
    // states as well.
    UpdateMenuActions(menu);
  });
}

void CMainFrame::BuildMenus() {
  for (int id : {res::IDR_MAINFRAME, res::IDR_ALBUMTYPE, res::IDR_GRAPHICTYPE, res::IDR_PALETTETYPE}) {
    const res::Menu* m = res::FindMenu(id);
    // A missing menu leaves no entry in m_menus, which SetMenuBar takes as the sign to use the
    // main frame's menu.
    if (m == nullptr) continue;
    std::vector<QMenu*>& bar = m_menus[id];
    for (const res::MenuItem& top : m->items) {
      // The frame is the parent, not the menu bar, so the menus of all types live on while another
      // type's set is shown.
      auto* menu = new QMenu(top.text, this);
      menu->setObjectName(QString("menu%1").arg(id));
      BuildPopup(menu, id, &top.popup);
      bar.push_back(menu);
    }
  }
}

const std::vector<QMenu*>* CMainFrame::MenuBarOf(int id) const {
  auto it = m_menus.find(id);
  return it == m_menus.end() ? nullptr : &it->second;
}

void CMainFrame::SetMenuBar(int id) {
  if (m_menus.count(id) == 0) id = res::IDR_MAINFRAME;
  // Moving between two windows of one type ends here, and the bar is not rebuilt.
  if (id == m_nCurrentMenu) return;
  m_nCurrentMenu = id;
  QMenuBar* bar = menuBar();
  // This takes the menus off the bar without deleting them; they belong to the frame and are put
  // back on the next switch.
  bar->clear();
  for (QMenu* m : m_menus[id]) bar->addMenu(m);
}

std::vector<std::string> CMainFrame::WindowListTexts() const {
  std::vector<std::string> out;
  const std::vector<CMDIChildWnd*> frames = ChildFrames();
  // As many entries as there are ids in the child range. Were that range nine ids long, eleven
  // open windows would give nine numbered entries and then the More Windows text.
  const int shown = std::min<int>(int(frames.size()), res::ID_WINDOW_CHILD_LAST - res::ID_WINDOW_CHILD_FIRST + 1);
  for (int i = 0; i < shown; ++i)
    out.push_back("&" + std::to_string(i + 1) + " " + frames[size_t(i)]->windowTitle().toStdString());
  if (int(frames.size()) > shown) out.push_back(LoadString(res::IDS_MORE_WINDOWS));
  return out;
}

void CMainFrame::RefreshWindowList(QMenu* menu) {
  // The entries are rebuilt each time the menu opens. They are removed and deleted before the list
  // is cleared, since the list is how they are found again.
  for (QAction* a : m_windowActions[menu]) {
    menu->removeAction(a);
    delete a;
  }
  m_windowActions[menu].clear();
  const std::vector<std::string> texts = WindowListTexts();
  // With no window open the menu gets no separator either, so it doesn't end in a loose line.
  if (texts.empty()) return;
  m_windowActions[menu].push_back(menu->addSeparator());
  for (size_t i = 0; i < texts.size(); ++i) {
    // WindowListTexts puts a text at this index only when the windows outnumber the ids, so an
    // entry here is the More Windows one. It gets its own command and no check mark.
    const bool more = i == size_t(res::ID_WINDOW_CHILD_LAST - res::ID_WINDOW_CHILD_FIRST + 1);
    const UINT id = more ? UINT(res::ID_WINDOW_MORE) : UINT(res::ID_WINDOW_CHILD_FIRST + int(i));
    auto* a = new QAction(Q(texts[i]), menu);
    a->setData(id);
    a->setStatusTip(CommandStrings(int(id)).first);
    a->setCheckable(!more);
    connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    menu->addAction(a);
    m_windowActions[menu].push_back(a);
  }
}

void CMainFrame::OnMoreWindows() {
  const std::vector<CMDIChildWnd*> frames = ChildFrames();
  std::vector<std::string> titles;
  for (CMDIChildWnd* f : frames) titles.push_back(f->windowTitle().toStdString());
  int chosen = -1;
  // When m_chooseWindow is set it answers in place of the dialog, with an index into the titles.
  if (m_chooseWindow) {
    chosen = m_chooseWindow(titles);
  } else {
    QStringList items;
    for (const std::string& t : titles) items << Q(t);
    bool ok = false;
    const QString pick = QInputDialog::getItem(
        this, Q(LoadString(res::IDS_SELECT_WINDOW)), QString(), items,
        std::max<int>(0, int(std::find(frames.begin(), frames.end(), MDIGetActive()) - frames.begin())), false, &ok);
    if (ok) chosen = int(items.indexOf(pick));
  }
  // A cancelled dialog leaves -1, and an index out of range is dropped as well; the active window
  // then stays as it is.
  if (chosen >= 0 && chosen < int(frames.size())) MDIActivate(frames[size_t(chosen)]);
}

void CMainFrame::RefreshRecentFiles(QMenu* menu) {
  QAction* placeholder = m_recentPlaceholders[menu];
  for (QAction* a : m_recentActions[menu]) {
    menu->removeAction(a);
    delete a;
  }
  m_recentActions[menu].clear();
  CWinApp* app = AfxGetApp();
  CRecentFileList* list = app != nullptr ? app->GetRecentFileList() : nullptr;
  const int n = list != nullptr ? list->GetCount() : 0;
  // With no application, no list or an empty list, n is 0 and the placeholder is shown instead of
  // entries.
  placeholder->setVisible(n == 0);
  for (int i = 0; i < n; ++i) {
    auto* a = new QAction(Q(list->GetDisplayName(i)), menu);
    // The id carries the position: the third file gets ID_FILE_MRU_FILE1 + 2. The prompt is the
    // first id's for every entry.
    const UINT id = UINT(res::ID_FILE_MRU_FILE1 + i);
    a->setData(id);
    a->setStatusTip(CommandStrings(res::ID_FILE_MRU_FILE1).first);
    connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    // Each entry goes in directly before the placeholder, so the files keep the order of the list.
    menu->insertAction(placeholder, a);
    m_recentActions[menu].push_back(a);
  }
}

void CMainFrame::BuildAccelerators() {
  std::vector<res::Accelerator> keys(res::Accelerators(res::IDR_MAINFRAME).begin(),
                                     res::Accelerators(res::IDR_MAINFRAME).end());
  for (const res::Accelerator& acc : res::Accelerators(res::IDR_OWN_ACCELERATORS)) keys.push_back(acc);
  for (const res::Accelerator& acc : keys) {
    QAction* a = CreateCommandAction(UINT(acc.id), QString());
    a->setShortcut(QKeySequence(acc.keys));
    a->setShortcutContext(Qt::WindowShortcut);
    a->setObjectName(QString("accel%1").arg(acc.id));
    // Added to the frame itself and not to a menu, so a key keeps working whichever menu bar is
    // shown. An id with two keys gets two actions.
    addAction(a);
  }
}

// --- Toolbars and status bar ---

bool CMainFrame::BuildToolbars() {
  auto fill = [this](QToolBar* bar, const res::Toolbar& table) {
    // saveState and restoreState know a bar by this name. It must differ between bars and stay the
    // same from one run to the next, or the saved layout no longer applies.
    bar->setObjectName(QString::number(table.controlId));
    bar->setWindowTitle(Q(LoadString(table.titleId)));
    bar->setIconSize(QSize(16, 16));
    for (int id : table.buttons) {
      // An id of 0 in the table stands for a separator.
      if (id == 0) {
        bar->addSeparator();
        continue;
      }
      QAction* a = CreateCommandAction(UINT(id), CommandStrings(id).second);
      const auto [prompt, tip] = CommandStrings(id);
      a->setToolTip(tip);
      a->setStatusTip(prompt);
      a->setIcon(toolbaricons::Visible(CommandIcon(id), palette().color(QPalette::Window)));
      if (id == res::ID_CAPTURE_HIDE || id == res::ID_VIEW_PROPERTIES || id == res::ID_ALBUM_PROCESS_ALL)
        a->setCheckable(true);
      bar->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, bar);
  };
  m_pStandardBar = new QToolBar(this);
  fill(m_pStandardBar, res::StandardToolbar());
  m_pCaptureBar = new CCaptureToolBar(QString(), this);
  fill(m_pCaptureBar, res::CaptureToolbar());
  for (QAction* a : m_pCaptureBar->actions())
    if (auto* b = qobject_cast<QToolButton*>(m_pCaptureBar->widgetForAction(a))) m_pCaptureBar->WatchButton(b);
  // Read once, while the bars are built: the hook must be in place before LoadFrame for the
  // tooltips to give the reason a capture is unavailable. The enabled state is asked for again at
  // each update.
  if (Capture().available)
    for (QAction* a : m_pCaptureBar->actions())
      if (std::string why; !a->isSeparator() && !Capture().available(a->data().toUInt(), &why))
        a->setToolTip(QString::fromStdString(why));
  return true;
}

bool CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QString::number(res::IDW_STATUS_BAR));
  const int indicators[] = {res::ID_INDICATOR_POS, res::ID_INDICATOR_SEL, res::ID_INDICATOR_INDEX};
  for (int id : indicators) {
    auto* pane = new QLabel(bar);
    pane->setObjectName(QString::number(id));
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    const QString indicator = Q(LoadString(id));
    // As wide as its indicator string, like the design's panes.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(indicator) + 8);
    pane->setText(indicator);
    bar->addPermanentWidget(pane);
    // Kept in the order of the indicators, so m_panes[0] is the position pane. SetPaneText and
    // PaneText count from 1 for these, because 0 means the message area.
    m_panes.push_back(pane);
  }
  const std::string pos = LoadString(res::IDS_POS), sel = LoadString(res::IDS_SEL);
  SetPaneText(1, Q(Format("%s: %d,%d", pos.c_str(), 0, 0)));
  SetPaneText(2, Q(Format("%s: %d,%d,%d,%d", sel.c_str(), 0, 0, 0, 0)));
  SetPaneText(0, Q(LoadString(res::IDS_IDLE_MESSAGE)));
  // The prompt of a menu item or button while it is hovered, then the idle text again.
  connect(bar, &QStatusBar::messageChanged, this, [this, bar](const QString& text) {
    // This sends the signal again, but with a text that isn't empty, so it doesn't go round in a
    // loop.
    if (text.isEmpty()) bar->showMessage(Q(LoadString(res::IDS_IDLE_MESSAGE)));
  });
  return true;
}

void CMainFrame::SetPaneText(int pane, const QString& text) {
  if (pane == 0) {
    statusBar()->showMessage(text);
    return;
  }
  // A pane number out of range is ignored, and PaneText answers it with an empty string.
  if (pane >= 1 && pane <= int(m_panes.size())) m_panes[size_t(pane - 1)]->setText(text);
}

QString CMainFrame::PaneText(int pane) const {
  // QMainWindow::statusBar() is not const, as it creates the bar when there is none; hence the
  // cast.
  if (pane == 0) return const_cast<CMainFrame*>(this)->statusBar()->currentMessage();
  if (pane >= 1 && pane <= int(m_panes.size())) return m_panes[size_t(pane - 1)]->text();
  return {};
}

// --- Commands ---

void CMainFrame::OnCaptureCommand(UINT id) {
  // The flag is raised before the call is posted and lowered at the end of OnCaptureDispatch. A
  // second capture command in between, even while a capture dialog is open, is dropped.
  if (m_bCaptureInProgress) return;
  m_bCaptureInProgress = true;
  // Posted, so the capture never starts inside a menu or toolbar handler.
  QMetaObject::invokeMethod(this, [this, id] { OnCaptureDispatch(id); }, Qt::QueuedConnection);
}

void CMainFrame::OnCaptureDispatch(UINT id) {
  // Noted before any hook runs, because HideForCapture clears the flag and the inspector couldn't
  // be brought back afterwards.
  const bool propertiesShown = m_bPropertiesShown;
  const CaptureHooks& hooks = Capture();
  const bool dragged = m_leftButtonDown && m_leftButtonDown();
  // The desktop needs no choices, and a drag has already begun choosing, so both start without a
  // dialog. The fixed rectangle goes to its own branch, as it must pass a width and height.
  if (id == UINT(res::ID_CAPTURE_DESKTOP) || (dragged && id != UINT(res::ID_CAPTURE_FIXED_RECTANGLE))) {
    if (hooks.start) hooks.start(id, this, m_bHideDuringCapture, 0, 0);
  } else if (id == UINT(res::ID_CAPTURE_FIXED_RECTANGLE)) {
    if (dragged) {
      if (hooks.start) hooks.start(id, this, m_bHideDuringCapture, m_nFixedWidth, m_nFixedHeight);
    } else if (hooks.dialog) {
      // The dialog works on copies, so a cancelled one leaves the remembered size as it was.
      int w = m_nFixedWidth, h = m_nFixedHeight;
      if (hooks.dialog(id, this, m_bHideDuringCapture, &w, &h)) {
        m_nFixedWidth = w;
        m_nFixedHeight = h;
      }
    }
  } else if (hooks.dialog) {
    hooks.dialog(id, this, m_bHideDuringCapture, nullptr, nullptr);
  }
  // Done after a cancelled dialog too: whatever became of the capture, the frame must not stay
  // hidden.
  if (m_bHideDuringCapture) {
    show();
    for (QToolBar* bar : {m_pStandardBar, static_cast<QToolBar*>(m_pCaptureBar)})
      if (bar->isFloating()) bar->show();
    if (propertiesShown && m_pPropertiesWnd != nullptr) {
      m_pPropertiesWnd->show();
      m_bPropertiesShown = true;
    }
  }
  m_bCaptureInProgress = false;
}

// The inspector and floating toolbars are windows of their own and are hidden one by one before
// the frame. OnCaptureDispatch brings them back.
void CMainFrame::HideForCapture() {
  if (m_pPropertiesWnd != nullptr && m_pPropertiesWnd->isVisible()) {
    m_pPropertiesWnd->hide();
    m_bPropertiesShown = false;
  }
  for (QToolBar* bar : {m_pStandardBar, static_cast<QToolBar*>(m_pCaptureBar)})
    if (bar->isFloating()) bar->hide();
  hide();
}

void CMainFrame::OnStatusBar() {
  // isVisibleTo asks whether the bar would show if the frame did, so the answer holds while the
  // frame itself is hidden.
  statusBar()->setVisible(!statusBar()->isVisibleTo(this));
}

void CMainFrame::OnToolbars() {
  CToolbarsDlg dlg(m_pStandardBar->isVisibleTo(this), m_pCaptureBar->isVisibleTo(this), this);
  if (dlg.exec() != QDialog::Accepted) return;
  m_pStandardBar->setVisible(dlg.MainChecked());
  m_pCaptureBar->setVisible(dlg.CaptureChecked());
  m_pStandardBar->update();
  m_pCaptureBar->update();
}

void CMainFrame::OnProperties() {
  if (m_bPropertiesShown) {
    if (m_pPropertiesWnd != nullptr) m_pPropertiesWnd->hide();
    m_bPropertiesShown = false;
    return;
  }
  m_bPropertiesShown = true;
  if (m_pPropertiesWnd != nullptr && !m_pPropertiesWnd->isVisible()) {
    // Centred over the frame the first time it shows.
    if (!m_pPropertiesWnd->property("placed").toBool()) {
      // For a frame at 100,100 sized 900 by 650 the centre is 549,424; an inspector of 300 by 400
      // has its own at 149,199 and so goes to 400,225. Later showings leave it where the user put
      // it.
      m_pPropertiesWnd->move(geometry().center() - m_pPropertiesWnd->rect().center());
      m_pPropertiesWnd->setProperty("placed", true);
    }
    m_pPropertiesWnd->show();
  }
}

void CMainFrame::ResetToNoSelection() {
  if (m_pPropertiesWnd == nullptr) return;
  m_pPropertiesWnd->GetSheet()->SetPages(new CPropInspGenPropPg, LoadString(res::IDS_PROPERTIES), true);
}

CPropertiesFrame* CMainFrame::PropertiesFrame() { return CPropertiesFrame::Current(); }

void CMainFrame::OnPaletteChanged(QWidget* changer) {
  for (CView* v : findChildren<CView*>()) v->OnPaletteChanged(changer);
}

bool CMainFrame::OnQueryNewPalette() {
  CView* active = GetActiveView();
  if (active == nullptr) return false;
  // True means the active view dealt with it. Otherwise all views are told of a change, with the
  // active one named as its source, and the result is false.
  if (active->OnQueryNewPalette()) return true;
  OnPaletteChanged(active);
  return false;
}

void CMainFrame::OnChildActivated(CMDIChildWnd* frame) {
  // A document's menu is found by its template's resource id, so that id must match one used in
  // BuildMenus. For an id without a menu SetMenuBar falls back to this one.
  int menu = res::IDR_MAINFRAME;
  if (CDocument* doc = GetActiveDocument(); doc != nullptr && doc->GetDocTemplate() != nullptr)
    menu = int(doc->GetDocTemplate()->GetResourceId());
  SetMenuBar(menu);
  // With no document window left the inspector has nothing to show.
  if (frame == nullptr && MDIGetActive() == nullptr) ResetToNoSelection();
  CMDIFrameWnd::OnChildActivated(frame);
}

void CMainFrame::changeEvent(QEvent* event) {
  CMDIFrameWnd::changeEvent(event);
  // Coming to the front: the active view realises its palette first.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) OnQueryNewPalette();
  // A theme turned dark or light: the toolbar pictures are made visible on the new background again.
  if (event->type() == QEvent::PaletteChange) RefreshToolbarIcons();
}

void CMainFrame::RefreshToolbarIcons() {
  const QColor background = palette().color(QPalette::Window);
  // The pictures are made afresh from CommandIcon instead of from the icons on the bars, so
  // repeated theme changes don't pile one adjustment on another. The command id is read from the
  // action's data.
  for (QToolBar* bar : findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (const QIcon icon = a->isSeparator() ? QIcon() : CommandIcon(a->data().toInt()); !icon.isNull())
        a->setIcon(toolbaricons::Visible(icon, background));
}

// --- Layout, close, drops ---

void CMainFrame::SaveBarState() const {
  // The state is binary, so it is stored as Base64 to fit in a text profile.
  profile::WriteString(LoadString(res::IDS_TOOLBARS_PROFILE), "State", saveState().toBase64().toStdString());
}

void CMainFrame::LoadBarState() {
  const std::string state = profile::GetString(LoadString(res::IDS_TOOLBARS_PROFILE), "State", {});
  // On a first start there is no entry, and the bars stay as BuildToolbars placed them.
  if (!state.empty()) restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Quitting stops running album jobs after their current step; no worker outlives its album.
  if (CWinApp* app = AfxGetApp())
    for (CDocument* doc : app->GetDocuments())
      if (auto* album = dynamic_cast<CAlbumDoc*>(doc); album != nullptr && album->IsBusy()) album->WaitForJob(true);
  CMDIFrameWnd::closeEvent(event);
  // The base class may refuse the close, for one when a document isn't to be given up. Then
  // nothing is stored and the program goes on.
  if (event->isAccepted()) {
    SaveBarState();
    SaveWindowPlacement();
    if (m_pPropertiesWnd != nullptr) m_pPropertiesWnd->hide();
    QCoreApplication::quit();
  }
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Accepts a drag with links of any kind; dropEvent sorts out the local files and passes over the
  // rest.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  event->acceptProposedAction();
  activateWindow();
  // A folder dropped with Ctrl held becomes a new album of its pictures, as --album makes one.
  auto* ours = dynamic_cast<CTessaranApp*>(app);
  const bool asAlbum = (event->modifiers() & Qt::ControlModifier) != 0;
  for (const QUrl& u : urls) {
    if (!u.isLocalFile()) continue;
    const QString path = u.toLocalFile();
    // Decided for each item: with Ctrl held, a folder and a picture dropped together give one new
    // album and one opened document. Without Ctrl a folder goes to OpenDocumentFile like a file.
    if (asAlbum && ours != nullptr && QFileInfo(path).isDir())
      ours->OpenAlbumOfFolder(path.toStdString());
    else
      app->OpenDocumentFile(path.toStdString());
  }
}
