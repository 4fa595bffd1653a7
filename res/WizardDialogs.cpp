// Captions, prompts and control texts of the image processing wizard's pages and sheet.
#include "res/WizardDialogs.h"

#include "res/DialogItems.h"

namespace res {

namespace {

constexpr const char* kPageCaption = "Image Processing Wizard";

constexpr DialogItem kItems[] = {
    {IDD_WIZ_SHEET, 0, "Review Wizard"},
    {IDD_WIZ_SHEET, IDC_WIZ_BACK, "< &Back"},
    {IDD_WIZ_SHEET, IDC_WIZ_NEXT, "&Next >"},
    {IDD_WIZ_SHEET, IDC_WIZ_FINISH, "Finish"},
    {IDD_WIZ_SHEET, IDC_WIZ_CANCEL, "Cancel"},

    {IDD_WIZ_FUNCTION, 0, kPageCaption},
    {IDD_WIZ_FUNCTION, IDC_WIZ_PROMPT, "Select the image processing function that you wish to perform."},

    {IDD_WIZ_COLORS, 0, kPageCaption},
    {IDD_WIZ_COLORS, IDC_WIZ_PROMPT,
     "Select the desired number ofcolors and color reduction dithering option.  If color promotions are "
     "required they will be automatically done."},
    {IDD_WIZ_COLORS, IDC_WIZ_LABEL_COLORS, "Number of Colors"},
    {IDD_WIZ_COLORS, IDC_WIZ_MONO, "&Monochrome ( 1-bit)"},
    {IDD_WIZ_COLORS, IDC_WIZ_16, "&16 Colors (4-bit)"},
    {IDD_WIZ_COLORS, IDC_WIZ_256, "&256 Colors (8-bit)"},
    {IDD_WIZ_COLORS, IDC_WIZ_TRUE, "&True Color (24-bit)"},
    {IDD_WIZ_COLORS, IDC_WIZ_LABEL_DITHER, "&Dither / Quantization:"},

    {IDD_WIZ_IMAGE_TYPE, 0, kPageCaption},
    {IDD_WIZ_IMAGE_TYPE, IDC_WIZ_PROMPT, "Select the desired image format."},
    {IDD_WIZ_IMAGE_TYPE, IDC_WIZ_LABEL_IMAGE_TYPE, "Image Type:"},

    {IDD_WIZ_FLIP, 0, kPageCaption},
    {IDD_WIZ_FLIP, IDC_WIZ_PROMPT, "Select whether you want to flip the image horizontally or vertically."},
    {IDD_WIZ_FLIP, IDC_WIZ_HORIZONTAL, "&Horizontal"},
    {IDD_WIZ_FLIP, IDC_WIZ_VERTICAL, "&Vertical"},

    {IDD_WIZ_PALETTE, 0, kPageCaption},
    {IDD_WIZ_PALETTE, IDC_WIZ_PROMPT, "Select the palette file that you want to apply to your images."},
    {IDD_WIZ_PALETTE, IDC_WIZ_LABEL_FILE, "&Filename:"},
    {IDD_WIZ_PALETTE, IDC_WIZ_DITHER_IMAGE, "&Dither Image"},
    {IDD_WIZ_PALETTE, IDC_WIZ_PALETTE_BROWSE, "&Browse"},

    {IDD_WIZ_IDENTITY, 0, kPageCaption},
    {IDD_WIZ_IDENTITY, IDC_WIZ_PROMPT, "Select the desired style for creating the identity palette."},
    {IDD_WIZ_IDENTITY, IDC_WIZ_TABLE_LOOKUP, "&Table Lookup"},
    {IDD_WIZ_IDENTITY, IDC_WIZ_PALETTE_MANAGER, "&Palette Manager"},

    {IDD_WIZ_ROTATE, 0, kPageCaption},
    {IDD_WIZ_ROTATE, IDC_WIZ_PROMPT, "Select the number of degrees to rotate the image."},
    {IDD_WIZ_ROTATE, IDC_WIZ_ROTATE_90, "&90 Degress"},
    {IDD_WIZ_ROTATE, IDC_WIZ_ROTATE_180, "&180 Degress"},
    {IDD_WIZ_ROTATE, IDC_WIZ_ROTATE_270, "&270 Degress"},

    {IDD_WIZ_SIZE, 0, kPageCaption},
    {IDD_WIZ_SIZE, IDC_WIZ_PROMPT, "Select the desired image size."},
    {IDD_WIZ_SIZE, IDC_WIZ_LABEL_WIDTH, "&Width:"},
    {IDD_WIZ_SIZE, IDC_WIZ_LABEL_HEIGHT, "&Height:"},

    {IDD_WIZ_OVERWRITE, 0, kPageCaption},
    {IDD_WIZ_OVERWRITE, IDC_WIZ_PROMPT, "Do you want to overwrite the existing images or create new ones?"},
    {IDD_WIZ_OVERWRITE, IDC_WIZ_OVERWRITE, "&Overwrite Image"},
    {IDD_WIZ_OVERWRITE, IDC_WIZ_NEW_IMAGE, "&New Image"},

    {IDD_WIZ_OUTPUT_FOLDER, 0, kPageCaption},
    {IDD_WIZ_OUTPUT_FOLDER, IDC_WIZ_PROMPT, "Select the desired output directory."},
    {IDD_WIZ_OUTPUT_FOLDER, IDC_WIZ_LABEL_FOLDER, "&Directory:"},
    {IDD_WIZ_OUTPUT_FOLDER, IDC_WIZ_FOLDER_BROWSE, "&Browse..."},
};

}  // namespace

std::string WizardDialogText(int dialogId, int controlId) { return FindDialogText(kItems, dialogId, controlId); }

}  // namespace res
