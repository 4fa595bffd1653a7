// The current prompter.
#include "platform/Prompt.h"

#include <atomic>

#include "platform/QtPrompt.h"

namespace {

std::atomic<CPrompter*> g_prompter{nullptr};

CPrompter& QtPrompter() {
  static CQtPrompt prompter;
  return prompter;
}

}  // namespace

CPrompter* GetPrompter() {
  CPrompter* p = g_prompter.load();
  return p ? p : &QtPrompter();
}

CPrompter* SetPrompter(CPrompter* prompter) {
  CPrompter* old = g_prompter.exchange(prompter);
  return old ? old : &QtPrompter();
}

int AfxMessageBox(const std::string& text, UINT type) { return GetPrompter()->MessageBox(text, {}, type); }

int PassiveAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}
