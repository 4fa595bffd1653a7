// The current prompter.
#include "platform/Prompt.h"

#include <atomic>

namespace {

std::atomic<CPrompter*> g_prompter{nullptr};

}  // namespace

CPrompter* GetPrompter() {
  CPrompter* p = g_prompter.load();
  return p ? p : &DefaultPrompter();
}

CPrompter* SetPrompter(CPrompter* prompter) {
  CPrompter* old = g_prompter.exchange(prompter);
  return old ? old : &DefaultPrompter();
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
