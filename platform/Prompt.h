// Questions to the user: message boxes and file and folder dialogs behind one interface, a
// process-wide current prompter, and blocking calls from worker threads onto the UI thread.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Types.h"

// Message box buttons, icons and default button.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONHAND = MB_ICONSTOP;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;

// The button that closed a message box.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct FileDialogRequest {
  bool open = true;          // false: a Save As dialog
  std::string title;         // empty: the dialog's own
  std::string filter;        // pairs "text|patterns|...||", patterns separated by ';'
  int filterIndex = 1;       // the filter shown first, from 1
  std::string defaultExt;    // added to a name typed without one, no dot
  std::string fileName;      // the name (or path) proposed
  std::string initialDir;
  bool multiSelect = false;  // open only
  bool mustExist = false;    // open only: the files must exist
  bool overwritePrompt = true;  // save only: ask before replacing a file
};

struct FileDialogResult {
  bool accepted = false;
  std::vector<std::string> paths;
  int filterIndex = 0;  // the filter chosen, from 1
};

class CPrompter {
 public:
  virtual ~CPrompter() = default;
  // Returns IDOK, IDCANCEL, IDYES or IDNO. An empty caption is the application's name.
  virtual int MessageBox(const std::string& text, const std::string& caption, UINT type) = 0;
  virtual FileDialogResult FileDialog(const FileDialogRequest& request) = 0;
  // True with the chosen folder; false when cancelled.
  virtual bool FolderDialog(const std::string& title, const std::string& initialDir, std::string* folder) = 0;
};

// The prompter every question goes to: the one set, else the default one. Not owned.
CPrompter* GetPrompter();
// Sets the current prompter (null goes back to the default one) and returns the previous one.
CPrompter* SetPrompter(CPrompter* prompter);
// The default prompter: the Qt one (QtPrompt.cpp). A program without windows defines its own, and then
// links no GUI code for prompting.
CPrompter& DefaultPrompter();

// A message box through the current prompter, with the application's name as caption.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);

// The answer a box gives when nobody can be asked: the one that changes nothing.
int PassiveAnswer(UINT type);

// Runs `f` on the application's thread and waits for its result, as a sent message would. On that
// thread, or without an application, it runs at once. The UI thread must not be waiting for the caller.
template <typename F>
auto RunOnUiThread(F&& f) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) return f();
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
  } else {
    R result{};
    QMetaObject::invokeMethod(app, [&result, &f] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}
