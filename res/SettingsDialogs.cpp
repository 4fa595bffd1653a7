// Captions and control texts of the Settings pages, the Add Extension dialog and Edit Slide.
#include "res/SettingsDialogs.h"

#include "res/DialogItems.h"

namespace res {

namespace {

// One row is one text: dialog id, control id, text, with control 0 as the caption row. Control ids
// repeat between dialogs, so a row is identified by both numbers: 1024 is IDC_DBLCLK_EDIT_IMAGE in
// Album and IDC_CLIP_CAPTURE in Clipboard, and IDC_LABEL_LAYOUT has one row under Full Screen and
// another under Slide Show. An ampersand marks the access key, which should differ within a page:
// "St&retch To Fit" takes the r and leaves S to "&Size To Graphic". Controls without a fixed text,
// such as IDC_JPEG_QUALITY, have no row, and neither do IDC_OK and IDC_CANCEL.
constexpr DialogItem kItems[] = {
    {IDD_OPTION_GENERAL, 0, "General"},
    {IDD_OPTION_GENERAL, IDC_LABEL_DITHER_MODE, "Dither Mode"},
    {IDD_OPTION_GENERAL, IDC_DITHER_NONE, "&None"},
    {IDD_OPTION_GENERAL, IDC_DITHER_PATTERN, "&Pattern"},
    {IDD_OPTION_GENERAL, IDC_DITHER_DIFFUSION, "&Diffusion"},
    {IDD_OPTION_GENERAL, IDC_DITHER_MEDIAN_CUT, "&Median Cut"},
    {IDD_OPTION_GENERAL, IDC_DITHER_OCTREE_OPTIMIZED, "&Octree Optimized Palette"},
    {IDD_OPTION_GENERAL, IDC_DITHER_OCTREE_COMMON, "Octree &Common Palette"},
    {IDD_OPTION_GENERAL, IDC_LABEL_JPEG_QUALITY, "&JPEG Quality (0-100):"},
    {IDD_OPTION_GENERAL, IDC_LABEL_AUTO_CROP, "&Auto Crop Sensitivity (0-255):"},
    {IDD_OPTION_GENERAL, IDC_DIFFUSE_REDUCTIONS, "Diffuse colour &errors in 256- and 16-colour reductions"},
    {IDD_OPTION_GENERAL, IDC_TURN_BY_ORIENTATION, "&Turn pictures by their orientation tag"},
    {IDD_OPTION_GENERAL, IDC_CONVERT_PROFILES, "Convert embedded colour &profiles to sRGB"},

    {IDD_OPTION_ALBUM, 0, "Album"},
    {IDD_OPTION_ALBUM, IDC_LABEL_DOUBLE_CLICK, "DoubleClick Action"},
    {IDD_OPTION_ALBUM, IDC_DBLCLK_VIEW_IMAGE, "&View Image"},
    {IDD_OPTION_ALBUM, IDC_DBLCLK_FULL_SCREEN, "View &Full Screen"},
    {IDD_OPTION_ALBUM, IDC_DBLCLK_EDIT_IMAGE, "&Edit Image"},
    {IDD_OPTION_ALBUM, IDC_AUTO_THUMBNAIL, "Make &Thumbnails of Added Slides"},

    {IDD_OPTION_CLIPBOARD, 0, "Clipboard"},
    {IDD_OPTION_CLIPBOARD, IDC_LABEL_CLIP_COPY, "Copy Puts on the Clipboard"},
    {IDD_OPTION_CLIPBOARD, IDC_CLIP_BITMAP, "&Bitmap"},
    {IDD_OPTION_CLIPBOARD, IDC_CLIP_DIB, "&Device-Independent Bitmap"},
    {IDD_OPTION_CLIPBOARD, IDC_CLIP_PALETTE, "&Palette"},
    {IDD_OPTION_CLIPBOARD, IDC_CLIP_CAPTURE, "&Capture to the Clipboard"},

    {IDD_OPTION_EDITORS, 0, "Editors"},
    {IDD_OPTION_EDITORS, IDC_LABEL_FILE_TYPE, "&File Type:"},
    {IDD_OPTION_EDITORS, IDC_LABEL_EDITOR, "&Editor:"},
    {IDD_OPTION_EDITORS, IDC_LABEL_COMMAND_LINE, "&Command Line:"},
    {IDD_OPTION_EDITORS, IDC_EDITOR_MAXIMIZED, "&Display Maximized"},
    {IDD_OPTION_EDITORS, IDC_EDITOR_ADD, "&Add..."},
    {IDD_OPTION_EDITORS, IDC_EDITOR_REMOVE, "&Remove"},
    {IDD_OPTION_EDITORS, IDC_EDITOR_BROWSE, "&Browse..."},

    {IDD_OPTION_FULLSCREEN, 0, "Full Screen"},
    {IDD_OPTION_FULLSCREEN, IDC_LABEL_LAYOUT, "Layout"},
    {IDD_OPTION_FULLSCREEN, IDC_FS_SIZE_TO_GRAPHIC, "&Size To Graphic"},
    {IDD_OPTION_FULLSCREEN, IDC_FS_FIT_TO_VIEW, "&Fit To View"},
    {IDD_OPTION_FULLSCREEN, IDC_FS_STRETCH_TO_FIT, "St&retch To Fit"},
    {IDD_OPTION_FULLSCREEN, IDC_LABEL_BACKGROUND, "&Background Color:"},
    {IDD_OPTION_FULLSCREEN, IDC_LABEL_EFFECT, "&Effect:"},

    {IDD_OPTION_SLIDESHOW, 0, "Slide Show"},
    {IDD_OPTION_SLIDESHOW, IDC_LABEL_LAYOUT, "Layout"},
    {IDD_OPTION_SLIDESHOW, IDC_SS_SIZE_TO_GRAPHIC, "&Size To Graphic"},
    {IDD_OPTION_SLIDESHOW, IDC_SS_FIT_TO_VIEW, "&Fit To View"},
    {IDD_OPTION_SLIDESHOW, IDC_SS_STRETCH_TO_FIT, "St&retch To Fit"},
    {IDD_OPTION_SLIDESHOW, IDC_LABEL_SHOW, "Show"},
    {IDD_OPTION_SLIDESHOW, IDC_SS_MANUAL_CONTROL, "&Manual Control"},
    {IDD_OPTION_SLIDESHOW, IDC_SS_HIDE_CURSOR, "&Hide Cursor"},
    {IDD_OPTION_SLIDESHOW, IDC_SS_LOOP, "&Loop"},
    {IDD_OPTION_SLIDESHOW, IDC_LABEL_DELAY_TIME, "&Delay Time (0-60 seconds):"},
    {IDD_OPTION_SLIDESHOW, IDC_LABEL_BACKGROUND, "&Background Color:"},
    {IDD_OPTION_SLIDESHOW, IDC_LABEL_EFFECT, "&Effect:"},

    {IDD_ADD_EXTENSION, 0, "Add Extension"},
    {IDD_ADD_EXTENSION, IDC_LABEL_EXTENSION, "File &Extension:"},

    {IDD_EDIT_SLIDE, 0, "Edit Slide"},
    {IDD_EDIT_SLIDE, IDC_LABEL_SLIDE_TITLE, "&Title:"},
    {IDD_EDIT_SLIDE, IDC_LABEL_SLIDE_COMMENT, "&Comment:"},
    {IDD_EDIT_SLIDE, IDC_LABEL_SLIDE_FILENAME, "&Filename:"},
    {IDD_EDIT_SLIDE, IDC_SLIDE_BROWSE, "&Browse..."},
    {IDD_EDIT_SLIDE, IDC_HELP, "&Help"},
};

}  // namespace

// Hands the whole table and both ids to FindDialogText, since the control id alone would be
// ambiguous. For example, 1024 with dialog 1539 belongs to the row "&Edit Image", while 1024 with
// dialog 131 belongs to "&Capture to the Clipboard". The result is a string of its own, so the
// caller may change it without touching the table. An empty result does not tell an unknown dialog
// from a control that simply has no row, as with IDC_OK on the General page.
std::string DialogText(int dialogId, int controlId) { return FindDialogText(kItems, dialogId, controlId); }

}  // namespace res
