// The ten page templates of the image processing wizard: ids and texts by control id.
#pragma once

#include <string>

namespace res {

// --- Page templates, in the order the sheet is given them --------------------------------------------
constexpr int IDD_WIZ_FUNCTION = 1556;
constexpr int IDD_WIZ_COLORS = 1561;
constexpr int IDD_WIZ_IMAGE_TYPE = 1568;
constexpr int IDD_WIZ_FLIP = 1563;
constexpr int IDD_WIZ_PALETTE = 1566;
constexpr int IDD_WIZ_IDENTITY = 1560;
constexpr int IDD_WIZ_ROTATE = 1558;
constexpr int IDD_WIZ_SIZE = 1557;
constexpr int IDD_WIZ_OVERWRITE = 1565;
constexpr int IDD_WIZ_OUTPUT_FOLDER = 1567;

// --- Controls --------------------------------------------------------------------------------------------
constexpr int IDC_WIZ_PICTURE = 1134;  // the illustration area of every page
constexpr int IDC_WIZ_FUNCTION = 1122;
constexpr int IDC_WIZ_MONO = 1117;
constexpr int IDC_WIZ_16 = 1118;
constexpr int IDC_WIZ_256 = 1119;
constexpr int IDC_WIZ_TRUE = 1120;
constexpr int IDC_WIZ_DITHER = 1121;
constexpr int IDC_WIZ_IMAGE_TYPE = 1131;
constexpr int IDC_WIZ_HORIZONTAL = 1108;
constexpr int IDC_WIZ_VERTICAL = 1111;
constexpr int IDC_WIZ_PALETTE_FILE = 1114;
constexpr int IDC_WIZ_DITHER_IMAGE = 1115;
constexpr int IDC_WIZ_PALETTE_BROWSE = 1116;
constexpr int IDC_WIZ_TABLE_LOOKUP = 1112;
constexpr int IDC_WIZ_PALETTE_MANAGER = 1113;
constexpr int IDC_WIZ_ROTATE_90 = 1107;
constexpr int IDC_WIZ_ROTATE_180 = 1110;
constexpr int IDC_WIZ_ROTATE_270 = 1109;
constexpr int IDC_WIZ_WIDTH = 1105;
constexpr int IDC_WIZ_HEIGHT = 1106;
constexpr int IDC_WIZ_OVERWRITE = 1129;
constexpr int IDC_WIZ_NEW_IMAGE = 1130;
constexpr int IDC_WIZ_FOLDER = 1132;
constexpr int IDC_WIZ_FOLDER_BROWSE = 1133;

// Labels, the prompt and the group box (only their texts are looked up).
constexpr int IDC_WIZ_PROMPT = 1740;
constexpr int IDC_WIZ_LABEL_COLORS = 1741;
constexpr int IDC_WIZ_LABEL_DITHER = 1742;
constexpr int IDC_WIZ_LABEL_IMAGE_TYPE = 1743;
constexpr int IDC_WIZ_LABEL_FILE = 1744;
constexpr int IDC_WIZ_LABEL_WIDTH = 1745;
constexpr int IDC_WIZ_LABEL_HEIGHT = 1746;
constexpr int IDC_WIZ_LABEL_FOLDER = 1747;

// --- The sheet's buttons -----------------------------------------------------------------------------------
constexpr int IDC_WIZ_BACK = 12323;
constexpr int IDC_WIZ_NEXT = 12324;
constexpr int IDC_WIZ_FINISH = 12325;
constexpr int IDC_WIZ_CANCEL = 2;

// --- Illustrations -----------------------------------------------------------------------------------------
constexpr int IDB_WIZ_ORIGINAL = 160;
constexpr int IDB_WIZ_FLIPPED = 163;
constexpr int IDB_WIZ_FILE_FORMAT = 164;
constexpr int IDB_WIZ_COLORS = 165;
constexpr int IDB_WIZ_PALETTE = 166;
constexpr int IDB_WIZ_RESIZED = 167;
constexpr int IDB_WIZ_ROTATED = 168;
constexpr int IDB_WIZ_ARROW = 169;
constexpr int IDB_WIZ_IMAGE_PALETTE = 173;
constexpr int IDB_WIZ_NEW_IMAGE = 174;
constexpr int IDB_WIZ_OVERWRITE = 175;
constexpr int IDB_WIZ_FOLDER = 176;
constexpr int IDB_WIZ_PALETTE_MANAGER = 177;

// The sheet itself, for its caption and buttons.
constexpr int IDD_WIZ_SHEET = 0;

// The text of a control of a wizard page template (or of the sheet); control 0 is the caption.
// Empty when the template has no such control.
std::string WizardDialogText(int dialogId, int controlId);

}  // namespace res
