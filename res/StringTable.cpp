// The string table: every text the program shows or uses as a profile name, under its id.
#include "res/StringTable.h"

#include <iterator>

#include "imaging/Imaging.h"
#include "platform/docview/Texts.h"
#include "res/ResourceIds.h"

namespace res {

namespace {

// Command prompts are "status bar text\ntooltip".
constexpr StringTableEntry kStrings[] = {
    {102, "%lu KB"},
    {103, "%lu KB Free on %c:"},
    {105, "Unavailable"},
    {120, "Tessaran"},
    {129, "\nAlbum\nAlbum\nAlbum Files (*.alb)\n.alb\nTessaran.Album\nVorlane Tessaran Album"},
    {130, "\nGraphic\nGraphic\nGraphic Files (*.*)\n.bmp\nTessaran.Graphic\nVorlane Tessaran Graphic"},
    {131, "\nPalette\nPalette\nPalette Files (*.pal)\n.pal\nTessaran.Palette\nVorlane Tessaran Palette"},

    // Album and clipboard settings.
    {10000, "DoubleClick"},
    {10001, "Album"},
    {10002, "Album Properties"},
    {10003, "AutoThumbnail"},
    {10100, "Bitmap"},
    {10101, "Capture"},
    {10102, "DIB"},
    {10103, "Palette"},
    {10104, "Clipboard"},

    // External editors.
    {10300, "Editor"},
    {10301, "Editor"},
    {10302, "Program Files (*.exe)|*.exe|All Files (*.*)|*.*||"},
    {10303, "The path '%1' contains a '|', which an editor entry cannot hold."},
    {10304, "No associated editor for file type."},
    {10305, "Failed to start editor: %1"},

    // Transition effects.
    {10350, "None"},
    {10351, "Top Wipe"},
    {10352, "Bottom Wipe"},
    {10353, "Left Wipe"},
    {10354, "Right Wipe"},
    {10355, "Blinds"},
    {10356, "Blocks"},
    {10357, "Center"},
    {10358, "Louvers"},
    {10359, "Square Out"},
    {10360, "Zig Zag"},
    {10361, "Random"},

    // Image messages.
    {10400, "Failed to load image '%1'."},
    {10401, "Failed to save image '%1'."},
    {10402, "Failed to process image '%1'."},
    {10403, "Failed to create thumbnail for '%1'."},
    {10404, "Failed to perform command."},
    {10405, "%1 of %2."},

    // Full-screen settings.
    {10500, "BackgroundColor"},
    {10501, "Effect"},
    {10502, "ScaleMode"},
    {10503, "FullScreen"},

    // General settings.
    {10550, "Dither Mode"},
    {10551, "General"},
    {10552, "Open Filter"},
    {10553, "Open Path"},
    {10554, "JPEG Quality"},
    {10555, "Auto Crop Sensitivity"},
    {10556, "Diffuse Reductions"},
    {10570, "Turn By Orientation"},
    {10571, "Convert Profiles"},

    // A photograph's camera tags on the image properties page.
    {10575, "Photograph"},
    {10576, "Camera:"},
    {10577, "Lens:"},
    {10578, "Exposure:"},
    {10579, "Date Taken:"},
    {10580, "Position:"},

    // Format names by library id (10601 + id), then the formats beyond that table.
    {10601, "TIFF Uncompressed"},
    {10602, "BMP Uncompressed"},
    {10603, "PaintBrush"},
    {10604, "Targa"},
    {10605, "CompuServe GIF"},
    {10606, "Word Perfect Graphic"},
    {10607, "Windows Meta File"},
    {10608, "TIFF Huffman"},
    {10609, "TIFF G3 FAX"},
    {10610, "TIFF LZW"},
    {10611, "TIFF G4 FAX"},
    {10612, "Multi-Page PCX"},
    {10613, "BMP Compressed"},
    {10614, "Jpeg"},
    {10615, "Post Script"},
    {10616, "MacIntosh Pict"},
    {10617, "TIFF Packed Bits"},
    {10618, "TIFF 2D"},
    {10619, "Cals"},
    {10620, "Laser View"},
    {10621, "X Bitmap"},
    {10622, "Macintosh Paint"},
    {10623, "Story Board"},
    {10624, "KOFAX"},
    {10625, "ICOA"},
    {10626, "Icon"},
    {10627, "IFF ILBM"},
    {10628, "Clipboard"},
    {10629, "Gem Img"},
    {10630, "Brook Trout"},
    {10631, "Microsoft Paint"},
    {10632, "Halo Cut"},
    {10633, "Targa 16"},
    {10634, "CCITT Group 3"},
    {10635, "CCITT Group 4"},
    {10636, "Pixmap"},
    {10637, "X Window Dump"},
    {10638, "Sun Raster"},
    {10639, "Ascii"},
    {10640, "Photo CD"},
    {10641, "TIFF Jpeg"},
    {10642, "Photo Shop"},
    {10643, "IMNET"},
    {10644, "Unknown Graphic"},
    {10650, "PNG"},
    {10651, "WebP"},
    {10652, "HEIF"},
    {10653, "AVIF"},
    {10654, "JPEG XL"},
    {10655, "Portable Bitmap"},
    {10656, "Portable Graymap"},
    {10657, "Portable Pixmap"},
    {10658, "Portable Arbitrary Map"},
    {10659, "TIFF Deflate"},
    {10660, "TIFF LZW Color"},

    // Property inspector and palette view.
    {10700, "Image Properties"},
    {10800, "Palette Files (*.pal)|*.pal|All Files (*.*)|*.*||"},
    {10801, "Palette Properties"},
    {10802, "No associated palette."},
    {10803, "Edit Palette Entry"},
    {10900, "Properties"},
    {10901, "Settings"},

    // Slide-show settings.
    {11000, "BackgroundColor"},
    {11001, "DelayTime"},
    {11002, "Effect"},
    {11003, "HideCursor"},
    {11004, "Loop"},
    {11005, "ManualControl"},
    {11006, "ScaleMode"},
    {11007, "SlideShow"},

    // Page setup.
    {11008, "Header"},
    {11009, "Footer"},
    {11010, "MarginL"},
    {11011, "MarginT"},
    {11012, "MarginR"},
    {11013, "MarginB"},
    {11014, "Page Setup"},
    {11015, "&f"},
    {11016, "Page &p"},

    // File commands, dialogs and views.
    {11017, "Delete file '%1'?"},
    {11019, "This directory already contains a file called '%1'"},
    {11020, "Modified on %1"},
    {11021, "bytes"},
    {11026,
     "The image format will need the image to to be resized.\nSelecting OK will resize the image to the proper size."},
    {11027, "Failed to open document."},
    {11030, "Network File"},
    {11031, "Width must be a value between 1 and %1\nHeight must be a value between 1 and %2."},
    {11032, "The desktop's screenshot portal cannot capture this kind; it needs an X11 session."},
    {11033, "This operation will convert the image to 256 colors."},
    {11034, "Zoom mode not supported by video driver."},
    {11035, "To many files selected for open dialog."},
    {11036, "Bitmap could not be created."},

    // Dithering and promotion options.
    {11100, "Pattern"},
    {11101, "Diffusion"},
    {11102, "Halftone"},
    {11103, "Octree VGA"},
    {11104, "Octree"},
    {11105, "Gray Scale"},
    {11106, "Popularity"},
    {11107, "Median Cut"},
    {11108, "True Color Promotion"},

    // The processing wizard's messages.
    {11109, "You must enter a valid palette file name to continue."},
    {11110, "Please confirm that you wish to create the %1 directory."},
    {11111, "Could not create directory %1."},

    // The processing wizard's functions.
    {11116, "Color Reduce/Promote"},
    {11117, "File Format"},
    {11118, "Flip Image"},
    {11119, "Palette - Apply from File"},
    {11120, "Palette - Create Identity"},
    {11121, "Resize Image"},
    {11122, "Rotate Image"},

    // Toolbars and status panes.
    {11123, "Standard"},
    {11124, "Capture"},
    {11125, "Toolbars"},
    {11126, "Index"},
    {11127, "Pos"},
    {11128, "Sel"},
    {11129, "256 Color Promotion"},
    {11130, "The image format requires a change in the number of image colors."},
    {11131, "The image will also be resized automatically."},
    {11132, "16 Color Promotion"},

    // Library error messages.
    {11200, "Out of memory."},
    {11201, "File not found."},
    {11202, "File is corrupt."},
    {11203, "Can't create file."},
    {11204, "Format not allowed."},
    {11205, "Disk is full."},
    {11206, "Page not found."},
    {11207, "Disk read error."},
    {11208, "Bad image handle."},
    {11209, "Image type does not support color depth."},
    {11210, "Operation will not work on palette images."},
    {11211, "Operation will not work on this color depth."},
    {11212, docview::kNotAFile},
    {11213, "Failed to read palette file '%1'."},
    {11214, "The size %1 has more pixels than the limit of %2."},
    {11215, "The file '%1' ends early; the rest of the picture is empty."},

    // The command line of both programs.
    {11300, "%1 1.0.13"},
    {11301, "Try '%1 --help'."},
    {11302, "--op is 0 to 22"},
    {11303,
     "Usage: tessaran [-p] [--display-bits 8|16|24|32] [--album FOLDER] [FILE...]\n"
     "       tessaran --slideshow FILE...\n"
     "\n"
     "Opens each FILE (a picture, an album or a palette); a running Tessaran is handed the files instead.\n"
     "  -p, /p                print the files\n"
     "  --display-bits N      show pictures as a display of N bits per pixel would\n"
     "  --album FOLDER        a new album of the folder's pictures\n"
     "  --slideshow FILE...   show the files as a slide show alone, with the stored slide show settings\n"
     "  --help                this text\n"
     "  --version             the program's version\n"},
    {11304, "--display-bits is 8, 16, 24 or 32"},

    // Save As: the written name follows the chosen type.
    {11305, "%1 already exists.\nDo you want to replace it?"},
    {11306, "Saved as %1 with fewer colors: %2."},
    {11307, "Saved as %1 resized to 32 x 32."},

    // The window list and the trash.
    {11308, "&More Windows..."},
    {11309, "Select Window"},
    {11310, "'%1' cannot be moved to the trash: its file system has no trash folder.\nDelete it for good?"},
    {11311, "'%1' could not be moved to the trash: %2."},
    {11312, "The folder '%1' holds no pictures."},
    {11320, "--album needs a folder"},

    // Command prompts and status indicators.
    {32771, "Index: 000 RGB: 000: 000: 000"},
    {32772, "Add slides\nAdd Slides"},
    {32773, "Delete slides\nDelete Slides"},
    {32774, "Generate thumbnails\nGenerate Thumbnails"},
    {32775, "Select all items"},
    {32776, "Capture a window\nCapture Window"},
    {32777, "Capture the client area of a window\nCapture Client Area"},
    {32778, "Capture a rectangle dragged on the screen\nCapture Rectangle"},
    {32780, "Capture desktop\nCapture Desktop"},
    {32781, "Show the graphic on the full screen\nFull Screen"},
    {32784, "Hide Tessaran during capture\nHide Tessaran window"},
    {32785, "Capture fixed size rectangle\nCapture Fixed rectangle"},
    {32787, "Show the graphic at 10%\nZoom 10%"},
    {32788, "Show the graphic at 25%\nZoom 25%"},
    {32789, "Show the graphic at 50%\nZoom 50%"},
    {32790, "Show the graphic at its own size\nZoom 100%"},
    {32791, "Show the graphic at 150%\nZoom 150%"},
    {32792, "Show the graphic at 200%\nZoom 200%"},
    {32793, "Show the graphic at 500%\nZoom 500%"},
    {32794, "Show the graphic at 1000%\nZoom 1000%"},
    {32795, "Fit the graphic into the window\nFit To View"},
    {32798, "Display properties\nDisplay Properties"},
    {32799, "Center the graphic in the window\nCenter Graphic"},
    {32805, "Run album slide show\nSlide Show"},
    {32811, "Rotate the image by 180 degrees\nRotate 180"},
    {32812, "Rotate the image by 90 degrees\nRotate 90"},
    {32813, "Rotate the image by 270 degrees\nRotate 270"},
    {32814, "Flip the image horizontally\nFlip Horizontal"},
    {32815, "Flip the image vertically\nFlip Vertical"},
    {32817, "Change the size of the image\nResize Image"},
    {32818, "Reduce to 2 colors with pattern dithering\nMono Pattern"},
    {32819, "Reduce to 2 colors with halftone dithering\nMono Halftone"},
    {32820, "Reduce to 2 colors with diffusion dithering\nMono Diffusion"},
    {32821, "Reduce to 16 colors with pattern dithering\n16 Color Pattern"},
    {32822, "Reduce to 16 colors with diffusion dithering\n16 Color Diffusion"},
    {32823, "Reduce to 256 colors by popularity\n256 Color Popularity"},
    {32824, "Reduce to 256 colors by median cut\n256 Color Median Cut"},
    {32825, "Reduce to 256 colors by octree\n256 Color Octree"},
    {32826, "Reduce to 256 shades of gray\n256 Color Gray Scale"},
    {32828, "Promote the image to 256 colors\n256 Color Promotion"},
    {32829, "Reduce to 16 colors by octree\n16 Color Octree"},
    {32831, "Make an identity palette for the image\nCreate Identity Palette"},
    {32832, "Map the image onto a palette file\nApply Palette File"},
    {32833, "Configure all the toolbars\nToolbars"},
    {32834, "Show or hide the status bar\nToggle StatusBar"},
    {32836, "Display the settings dialog\nDisplay Settings"},
    {32837, "Reduce to the 16 VGA colors by octree\n16 Color Octree VGA"},
    {32838, "Create common palette\nCreate Common Palette"},
    {32839, "Map the image onto a palette file with dithering\nApply Palette File & Dither"},
    {32840, "Delete the document's file\nDelete"},
    {32841, "Close all documents\nClose All"},
    {32842, "Save all modified documents\nSave All"},
    {32845, "Abort processing\nAbort Processing"},
    {32846, "Image processing\nImage Processing"},
    {32849, "Process all album items\nProcess All Album Items"},
    {32851, "Process selected album items\nProcess Selected Album Items"},
    {32852, "Open graphics\nOpen Graphics"},
    {32853, "Promote the image to true color\nTrue Color Promotion"},
    {32855, "View graphic full screen\nView Graphic Full Screen"},
    {32856, "Edit graphic\nEdit Graphic"},
    {32857, "Edit slide\nEdit SLide"},
    {32859, "Crop the image to its content\nAuto Crop"},
    {32860, "Crop the image to the selection\nCrop"},
    {32861, "Pos: 0000, 0000"},
    {32862, "Promote the image to 16 colors\n16 Color Promotion"},
    {32863, "Sel: 0000, 0000, 0000, 0000"},
    {32864, "Show the graphic's palette as a palette document\nCreate Palette Window"},
    {32900, "Show the next picture of the folder\nNext Picture"},
    {32901, "Show the previous picture of the folder\nPrevious Picture"},
    {32902, "Show the first picture of the folder\nFirst Picture"},
    {32903, "Show the last picture of the folder\nLast Picture"},
    {32904, "Show the graphic at the next larger zoom\nZoom In"},
    {32905, "Show the graphic at the next smaller zoom\nZoom Out"},
    {32906, "Fit the graphic into the window\nFit"},
    {32907, "Show the graphic at its own size\nActual Size"},
    {32908, "Redo the last change undone\nRedo"},
    {32909, "List all open windows\nMore Windows"},
    {32910, "Activate this window"},
    {32911, "Activate this window"},
    {32912, "Activate this window"},
    {32913, "Activate this window"},
    {32914, "Activate this window"},
    {32915, "Activate this window"},
    {32916, "Activate this window"},
    {32917, "Activate this window"},
    {32918, "Activate this window"},

    // Application title and the framework's commands.
    {57344, "Tessaran"},
    {57345, "For Help, press F1"},
    {57600, "Create a new document\nNew"},
    {57601, "Open an existing document\nOpen"},
    {57602, "Close the active document\nClose"},
    {57603, "Save the active document\nSave"},
    {57604, "Save the active document under a new name\nSave As"},
    {57605, "Set the page header, footer and margins\nPage Setup"},
    {57606, "Choose the printer and its options\nPrint Setup"},
    {57607, "Print the active document\nPrint"},
    {57609, "Show the printed pages\nPrint Preview"},
    {57612, "Send the active document by mail\nSend"},
    {57616, "Open this document"},
    {57634, "Copy the selection to the Clipboard\nCopy"},
    {57635, "Cut the selection to the Clipboard\nCut"},
    {57637, "Insert the Clipboard contents\nPaste"},
    {57643, "Undo the last change\nUndo"},
    {57648, "Open another window on the active document\nNew Window"},
    {57649, "Arrange the icons of minimised windows\nArrange Icons"},
    {57650, "Arrange the windows overlapped\nCascade"},
    {57651, "Arrange the windows side by side\nTile"},
    {57664, "Show the program's version and system facts\nAbout"},
    {57665, "Quit Tessaran\nExit"},
    {57666, "Show the help topics\nHelp Topics"},
    {57667, "Search the help\nHelp Finder"},
    {57668, "How to use the help\nUsing Help"},
    {57669, "Show help on the item clicked next\nContext Help"},
    {57670, "Show help for the current task\nHelp"},
    {57671, "Show the help topics\nHelp"},
    {57680, "Go to the next pane\nNext Pane"},
    {57681, "Go to the previous pane\nPrevious Pane"},

    // Data exchange of dialog fields.
    {61712, "Please enter an integer."},
    {61713, "Please enter a number."},
    {61714, "Please enter an integer between %1 and %2."},
    {61715, "Please enter a number between %1 and %2."},

    // The framework's file errors: the file and the cause.
    {61728, "'%1' was not found."},
    {61729, "The folder of '%1' was not found."},
    {61730, "'%1' is not a valid path."},
    {61731, "The name '%1' is too long."},
    {61732, "Access to '%1' was denied: it may not be read."},
    {61733, "Access to '%1' was denied: the file is read-only or its folder may not be written."},
    {61734, "'%1' is a folder."},
    {61735, "The disk is full: '%1' could not be written."},
    {61736, "'%1' is damaged or not in a known file format."},
    {61737, "'%1' is empty."},
    {61738, "'%1' is not a regular file (a device, a pipe or a socket) and is not replaced."},
    {61739, "'%1' has other names (hard links) that saving would separate from it; save it under another name."},
    {61740, "'%1' is in use by another window or program."},
    {61741, "'%1' could not be read: %2."},
    {61742, "'%1' could not be written: %2."},
};

// Checks at compile time that the ids in kStrings rise strictly from row to row. Only ids are
// compared, never texts, so 10300 and 10301 may both read "Editor". Being constexpr, it can be
// evaluated by the static_assert that follows it, and a misplaced row then stops the build instead
// of showing up as a wrong or missing text at run time.
constexpr bool Ascending() {
  // Starts at 1 because each step looks back at row i - 1; starting at 0 would wrap the unsigned
  // index and read outside the array. The test uses >= so that a repeated id fails as well as a
  // falling one. With 102 followed by 103 the loop goes on; a row 10304 placed after 10305
  // compares 10305 >= 10304 and ends the check with false, and so would a second row 10304
  // directly after the first.
  for (size_t i = 1; i < std::size(kStrings); ++i)
    if (kStrings[i - 1].id >= kStrings[i].id) return false;
  // Comparing neighbours is enough: if each id is smaller than the next, no two rows anywhere in
  // the table can share an id or stand in the wrong order. A table of a single row would also end
  // here, as the loop body would not run.
  return true;
}
// A new row has to go where its id belongs, even if its subject fits another group better: a row
// 11018 could stand only between 11017 and 11019. Strict order lets a reader of the table search
// by halving and find at most one row for an id. Gaps are allowed, as between 10571 and 10575, so
// this check does not notice a deleted row. The runs of ids that FormatNameId and ErrorTextId
// reach by arithmetic must therefore be kept complete by hand.
static_assert(Ascending(), "string table rows must be in ascending id order without repeats");

// Error codes in the order of their messages 11200 to 11211.
constexpr int kErrorCodes[] = {
    imaging::kErrNoMemory, imaging::kErrNotFound, imaging::kErrCorrupt,   imaging::kErrCreate,
    imaging::kErrFormat,   imaging::kErrDiskFull, imaging::kErrPage,      imaging::kErrRead,
    imaging::kErrHandle,   imaging::kErrDepth,    imaging::kErrPaletteImage, imaging::kErrColorDepth,
};
// Both ends of the id range count, hence the + 1: messages 11200 to 11211 make 11211 - 11200 + 1 =
// 12, matching the twelve codes above. The check covers the number of codes, not their order.
// Swapping two codes would still compile but would also swap their messages, because ErrorTextId
// turns the position in the array into the id. The range cannot simply grow by one at its end
// either, since 11212 already holds another text.
static_assert(std::size(kErrorCodes) == IDS_ERROR_LAST - IDS_ERROR_FIRST + 1);

}  // namespace

// Returns a view of the rows, not a copy. The array has static storage duration, so the span stays
// valid for the whole run and the caller has nothing to free. The span carries the row count with
// it, so adding a row needs no change here. Rows come in ascending id order and exactly as
// written: placeholders such as %1 are not filled in, and a command prompt still holds both its
// status bar text and its tooltip, separated by the newline.
std::span<const StringTableEntry> StringTable() { return kStrings; }

// Passes the same rows that StringTable returns to RegisterStringTable. This is a separate step
// that the program has to take: calling StringTable, FormatNameId or ErrorTextId does not register
// anything. The rows live as long as the program, so their addresses stay good after this call
// returns.
void InitResources() { RegisterStringTable(kStrings); }

// Turns a library format number into the id of its display name; the text itself has to be looked
// up under that id. The cases are tried from top to bottom and the first match wins, so a number
// inside the first range never reaches the later tests. Two of the cases compute the id by adding
// an offset, which works only while the rows in the string table stand in the same order as the
// library's format numbers.
int FormatNameId(int format) {
  // The numbered formats map straight onto consecutive rows, by the rule 10601 + id given in the
  // table: format 0 gives 10601, "TIFF Uncompressed", and format 13 gives 10614, "Jpeg". The limit
  // is the distance between the first and last id, so the last row is still included. Comparing
  // before adding keeps the sum within the range and means that even a huge format number cannot
  // overflow. A negative number fails the first half of the test and moves on to the cases below.
  if (format >= 0 && format <= IDS_FORMAT_LAST - IDS_FORMAT_FIRST) return IDS_FORMAT_FIRST + format;
  // PNG is matched by itself because its row does not continue the run above: under the 10601 + id
  // rule only format 49 would land on 10650, the row that reads "PNG". With a test of its own, the
  // library's number for PNG need not have any arithmetic relation to the string id.
  if (format == imaging::kFormatPng) return IDS_FORMAT_PNG;
  // WebP likewise has a one-to-one match, so its number need not follow that of PNG, although
  // their rows 10650 and 10651 are neighbours.
  if (format == imaging::kFormatWebp) return IDS_FORMAT_WEBP;
  // From HEIF to TIFF LZW Color the offset from kFormatHeif is carried over to the string ids. In
  // the table these are rows 10652 to 10660: offset 0 is "HEIF", offset 1 "AVIF", offset 2 "JPEG
  // XL" and offset 8 "TIFF LZW Color". The library's constants in this range must therefore be
  // consecutive and in the same order as the rows. A format inserted in the middle on one side
  // only would shift the names of those after it, and one added at the end needs the upper bound
  // moved too.
  if (format >= imaging::kFormatHeif && format <= imaging::kFormatTiffLzwColor)
    return IDS_FORMAT_HEIF + (format - imaging::kFormatHeif);
  // Any number that no case matched ends here, including values that lie between the ranges. The
  // function thus yields a string id for every input, and callers need no separate test for
  // failure, unlike with ErrorTextId.
  return IDS_FORMAT_UNKNOWN;
}

// Finds the message for a library error code by its position in kErrorCodes, so the codes
// themselves may have any values and need not be consecutive. It covers just the messages from
// IDS_ERROR_FIRST to IDS_ERROR_LAST; the related texts from 11212 on are not reached through it.
int ErrorTextId(int code) {
  // A plain search from the front, over twelve entries at most. The index of the match is the
  // offset of the message: kErrCorrupt stands at index 2, which gives 11200 + 2 = 11202, "File is
  // corrupt.", and kErrColorDepth at index 11 gives 11211, the last of the range. The cast keeps
  // the sum in int, the return type, rather than in the unsigned type of the index; the value is
  // far too small to be cut off.
  for (size_t i = 0; i < std::size(kErrorCodes); ++i)
    if (kErrorCodes[i] == code) return IDS_ERROR_FIRST + int(i);
  // Zero means that the code has no message here. It cannot be mistaken for a real entry, as the
  // lowest id in the table is 102. Callers should test for it before looking up a text, and a
  // success code that is not listed in kErrorCodes gives the same result as an unknown error.
  return 0;
}

}  // namespace res
