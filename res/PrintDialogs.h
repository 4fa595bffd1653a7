// The Page Setup dialog template (110): ids and texts by control id.
#pragma once

#include <string>

namespace res {

constexpr int IDD_PAGE_SETUP = 110;
constexpr int IDI_PAGE_PICTURE = 183;

constexpr int IDC_PAGE_HEADER = 1086;
constexpr int IDC_PAGE_FOOTER = 1087;
constexpr int IDC_MARGIN_TOP = 1088;
constexpr int IDC_MARGIN_RIGHT = 1089;
constexpr int IDC_MARGIN_BOTTOM = 1090;
constexpr int IDC_MARGIN_LEFT = 1091;

// Labels and the group box (only their texts are looked up).
constexpr int IDC_LABEL_PAGE_HEADER = 1720;
constexpr int IDC_LABEL_PAGE_FOOTER = 1721;
constexpr int IDC_LABEL_MARGINS = 1722;

// Data exchange of floating-point fields.
constexpr int IDS_PARSE_REAL = 61713;        // "Please enter a number."
constexpr int IDS_PARSE_REAL_RANGE = 61715;  // "... between %1 and %2."

// The text of a control of the Page Setup template; control 0 is the caption, 1, 2 and 9 the
// OK, Cancel and Help buttons. Empty when there is no such control.
std::string PageSetupDialogText(int controlId);

}  // namespace res
