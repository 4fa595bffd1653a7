// The application object: start-up, shutdown, the splash rules, document types by content, opening
// files and the hand-over from a second start.
#include "app/TessaranApp.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "album/AlbumDoc.h"
#include "platform/StartupTrace.h"
#include "album/EditSlideDlg.h"
#include "app/MainFrame.h"
#include "graphic/DibDoc.h"
#include "graphic/PictureFolder.h"
#include "app/SplashWnd.h"
#include "capture/CaptureDlg.h"
#include "image/ImagingLib.h"
#include "platform/Display.h"
#include "platform/File.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "platform/WaitCursor.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/docview/SaveLoad.h"
#include "platform/docview/View.h"
#include "settings/OptionSheet.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"

IMPLEMENT_DYNAMIC(CTessaranApp, CWinApp)

// --- Command line, document types --------------------------------------------------------------------

CCommandLineInfo ParseCommandLine(const std::vector<std::string>& args) {
  CCommandLineInfo info;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--display-bits" && i + 1 < args.size()) {
      info.m_nDisplayBits = std::atoi(args[++i].c_str());
    } else if (a == "--album" && i + 1 < args.size()) {
      info.m_albums.push_back(args[++i]);
    } else if (a == "/p" || a == "-p" || a == "/P" || a == "-P") {
      info.m_nShellCommand = CCommandLineInfo::FilePrint;
    } else if (!a.empty()) {
      info.m_files.push_back(a);
    }
  }
  if ((!info.m_files.empty() || !info.m_albums.empty()) && info.m_nShellCommand == CCommandLineInfo::FileNothing)
    info.m_nShellCommand = CCommandLineInfo::FileOpen;
  return info;
}

int AnswerCommandLine(const std::vector<std::string>& args, std::string* out, std::string* err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      *out = LoadString(res::IDS_CMDLINE_GUI_USAGE);
      return 0;
    }
    if (a == "--version") {
      *out = FormatString(res::IDS_CMDLINE_VERSION, "tessaran") + "\n";
      return 0;
    }
    if (a == "--display-bits") {
      const std::string value = i + 1 < args.size() ? args[++i] : std::string();
      if (value != "8" && value != "16" && value != "24" && value != "32") {
        *err = "tessaran: " + LoadString(res::IDS_CMDLINE_DISPLAY_BITS) + "\n" +
               FormatString(res::IDS_CMDLINE_HINT, "tessaran") + "\n";
        return 2;
      }
    }
    if (a == "--album" && (i + 1 >= args.size() || args[++i].empty())) {
      *err = "tessaran: " + LoadString(res::IDS_CMDLINE_ALBUM) + "\n" +
             FormatString(res::IDS_CMDLINE_HINT, "tessaran") + "\n";
      return 2;
    }
  }
  return -1;
}

namespace {

std::map<int, CDocTypeClasses>& DocTypes() {
  static std::map<int, CDocTypeClasses> types;
  return types;
}

bool HasExtension(const std::string& path, const char* ext) {
  return QFileInfo(QString::fromStdString(path)).fileName().endsWith(ext, Qt::CaseInsensitive);
}

}  // namespace

void RegisterDocumentType(int templateId, const CDocTypeClasses& classes) {
  if (classes.document == nullptr)
    DocTypes().erase(templateId);
  else
    DocTypes()[templateId] = classes;
}

const CDocTypeClasses* FindDocumentType(int templateId) {
  auto it = DocTypes().find(templateId);
  return it == DocTypes().end() ? nullptr : &it->second;
}

int DocumentTypeOfFile(const std::string& path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return 0;
  char magic[4] = {};
  UINT got = 0;
  try {
    got = file.Read(magic, 4);
  } catch (const CException&) {
    file.Abort();
    return 0;
  }
  file.Abort();
  if (got > 0) {
    if (got == 4 && std::string_view(magic, 4) == "ALBM") return res::IDR_ALBUMTYPE;
    if (got == 4 && std::string_view(magic, 4) == "RIFF") return res::IDR_PALETTETYPE;
    return res::IDR_GRAPHICTYPE;
  }
  if (HasExtension(path, ".alb")) return res::IDR_ALBUMTYPE;
  if (HasExtension(path, ".pal")) return res::IDR_PALETTETYPE;
  return 0;
}

// The message for a file that has no document type: why it could not be read.
static std::string NoTypeMessage(const std::string& path) {
  std::string text = LoadString(res::IDS_FAILED_TO_OPEN_DOCUMENT);
  CFile file;
  CFileException error;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error))
    return text + "\n" + FileErrorText(error, false, path);
  // It opened, so it was empty and named for no type.
  return text + "\n" + FormatString(AFX_IDP_FILE_EMPTY, path);
}

std::string StripQuotes(const std::string& name) {
  std::string s = name;
  if (!s.empty() && s.front() == '"') s.erase(0, 1);
  if (size_t q = s.find('"'); q != std::string::npos) s.resize(q);
  return s;
}

UINT RegisterClipboardFormat(const std::string& name) {
  static std::mutex lock;
  static std::map<std::string, UINT> formats;
  std::lock_guard guard(lock);
  auto [it, added] = formats.emplace(name, UINT(0xC000 + formats.size()));
  return it->second;
}

CTessaranApp* TessaranApp() { return dynamic_cast<CTessaranApp*>(AfxGetApp()); }

// --- Event hook: presses for the splash rules, idle processing ------------------------------------------

namespace {

class CAppEventHook : public QObject {
 public:
  explicit CAppEventHook(CTessaranApp* app) : m_app(app) {
    m_wake.setInterval(100);
    connect(&m_wake, &QTimer::timeout, this, [] {});  // only wakes the loop so idle runs again
    if (auto* d = QAbstractEventDispatcher::instance())
      connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &CAppEventHook::RunIdle);
    qApp->installEventFilter(this);
  }
  ~CAppEventHook() override {
    if (qApp != nullptr) qApp->removeEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::NonClientAreaMouseButtonPress:
        m_count = 0;
        m_done = false;
        if (m_app->GetSplash() != nullptr) m_app->OnInputPress(watched);
        break;
      case QEvent::MouseButtonRelease:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::MetaCall:  // queued work (a capture, a handed-over file) may change what is enabled
        m_count = 0;
        m_done = false;
        break;
      default: break;
    }
    return false;
  }

  void RunIdle() {
    if (m_running || m_done) return;
    m_running = true;
    const bool more = m_app->OnIdle(m_count++);
    m_running = false;
    if (more) {
      if (!m_wake.isActive()) m_wake.start();
    } else {
      m_wake.stop();
      m_done = true;
    }
  }
  void Restart() { m_count = 0; m_done = false; }

 private:
  CTessaranApp* m_app;
  QTimer m_wake;
  long m_count = 0;
  bool m_running = false;
  bool m_done = false;
};

}  // namespace

// --- Hand-over from later starts ---------------------------------------------------------------------------

namespace {

// The socket's path: a bare name lives in the temporary folder.
std::string SocketPath(const std::string& name) {
  return name.front() == '/' ? name : QDir::tempPath().toStdString() + "/" + name;
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits until the descriptor is ready for `events` or the time is up.
bool WaitFor(int fd, short events, int milliseconds) {
  pollfd p{fd, events, 0};
  int r;
  do r = poll(&p, 1, milliseconds);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

// A connection to the socket at `path`, given `milliseconds` to be accepted; -1 when nobody listens.
int ConnectTo(const std::string& path, int milliseconds) {
  sockaddr_un address;
  if (!SocketAddress(path, &address)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  int error = 0;
  socklen_t len = sizeof error;
  if ((errno == EAGAIN || errno == EINPROGRESS) && WaitFor(fd, POLLOUT, milliseconds) &&
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
    return fd;
  close(fd);
  return -1;
}

bool SendAll(int fd, const QByteArray& data, int milliseconds) {
  for (qsizetype done = 0; done < data.size();) {
    const ssize_t n = send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!WaitFor(fd, POLLOUT, milliseconds)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// Listens on the socket for later starts of this user: each sends its file names, one a line, ended by
// an empty line, and is answered "OK" before the files open. Removes the socket when it goes.
class CHandOverServer : public QObject {
 public:
  CHandOverServer(int fd, std::string path, std::function<void(std::vector<std::string>)> open)
      : m_fd(fd), m_path(std::move(path)), m_open(std::move(open)), m_notifier(fd, QSocketNotifier::Read) {
    connect(&m_notifier, &QSocketNotifier::activated, this, [this] { Accept(); });
  }
  ~CHandOverServer() override {
    for (auto& [fd, peer] : m_peers) {
      peer.notifier.reset();
      close(fd);
    }
    m_notifier.setEnabled(false);
    close(m_fd);
    unlink(m_path.c_str());
  }

 private:
  struct Peer {
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray data;
  };

  void Accept() {
    for (;;) {
      const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Another user's program: nothing it sends is opened.
      if (!CTessaranApp::PeerIsThisUser(fd)) {
        close(fd);
        continue;
      }
      Peer& peer = m_peers[fd];
      peer.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      connect(peer.notifier.get(), &QSocketNotifier::activated, this, [this, fd] { Read(fd); });
    }
  }

  void Read(int fd) {
    Peer& peer = m_peers[fd];
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) peer.data.append(buffer, qsizetype(n));
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // The other start is gone (after its answer, or before it sent everything).
      Drop(fd);
      return;
    }
    const QByteArray& data = peer.data;
    if (!data.endsWith("\n\n") && data != "\n") return;
    std::vector<std::string> files;
    for (const QByteArray& line : data.split('\n'))
      if (!line.isEmpty()) files.push_back(line.toStdString());
    peer.data.clear();
    SendAll(fd, "OK\n", 2000);
    // Opened after the answer, so the other start is not kept waiting by a message box.
    QTimer::singleShot(0, this, [this, files] { m_open(files); });
  }

  void Drop(int fd) {
    auto it = m_peers.find(fd);
    if (it == m_peers.end()) return;
    // Taken out of the loop's watch later: this may be the notifier's own signal.
    it->second.notifier->setEnabled(false);
    it->second.notifier.release()->deleteLater();
    m_peers.erase(it);
    close(fd);
  }

  int m_fd;
  std::string m_path;
  std::function<void(std::vector<std::string>)> m_open;
  QSocketNotifier m_notifier;
  std::map<int, Peer> m_peers;
};

// --- The application --------------------------------------------------------------------------------------

CTessaranApp::CTessaranApp() {
  m_tickCount = [] {
    using namespace std::chrono;
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  OnCommand(res::ID_FILE_OPEN, [this] { OnFileOpen(); });
  OnCommand(res::ID_FILE_DELETE, [this] { OnFileDelete(); });
  OnCommand(res::ID_FILE_SAVE_ALL, [this] { OnFileSaveAll(); });
  OnCommand(res::ID_WINDOW_CLOSE_ALL, [this] { OnFileCloseAll(); });
  OnCommand(res::ID_HELP_TOPICS, [this] { OnHelpTopics(); });
  OnCommand(res::ID_DEFAULT_HELP, [this] { OnHelpTopics(); });
  OnCommand(res::ID_HELP_FINDER, [this] { OnHelpTopics(); });
  OnCommand(res::ID_HELP, [this] { OnHelpTopics(); });
  OnCommand(res::ID_HELP_USING, [this] { OnHelpTopics(); });
  OnCommand(res::ID_CONTEXT_HELP, [this] { OnHelpTopics(); });
  OnCommand(res::ID_APP_ABOUT, [this] { OnAppAbout(); });
  OnUpdateCommand(res::ID_FILE_DELETE, [this](CCmdUI* ui) {
    CDocument* doc = m_pMainWnd != nullptr ? m_pMainWnd->GetActiveDocument() : nullptr;
    ui->Enable(doc != nullptr && !doc->GetPathName().empty() &&
               QFileInfo::exists(QString::fromStdString(doc->GetPathName())));
  });
  OnUpdateCommand(res::ID_FILE_SAVE_ALL, [this](CCmdUI* ui) {
    bool any = false;
    for (CDocument* d : GetDocuments()) any = any || d->IsModified();
    ui->Enable(any);
  });
  OnUpdateCommand(res::ID_WINDOW_CLOSE_ALL, [this](CCmdUI* ui) { ui->Enable(GetOpenDocumentCount() > 0); });
  OnUpdateCommand(res::ID_FILE_SAVE, [this](CCmdUI* ui) {
    CDocument* doc = m_pMainWnd != nullptr ? m_pMainWnd->GetActiveDocument() : nullptr;
    ui->Enable(doc != nullptr && doc->IsModified());
  });
}

CTessaranApp::~CTessaranApp() {
  RemoveQuitSignals();
  m_pEventHook.reset();
  delete m_pServer;
  CloseSplash();
  // Frames and documents go before the templates that made them.
  if (m_pMainWnd != nullptr) {
    CloseAllDocuments(true);
    delete m_pMainWnd;
  }
  m_templates.clear();
}

CMainFrame* CTessaranApp::GetMainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

bool CTessaranApp::InitInstance() {
  const CCommandLineInfo info = ParseCommandLine(m_args);
  m_bOpeningFiles = !info.m_files.empty() || !info.m_albums.empty();
  if (info.m_nDisplayBits != 0) CDisplay::Instance().SetBitsPerPixel(info.m_nDisplayBits);
  // A later start hands its files to the one running, as the shell's open would.
  if ((!info.m_files.empty() || !info.m_albums.empty()) &&
      HandOverToRunningInstance(info.m_files, m_strServerName, info.m_albums))
    return false;
  InstallQuitSignals();
  StartupMark("hand-over asked");
  // The first picture decodes while the windows are made.
  if (!info.m_files.empty() && info.m_nShellCommand == CCommandLineInfo::FileOpen) {
    const std::string first = StripQuotes(info.m_files.front());
    if (DocumentTypeOfFile(first) == res::IDR_GRAPHICTYPE) CDibDoc::DecodeAheadOfOpen(first);
  }

  // Presses for the splash rules and idle processing for the toolbars' enabling.
  if (!m_pEventHook) m_pEventHook = std::make_unique<CAppEventHook>(this);
  if (!InitLibraryLock()) return false;
  CreateSplash();
  StartupMark("splash");
  if (!CreateScratchStorage()) return false;
  OpenProfile();
  SetLocaleFromEnvironment();
  LoadRecentFiles();
  LoadSettings();
  StartupMark("settings");
  RegisterAlbumClipboardFormat();
  AddTemplates();
  StartupMark("templates");
  if (!CreateMainFrame()) return false;
  StartupMark("main frame");
  RegisterShell();
  StartupMark("desktop registration, single-instance server");
  LoadFilters();
  AcceptDroppedFiles();
  if (!info.m_files.empty() || !info.m_albums.empty()) {
    CloseSplash();
    const bool go = ProcessCommandLine(info);
    CDibDoc::DropDecodedAheadOfOpen();
    if (!go) return false;
    StartupMark("files opened");
  }
  ShowMainFrame();
  StartupMark("main frame shown");
  return true;
}

int CTessaranApp::ExitInstance() {
  RemoveQuitSignals();
  CDibDoc::DropDecodedAheadOfOpen();  // a start that ended before its files were opened
  SaveSettings();
  ClearFilters();
  DeleteLibraryLock();
  ReleaseScratchStorage();
  // The recent-file list likewise, only when it was read.
  return GetRecentFileList() != nullptr ? CWinApp::ExitInstance() : 0;
}

bool CTessaranApp::InitLibraryLock() {
  if (!m_bLibraryLockInitialised) {
    (void)CImagingLock::Mutex();  // made now, before any other thread exists
    m_bLibraryLockInitialised = true;
  }
  return true;
}

void CTessaranApp::CreateSplash() {
  // Files to open close the splash before the frame shows: it would only hold up their first paint.
  if (!m_bShowSplash || m_bOpeningFiles) return;
  auto* splash = new CSplashWnd;
  if (!splash->Create()) {
    delete splash;
    return;
  }
  splash->show();
  splash->repaint();
  m_pSplashWnd = splash;
  m_dwSplashStart = m_tickCount();
  if (!m_pEventHook) m_pEventHook = std::make_unique<CAppEventHook>(this);
}

bool CTessaranApp::CreateScratchStorage() {
  m_pScratchStorage = CScratchStorage::Create();
  return m_pScratchStorage != nullptr;
}

void CTessaranApp::OpenProfile() {
  // The profile is one INI file under the company's folder (platform/Profile.h); nothing to open.
  QCoreApplication::setOrganizationName("Vorlane");
  QCoreApplication::setApplicationName(QString::fromStdString(LoadString(res::IDS_APP_TITLE)));
}

void CTessaranApp::SetLocaleFromEnvironment() {
  // The user's locale from LANG / LC_*; dates and numbers formatted by the C library follow it.
  std::setlocale(LC_ALL, "");
}

void CTessaranApp::LoadRecentFiles() { LoadStdProfileSettings(4); }

void CTessaranApp::LoadSettings() {
  CAppSettings::SetJpegQualityHook([](int quality) { ImgLib::SetJpegQuality(quality); });
  CAppSettings::SetLoadCorrectionsHook([](bool turn, bool convert) { ImgLib::SetLoadCorrections(turn, convert); });
  m_settings.Load();
  m_bSettingsLoaded = true;
}

void CTessaranApp::RegisterAlbumClipboardFormat() { m_nAlbumClipFormat = RegisterClipboardFormat("ZevAlbumList"); }

void CTessaranApp::AddTemplates() {
  // Album, graphic, palette, each once its document classes are there.
  CMultiDocTemplate** members[] = {&m_pAlbumTemplate, &m_pGraphicTemplate, &m_pPaletteTemplate};
  const int ids[] = {res::IDR_ALBUMTYPE, res::IDR_GRAPHICTYPE, res::IDR_PALETTETYPE};
  for (int i = 0; i < 3; ++i) {
    const CDocTypeClasses* c = FindDocumentType(ids[i]);
    if (c == nullptr) continue;
    auto* t = new CMultiDocTemplate(UINT(ids[i]), LoadString(ids[i]), c->document, c->frame, c->view);
    AddDocTemplate(t);
    *members[i] = t;
  }
}

bool CTessaranApp::CreateMainFrame() {
  // The desktop matches the windows with the installed entry, and its icon, by the entry's name.
  QGuiApplication::setDesktopFileName("vorlane-tessaran");
  if (QIcon icon = QIcon::fromTheme("tessaran"); !icon.isNull()) QApplication::setWindowIcon(icon);
  auto* frame = new CMainFrame;
  m_pMainWnd = frame;
  if (!frame->LoadFrame(res::IDR_MAINFRAME)) {
    m_pMainWnd = nullptr;
    delete frame;
    return false;
  }
  ConnectSettingsSheet();
  return true;
}

void CTessaranApp::ConnectSettingsSheet() {
  // Settings... edits the application's record; the sheet's Help shows the manual.
  CMainFrame::SettingsSheet() = [this](QWidget* parent) { COptionSheet(m_settings, parent).DoModal(); };
  COptionSheet::SetHelpHook([this](int) { OnHelpTopics(); });
  CEditSlideDlg::SetHelpHook([this](int) { OnHelpTopics(); });
  CCaptureDlg::HelpHook() = [this](int) { OnHelpTopics(); };
}

void CTessaranApp::RegisterShell() {
  ListenForOtherStarts(m_strServerName);
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty()) dataHome = QDir::homePath() + "/.local/share";
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = "/usr/local/share/:/usr/share/";
  std::vector<std::string> systemDirs;
  for (const QString& d : dataDirs.split(':', Qt::SkipEmptyParts)) systemDirs.push_back(d.toStdString());
  if (RegisterDesktopFiles(dataHome.toStdString(), program, systemDirs) > 0 && m_bUpdateDesktopCaches) {
    // The desktop's caches learn of the new types; started without a shell, not waited for.
    for (const auto& [tool, folder] :
         {std::pair{"update-mime-database", "/mime"}, {"update-desktop-database", "/applications"}})
      if (const QString exe = QStandardPaths::findExecutable(tool); !exe.isEmpty())
        QProcess::startDetached(exe, {dataHome + folder});
  }
}

void CTessaranApp::LoadFilters() { res::LoadFilterTexts(); }

void CTessaranApp::AcceptDroppedFiles() {
  if (m_pMainWnd != nullptr) m_pMainWnd->setAcceptDrops(true);
}

bool CTessaranApp::ProcessCommandLine(const CCommandLineInfo& info) {
  for (const std::string& name : info.m_files) {
    CDocument* doc = OpenDocumentFile(name);
    if (doc == nullptr) continue;
    if (info.m_nShellCommand == CCommandLineInfo::FilePrint) {
      if (CView* v = doc->GetFirstView()) v->Route(res::ID_FILE_PRINT);
      doc->OnCloseDocument();
    }
  }
  for (const std::string& folder : info.m_albums) OpenAlbumOfFolder(folder);
  // Printing from the shell ends the program when done. A file that did not open was reported; the
  // program stays with its main window, as after a failed File Open.
  return info.m_nShellCommand != CCommandLineInfo::FilePrint;
}

void CTessaranApp::ShowMainFrame() {
  if (m_pMainWnd == nullptr) return;
  m_pMainWnd->show();
  m_pMainWnd->update();
  // The keys go to the picture opened from the command line (Space steps at once), as after File Open;
  // the focus given to its view while the frame was hidden does not survive the frame's showing.
  if (CView* v = m_pMainWnd->GetActiveView()) v->setFocus();
  // The splash stays above the frame shown after it, also where no window manager keeps it on top.
  if (m_pSplashWnd != nullptr) m_pSplashWnd->raise();
}

void CTessaranApp::SaveSettings() {
  // A start that ended before the settings were read must not write defaults over them.
  if (m_bSettingsLoaded) m_settings.Save();
}
void CTessaranApp::ClearFilters() { res::ClearFilterTexts(); }
void CTessaranApp::DeleteLibraryLock() { m_bLibraryLockInitialised = false; }

void CTessaranApp::ReleaseScratchStorage() {
  if (m_pScratchStorage) m_pScratchStorage->Release();
  m_pScratchStorage.reset();
}

// --- Splash rules ----------------------------------------------------------------------------------------------

void CTessaranApp::OnInputPress(const QObject* target) {
  if (m_pSplashWnd == nullptr) return;
  for (const QObject* o = target; o != nullptr; o = o->parent())
    if (o == m_pSplashWnd || o == static_cast<const QObject*>(m_pSplashWnd->windowHandle())) {
      m_dwSplashStart -= kSplashMinimum;  // the next idle pass closes it
      return;
    }
  CloseSplash();
}

void CTessaranApp::CloseSplash() {
  if (m_pSplashWnd == nullptr) return;
  CSplashWnd* splash = m_pSplashWnd;
  m_pSplashWnd = nullptr;
  splash->hide();
  splash->deleteLater();
  if (m_pMainWnd != nullptr) m_pMainWnd->update();
}

bool CTessaranApp::OnIdle(long count) {
  const bool base = CWinApp::OnIdle(count);
  if (m_pSplashWnd != nullptr) {
    if (DWORD(m_tickCount() - m_dwSplashStart) < kSplashMinimum) return true;
    CloseSplash();
  }
  return base;
}

// --- Opening a file ---------------------------------------------------------------------------------------

CDocument* CTessaranApp::OpenDocumentFile(const std::string& name) {
  CWaitCursor wait;
  // The quotes a shell or a command line leaves around a name are not part of it.
  const std::string stripped = StripQuotes(name);
  // A folder opens its first picture; the graphic's next and previous then walk through the folder.
  if (QFileInfo(QString::fromStdString(stripped)).isDir()) {
    const std::string first = CPictureFolder(AfxFullPath(stripped)).Find(CPictureFolder::kFirst);
    if (!first.empty()) return OpenDocumentFile(first);
    AfxMessageBox(LoadString(res::IDS_FAILED_TO_OPEN_DOCUMENT) + "\n" + FormatString(res::IDS_NO_PICTURES, stripped),
                  MB_ICONEXCLAMATION);
    return nullptr;
  }
  const int type = DocumentTypeOfFile(stripped);
  CMultiDocTemplate* tmpl = type == res::IDR_ALBUMTYPE     ? m_pAlbumTemplate
                            : type == res::IDR_GRAPHICTYPE ? m_pGraphicTemplate
                            : type == res::IDR_PALETTETYPE ? m_pPaletteTemplate
                                                           : nullptr;
  if (tmpl == nullptr) {
    // A device or a FIFO is never read (it could block this thread or never end); a folder says so.
    const bool device = IsThereButNotAFile(stripped) && !QFileInfo(QString::fromStdString(stripped)).isDir();
    AfxMessageBox(device ? FormatString(res::IDS_NOT_A_FILE, stripped) : NoTypeMessage(stripped), MB_ICONEXCLAMATION);
    return nullptr;
  }
  const std::string full = AfxFullPath(stripped);
  CDocument* open = nullptr;
  if (tmpl->MatchDocType(full, open) == CDocTemplate::yesAlreadyOpen) {
    if (CView* v = open->GetFirstView(); v != nullptr && m_pMainWnd != nullptr) {
      if (CMDIChildWnd* f = v->GetParentFrame()) m_pMainWnd->MDIActivate(f);
      m_pMainWnd->activateWindow();
    }
    return open;
  }
  CDocument* doc = tmpl->OpenDocumentFile(stripped, true);
  if (doc != nullptr)
    if (CView* v = doc->GetFirstView()) v->setFocus();
  return doc;
}

CDocument* CTessaranApp::OpenAlbumOfFolder(const std::string& folder) {
  const std::string stripped = StripQuotes(folder);
  std::vector<std::string> pictures;
  if (QFileInfo(QString::fromStdString(stripped)).isDir()) pictures = CPictureFolder(AfxFullPath(stripped)).Pictures();
  if (pictures.empty() || m_pAlbumTemplate == nullptr) {
    const bool there = QFileInfo::exists(QString::fromStdString(stripped));
    AfxMessageBox(
        there ? LoadString(res::IDS_FAILED_TO_OPEN_DOCUMENT) + "\n" + FormatString(res::IDS_NO_PICTURES, stripped)
              : NoTypeMessage(stripped),
        MB_ICONEXCLAMATION);
    return nullptr;
  }
  CWaitCursor wait;
  auto* album = dynamic_cast<CAlbumDoc*>(m_pAlbumTemplate->OpenDocumentFile({}, true));
  if (album == nullptr) return nullptr;
  album->AddSlidesAsChosen(pictures);
  album->UpdateAlbumProperties();
  if (CView* v = album->GetFirstView()) v->setFocus();
  return album;
}

void CTessaranApp::OpenHandedOverFiles(const std::vector<std::string>& files) {
  CloseSplash();  // as for files on the command line
  // Handed-over names are full paths; "--album" marks the next one as an album's folder.
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i] == "--album" && i + 1 < files.size())
      OpenAlbumOfFolder(files[++i]);
    else
      OpenDocumentFile(files[i]);
  }
  if (m_pMainWnd != nullptr) {
    m_pMainWnd->show();
    m_pMainWnd->raise();
    m_pMainWnd->activateWindow();
  }
}

// --- Quit signals -------------------------------------------------------------------------------------------

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The handler only writes a byte; the event loop reads it and quits as the user would.
int g_quitPipe[2] = {-1, -1};

void OnQuitSignalRaised(int) {
  const int saved = errno;
  (void)!write(g_quitPipe[1], "q", 1);
  errno = saved;
}

}  // namespace

void CTessaranApp::InstallQuitSignals() {
  if (g_quitPipe[0] < 0 && pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_pQuitNotifier = std::make_unique<QSocketNotifier>(g_quitPipe[0], QSocketNotifier::Read);
  QObject::connect(m_pQuitNotifier.get(), &QSocketNotifier::activated, m_pQuitNotifier.get(), [this] {
    char drain[64];
    while (read(g_quitPipe[0], drain, sizeof drain) > 0) {
    }
    OnQuitSignal();
  });
  for (int s : kQuitSignals) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // started under nohup or the like: stays ignored
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignalRaised;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(s, &sa, nullptr);
  }
}

void CTessaranApp::RemoveQuitSignals() {
  if (!m_pQuitNotifier) return;
  m_pQuitNotifier.reset();
  for (int s : kQuitSignals) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == OnQuitSignalRaised) signal(s, SIG_DFL);
  }
}

void CTessaranApp::OnQuitSignal() {
  // As the user's close, with its save questions; a refused question keeps the program running.
  if (m_pMainWnd != nullptr) {
    m_pMainWnd->close();
    return;
  }
  SaveSettings();
  ReleaseScratchStorage();
  delete m_pServer;  // removes the socket
  m_pServer = nullptr;
  QCoreApplication::quit();  // ends the main loop, as the frame's close does
}

// --- Second start -----------------------------------------------------------------------------------------

namespace {

// A folder only this user can reach: a real folder (no link), owned by us, no access for group or others.
bool IsPrivateFolder(const std::string& path, bool exactly0700) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  return exactly0700 ? (st.st_mode & 07777) == 0700 : (st.st_mode & 077) == 0;
}

}  // namespace

std::string CTessaranApp::DefaultServerName() {
  // In the user's own runtime folder where there is one, so no other user can take the name.
  const std::string runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
  if (!runtime.empty() && IsPrivateFolder(runtime, false)) return runtime + "/tessaran.socket";
  // Else in a folder of our own under the temporary folder; one somebody else made or opened up is not
  // used, and this start then runs by itself.
  const std::string folder = QDir::tempPath().toStdString() + "/tessaran-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) == 0) chmod(folder.c_str(), 0700);  // made just now: the umask aside
  if (!IsPrivateFolder(folder, true)) return {};
  return folder + "/tessaran.socket";
}

bool CTessaranApp::PeerIsThisUser(std::intptr_t socketDescriptor) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (socketDescriptor < 0 || getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
    return false;
  return len == sizeof cred && cred.uid == getuid();
}

bool CTessaranApp::HandOverToRunningInstance(const std::vector<std::string>& files, const std::string& serverName,
                                             const std::vector<std::string>& albums) {
  if (serverName.empty()) return false;
  const int fd = ConnectTo(SocketPath(serverName), 500);
  if (fd < 0) return false;
  // Somebody else listening on the name gets no file names; this start runs by itself.
  bool taken = false;
  if (PeerIsThisUser(fd)) {
    QByteArray message;
    for (const std::string& f : files) {
      // The running instance has another working folder: names go over as full paths.
      const std::string stripped = StripQuotes(f);
      message += QByteArray::fromStdString(AfxFullPath(stripped)) + '\n';
    }
    for (const std::string& a : albums)
      message += "--album\n" + QByteArray::fromStdString(AfxFullPath(StripQuotes(a))) + '\n';
    message += '\n';
    QByteArray answer;
    if (SendAll(fd, message, 2000)) {
      // The answer's line, or whatever came before the other end closed.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
      while (!answer.contains('\n')) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitFor(fd, POLLIN, int(left.count()))) break;
        char buffer[64];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        answer.append(buffer, qsizetype(n));
      }
    }
    taken = answer.startsWith("OK");
  }
  close(fd);
  return taken;
}

bool CTessaranApp::ListenForOtherStarts(const std::string& serverName) {
  delete m_pServer;
  m_pServer = nullptr;
  if (serverName.empty()) return false;
  const std::string path = SocketPath(serverName);
  sockaddr_un address;
  if (!SocketAddress(path, &address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const auto bound = [&] { return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; };
  if (!bound()) {
    // A socket left by a program that ended is removed; a live one of ours keeps its name, one of
    // another user's is not trusted and is replaced.
    if (const int probe = ConnectTo(path, 200); probe >= 0) {
      const bool ours = PeerIsThisUser(probe);
      close(probe);
      if (ours) {
        close(fd);
        return false;
      }
    }
    unlink(path.c_str());
    if (!bound()) {
      close(fd);
      return false;
    }
  }
  // Only this user may hand files over.
  if (chmod(path.c_str(), S_IRWXU) != 0 || listen(fd, 50) != 0) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  m_pServer = new CHandOverServer(fd, path, [this](std::vector<std::string> files) { OpenHandedOverFiles(files); });
  return true;
}

// --- Desktop registration ----------------------------------------------------------------------------------

namespace {

// A program path as one word of a desktop entry's Exec key.
std::string QuoteExec(const std::string& program) {
  bool plain = true;
  for (char c : program)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' || c == '_' || c == '+'))
      plain = false;
  if (plain) return program;
  std::string out = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    out += c;
  }
  return out + "\"";
}

constexpr char kIconFile[] = "/icons/hicolor/scalable/apps/tessaran.svg";

// Writes a file only when its content differs; 1 when written, 0 when it was the same, -1 on failure.
int WriteIfChanged(const QString& path, const QByteArray& content) {
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) return 0;
  existing.close();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return -1;
  const QString temp = path + ".new";
  QFile out(temp);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size() || !out.flush()) {
    out.remove();
    return -1;
  }
  out.close();
  QFile::remove(path);
  return QFile::rename(temp, path) ? 1 : -1;
}

}  // namespace

std::string CTessaranApp::InstalledPrefix(const std::string& program) {
  const QFileInfo exe(QString::fromStdString(program));
  const QString path = exe.canonicalFilePath();
  if (path.isEmpty()) return {};
  // A program run from the source or build tree is no installed one, whatever folders lie about it.
  for (const QString& tree : {QStringLiteral(TESSARAN_SOURCE_DIR), QStringLiteral(TESSARAN_BINARY_DIR)}) {
    const QString canon = QFileInfo(tree).canonicalFilePath();
    if (!canon.isEmpty() && (path == canon || path.startsWith(canon + '/'))) return {};
  }
  QDir dir = QFileInfo(path).dir();
  if (dir.dirName() != QStringLiteral(TESSARAN_INSTALL_BINDIR) || !dir.cdUp()) return {};
  const QString prefix = dir.absolutePath();
  // The entry is only worth writing with the installed files it names beside it.
  const QString data = prefix + "/" TESSARAN_INSTALL_DATADIR;
  if (!QFile::exists(data + "/applications/vorlane-tessaran.desktop") || !QFile::exists(data + kIconFile)) return {};
  return prefix.toStdString();
}

int CTessaranApp::RegisterDesktopFiles(const std::string& dataHome, const std::string& program,
                                       const std::vector<std::string>& systemDataDirs) {
  if (dataHome.empty()) return -1;
  const std::string prefix = InstalledPrefix(program);
  if (prefix.empty()) return 0;
  const QString data = QDir::cleanPath(QString::fromStdString(prefix) + "/" TESSARAN_INSTALL_DATADIR);
  // Installed where the desktop looks already: the installed entry serves, a copy would only shadow it.
  for (const std::string& d : systemDataDirs)
    if (QDir::cleanPath(QString::fromStdString(d)) == data) return 0;

  // The installed files themselves, with the program and its icon named by their full paths.
  QFile entryRes(":/res/desktop/vorlane-tessaran.desktop"), mimeRes(":/res/desktop/vorlane-tessaran.xml");
  if (!entryRes.open(QIODevice::ReadOnly) || !mimeRes.open(QIODevice::ReadOnly)) return -1;
  QByteArray entry = entryRes.readAll();
  const QByteArray exec =
      QByteArray::fromStdString(QuoteExec(QFileInfo(QString::fromStdString(program)).absoluteFilePath().toStdString()));
  entry.replace("\nExec=tessaran ", "\nExec=" + exec + " ");
  entry.replace("\nIcon=tessaran\n", "\nIcon=" + (data + kIconFile).toUtf8() + "\n");
  const QString home = QString::fromStdString(dataHome);
  const int a = WriteIfChanged(home + "/applications/vorlane-tessaran.desktop", entry);
  const int b = WriteIfChanged(home + "/mime/packages/vorlane-tessaran.xml", mimeRes.readAll());
  if (a < 0 || b < 0) return -1;
  return a + b;
}
