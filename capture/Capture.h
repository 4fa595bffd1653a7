// The capture operation: hides the program if asked, lets the user pick what to copy, copies that part
// of the screen and opens it as a new, untitled, modified graphic.
#pragma once

#include <functional>

#include "capture/XScreen.h"
#include "platform/Types.h"

class QWidget;
struct xcb_connection_t;
class CDibDoc;
class VorDIB;

namespace capture {

// Hides the Properties window, the floating toolbars and the main window; the shell sets it, and its
// dispatcher shows them again after the capture.
std::function<void()>& HideShellHook();
// The toolkit's own connection to the X server when it runs on one, else null.
xcb_connection_t* QtConnection();
// Dispatches pending work of our own windows and makes sure the X server has acted on it.
void FlushWindows();
// Waits the given time while the program's windows keep painting.
void WaitPainting(int ms);

}  // namespace capture

// The whole operation; kind is the command id. TRUE when a new graphic was opened.
BOOL Capture(UINT kind, QWidget* caller, BOOL hide, BOOL reverse, SIZE fixed = SIZE{0, 0});
// The area (screen pixels) clipped to the screen, into the target image in the screen's depth.
BOOL CopyScreenRect(const RECT& rc, VorDIB* target);
// A window's whole rectangle, or its client rectangle (the application's own window inside the window
// manager's frame for a top-level window; the inside of a child window).
BOOL CopyWindowArea(capture::XWindow window, BOOL clientOnly, VorDIB* target);
// The new graphic made from a captured image (which it takes over); null when none could be opened.
CDibDoc* OpenCapturedGraphic(VorDIB* image);
