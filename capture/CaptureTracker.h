// The tracking windows that pick what a capture copies: the rubber band with its live size label, the
// frame of fixed size that follows the pointer, and the window picker. On X11 they grab the pointer and
// draw on overlay windows of our own, showing the screen inverted under the outline, so that nothing of
// other programs is drawn on and the screen is left as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/XScreen.h"
#include "platform/Types.h"

namespace capture {

class COverlay;

// The pointer grab and event loop both trackers and the picker run; the program's windows keep painting.
class CPointerSession {
 public:
  virtual ~CPointerSession();
  // Grabs the pointer with the cursor of that resource id and runs until Done(); false when the
  // pointer could not be grabbed.
  bool RunLoop(int cursorId);

 protected:
  virtual void OnButtonDown(POINT pt, int button, bool shift) = 0;
  virtual void OnButtonUp(POINT pt, int button, bool shift) = 0;
  virtual void OnMouseMove(POINT pt, bool shift) = 0;
  virtual bool Done() const = 0;
  // Puts the overlay windows in line with what should be drawn now.
  virtual void SyncOverlay() {}
  COverlay* Overlay();

 private:
  std::unique_ptr<COverlay> m_overlay;
};

class CCaptureTracker : public CPointerSession {
 public:
  CCaptureTracker();
  ~CCaptureTracker() override;

  // With wait, tracking starts at the next button press; else at once at the pointer. TRUE when the user
  // accepted a rectangle.
  BOOL Run(BOOL wait);
  const RECT& Rectangle() const { return m_rect; }

  // The messages, as the loop delivers them (tests drive them directly too); points in screen pixels.
  void OnLButtonDown(POINT pt);
  void OnRButtonDown(POINT pt);
  void OnMouseMove(POINT pt, bool shift) override;
  void OnLButtonUp(POINT pt, bool shift);
  void OnRButtonUp();

  virtual void UpdateRect(POINT pt, bool shift) = 0;
  // The size label's text: "%dx%d" of the rectangle's width and height.
  std::string LabelText() const;
  // Whether the outline (and label) is on the screen now: drawing twice erases.
  bool IsDrawn() const { return m_bDrawn; }

  // Relative width and height of a screen pixel, for the square in physical proportions.
  static int s_aspectX;
  static int s_aspectY;

  bool m_bShowSizeLabel = true;
  int m_nCursor;
  bool m_bWaiting = false;
  bool m_bStarted = false;
  POINT m_anchor{0, 0};
  RECT m_rect{0, 0, 0, 0};
  bool m_bDone = false;
  BOOL m_bResult = FALSE;

 protected:
  void Start(POINT pt);
  void Draw() { m_bDrawn = !m_bDrawn; }
  void Finish(BOOL accept);
  void OnButtonDown(POINT pt, int button, bool shift) override;
  void OnButtonUp(POINT pt, int button, bool shift) override;
  bool Done() const override { return m_bDone; }
  void SyncOverlay() override;

 private:
  bool m_bDrawn = false;
  // What the overlay shows now, so that it is rebuilt only on a change.
  bool m_bShownDrawn = false;
  RECT m_shownRect{0, 0, 0, 0};
};

class CRubberBandTracker : public CCaptureTracker {
 public:
  void UpdateRect(POINT pt, bool shift) override;
};

class CFixedRectTracker : public CRubberBandTracker {
 public:
  CFixedRectTracker() { m_bShowSizeLabel = false; }
  void UpdateRect(POINT pt, bool shift) override;
  int m_nWidth = 1;
  int m_nHeight = 1;
};

// The window picker: the window under the pointer highlighted with an inverted 3-pixel frame; the
// release picks the window under it (the root window over the bare desktop).
class CWindowPicker : public CPointerSession {
 public:
  CWindowPicker();
  ~CWindowPicker() override;
  // The picked window, or 0 when cancelled (or without an X screen).
  XWindow Run();

  // The window at a screen point: top-level windows from the top of the stacking order down, then into
  // children (top down, or bottom up with reverse search); the root window when none contains it.
  static XWindow WindowAt(POINT pt, bool reverse, const std::vector<XWindow>& skip = {});

  void OnMouseMove(POINT pt, bool shift) override;
  void OnLButtonUp(POINT pt);
  void OnRButtonUp();

  bool m_bTracking = false;
  XWindow m_highlighted = 0;
  XWindow m_picked = 0;
  bool m_bReverse = false;
  bool m_bDone = false;
  int m_nCursor;

 protected:
  void OnButtonDown(POINT, int, bool) override {}
  void OnButtonUp(POINT pt, int button, bool shift) override;
  bool Done() const override { return m_bDone; }
  void SyncOverlay() override;

 private:
  XWindow m_shown = 0;
};

// The outline strips of a rectangle as the rubber band draws it (left, top, right + 1, bottom + 1), one
// pixel wide; and the 3-pixel frame inside a window's outer rectangle.
std::vector<RECT> OutlineStrips(const RECT& rc);
std::vector<RECT> HighlightStrips(const RECT& outer);

}  // namespace capture
