// Tessaran's GUI entry point.
#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <string>
#include <vector>

#include "album/AlbumDoc.h"
#include "capture/Capture.h"
#include "capture/CaptureDlg.h"
#include "capture/Portal.h"
#include "album/AlbumView.h"
#include "app/Dialogs.h"
#include "app/MainFrame.h"
#include "app/TessaranApp.h"
#include "display/DibImageView.h"
#include "display/DibMDIChild.h"
#include "display/PalMDIChild.h"
#include "display/PalView.h"
#include "display/PaletteDoc.h"
#include "display/PaletteEntryDlg.h"
#include "display/SlideShowWnd.h"
#include "graphic/ConvertDialogs.h"
#include "graphic/DibDoc.h"
#include "image/ProcessCommand.h"
#include "platform/Prompt.h"
#include "platform/DisplayScreen.h"
#include "platform/StartupTrace.h"
#include "res/StringTable.h"

namespace {

// Whether a session bus could answer: its address named, the user's bus socket there, or a launcher to
// find one. Without one no desktop can show our menus in a global menu bar, and looking for that
// registrar would try to start a bus (exec after exec along PATH) while the frame is made.
bool SessionBusReachable() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
      !runtime.isEmpty() && QFileInfo::exists(runtime + "/bus"))
    return true;
  return !QStandardPaths::findExecutable("dbus-launch").isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  StartupMark("main");
  res::InitResources();
  // Help, version and usage errors need no display and must not reach a running instance.
  {
    std::string out, err;
    if (const int code = AnswerCommandLine(std::vector<std::string>(argv + 1, argv + argc), &out, &err); code >= 0) {
      std::fputs(out.c_str(), stdout);
      std::fputs(err.c_str(), stderr);
      return code;
    }
  }
  QApplication qt(argc, argv);
  StartupMark("QApplication made");
  InstallScreenQuery();
  QApplication::setOrganizationName("Vorlane");
  QApplication::setApplicationName("Tessaran");
  // `tessaran --slideshow FILE...`: the show alone, with the stored "SlideShow" settings.
  if (const QStringList args = QApplication::arguments(); args.size() > 1 && args[1] == "--slideshow")
    return RunSlideShowCommand(args.mid(2));
  // The last window closing does not end the program by itself: the main frame's close does.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!SessionBusReachable()) QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);

  // The album document type; its processing jobs ask Confirm File Replace from their worker, shown here.
  RegisterDocumentType(129, {RUNTIME_CLASS(CAlbumDoc), RUNTIME_CLASS(CAlbumMDIChild), RUNTIME_CLASS(CAlbumView)});
  SetConfirmReplaceHook([](const std::string& path) {
    return RunOnUiThread([&path] { return CConfirmReplaceDlg().Ask(path); });
  });
  // The graphic document type, its dialogs, and where its documents find settings and undo storage.
  RegisterDocumentType(130, {RUNTIME_CLASS(CDibDoc), RUNTIME_CLASS(CDibMDIChild), RUNTIME_CLASS(CDibImageView)});
  InstallGraphicDialogs();
  InstallGraphicSaveDialog();
  CDibDoc::SetClipboard(CDibDoc::SystemClipboard());
  // The palette document type; a graphic's Create Palette Window opens one.
  RegisterDocumentType(131, {RUNTIME_CLASS(CPaletteDoc), RUNTIME_CLASS(CPalMDIChild), RUNTIME_CLASS(CPalView)});
  CDibDoc::s_createPaletteWindow = [](const VorPalette& palette) { CPaletteDoc::OpenWithPalette(palette); };
  CPalView::s_editEntry = RunPaletteEntryDialog;
  // Screen capture: started by the main frame's dispatcher, at once or through its dialog.
  CMainFrame::Capture().start = [](UINT id, CMainFrame* frame, bool hide, int w, int h) {
    Capture(id, frame, hide, FALSE, SIZE{w, h});
  };
  CMainFrame::Capture().dialog = [](UINT id, CMainFrame* frame, bool hide, int* w, int* h) {
    return RunCaptureDialog(id, frame, hide, w, h);
  };
  CMainFrame::Capture().available = [](UINT id, std::string* why) { return capture::KindAvailable(id, why); };
  capture::HideShellHook() = [] {
    if (CMainFrame* frame = GetMainFrame()) frame->HideForCapture();
  };

  int code = 0;
  {
    CTessaranApp app;
    CDibDoc::SetEnvironmentProvider([&app](CAppSettings** settings, CScratchFolder** root) {
      *settings = &app.m_settings;
      *root = app.m_pScratchStorage.get();
    });
    CPaletteDoc::SetScratchRootProvider([&app] { return static_cast<CScratchFolder*>(app.m_pScratchStorage.get()); });
    for (int i = 1; i < argc; ++i) app.m_args.emplace_back(argv[i]);
    // The main frame's accepted close ends the loop.
    StartupMark("types registered");
    if (app.InitInstance()) {
      // A capture button dragged off is told by the server's button state: the toolkit misses the
      // release that ends a capture, since the capture's grab takes it.
      if (CMainFrame* frame = GetMainFrame(); frame && capture::CXScreen::Instance())
        frame->m_leftButtonDown = [] { return capture::CXScreen::Instance()->LeftButtonDown(); };
      code = QApplication::exec();
    }
    const int exitCode = app.ExitInstance();
    if (code == 0) code = exitCode;
    CDibDoc::SetEnvironment(nullptr, nullptr);
    CPaletteDoc::SetScratchRootProvider(nullptr);
  }
  return code;
}
