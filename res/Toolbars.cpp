// The Standard and Capture toolbars.
#include "res/Toolbars.h"

#include "res/ResourceIds.h"

namespace res {

namespace {

constexpr int kStandardButtons[] = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_FILE_PRINT,
    ID_APP_ABOUT, ID_CONTEXT_HELP, 0, ID_VIEW_PROPERTIES, 0, ID_ALBUM_GENERATE_THUMBNAILS,
    ID_ALBUM_COMMON_PALETTE, ID_ALBUM_IMAGE_PROCESSING, ID_ALBUM_PROCESS_ALL, ID_ALBUM_ABORT_PROCESSING,
};
constexpr int kCaptureButtons[] = {
    ID_CAPTURE_DESKTOP, 0, ID_CAPTURE_WINDOW, ID_CAPTURE_CLIENT_AREA, 0, ID_CAPTURE_RECTANGLE,
    ID_CAPTURE_FIXED_RECTANGLE, 0, ID_CAPTURE_HIDE,
};

constexpr int IDR_MAINFRAME_BITMAP = IDR_MAINFRAME;  // bitmap 120
constexpr Toolbar kStandard{IDW_STANDARD_TOOLBAR, IDR_MAINFRAME_BITMAP, IDS_TOOLBAR_STANDARD, kStandardButtons};
constexpr Toolbar kCapture{IDW_CAPTURE_TOOLBAR, IDB_CAPTURE_TOOLBAR, IDS_TOOLBAR_CAPTURE, kCaptureButtons};

}  // namespace

const Toolbar& StandardToolbar() { return kStandard; }
const Toolbar& CaptureToolbar() { return kCapture; }

}  // namespace res
