#include "res/CaptureDialogs.h"

#include "res/DialogItems.h"

namespace res {

namespace {

constexpr DialogItem kItems[] = {
    {133, 0, "Capture Window"},
    {133, IDC_CAPTURE_GROUP, "To capture a window:"},
    {133, IDC_CAPTURE_STEP1, "1. Drag the Capture Cursor over a window to select it."},
    {133, IDC_CAPTURE_STEP2, "2. Release the left mouse button to capture the window."},
    {133, IDC_CAPTURE_PICTURE_CAPTION, "Capture Cursor"},
    {133, IDC_CAPTURE_REVERSE, "Reverse &Z-Order Search"},
    {1573, 0, "Capture Client Area"},
    {1573, IDC_CAPTURE_GROUP, "To capture a client area:"},
    {1573, IDC_CAPTURE_STEP1, "1. Drag the Capture Cursor over a window to select it."},
    {1573, IDC_CAPTURE_STEP2, "2. Release the left mouse button to capture the client area."},
    {1573, IDC_CAPTURE_PICTURE_CAPTION, "Capture Cursor"},
    {1573, IDC_CAPTURE_REVERSE, "Reverse &Z-Order Search"},
    {1537, 0, "Capture Rectangle"},
    {1537, IDC_CAPTURE_GROUP, "To capture a rectangle:"},
    {1537, IDC_CAPTURE_STEP1, "1. Drag the Selection Cursor to the rectangle starting position."},
    {1537, IDC_CAPTURE_STEP2, "2. While the left button is down, press the right mouse button to start the selection."},
    {1537, IDC_CAPTURE_STEP3, "3. Release the left mouse button to capture the rectangle."},
    {1537, IDC_CAPTURE_PICTURE_CAPTION, "Selection Cursor"},
    {1538, 0, "Capture Fixed Rectangle"},
    {1538, IDC_CAPTURE_GROUP, "To capture a fixed rectangle:"},
    {1538, IDC_CAPTURE_STEP1, "1. Set the rectangle dimensions to the desired height and width."},
    {1538, IDC_CAPTURE_STEP2, "2. Drag the Selection Cursor to the desired capture location."},
    {1538, IDC_CAPTURE_STEP3, "3. Release the left mouse button to capture the rectangle."},
    {1538, IDC_CAPTURE_PICTURE_CAPTION, "Selection Cursor"},
    {1538, IDC_CAPTURE_DIMENSIONS, "Dimensions"},
    {1538, IDC_CAPTURE_WIDTH_LABEL, "Rectangle &Width:"},
    {1538, IDC_CAPTURE_HEIGHT_LABEL, "Rectangle Heigh&t:"},
};

}  // namespace

std::string CaptureDialogText(int dialog, int control) { return FindDialogText(kItems, dialog, control); }

}  // namespace res
