// The hourglass for the length of a scope.
#pragma once

class CWaitCursor {
 public:
  // Shows the wait cursor when a GUI application runs and this is its thread; otherwise nothing.
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

  // Shows it again after a message box or dialog has put the normal cursor back.
  void Restore();

 private:
  bool m_shown = false;
};
