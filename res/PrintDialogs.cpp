// Caption and control texts of the Page Setup dialog.
#include "res/PrintDialogs.h"

namespace res {

namespace {

struct DialogItem {
  int control;  // 0: the caption
  const char* text;
};

constexpr DialogItem kItems[] = {
    {0, "Page Setup"},
    {1, "OK"},
    {2, "Cancel"},
    {9, "&Help"},
    {IDC_LABEL_PAGE_HEADER, "&Header:"},
    {IDC_LABEL_PAGE_FOOTER, "&Footer:"},
    {IDC_LABEL_MARGINS, "&Margins (In Inches)"},
};

}  // namespace

std::string PageSetupDialogText(int controlId) {
  for (const DialogItem& item : kItems)
    if (item.control == controlId) return item.text;
  return std::string();
}

}  // namespace res
