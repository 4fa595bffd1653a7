// The application object: start-up and shutdown in their order, the splash rules, the document type of
// a file by its content, opening files, the hand-over from a second start, and the File commands that
// belong to no document.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ScratchStorage.h"
#include "platform/docview/WinApp.h"
#include "settings/AppSettings.h"
#include "settings/ProfileApp.h"

class CHandOverServer;
class QSocketNotifier;
class QObject;
class CMainFrame;
class CMultiDocTemplate;
class CSplashWnd;

// What the command line asks for.
struct CCommandLineInfo {
  enum Shell { FileNothing, FileOpen, FilePrint };
  Shell m_nShellCommand = FileNothing;
  std::vector<std::string> m_files;
  int m_nDisplayBits = 0;  // --display-bits N: the emulated display depth, 0 for the real one
  std::vector<std::string> m_albums;  // --album FOLDER: a new album of each folder's pictures
};
// "--display-bits 8", "/p" or "-p" (print the files), "--album FOLDER", and file names, in any order.
CCommandLineInfo ParseCommandLine(const std::vector<std::string>& args);
// What the command line settles before a display or a running instance is asked: --help and --version
// put their text in *out (exit 0), a usage error one line and the hint in *err (exit 2). -1: start.
int AnswerCommandLine(const std::vector<std::string>& args, std::string* out, std::string* err);

// The classes of a document type, registered by the subsystem that owns the document.
struct CDocTypeClasses {
  const CRuntimeClass* document;
  const CRuntimeClass* frame;
  const CRuntimeClass* view;
};
// Registers (or with null classes, forgets) the classes of template 129, 130 or 131.
void RegisterDocumentType(int templateId, const CDocTypeClasses& classes);
const CDocTypeClasses* FindDocumentType(int templateId);

// The document type of a file by its first four bytes ("ALBM" album 129, "RIFF" palette 131, else
// graphic 130); an empty file goes by its extension (".alb", ".pal"); 0 when there is no type.
int DocumentTypeOfFile(const std::string& path);
// The name as a command line or the shell hands it over: one leading quote dropped, cut at the next.
std::string StripQuotes(const std::string& name);

class CTessaranApp : public CWinApp, public CProfileApp {
  DECLARE_DYNAMIC(CTessaranApp)

 public:
  static constexpr DWORD kSplashMinimum = 5000;  // ms of idle time before the splash goes

  CTessaranApp();
  ~CTessaranApp() override;

  bool InitInstance() override;
  int ExitInstance() override;
  bool OnIdle(long count) override;
  CDocument* OpenDocumentFile(const std::string& name) override;
  // --album FOLDER: a new untitled album of the folder's pictures in natural order, their thumbnails
  // made as Add Slides makes them; null (and said) when the folder holds no picture.
  CDocument* OpenAlbumOfFolder(const std::string& folder);

  // A key or mouse press, addressed to `target`: on the splash it moves the start back, elsewhere it
  // closes the splash at once.
  void OnInputPress(const QObject* target);
  void CloseSplash();
  CSplashWnd* GetSplash() const { return m_pSplashWnd; }

  // The arguments after the program name.
  std::vector<std::string> m_args;
  // Milliseconds, as the tick count; tests put a clock of their own.
  std::function<DWORD()> m_tickCount;
  bool m_bShowSplash = true;
  bool m_bOpeningFiles = false;  // the command line names files: no splash
  // Whether a changed registration also refreshes the desktop's MIME cache (update-mime-database).
  bool m_bUpdateDesktopCaches = true;
  // The local socket of the hand-over; tests use one of their own.
  std::string m_strServerName = DefaultServerName();

  CMainFrame* GetMainFrame() const;

  // The File commands of the application (File Open, Delete, Save All, Close All, Help).
  void OnFileOpen();
  void OnFileDelete();
  void OnFileSaveAll();
  void OnFileCloseAll();
  void OnHelpTopics();
  void OnAppAbout();
  // Lets queued events and idle processing run, so the screen is repainted between files.
  void PumpPendingMessages();
  // Where the help's first page is; empty when it is not installed.
  static std::string HelpIndexPath();

  // Hands file names (and --album folders) to a running instance; true when one took them.
  static bool HandOverToRunningInstance(const std::vector<std::string>& files, const std::string& serverName,
                                        const std::vector<std::string>& albums = {});
  // Listens for later starts (the shell's open); false when the name is taken by a running instance.
  bool ListenForOtherStarts(const std::string& serverName);
  // The socket's name: in $XDG_RUNTIME_DIR, else in a private folder of our own under the temporary
  // folder; empty (no hand-over) when that folder fails its checks.
  static std::string DefaultServerName();
  // Whether the program at the other end of a local socket runs as this user.
  static bool PeerIsThisUser(std::intptr_t socketDescriptor);

  // The install prefix of an installed program (<prefix>/bin/tessaran with the desktop entry and icon
  // installed beside it, outside the source and build trees); empty for any other.
  static std::string InstalledPrefix(const std::string& program);
  // For an installed program whose data folder is not among systemDataDirs: writes the installed desktop
  // entry (naming the program and icon by full path) and MIME description under dataHome when missing or
  // changed. Returns how many files were written (0 for a program that is not installed), -1 on failure.
  static int RegisterDesktopFiles(const std::string& dataHome, const std::string& program,
                                  const std::vector<std::string>& systemDataDirs);

  // Members of the design, in its order.
  UINT m_nAlbumClipFormat = 0;
  CSplashWnd* m_pSplashWnd = nullptr;
  DWORD m_dwSplashStart = 0;
  CAppSettings m_settings;
  std::unique_ptr<CScratchStorage> m_pScratchStorage;
  CMultiDocTemplate* m_pAlbumTemplate = nullptr;
  CMultiDocTemplate* m_pGraphicTemplate = nullptr;
  CMultiDocTemplate* m_pPaletteTemplate = nullptr;
  int m_nPlatform = 2;  // the design's platform code; here always a threaded, long-name system

 protected:
  // The start-up steps, in the order InitInstance runs them; false ends the start quietly.
  virtual bool InitLibraryLock();
  virtual void CreateSplash();
  virtual bool CreateScratchStorage();
  virtual void OpenProfile();
  virtual void SetLocaleFromEnvironment();
  virtual void LoadRecentFiles();
  virtual void LoadSettings();
  // The main frame's Settings command opens the sheet on m_settings.
  void ConnectSettingsSheet();
  virtual void RegisterAlbumClipboardFormat();
  virtual void AddTemplates();
  virtual bool CreateMainFrame();
  virtual void RegisterShell();
  virtual void LoadFilters();
  virtual void AcceptDroppedFiles();
  virtual bool ProcessCommandLine(const CCommandLineInfo& info);
  virtual void ShowMainFrame();
  // The shutdown steps.
  virtual void SaveSettings();
  virtual void ClearFilters();
  virtual void DeleteLibraryLock();
  virtual void ReleaseScratchStorage();

 public:
  // SIGTERM, SIGINT and SIGHUP as a quit: the main frame's close with its save questions, or without a
  // frame the settings saved, the socket and the scratch folder removed and the loop ended.
  void OnQuitSignal();

 private:
  void InstallQuitSignals();
  void RemoveQuitSignals();
  void OpenHandedOverFiles(const std::vector<std::string>& files);
  CHandOverServer* m_pServer = nullptr;
  std::unique_ptr<QSocketNotifier> m_pQuitNotifier;
  std::unique_ptr<QObject> m_pEventHook;
  bool m_bLibraryLockInitialised = false;
  bool m_bSettingsLoaded = false;
};

// The application object, or null.
CTessaranApp* TessaranApp();

// The album slides' private clipboard format: the same id for the same name within a run.
UINT RegisterClipboardFormat(const std::string& name);
