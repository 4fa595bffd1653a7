// The texts of the four capture instruction dialogs (133, 1573, 1537, 1538), by dialog and control id.
#pragma once

#include <string>

namespace res {

constexpr int IDD_CAPTURE_WINDOW = 133;
constexpr int IDD_CAPTURE_CLIENT = 1573;
constexpr int IDD_CAPTURE_RECT = 1537;
constexpr int IDD_CAPTURE_FIXED = 1538;

// Controls: the cursor picture, the check box / width edit / height edit, and the static texts.
constexpr int IDC_CAPTURE_PICTURE = 1001;
constexpr int IDC_CAPTURE_WIDTH = 1005;
constexpr int IDC_CAPTURE_REVERSE = 1006;
constexpr int IDC_CAPTURE_HEIGHT = 1006;
constexpr int IDC_CAPTURE_GROUP = 1010;
constexpr int IDC_CAPTURE_STEP1 = 1011;
constexpr int IDC_CAPTURE_STEP2 = 1012;
constexpr int IDC_CAPTURE_STEP3 = 1013;
constexpr int IDC_CAPTURE_PICTURE_CAPTION = 1014;
constexpr int IDC_CAPTURE_DIMENSIONS = 1015;
constexpr int IDC_CAPTURE_WIDTH_LABEL = 1016;
constexpr int IDC_CAPTURE_HEIGHT_LABEL = 1017;

// Control 0 is the caption; empty for a control the dialog does not have.
std::string CaptureDialogText(int dialog, int control);

}  // namespace res
