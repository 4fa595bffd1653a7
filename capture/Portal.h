// Screenshots through the desktop portal (org.freedesktop.portal.Screenshot over D-Bus), for sessions
// where we cannot read the screen ourselves (Wayland without an X server we may use). The portal shows
// its own picker for the interactive kinds and hands back a file.
#pragma once

#include <string>

#include "platform/Types.h"

class VorDIB;

namespace capture {

// Whether captures must go through the portal: no X screen of ours, and a portal on the session bus.
bool UsePortal();
// Whether a capture kind can be done where we are; otherwise `why` says why (for the tooltip).
bool KindAvailable(UINT kind, std::string* why = nullptr);
// Asks the portal for a screenshot and waits for its answer (the program's windows keep painting);
// false when the portal refused, the user cancelled or the picture could not be read.
bool PortalScreenshot(bool interactive, VorDIB* target, int timeoutMs = 120000);

}  // namespace capture
