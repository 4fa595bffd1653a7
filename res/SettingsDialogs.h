// The dialog templates of the Settings sheet, the Add Extension dialog and the album's Edit Slide
// dialog: ids and texts by control id.
#pragma once

#include <string>

namespace res {

// --- Dialogs -------------------------------------------------------------------------------------------
constexpr int IDD_OPTION_CLIPBOARD = 131;
constexpr int IDD_ADD_EXTENSION = 151;
constexpr int IDD_OPTION_ALBUM = 1539;
constexpr int IDD_OPTION_GENERAL = 1540;
constexpr int IDD_OPTION_FULLSCREEN = 1546;
constexpr int IDD_OPTION_EDITORS = 1547;
constexpr int IDD_OPTION_SLIDESHOW = 1548;
constexpr int IDD_EDIT_SLIDE = 1571;

// --- Buttons every dialog shares ------------------------------------------------------------------------
constexpr int IDC_OK = 1;
constexpr int IDC_CANCEL = 2;
constexpr int IDC_HELP = 9;

// --- "General" (1540) -----------------------------------------------------------------------------------
// The "Dither Mode" group in template order: 1047 stands before 1046.
constexpr int IDC_DITHER_NONE = 1042;
constexpr int IDC_DITHER_PATTERN = 1043;
constexpr int IDC_DITHER_DIFFUSION = 1044;
constexpr int IDC_DITHER_MEDIAN_CUT = 1045;
constexpr int IDC_DITHER_OCTREE_OPTIMIZED = 1047;
constexpr int IDC_DITHER_OCTREE_COMMON = 1046;
constexpr int IDC_JPEG_QUALITY = 1153;
constexpr int IDC_AUTO_CROP = 1154;
constexpr int IDC_DIFFUSE_REDUCTIONS = 1155;
constexpr int IDC_TURN_BY_ORIENTATION = 1170;
constexpr int IDC_CONVERT_PROFILES = 1171;

// --- "Album" (1539) -------------------------------------------------------------------------------------
constexpr int IDC_DBLCLK_VIEW_IMAGE = 1023;
constexpr int IDC_DBLCLK_FULL_SCREEN = 1025;
constexpr int IDC_DBLCLK_EDIT_IMAGE = 1024;
constexpr int IDC_AUTO_THUMBNAIL = 1085;

// --- "Clipboard" (131) ----------------------------------------------------------------------------------
constexpr int IDC_CLIP_BITMAP = 1007;
constexpr int IDC_CLIP_DIB = 1008;
constexpr int IDC_CLIP_PALETTE = 1010;
constexpr int IDC_CLIP_CAPTURE = 1024;

// --- "Editors" (1547) -----------------------------------------------------------------------------------
constexpr int IDC_EDITOR_FILE_TYPES = 1054;
constexpr int IDC_EDITOR_PROGRAM = 1055;
constexpr int IDC_EDITOR_COMMAND_LINE = 1056;
constexpr int IDC_EDITOR_ADD = 1057;
constexpr int IDC_EDITOR_REMOVE = 1058;
constexpr int IDC_EDITOR_BROWSE = 1059;
constexpr int IDC_EDITOR_MAXIMIZED = 1061;

// --- "Full Screen" (1546) -------------------------------------------------------------------------------
constexpr int IDC_FS_SIZE_TO_GRAPHIC = 1048;
constexpr int IDC_FS_FIT_TO_VIEW = 1049;
constexpr int IDC_FS_STRETCH_TO_FIT = 1050;
constexpr int IDC_FS_BACKGROUND = 1051;
constexpr int IDC_FS_EFFECT = 1052;

// --- "Slide Show" (1548) --------------------------------------------------------------------------------
constexpr int IDC_SS_SIZE_TO_GRAPHIC = 1062;
constexpr int IDC_SS_FIT_TO_VIEW = 1063;
constexpr int IDC_SS_STRETCH_TO_FIT = 1064;
constexpr int IDC_SS_BACKGROUND = 1065;
constexpr int IDC_SS_EFFECT = 1066;
constexpr int IDC_SS_DELAY_TIME = 1067;
constexpr int IDC_SS_MANUAL_CONTROL = 1068;
constexpr int IDC_SS_HIDE_CURSOR = 1069;
constexpr int IDC_SS_LOOP = 1070;

// --- "Add Extension" (151) ------------------------------------------------------------------------------
constexpr int IDC_EXTENSION = 1061;

// --- "Edit Slide" (1571) --------------------------------------------------------------------------------
constexpr int IDC_SLIDE_COMMENT = 1140;
constexpr int IDC_SLIDE_FILENAME = 1142;
constexpr int IDC_SLIDE_BROWSE = 1143;
constexpr int IDC_SLIDE_TITLE = 1144;

// --- Labels and group boxes (only their texts are looked up) --------------------------------------------
constexpr int IDC_LABEL_DITHER_MODE = 1700;
constexpr int IDC_LABEL_JPEG_QUALITY = 1701;
constexpr int IDC_LABEL_AUTO_CROP = 1702;
constexpr int IDC_LABEL_DOUBLE_CLICK = 1703;
constexpr int IDC_LABEL_CLIP_COPY = 1704;
constexpr int IDC_LABEL_FILE_TYPE = 1705;
constexpr int IDC_LABEL_EDITOR = 1706;
constexpr int IDC_LABEL_COMMAND_LINE = 1707;
constexpr int IDC_LABEL_LAYOUT = 1708;
constexpr int IDC_LABEL_BACKGROUND = 1709;
constexpr int IDC_LABEL_EFFECT = 1710;
constexpr int IDC_LABEL_DELAY_TIME = 1711;
constexpr int IDC_LABEL_EXTENSION = 1712;
constexpr int IDC_LABEL_SHOW = 1713;
constexpr int IDC_LABEL_SLIDE_TITLE = 1714;
constexpr int IDC_LABEL_SLIDE_COMMENT = 1715;
constexpr int IDC_LABEL_SLIDE_FILENAME = 1716;

// The text of a control of a dialog template; control 0 is the dialog's caption. Empty when the
// template has no such control.
std::string DialogText(int dialogId, int controlId);

}  // namespace res
