// The menu resources 120, 129, 130, 131, 137, 138, 139 and accelerator table 120.
#include "res/Menus.h"

#include "res/ResourceIds.h"

namespace res {

namespace {

constexpr MenuItem Cmd(const char* text, int id) { return {text, id, {}, false}; }
constexpr MenuItem Checked(const char* text, int id) { return {text, id, {}, true}; }
constexpr MenuItem Sep() { return {nullptr, 0, {}, false}; }
constexpr MenuItem Popup(const char* text, std::span<const MenuItem> items) { return {text, 0, items, false}; }

// --- Popups shared by the menu bars -----------------------------------------------------------------
constexpr MenuItem kFileNoDoc[] = {
    Cmd("&New...\tCtrl+N", ID_FILE_NEW),     Cmd("&Open...\tCtrl+O", ID_FILE_OPEN), Sep(),
    Cmd("&Page Setup...", ID_FILE_PAGE_SETUP), Cmd("P&rint Setup...", ID_FILE_PRINT_SETUP), Sep(),
    Cmd("Recent File", ID_FILE_MRU_FILE1),   Sep(),                                   Cmd("E&xit", ID_APP_EXIT),
};
constexpr MenuItem kViewProperties[] = {Cmd("&Properties...", ID_VIEW_PROPERTIES)};
constexpr MenuItem kCapture[] = {
    Cmd("&Desktop", ID_CAPTURE_DESKTOP),
    Sep(),
    Cmd("&Window...", ID_CAPTURE_WINDOW),
    Cmd("&Client Area...", ID_CAPTURE_CLIENT_AREA),
    Sep(),
    Cmd("&Rectangle...", ID_CAPTURE_RECTANGLE),
    Cmd("&Fixed Rectangle...", ID_CAPTURE_FIXED_RECTANGLE),
    Sep(),
    Cmd("&Hide Tessaran", ID_CAPTURE_HIDE),
};
constexpr MenuItem kOptions[] = {
    Cmd("&Toolbars...", ID_OPTIONS_TOOLBARS),
    Cmd("&Status Bar", ID_OPTIONS_STATUS_BAR),
    Sep(),
    Cmd("&Settings...", ID_OPTIONS_SETTINGS),
};
constexpr MenuItem kHelp[] = {
    Cmd("Help &Topics", ID_HELP_TOPICS),
    Cmd("&Using Help", ID_HELP_USING),
    Sep(),
    Cmd("&About Tessaran...", ID_APP_ABOUT),
};
constexpr MenuItem kFileDoc[] = {
    Cmd("&New...\tCtrl+N", ID_FILE_NEW),
    Cmd("&Open...\tCtrl+O", ID_FILE_OPEN),
    Cmd("&Close", ID_FILE_CLOSE),
    Cmd("&Save\tCtrl+S", ID_FILE_SAVE),
    Cmd("Save &As...", ID_FILE_SAVE_AS),
    Cmd("Save A&ll", ID_FILE_SAVE_ALL),
    Sep(),
    Cmd("&Delete...\tCtrl+D", ID_FILE_DELETE),
    Sep(),
    Cmd("&Page Setup...", ID_FILE_PAGE_SETUP),
    Cmd("&Print...\tCtrl+P", ID_FILE_PRINT),
    Cmd("Print Pre&view", ID_FILE_PRINT_PREVIEW),
    Cmd("P&rint Setup...", ID_FILE_PRINT_SETUP),
    Sep(),
    Cmd("Sen&d...", ID_FILE_SEND_MAIL),
    Sep(),
    Cmd("Recent File", ID_FILE_MRU_FILE1),
    Sep(),
    Cmd("E&xit", ID_APP_EXIT),
};
constexpr MenuItem kEdit[] = {
    Cmd("&Undo\tCtrl+Z", ID_EDIT_UNDO), Cmd("&Redo\tCtrl+Y", ID_EDIT_REDO), Sep(),
    Cmd("Cu&t\tCtrl+X", ID_EDIT_CUT),   Cmd("&Copy\tCtrl+C", ID_EDIT_COPY), Cmd("&Paste\tCtrl+V", ID_EDIT_PASTE),
};
constexpr MenuItem kEditAlbum[] = {
    Cmd("&Undo\tCtrl+Z", ID_EDIT_UNDO), Sep(), Cmd("Cu&t\tCtrl+X", ID_EDIT_CUT),
    Cmd("&Copy\tCtrl+C", ID_EDIT_COPY), Cmd("&Paste\tCtrl+V", ID_EDIT_PASTE), Sep(),
    Cmd("&Select All", ID_EDIT_SELECT_ALL),
};
constexpr MenuItem kWindow[] = {
    Cmd("&New Window", ID_WINDOW_NEW),        Cmd("&Cascade", ID_WINDOW_CASCADE), Cmd("&Tile", ID_WINDOW_TILE),
    Cmd("&Arrange Icons", ID_WINDOW_ARRANGE), Sep(),                              Cmd("&Close All", ID_WINDOW_CLOSE_ALL),
};

// --- Album ---------------------------------------------------------------------------------------------
constexpr MenuItem kProcessingOptions[] = {
    Checked("Process All Items", ID_ALBUM_PROCESS_ALL),
    Cmd("Process Selected Items", ID_ALBUM_PROCESS_SELECTED),
};
constexpr MenuItem kAlbum[] = {
    Cmd("&Add Slides...", ID_ALBUM_ADD_SLIDES),
    Cmd("&Delete Slides", ID_ALBUM_DELETE_SLIDES),
    Cmd("&Edit Slide...", ID_ALBUM_EDIT_SLIDE),
    Sep(),
    Cmd("Edit &Graphic", ID_ALBUM_EDIT_GRAPHIC),
    Cmd("&View Graphic", ID_ALBUM_VIEW_GRAPHIC),
    Cmd("&View Graphic Full Screen", ID_ALBUM_VIEW_FULL_SCREEN),
    Sep(),
    Cmd("Create &Common Palette", ID_ALBUM_COMMON_PALETTE),
    Cmd("Generate &Thumbnails", ID_ALBUM_GENERATE_THUMBNAILS),
    Cmd("&Image Processing...", ID_ALBUM_IMAGE_PROCESSING),
    Cmd("&Slide Show", ID_ALBUM_SLIDE_SHOW),
    Sep(),
    Cmd("A&bort Processing", ID_ALBUM_ABORT_PROCESSING),
    Popup("&Processing Options", kProcessingOptions),
};

// --- Graphic -------------------------------------------------------------------------------------------
constexpr MenuItem kZoom[] = {
    Cmd("10%", ID_ZOOM_10),   Cmd("25%", ID_ZOOM_25),   Cmd("50%", ID_ZOOM_50),
    Cmd("100%", ID_ZOOM_100), Cmd("150%", ID_ZOOM_150), Cmd("200%", ID_ZOOM_200),
    Cmd("500%", ID_ZOOM_500), Cmd("1000%", ID_ZOOM_1000), Cmd("Fit To View", ID_ZOOM_FIT),
};
constexpr MenuItem kViewGraphic[] = {
    Cmd("&Properties...", ID_VIEW_PROPERTIES),
    Sep(),
    Cmd("Center Graphic", ID_VIEW_CENTER_GRAPHIC),
    Cmd("&Full Screen", ID_VIEW_FULL_SCREEN),
    Popup("&Zoom", kZoom),
    Sep(),
    Cmd("&Next Picture\tSpace", ID_VIEW_NEXT_PICTURE),
    Cmd("Pre&vious Picture\tBackspace", ID_VIEW_PREVIOUS_PICTURE),
    Cmd("F&irst Picture\tHome", ID_VIEW_FIRST_PICTURE),
    Cmd("&Last Picture\tEnd", ID_VIEW_LAST_PICTURE),
    Sep(),
    Cmd("Zoom I&n\t+", ID_VIEW_ZOOM_IN),
    Cmd("Zoom &Out\t-", ID_VIEW_ZOOM_OUT),
    Cmd("Fi&t\tCtrl+0", ID_VIEW_ZOOM_TO_FIT),
    Cmd("&Actual Size\tCtrl+1", ID_VIEW_ACTUAL_SIZE),
};
constexpr MenuItem kColorReduction[] = {
    Cmd("Mono\tPattern", ID_COLOR_MONO_PATTERN),
    Cmd("Mono\tHalftone", ID_COLOR_MONO_HALFTONE),
    Cmd("Mono\tDiffusion", ID_COLOR_MONO_DIFFUSION),
    Sep(),
    Cmd("16 Color\tPattern", ID_COLOR_16_PATTERN),
    Cmd("16 Color\tDiffusion", ID_COLOR_16_DIFFUSION),
    Cmd("16 Color\tOctreeVGA", ID_COLOR_16_OCTREE_VGA),
    Cmd("16 Color\tOctree", ID_COLOR_16_OCTREE),
    Cmd("16 Color\tPromotion", ID_COLOR_16_PROMOTION),
    Sep(),
    Cmd("256 Color\tGray Scale", ID_COLOR_256_GRAY_SCALE),
    Cmd("256 Color\tPopularity", ID_COLOR_256_POPULARITY),
    Cmd("256 Color\tMedian Cut", ID_COLOR_256_MEDIAN_CUT),
    Cmd("256 Color\tOctree", ID_COLOR_256_OCTREE),
    Cmd("256 Color\tPromotion", ID_COLOR_256_PROMOTION),
    Sep(),
    Cmd("True Color\tPromotion", ID_COLOR_TRUE_PROMOTION),
};
constexpr MenuItem kFlip[] = {Cmd("Horizontal", ID_FLIP_HORIZONTAL), Cmd("Vertical", ID_FLIP_VERTICAL)};
constexpr MenuItem kRotate[] = {Cmd("90", ID_ROTATE_90), Cmd("180", ID_ROTATE_180), Cmd("270", ID_ROTATE_270)};
constexpr MenuItem kImage[] = {
    Cmd("&Crop", ID_IMAGE_CROP),
    Cmd("&Auto Crop", ID_IMAGE_AUTO_CROP),
    Sep(),
    Cmd("&Resize Image...", ID_IMAGE_RESIZE),
    Sep(),
    Popup("Co&lor Reduction", kColorReduction),
    Popup("&Flip", kFlip),
    Popup("R&otate", kRotate),
};
constexpr MenuItem kPaletteGraphic[] = {
    Cmd("&Create Identity Palette...", ID_PALETTE_CREATE_IDENTITY),
    Cmd("&Apply Palette File...", ID_PALETTE_APPLY_FILE),
    Cmd("Apply &Palette File && Dither...", ID_PALETTE_APPLY_FILE_DITHER),
    Sep(),
    Cmd("Create Palette &Window", ID_PALETTE_CREATE_WINDOW),
};

// --- Palette -------------------------------------------------------------------------------------------
constexpr MenuItem kPalettePalette[] = {Cmd("&Create Identity Palette...", ID_PALETTE_CREATE_IDENTITY)};

// --- Menu bars -----------------------------------------------------------------------------------------
constexpr MenuItem kMenu120[] = {
    Popup("&File", kFileNoDoc), Popup("&View", kViewProperties), Popup("&Capture", kCapture),
    Popup("&Options", kOptions), Popup("&Help", kHelp),
};
constexpr MenuItem kMenu129[] = {
    Popup("&File", kFileDoc),    Popup("&Edit", kEditAlbum), Popup("&View", kViewProperties),
    Popup("&Album", kAlbum),     Popup("&Capture", kCapture), Popup("&Options", kOptions),
    Popup("&Window", kWindow),   Popup("&Help", kHelp),
};
constexpr MenuItem kMenu130[] = {
    Popup("&File", kFileDoc),           Popup("&Edit", kEdit),       Popup("&View", kViewGraphic),
    Popup("&Image", kImage),            Popup("&Palette", kPaletteGraphic), Popup("&Capture", kCapture),
    Popup("&Options", kOptions),        Popup("&Window", kWindow),   Popup("&Help", kHelp),
};
constexpr MenuItem kMenu131[] = {
    Popup("&File", kFileDoc),        Popup("&Edit", kEdit),       Popup("&View", kViewProperties),
    Popup("&Palette", kPalettePalette), Popup("&Capture", kCapture), Popup("&Options", kOptions),
    Popup("&Window", kWindow),       Popup("&Help", kHelp),
};

// --- Right-button menus ----------------------------------------------------------------------------------
constexpr MenuItem kGraphicPopup[] = {
    Cmd("Center Graphic", ID_VIEW_CENTER_GRAPHIC),
    Cmd("&Full Screen", ID_VIEW_FULL_SCREEN),
    Popup("Zoom", kZoom),
    Sep(),
    Cmd("&Crop", ID_IMAGE_CROP),
    Cmd("&Auto Crop", ID_IMAGE_AUTO_CROP),
    Sep(),
    Cmd("&Copy\tCtrl+C", ID_EDIT_COPY),
    Cmd("&Paste\tCtrl+V", ID_EDIT_PASTE),
    Sep(),
    Cmd("&Properties...", ID_VIEW_PROPERTIES),
};
constexpr MenuItem kAlbumPopup[] = {
    Cmd("&Add Slides...", ID_ALBUM_ADD_SLIDES),
    Cmd("&Delete Slides", ID_ALBUM_DELETE_SLIDES),
    Cmd("&Edit Slide...", ID_ALBUM_EDIT_SLIDE),
    Sep(),
    Cmd("Edit &Graphic", ID_ALBUM_EDIT_GRAPHIC),
    Cmd("&View Graphic", ID_ALBUM_VIEW_GRAPHIC),
    Cmd("&View Graphic Full Screen", ID_ALBUM_VIEW_FULL_SCREEN),
    Sep(),
    Cmd("Create &Common Palette", ID_ALBUM_COMMON_PALETTE),
    Cmd("&Image Processing...", ID_ALBUM_IMAGE_PROCESSING),
    Sep(),
    Cmd("&Properties...", ID_VIEW_PROPERTIES),
};
constexpr MenuItem kPalettePopup[] = {
    Cmd("&Create Identity Palette...", ID_PALETTE_CREATE_IDENTITY),
    Sep(),
    Cmd("&Properties...", ID_VIEW_PROPERTIES),
};
constexpr MenuItem kMenu137[] = {Popup("DibImage", kGraphicPopup)};
constexpr MenuItem kMenu138[] = {Popup("AlbumPopup", kAlbumPopup)};
constexpr MenuItem kMenu139[] = {Popup("PalettePopup", kPalettePopup)};

constexpr Menu kMenus[] = {
    {IDR_MAINFRAME, kMenu120},     {IDR_ALBUMTYPE, kMenu129},     {IDR_GRAPHICTYPE, kMenu130},
    {IDR_PALETTETYPE, kMenu131},   {IDR_GRAPHIC_POPUP, kMenu137}, {IDR_ALBUM_POPUP, kMenu138},
    {IDR_PALETTE_POPUP, kMenu139},
};

// --- Accelerators ------------------------------------------------------------------------------------------
constexpr Accelerator kAccelerators120[] = {
    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
    {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
    {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT},
    {Qt::CTRL | Qt::Key_D, ID_FILE_DELETE},
    {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
    {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
    {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
    {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
    {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
    {QKeyCombination(Qt::Key_F1), ID_HELP},
    {Qt::SHIFT | Qt::Key_F1, ID_CONTEXT_HELP},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
};

// Keys of our own, window-wide: none of them is in the table above.
constexpr Accelerator kAcceleratorsOwn[] = {
    {Qt::CTRL | Qt::Key_Y, ID_EDIT_REDO},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, ID_EDIT_REDO},
};

// The graphic view's keys, active while the view has the focus, so that lists and fields elsewhere
// keep Space, Backspace, Home and End.
constexpr Accelerator kAcceleratorsGraphic[] = {
    {QKeyCombination(Qt::Key_Space), ID_VIEW_NEXT_PICTURE},
    {QKeyCombination(Qt::Key_PageDown), ID_VIEW_NEXT_PICTURE},
    {QKeyCombination(Qt::Key_Backspace), ID_VIEW_PREVIOUS_PICTURE},
    {QKeyCombination(Qt::Key_PageUp), ID_VIEW_PREVIOUS_PICTURE},
    {QKeyCombination(Qt::Key_Home), ID_VIEW_FIRST_PICTURE},
    {QKeyCombination(Qt::Key_End), ID_VIEW_LAST_PICTURE},
    {QKeyCombination(Qt::Key_Plus), ID_VIEW_ZOOM_IN},
    {QKeyCombination(Qt::Key_Equal), ID_VIEW_ZOOM_IN},
    {Qt::KeypadModifier | Qt::Key_Plus, ID_VIEW_ZOOM_IN},
    {QKeyCombination(Qt::Key_Minus), ID_VIEW_ZOOM_OUT},
    {Qt::KeypadModifier | Qt::Key_Minus, ID_VIEW_ZOOM_OUT},
    {Qt::CTRL | Qt::Key_0, ID_VIEW_ZOOM_TO_FIT},
    {Qt::CTRL | Qt::Key_1, ID_VIEW_ACTUAL_SIZE},
    {QKeyCombination(Qt::Key_F11), ID_VIEW_FULL_SCREEN},
};

}  // namespace

std::span<const Menu> Menus() { return kMenus; }

const Menu* FindMenu(int id) {
  for (const Menu& m : kMenus)
    if (m.id == id) return &m;
  return nullptr;
}

std::span<const Accelerator> Accelerators(int tableId) {
  if (tableId == IDR_MAINFRAME) return kAccelerators120;
  if (tableId == IDR_OWN_ACCELERATORS) return kAcceleratorsOwn;
  if (tableId == IDR_GRAPHICTYPE) return kAcceleratorsGraphic;
  return {};
}

}  // namespace res
